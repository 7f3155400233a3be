// Stand-in for the light set's switching and standard lights: lights are
// switched by their flags and device lights only.

#include "render/Lights.h"
#include "render/RenderDevice.h"

#include <cstring>

void CLights::SetEnabled(int32_t index, int32_t on)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    // The flag is recorded even with no device or an unused record; the device light follows only
    // when both conditions hold. With base 8, index 3 switches device light 11.
    if (on)
        light->flags |= LIGHTFLAG_ON;
    else
        light->flags &= ~LIGHTFLAG_ON;
    if (g_pRenderDevice && (light->flags & LIGHTFLAG_IN_USE))
        g_pRenderDevice->EnableLight(uint32_t(m_HardwareBase + index), on ? 1 : 0);
}

int32_t CLights::IsEnabled(int32_t index) const
{
    return index >= 0 && index < m_Count && (m_pRecords[index].flags & LIGHTFLAG_ON) != 0;
}

void CLights::ResetHardware()
{
    for (int32_t i = 0; i < m_Count; i++)
        if (g_pRenderDevice && (m_pRecords[i].flags & LIGHTFLAG_IN_USE))
            g_pRenderDevice->EnableLight(uint32_t(m_HardwareBase + i), 0);
}

void CLights::ResetAll()
{
    // This also clears the in-use flags, so ResetHardware has to run first: afterwards it would
    // find no light to switch off.
    if (m_pRecords)
        std::memset(static_cast<void*>(m_pRecords.get()), 0, sizeof(LightRecord) * size_t(m_Count));
}

void CLights::CreateStandardLights() {}
