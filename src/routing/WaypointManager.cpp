/*
 * Holds the level's waypoints in one fixed array, read from text or added one by one, and moves
 * patrols along the chains their next links form. Reach guards each growth of the array, and the
 * getters check the index, so a bad index yields a neutral value. A link may branch at random,
 * which GetNext resolves on each call. A spline patrol keeps a window of four indices, started by
 * StartSplinePatrol and then moved on by GetSplinePatrolPoint as its time runs out.
 */
#include "routing/WaypointManager.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"
#include "routing/RoutingWorld.h"

#include <cstring>

namespace
{
// The curve parameter gains a third per unit of frame delta, so a segment lasts three units.
constexpr float SPLINE_SEGMENTS_PER_SECOND = 0.33333334f;

bool WaypointReadFails(const char* reason, const char* word)
{
    LogError("CWaypointManager::Read", "%s \"%s\"", reason, word);
    return false;
}
} // namespace

CWaypointManager::CWaypointManager() = default;

CWaypointManager::~CWaypointManager() = default;

int32_t CWaypointManager::ReleaseMemory(int32_t keep)
{
    if (keep != 1)
    {
        m_pRecords = nullptr;
        m_Count = 0;
        m_Capacity = 0;
    }
    return 1;
}

// Makes the index usable, filling any gap with default records: with a count of 2, index 5 resets
// slots 2 to 5 and the count becomes 6. An index equal to the capacity is allowed because the
// array has one slot more.
bool CWaypointManager::Reach(int32_t index)
{
    if (!m_pRecords || index < 0 || index > m_Capacity)
        return false;
    for (; m_Count <= index; m_Count++)
        m_pRecords[m_Count] = WaypointRecord{};
    return true;
}

int32_t CWaypointManager::Read(char** cursor, int32_t version, int32_t append)
{
    int32_t capacity = WAYPOINT_DEFAULT_CAPACITY;
    if (version >= 85)
        sscanf1(cursor, "%d", &capacity);
    if (capacity < 0 || capacity > WAYPOINT_MAX_CAPACITY)
    {
        LogError("CWaypointManager::Read", "a capacity of %d waypoints lies outside 0..%d", capacity,
                 WAYPOINT_MAX_CAPACITY);
        return 0;
    }
    // Appending keeps the existing array and its capacity; the capacity just read then has no
    // effect. Otherwise the old records are replaced.
    if (!append || !m_pRecords)
    {
        m_pRecords =
            TrackedNewArray<WaypointRecord>("CWaypointManager::Read", MEMCAT_DEFAULT, size_t(capacity) + 1);
        m_Count = 0;
        m_Capacity = m_pRecords ? capacity : 0;
    }
    char word[TEXTSCAN_WORD_SIZE];
    char name[TEXTSCAN_WORD_SIZE];
    for (;;)
    {
        sscanf1(cursor, "%s", word);
        if (std::strcmp(word, "ENDWAYPTS") == 0)
            return 1;
        const bool newForm = std::strcmp(word, "NEWENVWAYPT") == 0;
        if (!newForm && std::strcmp(word, "ENVWAYPT") != 0)
            return WaypointReadFails("a waypoint or ENDWAYPTS belongs where the text has",
                                     *word ? word : "(end)");
        WaypointRecord record;
        int32_t index = -1, dropped = 0;
        sscanf1(cursor, "%d", &index);
        // This value is read only to move the cursor past it. The fields present depend on the
        // version, so the reads must keep the text's order.
        if (newForm && version >= 10)
            sscanf1(cursor, "%d", &dropped);
        ReadKeywordString(cursor, nullptr, name);
        sscanf1(cursor, "%f%f%f", &record.position.x, &record.position.y, &record.position.z);
        if (newForm)
        {
            if (version >= 14)
                sscanf1(cursor, "%f%f%f", &record.facing.x, &record.facing.y, &record.facing.z);
            int32_t valueA = 7, valueB = 7, percent = 0;
            sscanf1(cursor, "%d ", &record.waitTime);
            sscanf1(cursor, "%d", &record.next);
            if (version >= 79)
                sscanf1(cursor, "%d%d", &valueA, &valueB);
            if (version >= 82)
                sscanf1(cursor, "%d", &percent);
            if (version >= 88)
                sscanf1(cursor, "%d", &dropped);
            // Only the low three bits are kept, so 9 becomes 1; texts before version 79 get 7 for
            // both.
            record.valueA = uint8_t(valueA & 7);
            record.valueB = uint8_t(valueB & 7);
            record.branchPercent = uint8_t(percent);
        }
        else
            sscanf1(cursor, "%d\n", &record.next);
        record.id = HashStringNoCase(name);
        // The index is checked only after the entry is fully read, so skipping it leaves the
        // cursor at the next keyword. A repeated index overwrites the earlier record.
        if (!Reach(index))
        {
            LogWarning("CWaypointManager::Read", "waypoint %s has index %d outside 0..%d; it is dropped",
                       name, index, m_Capacity);
            continue;
        }
        m_pRecords[index] = record;
    }
}

// Appends behind the highest slot in use and returns its index, or -1 when the array is full or
// was never allocated.
int32_t CWaypointManager::AddWaypoint(const FVEC3& position, const FVEC3* facing)
{
    const int32_t index = m_Count;
    if (!Reach(index))
        return -1;
    m_pRecords[index].position = position;
    if (facing)
        m_pRecords[index].facing = *facing;
    return index;
}

int32_t CWaypointManager::FindIndexByID(uint32_t id) const
{
    for (int32_t i = 0; i < m_Count; i++)
        if (m_pRecords[i].id == id)
            return i;
    return -1;
}

WaypointRecord* CWaypointManager::GetWaypoint(int32_t index)
{
    return Valid(index) ? &m_pRecords[index] : nullptr;
}

FVEC3 CWaypointManager::GetPosition(int32_t index) const
{
    return Valid(index) ? m_pRecords[index].position : FVEC3(0.0f, 0.0f, 0.0f);
}

FVEC3 CWaypointManager::GetFacing(int32_t index) const
{
    return Valid(index) ? m_pRecords[index].facing : FVEC3(0.0f, 0.0f, 0.0f);
}

int32_t CWaypointManager::GetWait(int32_t index) const
{
    return Valid(index) ? m_pRecords[index].waitTime : 0;
}

void CWaypointManager::SetWait(int32_t index, int32_t waitTime)
{
    if (Valid(index))
        m_pRecords[index].waitTime = waitTime;
}

void CWaypointManager::SetNext(int32_t index, int32_t a, int32_t b, int32_t percent)
{
    if (!Valid(index))
        return;
    WaypointRecord& record = m_pRecords[index];
    if (a != -1 && b != -1 && (percent & 0xFF))
    {
        // Both successors share one field, a in the low half and b in the high half: 5 and 9 give
        // 589829. GetNext reads the halves as signed 16-bit values, so indices above 32767 do not
        // survive.
        record.next = int32_t(uint32_t(uint16_t(a)) | (uint32_t(uint16_t(b)) << 16));
        record.branchPercent = uint8_t(percent);
    }
    else
    {
        // A zero percentage marks the field as a single plain index, so it must be cleared with
        // it.
        record.next = a;
        record.branchPercent = 0;
    }
}

int32_t CWaypointManager::GetNext(int32_t index) const
{
    if (!Valid(index))
        return -1;
    const WaypointRecord& record = m_pRecords[index];
    if (!record.branchPercent)
        return record.next;
    const int32_t first = int16_t(uint32_t(record.next) & 0xFFFF);
    const int32_t second = int16_t(uint32_t(record.next) >> 16);
    // The draw is repeated on each call, so two calls may differ. With 30 percent, draws 0 to 30
    // take the first successor and 31 to 99 the second.
    return record.branchPercent < Rand15() % 100 ? second : first;
}

void CWaypointManager::StartSplinePatrol(int32_t first, SplinePatrol& cursor) const
{
    cursor = SplinePatrol{};
    if (first == -1)
        return;
    cursor.indices[0] = first;
    for (int32_t k = 1; k < 4; k++)
    {
        // Branches are decided here, once per link, and the stored indices keep the patrol on the
        // chosen way.
        cursor.indices[k] = GetNext(cursor.indices[k - 1]);
        if (cursor.indices[k] == -1)
            return;
    }
    cursor.flags |= SPLINE_PATROL_FULL;
}

void CWaypointManager::AdvanceSplinePatrol(SplinePatrol& cursor) const
{
    cursor.indices[0] = cursor.indices[1];
    cursor.indices[1] = cursor.indices[2];
    cursor.indices[2] = cursor.indices[3];
    // Past the end of a chain GetNext gives -1 again, so the window empties one slot per step.
    cursor.indices[3] = GetNext(cursor.indices[3]);
    cursor.startTime = 0;
    cursor.t = 0.0f;
}

int32_t CWaypointManager::GetSplinePatrolPoint(SplinePatrol& cursor, FVEC3& out) const
{
    const uint32_t now = RoutingGameTime();
    if (cursor.startTime == 0)
        cursor.startTime = now;
    cursor.t += GameFrameDelta() * SPLINE_SEGMENTS_PER_SECOND;
    if (cursor.t >= 1.0f)
    {
        // Any overshoot of t is discarded, and the start time is set again because the advance
        // zeroed it.
        AdvanceSplinePatrol(cursor);
        cursor.t = 0.0f;
        cursor.startTime = now;
    }
    // A chain shorter than four waypoints repeats its ends in place of the
    // ones it lacks; with no waypoint to run from there is no point.
    const int32_t* at = cursor.indices;
    // Slot 1 is the segment's start. For a chain of three, slot 3 is missing and p3 repeats p2;
    // once the last waypoint has left slot 1, the patrol yields 0.
    if (!Valid(at[1]))
        return 0;
    const FVEC3 p1 = m_pRecords[at[1]].position;
    const FVEC3 p0 = Valid(at[0]) ? m_pRecords[at[0]].position : p1;
    const FVEC3 p2 = Valid(at[2]) ? m_pRecords[at[2]].position : p1;
    const FVEC3 p3 = Valid(at[3]) ? m_pRecords[at[3]].position : p2;
    SplineInterpolate(p0, p1, p2, p3, cursor.t, out);
    return 1;
}
