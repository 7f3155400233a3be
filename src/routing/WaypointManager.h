#pragma once
// The waypoints of a level: named points units patrol along, each with a
// facing, a wait time and one next waypoint or two branches chosen by a
// percentage. The level text fills them; scripts relink them; a soldier may
// glide along them on a spline.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

constexpr int32_t WAYPOINT_DEFAULT_CAPACITY = 800;
// Branch indices are 16-bit, so no level holds more waypoints than this.
constexpr int32_t WAYPOINT_MAX_CAPACITY = 32766;
constexpr uint8_t SPLINE_PATROL_FULL = 0x2;

struct WaypointRecord
{
    uint32_t id = 0;
    FVEC3 position{0.0f, 0.0f, 0.0f};
    FVEC3 facing{0.0f, 0.0f, 0.0f};
    // With branchPercent 0 the next index (-1 none); otherwise the first
    // branch in the low 16 bits and the second in the high 16 bits.
    int32_t next = -1;
    int32_t waitTime = 0;
    uint8_t valueA = 7;
    uint8_t valueB = 7;
    uint8_t branchPercent = 0;
};

struct SplinePatrol
{
    int32_t indices[4] = {-1, -1, -1, -1};
    uint32_t startTime = 0;
    float t = 0.0f;
    uint8_t flags = 0;
};

class CWaypointManager
{
public:
    CWaypointManager();
    virtual ~CWaypointManager();
    CWaypointManager(const CWaypointManager&) = delete;
    CWaypointManager& operator=(const CWaypointManager&) = delete;

    int32_t ReleaseMemory(int32_t keep);
    // The level text's waypoint section: 1 at "ENDWAYPTS", 0 for another
    // keyword, a text that ends first or a capacity beyond 16-bit indices.
    // Each waypoint goes to the record its index names, whatever the order of
    // the list; an index past the capacity is read and dropped.
    int32_t Read(char** cursor, int32_t version, int32_t append);
    // The new record's index, or -1 when the array is full.
    int32_t AddWaypoint(const FVEC3& position, const FVEC3* facing);
    int32_t FindIndexByID(uint32_t id) const;
    // Null for -1 and any index not in use.
    WaypointRecord* GetWaypoint(int32_t index);
    FVEC3 GetPosition(int32_t index) const;
    FVEC3 GetFacing(int32_t index) const;
    int32_t GetWait(int32_t index) const;
    void SetWait(int32_t index, int32_t waitTime);
    void SetNext(int32_t index, int32_t a, int32_t b, int32_t percent);
    // -1 for none, and for an index not in use.
    int32_t GetNext(int32_t index) const;
    void StartSplinePatrol(int32_t first, SplinePatrol& cursor) const;
    void AdvanceSplinePatrol(SplinePatrol& cursor) const;
    // 0 when the cursor names no waypoint to run from.
    int32_t GetSplinePatrolPoint(SplinePatrol& cursor, FVEC3& out) const;

    int32_t GetCount() const { return m_Count; }
    int32_t GetCapacity() const { return m_Capacity; }

private:
    bool Valid(int32_t index) const { return index >= 0 && index < m_Count; }
    // Makes every record up to the index exist (with defaults); false past the array.
    bool Reach(int32_t index);

    TrackedArray<WaypointRecord> m_pRecords;
    int32_t m_Count = 0;
    int32_t m_Capacity = 0;
};
