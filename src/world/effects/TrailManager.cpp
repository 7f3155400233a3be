/*
 * Keeps a fixed array of trails in storage taken from a linear buffer, and turns the live and
 * fading ones into linked strips of order-table items at each Draw. StartTrail claims a free slot,
 * AddPoint writes into that slot's point ring, and StartFade hands it to Update, which takes it
 * through fading, retiring and retired back to free. State and flags share the one m_Header word,
 * so state changes mask out the low three bits and keep the rest. Until Allocate has succeeded,
 * StartTrail returns null and Update and Draw do nothing. Save and Load move the same trails
 * through fixed-size little-endian records.
 */
#include "world/effects/TrailManager.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/OrderTable.h"

#include <cstring>

CTrailManager* g_pTrailManager = nullptr;

namespace
{
constexpr float BOUND = 4294967296.0f;
constexpr uint32_t FADE_STEP_MS = 9;

uint32_t Now(const CGameClock* clock)
{
    return clock ? clock->m_Time : 0;
}

// Truncates instead of rounding, so 0.5 gives 127. The mask holds the result to eight bits, so one
// channel cannot spill into its neighbours when Draw packs the colour.
uint32_t Byte(float v)
{
    return uint32_t(int32_t(v * 255.0f)) & 0xFFu;
}
} // namespace

void CTrail::AddPoint(const FVEC3& point)
{
    if (m_Capacity == 0)
        return;
    // A trail that holds just its starting point takes no second one at the same clock reading.
    if (m_Count == 1 && Now(m_pClock) == m_StartTime)
        return;
    if ((m_Header & TRAIL_NO_POINTS_PAUSED) && m_pClock && !m_pClock->m_Running)
        return;
    // While the ring fills, this is the next unused slot. Once full it is the oldest point's slot:
    // with capacity 32, count 32 and oldest 5, 37 % 32 is 5, so point 5 is overwritten and
    // m_Oldest moves on to 6.
    m_Points[(m_Count + m_Oldest) % m_Capacity] = point;
    if (m_Count >= m_Capacity)
        m_Oldest = uint8_t((m_Oldest + 1) % m_Capacity);
    else
        ++m_Count;
}

void CTrail::StartFade()
{
    // A repeated call must not reset the timer of a fade already under way.
    if (GetState() == TRAIL_FADING)
        return;
    m_Header = uint16_t((m_Header & ~TRAIL_STATE_MASK) | TRAIL_FADING);
    // Zero makes the first fade step due at the next Update, as long as the clock reads below
    // 2^31.
    m_NextFadeTime = 0;
}

// A negative capacity becomes 0, which Allocate refuses.
CTrailManager::CTrailManager(int32_t capacity)
    : m_pTrails(nullptr), m_Capacity(capacity > 0 ? capacity : 0), m_NextIndex(0), m_pClock(nullptr)
{
}

CTrailManager::~CTrailManager()
{
    // The storage came from the linear buffer, so the pointer is dropped and nothing is deleted.
    m_pTrails = nullptr;
}

int32_t CTrailManager::Allocate(CLinearBuffer* buffer)
{
    m_pTrails = nullptr;
    if (!buffer || m_Capacity == 0)
        return 0;
    void* memory = buffer->Alloc(int32_t(sizeof(CTrail)) * m_Capacity, int32_t(alignof(CTrail)));
    if (!memory)
        return 0;
    // KillAll keeps the header bits outside the state, so without this fill they would start as
    // whatever the buffer held.
    std::memset(memory, 0, sizeof(CTrail) * size_t(m_Capacity));
    m_pTrails = static_cast<CTrail*>(memory);
    // A zeroed header has state 0, which StartTrail does not accept as free; this sets TRAIL_FREE
    // in each slot.
    KillAll();
    return 1;
}

void CTrailManager::KillAll()
{
    m_NextIndex = 0;
    if (!m_pTrails)
        return;
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        m_pTrails[i].m_Header = uint16_t((m_pTrails[i].m_Header & ~TRAIL_STATE_MASK) | TRAIL_FREE);
        // SetClock changes the manager's pointer alone; trails receive it here, in StartTrail or
        // in Load.
        m_pTrails[i].m_pClock = m_pClock;
    }
}

CTrail* CTrailManager::StartTrail(uint32_t kind, float red, float green, float blue, float alpha,
                                  const FVEC3* first)
{
    if (!m_pTrails)
        return nullptr;
    // The search starts after the slot last handed out and goes round once. With capacity 4 and
    // next index 3 it looks at 3, 0, 1, 2.
    int32_t index = m_NextIndex < m_Capacity ? m_NextIndex : 0;
    CTrail* trail = nullptr;
    for (int32_t step = 0; step < m_Capacity; ++step)
    {
        if (m_pTrails[index].GetState() == TRAIL_FREE)
        {
            trail = &m_pTrails[index];
            break;
        }
        index = index + 1 < m_Capacity ? index + 1 : 0;
    }
    if (!trail)
        return nullptr;
    CTrail& t = *trail;
    t.m_pClock = m_pClock;
    t.m_Oldest = 0;
    if (first)
    {
        t.m_Points[0] = *first;
        t.m_Count = 1;
    }
    else
    {
        t.m_Count = 0;
    }
    t.m_FadeProgress = 0;
    // Bits 9 to 15 survive from the slot's previous use. Masking kind stops a caller's stray bits
    // from changing the state.
    t.m_Header = uint16_t((t.m_Header & TRAIL_KEPT_MASK) | (kind & TRAIL_KIND_MASK) | TRAIL_LIVE);
    t.m_Colour = CColour(red, green, blue, alpha);
    // Minimum above maximum is the empty box: the first point merged into it would replace both
    // corners.
    t.m_BoundsMin = FVEC3(BOUND, BOUND, BOUND);
    t.m_BoundsMax = FVEC3(-BOUND, -BOUND, -BOUND);
    t.m_NextFadeTime = 0;
    t.m_Width = 100.0f;
    m_NextIndex = index + 1 < m_Capacity ? index + 1 : 0;
    // The random size is picked before the doubling, and the limit comes last. The default 32
    // doubles to exactly 64, while a random 40 doubles to 80 and is cut to 64, because AddPoint
    // indexes m_Points modulo this value.
    int32_t capacity = 32;
    if (kind & TRAIL_RANDOM_RING)
        capacity = RandomIntRange(16, 63);
    if (kind & TRAIL_DOUBLE_RING)
        capacity *= 2;
    if (capacity > CTrail::MAX_POINTS)
        capacity = CTrail::MAX_POINTS;
    t.m_Capacity = uint8_t(capacity);
    t.m_StartTime = Now(m_pClock);
    return trail;
}

void CTrailManager::Update()
{
    if (!m_pTrails)
        return;
    const float dt = m_pClock ? m_pClock->GetFrameDelta() : 0.0f;
    // Fade speed follows frame time, with at least one point per step: a delta of 0.05 gives 6.4,
    // cut to 6.
    int32_t s = int32_t(dt * 128.0f);
    if (s < 1)
        s = 1;
    const uint32_t now = Now(m_pClock);
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        CTrail& t = m_pTrails[i];
        const uint16_t state = t.GetState();
        // Retiring and retired last one Update each, so a slot can be reused two updates after its
        // fade ends.
        uint16_t next = state;
        if (state == TRAIL_FADING)
        {
            // The signed difference keeps working when the clock wraps: now 5 against a due time
            // of 0xFFFFFFFE gives 7, which is due.
            if (int32_t(now - t.m_NextFadeTime) >= 0)
            {
                const int32_t progress = t.m_FadeProgress + s;
                // Position of the newest point, counted on past the ring's end without wrapping.
                // It is at most 63 + 64 - 1 = 126, so it can be reached before m_FadeProgress is
                // capped at 255.
                const int32_t end = t.m_Oldest + t.m_Count - 1;
                t.m_FadeProgress = uint8_t(progress > 255 ? 255 : progress);
                t.m_NextFadeTime = now + FADE_STEP_MS;
                if (progress >= end)
                    next = TRAIL_RETIRING;
            }
        }
        else if (state == TRAIL_RETIRING)
            next = TRAIL_RETIRED;
        else if (state == TRAIL_RETIRED)
            next = TRAIL_FREE;
        t.m_Header = uint16_t((t.m_Header & ~TRAIL_STATE_MASK) | next);
    }
}

void CTrailManager::Draw(const TrailDrawView& view)
{
    if (!m_pTrails || !view.orderTable || !view.camera)
        return;
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        CTrail& t = m_pTrails[i];
        const uint16_t state = t.GetState();
        if ((state != TRAIL_LIVE && state != TRAIL_FADING) || t.m_Count <= 1 || t.m_Capacity == 0)
            continue;
        const FVEC3& head = t.GetPoint(0);
        const FVEC3& tail = t.GetPoint(t.m_Count - 1);
        // The trail is skipped when both its oldest and newest points are behind the eye; one end
        // in front is enough to draw it.
        if (view.camera->IsBehindEye(head) && view.camera->IsBehindEye(tail))
            continue;
        // Points left to draw. With oldest 5, count 32 and progress 10 there are 27, starting at
        // slot 10. Progress 0 would give 37, more than exist, so progress is moved up to 5 and n
        // becomes 32; Draw therefore writes to the trail.
        int32_t n = t.m_Oldest + t.m_Count - t.m_FadeProgress;
        if (n > t.m_Count)
        {
            t.m_FadeProgress = t.m_Oldest;
            n = t.m_Count;
        }
        if (n <= 2)
            continue;
        // A copy, so the ambient and night vision changes do not build up in the stored colour.
        CColour c = t.m_Colour;
        if (t.m_Header & TRAIL_AMBIENT)
        {
            c.r *= view.ambient.r;
            c.g *= view.ambient.g;
            c.b *= view.ambient.b;
        }
        if (view.nightVision && !(t.m_Header & TRAIL_BLEND_1))
            c.r = c.b = 0.0f;
        const uint32_t rgb = (Byte(c.r) << 16) | (Byte(c.g) << 8) | Byte(c.b);
        // One factor for the whole strip, drawn anew at each Draw; it scales alpha and width
        // together, so the strip flickers as a unit.
        const float f = RandomFloat(1.0f);
        // The two blend bits give the strip's blend mode, 1 and 2, which the
        // order table reads as its point flags: bit 0 draws the strip added
        // to the picture, bit 1 pins it to the far plane.
        const uint32_t blend =
            ((t.m_Header & TRAIL_BLEND_1) ? 1u : 0u) | ((t.m_Header & TRAIL_BLEND_2) ? 2u : 0u);
        OrderTrailItem* first = nullptr;
        OrderTrailItem* previous = nullptr;
        for (int32_t j = 1; j <= n; ++j)
        {
            OrderTrailItem* item = COrderTable::NewItem<OrderTrailItem>(view.arena, ORDER_TRAIL_POINT);
            // When no item is to be had, the points linked so far are still drawn as a shorter
            // strip.
            if (!item)
                break;
            // Rises towards the newest point: with n 4 and f 0.8 the shares are 0.2, 0.4, 0.6 and
            // 0.8, so the old end is thin and faint.
            const float share = f * float(j) / float(n);
            item->flags = blend;
            item->colour = (Byte(share * c.a) << 24) | rgb;
            // The modulo carries the walk past the ring's end: progress 30, j 3 and capacity 32
            // read slot 0.
            item->position = t.m_Points[(t.m_FadeProgress + j - 1) % t.m_Capacity];
            item->width = share * t.m_Width;
            item->side[0] = item->side[1] = 0.0f;
            item->nextPoint = nullptr;
            if (previous)
                previous->nextPoint = item;
            else
                first = item;
            previous = item;
        }
        if (first)
            view.orderTable->ProjectTrail(first);
    }
}

int32_t CTrailManager::IndexOf(const CTrail* trail) const
{
    if (!trail || !m_pTrails || trail < m_pTrails || trail >= m_pTrails + m_Capacity)
        return -1;
    return int32_t(trail - m_pTrails);
}

// The cursor needs room for m_Capacity records, written even when nothing is allocated, so the
// size does not depend on how many trails are in use.
uint8_t* CTrailManager::Save(uint8_t* cursor) const
{
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        uint8_t* r = cursor + size_t(i) * SAVE_RECORD_SIZE;
        std::memset(r, 0, SAVE_RECORD_SIZE);
        if (!m_pTrails)
        {
            StoreLE16(r, TRAIL_FREE);
            continue;
        }
        const CTrail& t = m_pTrails[i];
        if (t.GetState() == TRAIL_FREE)
        {
            StoreLE16(r, TRAIL_FREE);
            continue;
        }
        StoreLE16(r, t.m_Header);
        for (int32_t p = 0; p < CTrail::MAX_POINTS; ++p)
        {
            StoreLEFloat(r + 4 + 12 * p, t.m_Points[p].x);
            StoreLEFloat(r + 8 + 12 * p, t.m_Points[p].y);
            StoreLEFloat(r + 12 + 12 * p, t.m_Points[p].z);
        }
        // The points end at 4 + 64 * 12 = 772, where these four bytes start. The clock pointer is
        // not stored.
        r[772] = t.m_Count;
        r[773] = t.m_Capacity;
        r[774] = t.m_FadeProgress;
        r[775] = t.m_Oldest;
        StoreLE32(r + 776, t.m_NextFadeTime);
        const float words[12] = {t.m_BoundsMin.x, t.m_BoundsMin.y, t.m_BoundsMin.z, t.m_BoundsMax.x,
                                 t.m_BoundsMax.y, t.m_BoundsMax.z, t.m_Colour.r,    t.m_Colour.g,
                                 t.m_Colour.b,    t.m_Colour.a,    t.m_Width,       0.0f};
        // Eleven floats are written; the twelfth is filler. They end at 780 + 44 = 824, and the
        // start time completes the 828 bytes.
        for (int32_t w = 0; w < 11; ++w)
            StoreLEFloat(r + 780 + 4 * w, words[w]);
        StoreLE32(r + 824, t.m_StartTime);
    }
    return cursor + size_t(m_Capacity) * SAVE_RECORD_SIZE;
}

const uint8_t* CTrailManager::Load(const uint8_t* cursor, const uint8_t* end, int32_t count)
{
    // Done before the size check, so a failed load leaves all trails free.
    KillAll();
    const int32_t records = count < 0 ? 0 : (count < m_Capacity ? count : m_Capacity);
    if (!cursor || end < cursor || uint64_t(end - cursor) < uint64_t(records) * SAVE_RECORD_SIZE)
        return nullptr;
    for (int32_t i = 0; m_pTrails && i < records; ++i)
    {
        const uint8_t* r = cursor + size_t(i) * SAVE_RECORD_SIZE;
        CTrail& t = m_pTrails[i];
        const uint16_t header = LoadLE16(r);
        const uint16_t state = header & TRAIL_STATE_MASK;
        // A state outside 1 to 5 leaves the slot free, as KillAll set it.
        if (state < TRAIL_LIVE || state > TRAIL_FREE)
            continue;
        t.m_Header = uint16_t((t.m_Header & ~TRAIL_STATE_MASK) | state);
        if (state == TRAIL_FREE)
            continue;
        const uint8_t capacity = r[773];
        // A ring larger than its points, or counts past it, cannot be walked.
        if (capacity == 0 || capacity > CTrail::MAX_POINTS || r[772] > capacity || r[775] >= capacity)
        {
            t.m_Header = uint16_t((t.m_Header & ~TRAIL_STATE_MASK) | TRAIL_FREE);
            continue;
        }
        t.m_Header = header;
        for (int32_t p = 0; p < CTrail::MAX_POINTS; ++p)
            t.m_Points[p] =
                FVEC3(LoadLEFloat(r + 4 + 12 * p), LoadLEFloat(r + 8 + 12 * p), LoadLEFloat(r + 12 + 12 * p));
        t.m_Count = r[772];
        t.m_Capacity = capacity;
        t.m_FadeProgress = r[774];
        t.m_Oldest = r[775];
        t.m_NextFadeTime = LoadLE32(r + 776);
        t.m_BoundsMin = FVEC3(LoadLEFloat(r + 780), LoadLEFloat(r + 784), LoadLEFloat(r + 788));
        t.m_BoundsMax = FVEC3(LoadLEFloat(r + 792), LoadLEFloat(r + 796), LoadLEFloat(r + 800));
        t.m_Colour =
            CColour(LoadLEFloat(r + 804), LoadLEFloat(r + 808), LoadLEFloat(r + 812), LoadLEFloat(r + 816));
        t.m_Width = LoadLEFloat(r + 820);
        t.m_StartTime = LoadLE32(r + 824);
        // The record has no clock, so the trail takes the manager's present one.
        t.m_pClock = m_pClock;
    }
    return cursor + size_t(records) * SAVE_RECORD_SIZE;
}
