/*
 * Allocates a zeroed array of light records and sends the ones in use to the device under
 * consecutive hardware numbers.
 */
#include "render/Lights.h"

#include "render/RenderDevice.h"

#include "Tessaro3/Core/MemoryTracker.h"

#include <cstring>

CLights::CLights(int32_t count) : m_Count(0), m_HardwareBase(0)
{
    if (count <= 0)
        return;
    m_pRecords = TrackedNewArray<LightRecord>("CLights::CLights", MEMCAT_DEFAULT, count);
    // The count is still 0 here, so GetLight returns null and loops over the lights do nothing.
    if (!m_pRecords)
        return;
    std::memset(static_cast<void*>(m_pRecords.get()), 0, sizeof(LightRecord) * (size_t)count);
    m_Count = count;
}

CLights::~CLights()
{
    m_pRecords.reset();
}

void CLights::ResendAll()
{
    if (!g_pRenderDevice)
        return;
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_pRecords[i].flags & LIGHTFLAG_IN_USE)
            g_pRenderDevice->SetLight((uint32_t)(m_HardwareBase + i), &m_pRecords[i].hardware);
}
