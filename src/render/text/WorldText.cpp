/*
 * Keeps a fixed pool of floating texts that age by a game clock. Add claims a free record and
 * stamps it with the current time, Update moves it and frees it once its duration has passed, and
 * Render draws what is active. Render leaves the records unchanged, so the fade follows the clock,
 * while rise and growth follow the frame times that Update adds up.
 */
#include "render/text/WorldText.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"

CWorldText::CWorldText(int32_t texts)
    : m_pFont(nullptr), m_pRecords(nullptr), m_Count(0), m_AnyActive(0), m_pClock(nullptr)
{
    if (texts > 0)
    {
        m_pRecords =
            TrackedNewArray<Record>("CWorldText::CWorldText", MEMCAT_DEFAULT, size_t(texts)).release();
        if (m_pRecords)
        {
            // The count stays 0 when the allocation fails, so the loops over the records do
            // nothing and Add returns 0.
            m_Count = texts;
            Clear();
        }
    }
}

CWorldText::~CWorldText()
{
    TrackedDeleteArray("CWorldText::~CWorldText", m_pRecords);
}

CGameClock* CWorldText::Clock() const
{
    // May still be null; callers then use time 0. Start times and later readings have to come from
    // the same clock, or the ages computed from them mean nothing.
    return m_pClock ? m_pClock : g_pGameClock;
}

int32_t CWorldText::Add(const char16_t* text, float x, float y, float z, uint32_t duration, float scale,
                        int32_t motion)
{
    if (!text)
        return 0;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        Record& r = m_pRecords[i];
        if (r.flags & FLAG_ACTIVE)
            continue;
        int32_t n = 0;
        for (; n < TEXT_UNITS - 1 && text[n]; ++n)
            r.text[n] = text[n];
        r.text[n] = 0;
        r.start = Clock() ? Clock()->m_Time : 0;
        r.duration = duration;
        r.x = x;
        r.y = y;
        r.z = z;
        r.scale = scale;
        // The motion sits above the active bit: motion 2 gives 2 << 1 | 1 = 5, and Update gets it
        // back as 5 >> 1 = 2.
        r.flags = uint8_t(FLAG_ACTIVE | ((motion & 0x7F) << 1));
        m_AnyActive = 1;
        return 1;
    }
    return 0;
}

void CWorldText::Clear()
{
    for (int32_t i = 0; i < m_Count; ++i)
        m_pRecords[i].flags = 0;
    m_AnyActive = 0;
}

void CWorldText::Update()
{
    CGameClock* clock = Clock();
    const uint32_t now = clock ? clock->m_Time : 0;
    const float dt = clock ? clock->GetFrameDelta() : 0.0f;
    int32_t any = 0;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        Record& r = m_pRecords[i];
        if (!(r.flags & FLAG_ACTIVE))
            continue;
        // Set before the expiry test, so m_AnyActive drops one Update after the last text ends.
        any = 1;
        // Unsigned subtraction keeps the age right when the clock wraps: start 0xFFFFFFF0 and now
        // 0x10 give 0x20.
        if (now - r.start > r.duration)
        {
            r.flags &= uint8_t(~FLAG_ACTIVE);
            continue;
        }
        const int32_t motion = r.flags >> 1;
        if (motion == MOTION_RISE || motion == MOTION_RISE_AND_GROW)
            r.y += 50.0f * dt;
        if (motion == MOTION_RISE_AND_GROW)
            r.scale += 10.0f * dt;
    }
    m_AnyActive = any;
}

void CWorldText::Render()
{
    if (!m_AnyActive || !m_pFont || !m_pFont->GetSheet())
        return;
    CRenderDevice* device = g_pRenderDevice;
    CSpriteRender* sheet = m_pFont->GetSheet();
    const uint32_t lighting = device ? device->GetLighting() : 0;
    const int32_t mode = device ? device->SetRenderMode(4) : 0;
    if (device)
        device->SetLighting(0);
    const float scaleX = sheet->GetScaleX(), scaleY = sheet->GetScaleY();
    CGameClock* clock = Clock();
    const uint32_t now = clock ? clock->m_Time : 0;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        const Record& r = m_pRecords[i];
        if (!(r.flags & FLAG_ACTIVE))
            continue;
        // A text of duration 1000 drawn at age 250 has 0.75 left: 191 in red and green, colour
        // 0xBFBF00. Update may not have freed an overdue record yet, so a negative remainder is
        // cut to 0 before the unsigned conversion.
        float left = r.duration ? 1.0f - float(now - r.start) / float(r.duration) : 0.0f;
        left = left < 0.0f ? 0.0f : left;
        const uint32_t v = uint32_t(left * 255.0f);
        m_pFont->SetColour(v << 16 | v << 8);
        sheet->SetScale(int32_t(r.scale));
        const FVEC3 point = {r.x, r.y, r.z};
        m_pFont->DrawString3D(r.text, point, 1);
    }
    sheet->SetScaleFactors(scaleX, scaleY, 0);
    if (device)
    {
        device->SetRenderMode(mode);
        device->SetLighting(lighting == 1 ? 1 : 0);
    }
}
