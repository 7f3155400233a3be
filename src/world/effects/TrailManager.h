#pragma once
// Ribbons drawn through the last positions of something that moves: the
// smoke line of a rocket, the streak of a tracer, the wake of debris. A ring
// of 32 trails; each holds a ring of up to 64 points and fades from its tail.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/Colour.h"

#include <cstdint>

class CGameClock;
class CLinearBuffer;
class COrderTable;
class CItemArena;
class CCamera;

enum : uint16_t
{
    TRAIL_STATE_MASK = 0x7,
    TRAIL_LIVE = 1,
    TRAIL_FADING = 2,
    TRAIL_RETIRING = 3,
    TRAIL_RETIRED = 4,
    TRAIL_FREE = 5,
    // Header flags (the kind's bits, bits 3-8).
    TRAIL_KIND_MASK = 0x1F8,
    TRAIL_NO_POINTS_PAUSED = 0x08,
    TRAIL_DOUBLE_RING = 0x10,
    TRAIL_RANDOM_RING = 0x20,
    TRAIL_BLEND_1 = 0x40,
    TRAIL_AMBIENT = 0x80,
    TRAIL_BLEND_2 = 0x100,
    TRAIL_KEPT_MASK = 0xFE00,
};

class CTrail
{
public:
    static constexpr int32_t MAX_POINTS = 64;

    void AddPoint(const FVEC3& point);
    void StartFade();
    uint16_t GetState() const { return uint16_t(m_Header & TRAIL_STATE_MASK); }
    // The i-th point from the oldest.
    const FVEC3& GetPoint(int32_t i) const
    {
        return m_Points[(m_Oldest + i) % (m_Capacity ? m_Capacity : 1)];
    }

    uint16_t m_Header;
    FVEC3 m_Points[MAX_POINTS];
    uint8_t m_Count;
    uint8_t m_Capacity;
    uint8_t m_FadeProgress;
    uint8_t m_Oldest;
    uint32_t m_NextFadeTime;
    FVEC3 m_BoundsMin;
    FVEC3 m_BoundsMax;
    CColour m_Colour;
    float m_Width;
    uint32_t m_StartTime;
    CGameClock* m_pClock;
};

// What a view gives the trail draw.
struct TrailDrawView
{
    COrderTable* orderTable;
    CItemArena* arena;
    const CCamera* camera;
    CColour ambient;
    int32_t nightVision;
};

class CTrailManager
{
public:
    static constexpr int32_t SAVE_RECORD_SIZE = 828;

    explicit CTrailManager(int32_t capacity);
    virtual ~CTrailManager();
    CTrailManager(const CTrailManager&) = delete;
    CTrailManager& operator=(const CTrailManager&) = delete;

    void SetClock(CGameClock* clock) { m_pClock = clock; }
    // The trails from the level's buffer, then KillAll; 0 when they do not fit.
    int32_t Allocate(CLinearBuffer* buffer);
    void Forget() { m_pTrails = nullptr; }
    void KillAll();
    // kind: header flag bits (TRAIL_KIND_MASK). Null when no trail is free.
    CTrail* StartTrail(uint32_t kind, float red, float green, float blue, float alpha, const FVEC3* first);
    void Update();
    void Draw(const TrailDrawView& view);
    int32_t IndexOf(const CTrail* trail) const;
    uint8_t* Save(uint8_t* cursor) const;
    // Null when the bytes up to end are fewer than the records.
    const uint8_t* Load(const uint8_t* cursor, const uint8_t* end, int32_t count);

    CTrail* GetTrail(int32_t index) const
    {
        return (m_pTrails && index >= 0 && index < m_Capacity) ? &m_pTrails[index] : nullptr;
    }
    int32_t GetCapacity() const { return m_Capacity; }

private:
    CTrail* m_pTrails;
    int32_t m_Capacity;
    int32_t m_NextIndex;
    CGameClock* m_pClock;
};

extern CTrailManager* g_pTrailManager;
