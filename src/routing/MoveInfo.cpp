/*
 * Copies the router's finished node chain into a fixed array of 16-bit entries and walks a cursor
 * along it until the route is used up. Entries hold marker indices, not positions, so GetPathPoint
 * looks the position up in the marker manager at the time of the call. AllocMemory has to succeed
 * first, for without the array both route setters store no entry. Apart from the path, two marker
 * memories scan the marker list a few steps per call; UpdateMarkerMemory is repeated until it
 * returns 1, and then GetMemoryMarker has an answer.
 */
#include "routing/MoveInfo.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "routing/RoutingWorld.h"

namespace
{
constexpr float ROUTE_WEIGHT_PER_USE = 0.25f;
constexpr float LEAF_SPREAD = 0.9f;
constexpr float MEMORY_MOVE_LIMIT_SQUARED = 50.0f * 50.0f;
constexpr float SIGHT_RANGE_SQUARED = 1500.0f * 1500.0f;
constexpr float GOAL_REACHED_SQUARED = 20.0f * 20.0f;
constexpr float SIGHT_HEIGHT = 33.0f;
constexpr float SIGHT_MIN_LENGTH = 10.0f;
constexpr uint32_t SIGHT_LINE_FLAGS = 0x1000000;
// The count of tests lies in the marker manager, so all units share this budget.
constexpr uint32_t LINE_TESTS_PER_FRAME = 3;

// The memory's scan is done: with no visible marker the nearest stands in.
int32_t CompleteMemory(MarkerMemory& memory)
{
    memory.scanIndex = 0;
    memory.complete = 1;
    if (memory.visibleMarker == 0xFFFF)
        memory.visibleMarker = memory.nearestMarker;
    return 1;
}
} // namespace

// Leaves the anchor and the scan origin as they are but drops the zone, so a caller that still
// needs the zone must set it again afterwards.
void MarkerMemory::Reset()
{
    nearestDistance = 1e14f;
    visibleDistance = 1e14f;
    nearestMarker = 0xFFFF;
    visibleMarker = 0xFFFF;
    scanIndex = 0;
    zone = nullptr;
    complete = 0;
}

CMoveInfo::CMoveInfo() = default;

CMoveInfo::~CMoveInfo() = default;

int32_t CMoveInfo::AllocMemory()
{
    m_pPath = TrackedNewArray<uint16_t>("CMoveInfo::AllocMemory", MEMCAT_DEFAULT, ROUTE_PATH_ENTRIES);
    return m_pPath != nullptr;
}

void CMoveInfo::Reset()
{
    m_PathLength = 0;
    m_Cursor = 0;
    m_LastMarker = 0xFFFF;
    m_RequestMode = 0;
    m_RouteKind = 0;
    m_UnitBits = 0;
    m_Memories[0].Reset();
    m_Memories[1].Reset();
    m_RouteFlags = 0;
}

void CMoveInfo::SetRoute(const FVEC3& start, const FVEC3& goal, uint32_t flags)
{
    // Drawn once per route and kept as a fraction from -1 to 1, so the unit holds the same
    // relative side in large and small leaves alike.
    m_LateralOffset.z = RandomFloatRange(-1.0f, 1.0f);
    m_LateralOffset.x = RandomFloatRange(-1.0f, 1.0f);
    m_LateralOffset.y = 0.0f;
    m_RouteFlags = flags;
    m_StartPoint = start;
    m_Cursor = 0;
    m_PathLength = 0;
    m_RouteKind = 0;
    if (!m_pPath)
        return;
    const RouteSearchNode* head = TheRouter ? TheRouter->GetPathHead() : nullptr;
    int32_t markers = 0;
    // Counting stops at 501, which is enough to know that the path does not fit, however long the
    // chain is.
    for (const RouteSearchNode* node = head; node && markers <= ROUTE_PATH_ENTRIES; node = node->parent)
        markers++;
    bool endEntry = !(flags & (ROUTEFLAG_NO_END_ENTRY | ROUTEFLAG_END_AT_MARKER));
    const int32_t startEntry = (flags & ROUTEFLAG_START_ENTRY) ? 1 : 0;
    // A path that does not fit ends at the last marker that does; the unit
    // asks for a new route from there.
    const bool cut = startEntry + markers + (endEntry ? 1 : 0) > ROUTE_PATH_ENTRIES;
    if (cut)
    {
        LogWarning("CMoveInfo::SetRoute", "a route of more than %d entries is cut short", ROUTE_PATH_ENTRIES);
        // Dropping the end entry frees its slot: 1 start + 499 markers + 1 end makes 501, yet the
        // start and all 499 markers still fit.
        endEntry = false;
    }
    int32_t n = 0;
    // GetPathPoint tells the start from the destination by index alone, so the start entry has to
    // be entry 0.
    if (startEntry)
        m_pPath[n++] = PATH_POINT_ENTRY;
    uint16_t lastPathMarker = 0xFFFF;
    for (const RouteSearchNode* node = head; node && n < ROUTE_PATH_ENTRIES; node = node->parent)
    {
        if (!(flags & ROUTEFLAG_NO_WEIGHT) && TheMarkerManager && node->marker < TheMarkerManager->GetCount())
            TheMarkerManager->AddWeight(node->marker, ROUTE_WEIGHT_PER_USE);
        m_pPath[n++] = node->marker;
        lastPathMarker = node->marker;
    }
    if (endEntry)
        m_pPath[n++] = PATH_POINT_ENTRY;
    m_PathLength = uint16_t(n);
    m_RouteKind = 1;
    const bool atMarker = (flags & ROUTEFLAG_END_AT_MARKER) || cut;
    // With no marker stored, lastPathMarker is still 0xFFFF, fails the count test and the goal
    // itself is used.
    m_Destination = atMarker && TheMarkerManager && lastPathMarker < TheMarkerManager->GetCount()
                        ? TheMarkerManager->GetMarker(lastPathMarker).position
                        : goal;
}

void CMoveInfo::SetDirectDestination(const FVEC3& point)
{
    if (!m_pPath)
        return;
    m_pPath[0] = PATH_POINT_ENTRY;
    m_PathLength = 1;
    m_Cursor = 0;
    m_RouteKind = 1;
    m_Destination = point;
    // Entry 0 resolves to the start point, not to the destination, so the target has to be in
    // both; otherwise the unit would head for the start of its previous route.
    m_StartPoint = point;
    m_RouteFlags = ROUTEFLAG_START_ENTRY;
}

// Leaves out untouched for an index off the path or a marker that does not exist, so the caller's
// value stays.
void CMoveInfo::GetPathPoint(int32_t index, FVEC3& out, int32_t withOffset) const
{
    if (index < 0 || index >= int32_t(m_PathLength))
        return;
    const uint16_t entry = m_pPath[index];
    if (entry == PATH_POINT_ENTRY)
    {
        out = index == 0 ? m_StartPoint : m_Destination;
        return;
    }
    if (!TheMarkerManager || entry >= TheMarkerManager->GetCount())
        return;
    const RouteMarkerRecord& marker = TheMarkerManager->GetMarker(entry);
    out = marker.position;
    if (withOffset == 1 && (marker.flags & MARKER_LEAF))
        if (const CQuadTree* leaf = CQuadTree::FindLeafAt(marker.position))
        {
            // With a half size of 100 and an offset of 0.5 the point moves 45 units; at the full
            // offset of 1 it moves 90 and still lies inside the leaf.
            out.x += LEAF_SPREAD * leaf->m_HalfSize * m_LateralOffset.x;
            out.z += LEAF_SPREAD * leaf->m_HalfSize * m_LateralOffset.z;
        }
}

const FVEC3* CMoveInfo::GetCurrentPoint() const
{
    static FVEC3 s_Point;
    if (m_RouteKind == 0 || m_PathLength == 0)
        return nullptr;
    GetPathPoint(m_Cursor, s_Point, 1);
    return &s_Point;
}

int32_t CMoveInfo::GetNextPoint(FVEC3& out) const
{
    if (m_Cursor + 1 >= m_PathLength)
        return 0;
    GetPathPoint(m_Cursor + 1, out, 1);
    return 1;
}

// Returns 1 once the route is used up. With 3 entries and the cursor on 1, the first call moves to
// 2 and returns 0, the next one clears the route and returns 1.
int32_t CMoveInfo::Advance(int32_t rememberMarker)
{
    // An empty path has no current entry to remember.
    if (m_PathLength > 0 && m_Cursor < m_PathLength)
    {
        if (rememberMarker)
            m_LastMarker = m_pPath[m_Cursor];
        if (++m_Cursor < m_PathLength)
            return 0;
    }
    m_PathLength = 0;
    m_Cursor = 0;
    m_RouteKind = 0;
    return 1;
}

int32_t CMoveInfo::IsOnLastLeg() const
{
    return m_RouteKind != 0 && m_PathLength > 0 && m_Cursor + 1 == m_PathLength;
}

// 0xFFFF stands both for no entry and for a start or destination entry, so it does not prove that
// the route is over.
uint16_t CMoveInfo::GetCurrentMarker() const
{
    return m_Cursor < m_PathLength ? m_pPath[m_Cursor] : 0xFFFF;
}

uint16_t CMoveInfo::GetNextMarker() const
{
    return m_Cursor + 1 < m_PathLength ? m_pPath[m_Cursor + 1] : 0xFFFF;
}

int32_t CMoveInfo::CurrentMarkerFlag() const
{
    if (!TheMarkerManager || TheMarkerManager->GetCount() == 0 || m_RouteKind == 0 || m_PathLength == 0)
        return 0;
    const uint16_t entry = GetCurrentMarker();
    return entry < TheMarkerManager->GetCount() && (TheMarkerManager->GetMarker(entry).flags & MARKER_ORIENT);
}

void CMoveInfo::SetRouteEnds(const FVEC3& destination, uint16_t startMarker, uint16_t goalMarker)
{
    m_Destination = destination;
    m_StartMarker = startMarker;
    m_GoalMarker = goalMarker;
    if (startMarker == 0xFFFF)
        ResetMemory(0);
    if (goalMarker == 0xFFFF)
    {
        ResetMemory(1);
        // Has to follow the reset, which clears the zone. UpdateMarkerMemory takes the goal
        // memory's zone from here and ignores the one passed to it.
        m_Memories[1].zone = g_pRoutingWorld->FindGround(destination);
    }
    m_RequestMode = startMarker == 0xFFFF ? 1 : 2;
}

void CMoveInfo::ResetMemory(int32_t memory)
{
    if (memory == 0 || memory == 1)
        m_Memories[memory].Reset();
}

// Returns 1 when the memory is complete and 0 while more calls are needed or no zone is known.
int32_t CMoveInfo::UpdateMarkerMemory(CEnvInstance* zone, const FVEC3& point, int32_t steps, int32_t memory)
{
    if (memory != 0 && memory != 1)
        return 0;
    MarkerMemory& m = m_Memories[memory];
    CEnvInstance* lineZone = memory == 0 ? zone : m.zone;
    if (!lineZone)
        return 0;
    // Height is left out: a move of 30 in x and 40 in z gives exactly 2500 and keeps the result,
    // anything farther starts a new scan.
    const float mx = m.anchor.x - point.x, mz = m.anchor.z - point.z;
    if (m.complete && mx * mx + mz * mz > MEMORY_MOVE_LIMIT_SQUARED)
    {
        // The goal memory keeps its zone: it has no other, and without one
        // it would never complete again.
        m.Reset();
        m.zone = memory == 1 ? lineZone : nullptr;
    }
    if (m.complete)
        return 1;
    m.anchor = point;
    CMarkerManager* markers = TheMarkerManager;
    const uint32_t count = markers ? markers->GetCount() : 0;
    // With no markers the scan is over before it starts (both markers none).
    if (count == 0)
        return CompleteMemory(m);
    // The marker count may have shrunk since the last call, so a stale index starts over.
    if (m.scanIndex >= count)
        m.scanIndex = 0;
    if (m.scanIndex == 0)
        m.scanOrigin = point;
    for (int32_t step = 0; step < steps; step++)
    {
        const uint32_t index = m.scanIndex;
        const RouteMarkerRecord& marker = markers->GetMarker(index);
        bool ended = false;
        if (!(marker.flags & MARKER_ISOLATED))
        {
            const float d2 = LengthSquared(m.anchor - marker.position);
            if (d2 < m.nearestDistance)
            {
                m.nearestDistance = d2;
                m.nearestMarker = uint16_t(index);
            }
            if (d2 < SIGHT_RANGE_SQUARED && d2 < m.visibleDistance)
            {
                // Leaves without moving scanIndex on, so the next call takes up this same marker
                // and its sight test is not lost.
                if (markers->m_LineTestsThisFrame >= LINE_TESTS_PER_FRAME)
                    return 0;
                markers->m_LineTestsThisFrame++;
                const FVEC3 from(point.x, point.y + SIGHT_HEIGHT, point.z);
                const FVEC3 to(marker.position.x, marker.position.y + SIGHT_HEIGHT, marker.position.z);
                // Ends closer than 10 units count as visible without a ray; otherwise a nonzero
                // RayCast result means a clear line.
                if (LengthSquared(from - to) < SIGHT_MIN_LENGTH * SIGHT_MIN_LENGTH ||
                    g_pRoutingWorld->RayCast(lineZone, from, to, SIGHT_LINE_FLAGS))
                {
                    m.visibleMarker = uint16_t(index);
                    m.visibleDistance = d2;
                    // A visible marker within 20 units is good enough for the goal, so the scan
                    // ends early and nearestMarker is then the nearest of those scanned so far.
                    ended = memory == 1 && d2 < GOAL_REACHED_SQUARED;
                }
            }
        }
        m.scanIndex++;
        if (ended || m.scanIndex >= count)
            return CompleteMemory(m);
    }
    return 0;
}

uint16_t CMoveInfo::GetMemoryMarker(int32_t memory, int32_t which) const
{
    if ((memory != 0 && memory != 1) || !m_Memories[memory].complete)
        return 0xFFFF;
    return which == 1 ? m_Memories[memory].visibleMarker : m_Memories[memory].nearestMarker;
}

// A null point asks just whether the scan is complete. Height counts in this distance, unlike in
// UpdateMarkerMemory.
int32_t CMoveInfo::MemoryCovers(int32_t memory, const FVEC3* point) const
{
    if ((memory != 0 && memory != 1) || !m_Memories[memory].complete)
        return 0;
    return !point || LengthSquared(m_Memories[memory].anchor - *point) <= MEMORY_MOVE_LIMIT_SQUARED;
}
