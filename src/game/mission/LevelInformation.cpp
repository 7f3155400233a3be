/*
 * Reads a level's mission script text and holds what it describes: guard areas, spawn points,
 * damage zones and objectives. LoadMissionScriptInfo fetches the file and ReadMissionScriptInfo
 * walks it with one forward-only cursor, so the order of the reads is the file format itself. The
 * reader also creates the matching objectives in the mission and flags the guard units, so both
 * must exist before it runs. Afterwards the rest of the game asks through getters that check an
 * index against the stored count, switches spawn points on and off, and polls the failure
 * deadline. Each new load first releases the previous level's data.
 */
#include "game/mission/LevelInformation.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/files/Files.h"
#include "game/GameCalls.h"
#include "game/mission/Mission.h"
#include "render/text/Locale.h"
#include "units/objects/HLOManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// The id that stands for a missing text key. The objective reader tests for it before it hands an
// id to the mission.
constexpr uint32_t NO_TEXT = 0xFFFFFFFFu;

// The cursor over a ".si" text: words, quoted names and numbers, each read
// only as far as the text goes.
class SiCursor
{
public:
    SiCursor(const char* text, size_t length) : m_Cursor(text), m_End(text + length), m_Start(text) {}

    // What the reader is in, for the first problem's message.
    void Section(const char* what, uint32_t index = 0, uint32_t count = 0)
    {
        m_Section = what;
        m_Index = index;
        m_SectionCount = count;
    }
    // The first problem met: a place where the text has ended or a word
    // stands where a number belongs (empty when none).
    const char* Problem() const { return m_Problem; }
    void Note(const char* reason)
    {
        // Only the first problem is kept, because a misread place tends to upset the reads after
        // it and the earliest message points nearest to the cause.
        if (m_Problem[0])
            return;
        int32_t line = 1;
        // The line number is counted from the start of the text only when a problem is noted, so
        // reading a sound file costs nothing for it.
        for (const char* c = m_Start; c < m_Cursor && c < m_End; ++c)
            line += *c == '\n';
        char token[24] = "";
        if (!AtEnd())
        {
            const char* end = m_Cursor;
            // Copies at most 23 characters of the offending word, which leaves room for the
            // terminator in the 24 bytes.
            while (end < m_End && *end && !IsSpace(*end) && end - m_Cursor < int(sizeof token) - 1)
                ++end;
            std::memcpy(token, m_Cursor, size_t(end - m_Cursor));
            token[end - m_Cursor] = 0;
        }
        if (m_SectionCount)
            std::snprintf(m_Problem, sizeof m_Problem, "line %d, in %s %u of %u: %s%s%s%s", line, m_Section,
                          m_Index + 1, m_SectionCount, reason, token[0] ? " (\"" : "", token,
                          token[0] ? "\")" : "");
        else
            std::snprintf(m_Problem, sizeof m_Problem, "line %d, in %s: %s%s%s%s", line, m_Section, reason,
                          token[0] ? " (\"" : "", token, token[0] ? "\")" : "");
    }

    // Moves the cursor over white space as a side effect, so after a 0 it stands on the first
    // character of the next word.
    bool AtEnd()
    {
        SkipSpace();
        return m_Cursor >= m_End || *m_Cursor == 0;
    }

    // A word or a double-quoted name; what does not fit in `size` is cut off
    // and the rest of the word skipped. An empty text at the end.
    void Word(char* out, size_t size)
    {
        size_t n = 0;
        if (AtEnd())
            Note("the text ends where a word belongs");
        SkipSpace();
        const bool quoted = m_Cursor < m_End && *m_Cursor == '"';
        if (quoted)
            ++m_Cursor;
        while (m_Cursor < m_End && *m_Cursor && (quoted ? *m_Cursor != '"' : !IsSpace(*m_Cursor)))
        {
            // Characters past the buffer are still consumed, so the next read begins at the next
            // word: ABCDEF read with size 4 gives ABC and the cursor ends after the F. The size
            // must be at least 1 for the terminator.
            if (n + 1 < size)
                out[n++] = *m_Cursor;
            ++m_Cursor;
        }
        // The closing quote is consumed too, or it would open the next word. A quoted name may
        // hold spaces or be empty, and an empty one is not noted as a problem. Without a closing
        // quote the name runs to the end of the text.
        if (quoted && m_Cursor < m_End && *m_Cursor == '"')
            ++m_Cursor;
        out[n] = 0;
    }

    // Steps over one label or name whatever its length: Word consumes the whole of it even though
    // only 7 characters fit here.
    void Skip()
    {
        char word[8];
        Word(word, sizeof(word));
    }

    int32_t Int()
    {
        // Starting from 0 gives a defined result when the text has ended and nothing is scanned.
        int32_t value = 0;
        if (NumberAhead(false))
            sscanf1(&m_Cursor, "%d", &value);
        return value;
    }

    float Float()
    {
        float value = 0.0f;
        if (NumberAhead(true))
            sscanf1(&m_Cursor, "%f", &value);
        return value;
    }

    // A count: a negative one is 0, and none can ask for more entries than
    // the text has bytes left.
    uint32_t Count()
    {
        const int32_t value = Int();
        if (value <= 0)
            return 0;
        // A damaged count of 1000000 with 200 bytes left becomes 200, which bounds both the
        // allocation and the loop that the caller builds on it.
        return uint32_t(std::min<size_t>(size_t(value), size_t(m_End - m_Cursor)));
    }

    // A text key's id; an empty key has none.
    uint32_t TextKey()
    {
        char key[TEXTSCAN_WORD_SIZE];
        Word(key, sizeof(key));
        return key[0] ? CLocale::GetTextId(key) : NO_TEXT;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // Whether a number comes next; otherwise the problem is noted and the
    // number reads as 0.
    bool NumberAhead(bool real)
    {
        if (AtEnd())
        {
            Note("the text ends where a number belongs");
            return false;
        }
        // Looks ahead on a copy of the cursor, so nothing is consumed. A sign may come first, and
        // for a real number a point as well: -.5 passes for Float but is noted for Int.
        const char* c = m_Cursor;
        if (*c == '-' || *c == '+')
            ++c;
        if (real && *c == '.')
            ++c;
        if (c >= m_End || *c < '0' || *c > '9')
            Note("a number belongs here");
        // True even when a word was just noted: the scan is still attempted there. False is kept
        // for the end of the text.
        return true;
    }
    void SkipSpace()
    {
        while (m_Cursor < m_End && IsSpace(*m_Cursor))
            ++m_Cursor;
    }

    const char* m_Cursor;
    const char* m_End;
    const char* m_Start;
    const char* m_Section = "the header";
    uint32_t m_Index = 0;
    uint32_t m_SectionCount = 0;
    char m_Problem[160] = "";
};

struct KeywordValue
{
    const char* word;
    int32_t value;
};

// The words and the constants are paired here, so a new action needs an entry in this table before
// a level file can name it. The same holds for the two tables below.
constexpr KeywordValue ACTIONS[] = {{"MISSION_COMPLETE", MISSION_COMPLETE},
                                    {"MISSION_FAILED", MISSION_FAILED},
                                    {"ACTIVATE_OBJECTIVE", ACTIVATE_OBJECTIVE},
                                    {"DEACTIVATE_OBJECTIVE", DEACTIVATE_OBJECTIVE},
                                    {"NONE", OBJECTIVE_ACTION_NONE}};
constexpr KeywordValue CONDITIONS[] = {
    {"ALL_HLOS_DESTROYED", ALL_HLOS_DESTROYED},
    {"ANY_HLO_DESTROYED", ANY_HLO_DESTROYED},
    {"ANY_HLO_ZERO_LIFE", ANY_HLO_ZERO_LIFE},
    {"COLLECTER", COLLECTER},
    {"ANY_PLAYER_HLO_HAS_PICKED_UP_ITEM", ANY_PLAYER_HLO_HAS_PICKED_UP_ITEM},
    {"EVACUATE_ALL_ALIVE_PLAYERS_TO_UNIT", EVACUATE_ALL_ALIVE_PLAYERS_TO_UNIT},
    {"ONE_PLAYER_GRUNT_DEAD_OR_ALL_UNCONSCIOUS", ONE_PLAYER_GRUNT_DEAD_OR_ALL_UNCONSCIOUS},
    {"ALL_HLOS_ALIVE_AND_IN_REGION", ALL_HLOS_ALIVE_AND_IN_REGION},
    {"ALL_HLOS_ALIVE_AND_ANY_HLO_IN_REGION", ALL_HLOS_ALIVE_AND_ANY_HLO_IN_REGION},
    {"ANY_ALIVE_PLAYER_HLO_IN_REGION", ANY_ALIVE_PLAYER_HLO_IN_REGION},
    {"ALL_ALIVE_PLAYER_HLOS_IN_REGION", ALL_ALIVE_PLAYER_HLOS_IN_REGION},
    {"SCRIPT_TRIGGERED", SCRIPT_TRIGGERED},
    {"HLO_REACHED_WAYPOINT", HLO_REACHED_WAYPOINT}};
constexpr KeywordValue STATUSES[] = {{"OBJECTIVE_STATUS_ACTIVE", OBJECTIVE_STATUS_ACTIVE},
                                     {"OBJECTIVE_STATUS_INACTIVE", OBJECTIVE_STATUS_INACTIVE},
                                     {"OBJECTIVE_STATUS_COMPLETED", OBJECTIVE_STATUS_COMPLETED}};

// Keywords match exactly; a word outside the list leaves the field as it was.
template <size_t N> void MatchKeyword(const KeywordValue (&table)[N], const char* word, int32_t* field)
{
    // The comparison is case-sensitive, unlike the test for the file's opening word. When nothing
    // matches, the caller's earlier value stands, so a field that needs a certain default must be
    // set before the call.
    for (const KeywordValue& entry : table)
        if (std::strcmp(entry.word, word) == 0)
        {
            *field = entry.value;
            return;
        }
}

// A list of numbers, each followed by a name that is read and dropped.
TrackedArray<int32_t> ReadIdList(SiCursor& cursor, uint32_t count, const char* owner, bool named)
{
    // At least one element is allocated, so an empty list is still an array and not a null
    // pointer. The owner text is the tag under which the memory is tracked.
    TrackedArray<int32_t> list = TrackedNewArray<int32_t>(owner, MEMCAT_DEFAULT, count ? count : 1);
    for (uint32_t n = 0; n < count; ++n)
    {
        list[n] = cursor.Int();
        if (named)
            cursor.Skip();
    }
    return list;
}

// The time the failure deadline is measured on. Without an interface clock it reads 0, so a
// deadline set then is simply its delay.
uint32_t SecondClockNow()
{
    return g_pInterfaceClock ? g_pInterfaceClock->m_Time : 0;
}

CLevelInformation s_LevelInformation;
} // namespace

CLevelInformation* g_pLevelInformation = &s_LevelInformation;
// Begins as a function that does nothing, so the reader can call it without a null test.
void (*CLevelInformation::s_pfnMarkGuardMember)(int32_t) = [](int32_t) {};

int32_t CLevelInformation::LoadMissionScriptInfo(const char* path)
{
    // Released before the file is opened, so a failed load leaves no data of the previous level
    // behind.
    ReleaseLevelInformation();
    char* text = nullptr;
    int32_t length = 0;
    if (!loadFile(path, &text, &length, nullptr, MEMCAT_DEFAULT) || !text)
    {
        LogError("CLevelInformation::LoadMissionScriptInfo", "%s: cannot be read", path ? path : "(none)");
        return 0;
    }
    // Takes over the buffer that loadFile allocated and frees it on return. Nothing read from the
    // text may therefore point into it; names are hashed, looked up or dropped.
    TrackedArray<char> owned(text, TrackedDeleter<char[]>{"CLevelInformation::LoadMissionScriptInfo"});
    return ReadMissionScriptInfo(text, path);
}

int32_t CLevelInformation::FindArea(const char* name, const char* areaNames) const
{
    if (!name || !areaNames || std::strcmp(name, "UNKNOWN_AREA") == 0)
        return -1;
    // The names lie 32 bytes apart, so area 2 starts at byte 64; the reader allocates and fills
    // them with the same stride. The match is case-sensitive, and the first of two equal names
    // wins.
    for (uint32_t a = 0; a < m_AreaCount; ++a)
        if (std::strcmp(&areaNames[size_t(a) * 32], name) == 0)
            return int32_t(a);
    return -1;
}

int32_t CLevelInformation::ReadMissionScriptInfo(const char* text, const char* name)
{
    ReleaseLevelInformation();
    SiCursor cursor(text, std::strlen(text));
    char word[TEXTSCAN_WORD_SIZE];
    cursor.Word(word, sizeof(word));
    if (strcasecmp(word, "MISSION_SCRIPT_INFO") != 0)
    {
        LogError("CLevelInformation::ReadMissionScriptInfo", "%s: not a mission script information file",
                 name ? name : "(text)");
        return 0;
    }
    cursor.Skip();
    // Decides which optional fields the file holds. Version 1 has none, 2 adds the disable regions
    // of spawn points, 3 the otherObjects number of damage zones, and 4 the enable regions.
    // Reading a field the version lacks would shift everything after it.
    const int32_t version = cursor.Int();

    // Guard areas; their names are kept only while the file is read.
    cursor.Section("the guard areas");
    cursor.Skip();
    m_AreaCount = cursor.Count();
    m_Areas = TrackedNewArray<Area>("CLevelInformation::ReadMissionScriptInfo", MEMCAT_DEFAULT,
                                    m_AreaCount ? m_AreaCount : 1);
    m_AreaBytes = TrackedNewArray<uint8_t>("CLevelInformation::ReadMissionScriptInfo", MEMCAT_DEFAULT,
                                           m_AreaCount ? m_AreaCount : 1);
    m_AreaStates = TrackedNewArray<uint8_t>("CLevelInformation::ReadMissionScriptInfo", MEMCAT_DEFAULT,
                                            m_AreaCount ? m_AreaCount : 1);
    TrackedArray<char> areaNames =
        TrackedNewArray<char>("CLevelInformation::ReadMissionScriptInfo", MEMCAT_DEFAULT,
                              size_t(m_AreaCount ? m_AreaCount : 1) * 32);
    for (uint32_t a = 0; a < m_AreaCount; ++a)
    {
        Area& area = m_Areas[a];
        cursor.Section("guard area", a, m_AreaCount);
        cursor.Word(&areaNames[size_t(a) * 32], AREA_NAME_LENGTH + 1);
        cursor.Skip();
        const uint32_t zoneCount = cursor.Count();
        // One element more than there are zones, for the closing 0 that lookups use as the end.
        area.zoneHashes = TrackedNewArray<uint32_t>("CLevelInformation::ReadMissionScriptInfo",
                                                    MEMCAT_DEFAULT, zoneCount + 1);
        for (uint32_t z = 0; z < zoneCount; ++z)
        {
            char zone[ZONE_NAME_LENGTH + 1];
            cursor.Word(zone, sizeof(zone));
            area.zoneHashes[z] = HashStringNoCase(zone);
        }
        // GetGuardAreaIndex stops at the first hash smaller than the one it seeks, so an unsorted
        // list would make it miss zones.
        std::sort(&area.zoneHashes[0], &area.zoneHashes[0] + zoneCount,
                  [](uint32_t a, uint32_t b) { return a > b; });
        area.zoneHashes[zoneCount] = 0;
        cursor.Skip();
        area.memberCount = cursor.Count();
        area.members = TrackedNewArray<AreaMember>("CLevelInformation::ReadMissionScriptInfo", MEMCAT_DEFAULT,
                                                   area.memberCount ? area.memberCount : 1);
        for (uint32_t m = 0; m < area.memberCount; ++m)
        {
            // In the file the value comes before the id, while AreaMember itself holds the id
            // first.
            area.members[m].value = cursor.Int();
            area.members[m].hloId = cursor.Int();
            cursor.Skip();
            s_pfnMarkGuardMember(area.members[m].hloId);
        }
    }
    // Lookups from an earlier level would name areas that no longer exist, so each is set back to
    // -1.
    for (int32_t& lookup : m_AreaLookup)
        lookup = -1;
    // Everything up to the end of the areas is commentary; a file without
    // the end word has nothing after it.
    while (!cursor.AtEnd())
    {
        cursor.Word(word, sizeof(word));
        if (strcasecmp(word, "END_AREAS") == 0)
            break;
    }

    // Spawn points.
    cursor.Section("the spawn points");
    cursor.Skip();
    const uint32_t spawnCount = cursor.Count();
    const uint32_t spawnMode = uint32_t(cursor.Int());
    // Allocates the points that the loop below fills, and must come first: SetSpawnPoint ignores
    // an index beyond the stored count.
    InitSpawnSystem(spawnCount, spawnMode);
    for (uint32_t n = 0; n < spawnCount; ++n)
    {
        cursor.Section("spawn point", n, spawnCount);
        cursor.Skip();
        cursor.Skip();
        const int32_t enabled = cursor.Int();
        FVEC3 position;
        position.x = cursor.Float();
        position.y = cursor.Float();
        position.z = cursor.Float();
        const int32_t groupSize = cursor.Int();
        const int32_t remaining = cursor.Int();
        const int32_t delay = cursor.Int();
        char areaName[AREA_NAME_LENGTH + 1];
        cursor.Word(areaName, sizeof(areaName));
        // The area is resolved to an index now, because the names are freed when this function
        // returns. An unknown name gives -1.
        const int32_t area = FindArea(areaName, m_AreaCount ? &areaNames[0] : nullptr);
        const uint32_t size = groupSize > 0 ? uint32_t(groupSize) : 0;
        // Negative sizes and delays are raised to 0 before the cast; a delay of -1 would otherwise
        // become 4294967295. This call replaces the whole point, so the id lists can only be read
        // in after it.
        SetSpawnPoint(n, position, size, area, remaining, delay > 0 ? uint32_t(delay) : 0);
        SpawnPoint& point = m_SpawnPoints[n];
        point.unitIds =
            ReadIdList(cursor, std::min<uint32_t>(size, 4096), "CLevelInformation::InitSpawnSystem", true);
        // Must equal the length of the list just read, since IsUnitInSpawnGroup runs up to
        // groupSize: a size of 5000 gives 4096 ids and a groupSize of 4096.
        point.groupSize = std::min<uint32_t>(size, 4096);
        if (version > 3)
        {
            // In the file the enable regions stand before the disable regions, although they came
            // in with a later version.
            point.enableRegionCount = cursor.Count();
            point.enableRegions =
                ReadIdList(cursor, point.enableRegionCount, "CLevelInformation::InitSpawnSystem", true);
        }
        if (version > 1)
        {
            point.disableRegionCount = cursor.Count();
            point.disableRegions =
                ReadIdList(cursor, point.disableRegionCount, "CLevelInformation::InitSpawnSystem", true);
        }
        if (enabled == 1)
            EnableSpawnPoint(n);
    }

    // Damage zones.
    cursor.Section("the damage zones");
    cursor.Skip();
    cursor.Skip();
    m_DamageZoneCount = cursor.Count();
    m_DamageZones = TrackedNewArray<DamageZone>("CLevelInformation::ReadMissionScriptInfo", MEMCAT_DEFAULT,
                                                m_DamageZoneCount ? m_DamageZoneCount : 1);
    for (uint32_t n = 0; n < m_DamageZoneCount; ++n)
    {
        DamageZone& zone = m_DamageZones[n];
        cursor.Section("damage zone", n, m_DamageZoneCount);
        cursor.Skip();
        zone.active = cursor.Int();
        // Files below version 3 do not hold this number, so it is set to 0 without moving the
        // cursor.
        zone.otherObjects = version >= 3 ? cursor.Int() : 0;
        zone.rate = cursor.Int();
        zone.region = cursor.Int();
        cursor.Skip();
    }

    // Objective descriptions.
    cursor.Section("the objective descriptions");
    cursor.Skip();
    cursor.Skip();
    m_ObjectiveCount = cursor.Count();
    m_Objectives = TrackedNewArray<ObjectiveDescription>(
        "CLevelInformation::ReadMissionScriptInfo", MEMCAT_DEFAULT, m_ObjectiveCount ? m_ObjectiveCount : 1);
    const char* owner = "CLevelInformation::ReadMissionScriptInfo";
    for (uint32_t i = 0; i < m_ObjectiveCount; ++i)
    {
        ObjectiveDescription& d = m_Objectives[i];
        cursor.Section("objective description", i, m_ObjectiveCount);
        // Set before the keyword is matched, so an unknown status word leaves the objective
        // inactive.
        d.status = OBJECTIVE_STATUS_INACTIVE;
        cursor.Skip();
        cursor.Skip();
        cursor.Word(word, sizeof(word));
        MatchKeyword(ACTIONS, word, &d.action);
        d.actionValue = cursor.Int();
        cursor.Word(word, sizeof(word));
        MatchKeyword(CONDITIONS, word, &d.condition);
        d.target = cursor.Int();
        d.completionTextId = cursor.TextKey();
        d.activationTextId = cursor.TextKey();
        cursor.Word(word, sizeof(word));
        MatchKeyword(STATUSES, word, &d.status);
        d.titleTextId = cursor.TextKey();
        d.secondTextId = cursor.TextKey();
        d.spare = cursor.Int();
        cursor.Skip();
        d.regionCount = cursor.Count();
        d.regions = ReadIdList(cursor, d.regionCount, owner, true);
        cursor.Skip();
        d.hloIdCount = cursor.Count();
        d.hloIds = ReadIdList(cursor, d.hloIdCount, owner, true);
        d.waypoint = cursor.Int();
        d.unitMarkers = cursor.Int() ? 1 : 0;
        cursor.Skip();
        d.descriptionCount = cursor.Count();
        // These numbers stand alone in the file, without names; asking for names here would
        // swallow every second number.
        d.descriptions = ReadIdList(cursor, d.descriptionCount, owner, false);
        cursor.Skip();
        d.positionCount = cursor.Count();
        d.positions = TrackedNewArray<FVEC3>(owner, MEMCAT_DEFAULT, d.positionCount ? d.positionCount : 1);
        for (uint32_t p = 0; p < d.positionCount; ++p)
        {
            d.positions[p].x = cursor.Float();
            d.positions[p].y = cursor.Float();
            d.positions[p].z = cursor.Float();
        }

        // Without a title, or without a mission, the description stays in the list but no mission
        // objective is made for it. This comes after the last field is read, so skipping ahead
        // leaves the cursor at the next description.
        if (d.titleTextId == NO_TEXT || !g_pMission)
            continue;
        d.objectiveId = g_pMission->AddObjective(int32_t(d.titleTextId));
        CMissionObjective* objective = g_pMission->FindObjective(d.objectiveId);
        if (!objective)
            continue;
        if (d.secondTextId != NO_TEXT)
            objective->AddOwner(int32_t(d.secondTextId));
        if (d.status == OBJECTIVE_STATUS_ACTIVE)
            objective->flags |= CMissionObjective::FLAG_LISTED | CMissionObjective::FLAG_GUIDING;
        FVEC3 waypoint;
        // The position is used only when the call reports that it found the waypoint; a negative
        // number means the objective has none.
        if (d.waypoint >= 0 && g_MissionWorldCalls.waypointPosition(d.waypoint, &waypoint))
            objective->AddPositionMarker(waypoint);
        for (uint32_t p = 0; p < d.positionCount; ++p)
            objective->AddPositionMarker(d.positions[p]);
        if (d.unitMarkers && g_pHLOManager)
            for (uint32_t n = 0; n < d.hloIdCount; ++n)
                if (CHLO* unit = g_pHLOManager->GetHLOByID(d.hloIds[n]))
                    objective->AddUnitMarker(unit);
    }
    cursor.Section("the closing label");
    cursor.Skip();
    // What could be read is kept; a damaged file is told, with the place.
    if (cursor.Problem()[0])
        LogError("CLevelInformation::ReadMissionScriptInfo", "%s is damaged: %s", name ? name : "(text)",
                 cursor.Problem());
    // A damaged file counts as loaded. Among the texts given to this function, only one with the
    // wrong opening word returns 0.
    return 1;
}

// Frees the arrays and sets their counts to 0 together, because the getters test only the count
// before they index. Pointers handed out earlier by GetMembers, GetZoneHashes, GetSpawnPoint or
// GetObjective end here.
void CLevelInformation::ReleaseLevelInformation()
{
    m_AreaStates = nullptr;
    m_Areas = nullptr;
    m_AreaBytes = nullptr;
    m_AreaCount = 0;
    ShutdownSpawnSystem();
    m_DamageZones = nullptr;
    m_DamageZoneCount = 0;
    ReleaseObjectives();
}

void CLevelInformation::ReleaseObjectives()
{
    m_Objectives = nullptr;
    m_ObjectiveCount = 0;
    // The deadline goes with the objectives: left armed, it could fail the next level.
    failureDeadline = 0;
    objectiveFailureArmed = 0;
}

int32_t CLevelInformation::InitSpawnSystem(uint32_t count, uint32_t spawnMode)
{
    ShutdownSpawnSystem();
    m_SpawnPoints =
        TrackedNewArray<SpawnPoint>("CLevelInformation::InitSpawnSystem", MEMCAT_DEFAULT, count ? count : 1);
    if (!m_SpawnPoints)
        return 0;
    // Raised only once the array exists, so the count never promises more points than there are.
    m_SpawnPointCount = count;
    m_ReservedSlots = 0;
    m_GuardAreaSpawnCap = 9;
    m_SpawnNearest = spawnMode;
    m_GuardAreaCaps = 1;
    m_SpawnSystemOn = 1;
    return 1;
}

void CLevelInformation::ShutdownSpawnSystem()
{
    m_SpawnPoints = nullptr;
    m_SpawnPointCount = 0;
    m_SpawnSystemOn = 0;
    m_SpawnTime = 0;
}

void CLevelInformation::SetSpawnPoint(uint32_t n, const FVEC3& position, uint32_t groupSize, int32_t area,
                                      int32_t remaining, uint32_t delay)
{
    if (n >= m_SpawnPointCount)
        return;
    SpawnPoint& point = m_SpawnPoints[n];
    // Puts every field back to its default first and so drops the old id lists. unitIds is then
    // empty while groupSize is already set, so the caller has to supply the list before the group
    // searches walk it.
    point = SpawnPoint{};
    point.position = position;
    point.groupSize = groupSize;
    point.area = area;
    point.remaining = remaining;
    point.reenableDelay = delay;
}

SpawnPoint* CLevelInformation::GetSpawnPoint(uint32_t n)
{
    return n < m_SpawnPointCount ? &m_SpawnPoints[n] : nullptr;
}

// A state of 2 is on, 1 is off for now and 3 is off for good. Nothing but a new set-up of the
// point leads out of 3.
void CLevelInformation::EnableSpawnPoint(uint32_t n)
{
    if (SpawnPoint* point = GetSpawnPoint(n))
        if (point->state != 3)
            point->state = 2;
}

void CLevelInformation::DisableSpawnPoint(uint32_t n, int32_t permanently)
{
    SpawnPoint* point = GetSpawnPoint(n);
    // Returning here for a point already off for good means that its event is raised once only.
    if (!point || point->state == 3)
        return;
    if (permanently)
    {
        point->state = 3;
        int32_t args[1] = {int32_t(n)};
        if (g_GameCalls.levelScriptBound())
            g_GameCalls.levelEvent(GAMEEVENT_SPAWN_POINT_DISABLED, args);
    }
    else
        point->state = 1;
    // Runs after the state has changed, so whatever it asks of HasActiveSpawnPoint or
    // IsUnitInLiveSpawnGroup already sees the point as off.
    if (g_pMission)
        g_pMission->CheckObjectives();
}

int32_t CLevelInformation::HasActiveSpawnPoint() const
{
    // Only a remaining count of exactly 0 means used up; a negative one, such as -1, still counts
    // as having groups to send.
    for (uint32_t n = 0; n < m_SpawnPointCount; ++n)
        if (m_SpawnPoints[n].state == 2 && m_SpawnPoints[n].remaining != 0)
            return 1;
    return 0;
}

int32_t CLevelInformation::IsUnitInSpawnGroup(int32_t hloId) const
{
    for (uint32_t n = 0; n < m_SpawnPointCount; ++n)
        for (uint32_t u = 0; u < m_SpawnPoints[n].groupSize; ++u)
            if (m_SpawnPoints[n].unitIds[u] == hloId)
                return 1;
    return 0;
}

// A point off for good, or one that has sent its last group, sends nobody
// more: its men still to come are none.
int32_t CLevelInformation::IsUnitInLiveSpawnGroup(int32_t hloId) const
{
    // A point in state 1 still counts as live, since it can be switched on again and send its
    // group later.
    for (uint32_t n = 0; n < m_SpawnPointCount; ++n)
        if (m_SpawnPoints[n].state != 3 && m_SpawnPoints[n].remaining != 0)
            for (uint32_t u = 0; u < m_SpawnPoints[n].groupSize; ++u)
                if (m_SpawnPoints[n].unitIds[u] == hloId)
                    return 1;
    return 0;
}

namespace
{
// Turns a description's index into the mission's own objective through the stored id. A bad index,
// no mission or an unknown id gives null, and the marker methods below then do nothing.
CMissionObjective* ObjectiveOf(CLevelInformation& info, int32_t i)
{
    ObjectiveDescription* d = info.GetObjective(i);
    return d && g_pMission ? g_pMission->FindObjective(d->objectiveId) : nullptr;
}
} // namespace

void CLevelInformation::ObjectiveRemoveUnitMarker(int32_t i, int32_t hloId)
{
    if (CMissionObjective* objective = ObjectiveOf(*this, i))
        objective->RemoveUnitMarker(hloId);
}

void CLevelInformation::ObjectiveAddPositionMarker(int32_t i, const FVEC3* position)
{
    if (CMissionObjective* objective = ObjectiveOf(*this, i); objective && position)
        objective->AddPositionMarker(*position);
}

void CLevelInformation::ObjectiveRemovePositionMarker(int32_t i, const FVEC3& position)
{
    if (CMissionObjective* objective = ObjectiveOf(*this, i))
        objective->RemovePositionMarker(position);
}

void CLevelInformation::ObjectiveClearMarkers(int32_t i)
{
    if (CMissionObjective* objective = ObjectiveOf(*this, i))
        objective->ClearMarkers();
}

void CLevelInformation::ObjectiveSetHidden(int32_t i, int32_t hidden)
{
    CMissionObjective* objective = ObjectiveOf(*this, i);
    if (!objective)
        return;
    // Only the guiding flag changes; FLAG_LISTED keeps its value, so hiding does not undo the
    // listing. The cast brings the inverted mask back from int to the 8 bits that are wanted.
    if (hidden)
        objective->flags &= uint8_t(~CMissionObjective::FLAG_GUIDING);
    else
        objective->flags |= CMissionObjective::FLAG_GUIDING;
}

void CLevelInformation::ArmFailureDeadline(uint32_t milliseconds)
{
    // The first call wins: later ones neither extend nor shorten a running deadline.
    // ReleaseObjectives clears it.
    if (failureDeadline != 0)
        return;
    failureDeadline = milliseconds + SecondClockNow();
    // 0 means none armed: a deadline that lands on it is kept 1 ms later.
    if (failureDeadline == 0)
        failureDeadline = 1;
}

void CLevelInformation::CheckDeadline()
{
    // During a mission cut scene neither the deadline nor the area objectives are checked. The
    // clock is not stopped here, so a deadline that passes meanwhile takes effect at the first
    // check afterwards.
    if (missionCutSceneRuns())
        return;
    // The area objectives are checked only while no deadline is armed; once failure is pending
    // they are left alone.
    if (failureDeadline == 0)
    {
        if (g_pMission)
            g_pMission->CheckAreaObjectives();
        return;
    }
    // Armed with 3000 ms at clock 10000, the deadline is 13000: a check at 13000 still waits and
    // one at 13001 fails the mission.
    if (SecondClockNow() <= failureDeadline)
        return;
    // A bound level script is told and the state is left to it; without one the mission is set to
    // failed directly.
    if (g_GameCalls.levelScriptBound())
        g_GameCalls.levelEvent(GAMEEVENT_MISSION_FAILED, nullptr);
    else if (g_pMission)
        g_pMission->SetState(MISSION_STATE_FAILED);
}

// The sign is tested before the cast, so a negative index gives null instead of a huge unsigned
// one.
ObjectiveDescription* CLevelInformation::GetObjective(int32_t i)
{
    return i >= 0 && uint32_t(i) < m_ObjectiveCount ? &m_Objectives[i] : nullptr;
}

// The list carries no count: it falls in value and ends with 0, and the caller stops there. Beyond
// the last area the answer is null.
const uint32_t* CLevelInformation::GetZoneHashes(uint32_t area) const
{
    return area < m_AreaCount ? &m_Areas[area].zoneHashes[0] : nullptr;
}

const AreaMember* CLevelInformation::GetMembers(uint32_t area, uint32_t* count) const
{
    *count = area < m_AreaCount ? m_Areas[area].memberCount : 0;
    return area < m_AreaCount ? &m_Areas[area].members[0] : nullptr;
}

const DamageZone* CLevelInformation::GetDamageZone(uint32_t n) const
{
    return n < m_DamageZoneCount ? &m_DamageZones[n] : nullptr;
}

// The same answer as GetMembers but writable, which is how the guard-area code changes a member's
// value in place. The count is written in either case, as 0 beyond the last area.
AreaMember* CLevelInformation::GetMutableMembers(uint32_t area, uint32_t* count)
{
    *count = area < m_AreaCount ? m_Areas[area].memberCount : 0;
    return area < m_AreaCount ? &m_Areas[area].members[0] : nullptr;
}
