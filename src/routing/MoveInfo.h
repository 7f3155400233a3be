#pragma once
// A unit's route state: the path it follows as entries of route markers, its
// start point and its destination, the cursor on it, a lateral offset that
// spreads units across the leaves they cross, and two marker memories that
// find, a few markers per call, the nearest and the nearest visible marker of
// a point.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;

constexpr int32_t ROUTE_PATH_ENTRIES = 500;
// Path entry of the start point (entry 0) or the destination (any later entry).
constexpr uint16_t PATH_POINT_ENTRY = 0xFFFF;
constexpr uint32_t ROUTEFLAG_NO_END_ENTRY = 0x1;
constexpr uint32_t ROUTEFLAG_START_ENTRY = 0x2;
constexpr uint32_t ROUTEFLAG_END_AT_MARKER = 0x4;
constexpr uint32_t ROUTEFLAG_NO_WEIGHT = 0x8;

struct MarkerMemory
{
    FVEC3 anchor{0.0f, 0.0f, 0.0f};
    FVEC3 scanOrigin{0.0f, 0.0f, 0.0f};
    float nearestDistance = 1e14f;
    float visibleDistance = 1e14f;
    uint16_t nearestMarker = 0xFFFF;
    uint16_t visibleMarker = 0xFFFF;
    uint16_t scanIndex = 0;
    CEnvInstance* zone = nullptr;
    uint8_t complete = 0;

    void Reset();
};

class CMoveInfo
{
public:
    CMoveInfo();
    ~CMoveInfo();
    CMoveInfo(const CMoveInfo&) = delete;
    CMoveInfo& operator=(const CMoveInfo&) = delete;

    int32_t AllocMemory();
    void Reset();
    // Copies the router's last path; a path longer than the buffer is cut
    // short and then ends at its last kept marker.
    void SetRoute(const FVEC3& start, const FVEC3& goal, uint32_t flags);
    void SetDirectDestination(const FVEC3& point);
    void GetPathPoint(int32_t index, FVEC3& out, int32_t withOffset) const;
    // One shared point that each call overwrites; null without a route.
    const FVEC3* GetCurrentPoint() const;
    int32_t GetNextPoint(FVEC3& out) const;
    int32_t Advance(int32_t rememberMarker);
    int32_t IsOnLastLeg() const;
    int32_t GetRemaining() const { return int32_t(m_PathLength) - int32_t(m_Cursor); }
    uint16_t GetCurrentMarker() const;
    uint16_t GetNextMarker() const;
    int32_t CurrentMarkerFlag() const;
    void SetRouteKind(uint32_t kind) { m_RouteKind = kind & 7; }
    void SetRequestMode(uint32_t mode) { m_RequestMode = mode & 7; }
    void SetRouteEnds(const FVEC3& destination, uint16_t startMarker, uint16_t goalMarker);
    void ResetMemory(int32_t memory);
    int32_t UpdateMarkerMemory(CEnvInstance* zone, const FVEC3& point, int32_t steps, int32_t memory);
    // which 1: the visible marker, else the nearest.
    uint16_t GetMemoryMarker(int32_t memory, int32_t which) const;
    int32_t MemoryCovers(int32_t memory, const FVEC3* point) const;

    FVEC3 m_LateralOffset{0.0f, 0.0f, 0.0f};
    uint32_t m_RouteFlags = 0;
    FVEC3 m_Destination{0.0f, 0.0f, 0.0f};
    FVEC3 m_StartPoint{0.0f, 0.0f, 0.0f};
    MarkerMemory m_Memories[2];
    TrackedArray<uint16_t> m_pPath;
    uint16_t m_Cursor = 0;
    uint16_t m_PathLength = 0;
    uint16_t m_StartMarker = 0xFFFF;
    uint16_t m_GoalMarker = 0xFFFF;
    uint16_t m_LastMarker = 0xFFFF;
    uint32_t m_RequestMode = 0;
    uint32_t m_RouteKind = 0;
    uint32_t m_UnitBits = 0;
};
