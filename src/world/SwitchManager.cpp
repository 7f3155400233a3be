/*
 * Loads a table of switch kinds, builds a level's switches from it and runs their move from off to
 * on. The table must be loaded before CSwitchManager::Read, which looks each kind up by name and
 * passes the record to CSwitch::Init to create the models. Activate only marks a switch as
 * switching and stamps the start time; UpdateAt then moves both models every call and, at the end,
 * swaps them, runs the callbacks and turns on switches that share a linked object. The flags carry
 * this state between calls, and either model may be null throughout.
 */
#include "world/SwitchManager.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "world/WorldGlobals.h"
#include "world/SwitchStats.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"
#include "world/files/SectionText.h"

#include <cstdio>
#include <cstring>

namespace
{
SwitchStats* s_pSwitchStats = nullptr;
int32_t s_SwitchStatCount = 0;
// Shared by all managers and kept when a manager is freed, unlike the change callback, which
// belongs to one manager.
SwitchLinkCallback s_pfnLinkCallback = nullptr;

// Copies a comma-ended field into a buffer of size bytes (cut to fit); the
// cursor stops after the comma. False when the line has no comma left.
bool CopyField(const char*& at, const char* end, char* out, size_t size)
{
    const char* comma = static_cast<const char*>(std::memchr(at, ',', size_t(end - at)));
    if (!comma)
        return false;
    // One byte is kept for the terminator, so a 35-byte model field holds at most 34 characters.
    // The cursor still passes the whole field, so a cut name does not shift the fields after it.
    const size_t length = std::min(size_t(comma - at), size - 1);
    std::memcpy(out, at, length);
    out[length] = '\0';
    at = comma + 1;
    return true;
}

// Splits off three comma-ended text fields, then scans seven numbers from a private copy, leaving
// the source text unchanged. A line with fewer than three commas is refused.
bool ParseSwitchLine(const char* line, const char* end, SwitchStats& record, char* name, size_t nameSize)
{
    const char* at = line;
    if (!CopyField(at, end, name, nameSize) || !CopyField(at, end, record.offModel, sizeof record.offModel) ||
        !CopyField(at, end, record.onModel, sizeof record.onModel))
        return false;
    char numbers[256];
    const size_t length = std::min(size_t(end - at), sizeof numbers - 1);
    std::memcpy(numbers, at, length);
    numbers[length] = '\0';
    // The values are comma-separated; the scanner skips white space only.
    for (char* p = numbers; *p; p++)
        if (*p == ',')
            *p = ' ';
    char* cursor = numbers;
    float values[7];
    for (float& value : values)
        sscanf1(&cursor, "%f", &value);
    record.positionOffset = FVEC3(values[0], values[1], values[2]);
    record.rotationOffset = FVEC3(values[3], values[4], values[5]);
    // Seconds become whole milliseconds to match the game clock: 1.5 in the text is stored as
    // 1500.
    record.transitionTime = int32_t(values[6] * 1000.0f);
    return true;
}
} // namespace

// Replaces the whole table, releasing the old one first. CSwitch::m_pStats points into this table,
// so those pointers hold only until the next load or release.
int32_t loadSwitchStats(char* text, int32_t length, int32_t statType)
{
    releaseSwitchStats();
    if (!text || length <= 0)
        return 1;
    const char* end = text + length;
    int32_t lines = 0;
    // The newline count is an upper bound for the table size, since refused lines use no slot.
    // Text without a newline yields an empty table and still counts as success.
    for (const char* p = text; p < end; p++)
        lines += *p == '\n';
    if (lines == 0)
        return 1;
    TrackedArray<SwitchStats> table =
        TrackedNewArray<SwitchStats>("loadSwitchStats", MEMCAT_DEFAULT, size_t(lines));
    if (!table)
    {
        LogError("loadSwitchStats", "Switch Stats - Out of memory");
        return 0;
    }
    int32_t count = 0;
    for (const char* line = text; line < end && count < lines;)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (!lineEnd)
            lineEnd = end;
        SwitchStats record{};
        char name[64];
        if (ParseSwitchLine(line, lineEnd, record, name, sizeof name))
        {
            record.statType = statType;
            const size_t size = std::strlen(name) + 1;
            TrackedArray<char> copy = TrackedNewArray<char>("loadSwitchStats", MEMCAT_DEFAULT, size);
            if (!copy)
            {
                // The records finished so far are published even on failure, so lookups can use
                // them and releaseSwitchStats can free their names.
                s_pSwitchStats = table.release();
                s_SwitchStatCount = count;
                return 0;
            }
            // The name needs its own allocation because the parse buffer is reused for the next
            // line; the model names live inside the record.
            std::memcpy(copy.get(), name, size);
            record.name = copy.release();
            table[count++] = record;
        }
        line = lineEnd + 1;
    }
    s_pSwitchStats = table.release();
    s_SwitchStatCount = count;
    return 1;
}

// A null name ends the loop at once and gives null. The comparison is case-sensitive.
SwitchStats* FindSwitchStats(const char* name)
{
    for (int32_t i = 0; name && i < s_SwitchStatCount; i++)
        if (std::strcmp(s_pSwitchStats[i].name, name) == 0)
            return &s_pSwitchStats[i];
    return nullptr;
}

void releaseSwitchStats()
{
    for (int32_t i = 0; i < s_SwitchStatCount; i++)
        TrackedDeleteArray("releaseSwitchStats", s_pSwitchStats[i].name);
    TrackedDeleteArray("releaseSwitchStats", s_pSwitchStats);
    s_SwitchStatCount = 0;
}

void SetSwitchCallback(SwitchLinkCallback callback)
{
    s_pfnLinkCallback = callback;
}

namespace
{
// Creates, names and links one model instance, or returns null when the model is "NONE", there is
// no environment, or loading fails. Callers treat null as a switch without that model, so a
// failure here does not stop the switch from being made.
CEnvInstance* MakeSwitchModel(const char* modelName, uint32_t key, const FVEC3& position,
                              const FVEC3& rotation, CEnvInstance* parent)
{
    if (!g_pEnvironment || std::strcmp(modelName, "NONE") == 0)
        return nullptr;
    CEnvObject* object = g_pEnvironment->LoadEvoObject(0, modelName);
    if (!object)
    {
        LogError("CSwitch::Init", "switch model %s: cannot be loaded", modelName);
        return nullptr;
    }
    CEnvInstance* instance = g_EnvInstancePool.New();
    if (!instance)
    {
        LogError("CSwitch::Init", "no memory for the instance of switch model %s", modelName);
        return nullptr;
    }
    instance->SetDefaults(g_pWorldRenderContext, 0);
    char name[32];
    // Both models of a switch get the same name, built from its key in hexadecimal: key 0x1A2B
    // gives "switch_1a2b".
    std::snprintf(name, sizeof name, "switch_%x", key);
    const FVEC3 scale(1, 1, 1);
    instance->Init(0, object, &scale, position, rotation, name);
    g_pEnvironment->LinkInstance(instance);
    // Matches the value of 1 that Init gives the switch; SetValue keeps flag and value in step
    // afterwards.
    instance->m_Flags |= EIFLAG_FIXED_LIGHT;
    if (parent)
        parent->AttachChild(instance);
    return instance;
}
} // namespace

// Expects m_NameHash to be set already, as it goes into the model names. The switch starts off,
// with only the off model shown, and the target pose is the start pose plus the record's offsets.
void CSwitch::Init(const SwitchStats* record, const FVEC3& position, const FVEC3& rotation,
                   const char* parentName)
{
    m_pStats = record;
    m_Position = position;
    m_Rotation = rotation;
    CEnvInstance* parent = g_pEnvironment && parentName ? g_pEnvironment->FindInstance(parentName) : nullptr;
    m_pOffModel = MakeSwitchModel(record->offModel, m_NameHash, position, rotation, parent);
    m_pOnModel = MakeSwitchModel(record->onModel, m_NameHash, position, rotation, parent);
    if (m_pOnModel)
        m_pOnModel->HideTree();
    if (m_pOffModel)
        m_pOffModel->ShowTree();
    m_TargetPosition = position + record->positionOffset;
    m_TargetRotation = rotation + record->rotationOffset;
    m_TransitionTime = record->transitionTime;
    m_Flags = SWITCHFLAG_OFF;
    m_Value = 1;
}

void CSwitch::SetOn(int32_t on)
{
    CEnvInstance* shown = on ? m_pOnModel : m_pOffModel;
    CEnvInstance* hidden = on ? m_pOffModel : m_pOnModel;
    // The whole flag word is replaced, so this also clears SWITCHFLAG_SWITCHING and ends a running
    // transition. The models' poses are not touched.
    m_Flags = on ? 0 : SWITCHFLAG_OFF;
    if (shown)
        shown->ShowTree();
    if (hidden)
        hidden->HideTree();
}

// Only a value of 1 lets FindSwitchNear, and so Activate, find the switch; other values also take
// the fixed light off its models.
void CSwitch::SetValue(int32_t value)
{
    m_Value = value;
    for (CEnvInstance* model : {m_pOffModel, m_pOnModel})
        if (model)
        {
            if (value == 1)
                model->m_Flags |= EIFLAG_FIXED_LIGHT;
            else
                model->m_Flags &= ~EIFLAG_FIXED_LIGHT;
        }
}

const _REGION* CSwitch::GetRegion() const
{
    return g_pRegionManager ? g_pRegionManager->GetRegion(m_RegionIndex) : nullptr;
}

const FVEC3& CSwitch::GetPosition() const
{
    // Activate clears the off flag when the move begins, so the target pose is returned during the
    // whole transition, not the interpolated one.
    return (m_Flags & SWITCHFLAG_OFF) ? m_Position : m_TargetPosition;
}

const FVEC3& CSwitch::GetRotation() const
{
    return (m_Flags & SWITCHFLAG_OFF) ? m_Rotation : m_TargetRotation;
}

void CSwitch::PlaceModels(const FVEC3& position, const FVEC3& rotation)
{
    for (CEnvInstance* model : {m_pOffModel, m_pOnModel})
        if (model)
        {
            model->SetPosition(position, 1);
            model->SetRotation(rotation);
        }
}

CSwitchManager::CSwitchManager() = default;

CSwitchManager::~CSwitchManager()
{
    Free();
}

void CSwitchManager::Free()
{
    TrackedDeleteArray("CSwitchManager::~CSwitchManager", m_pSwitches);
    m_Count = 0;
    m_FileCount = 0;
}

namespace
{
struct SwitchRecord
{
    char name[TEXTSCAN_WORD_SIZE];
    char parent[TEXTSCAN_WORD_SIZE];
    char stats[TEXTSCAN_WORD_SIZE];
    char region[TEXTSCAN_WORD_SIZE];
    float pose[6];
    int32_t linked[2];
    // Stays -1 for sections older than version 62, which do not hold this value.
    int32_t extra = -1;
};

bool ReadSwitchRecord(char** cursor, int32_t version, SwitchRecord& record)
{
    char word[TEXTSCAN_WORD_SIZE];
    // The chain reads the fields in file order and stops at the first that is missing. The leading
    // word is read and dropped.
    return ReadSectionWord(cursor, word) && ReadSectionName(cursor, record.name) &&
           ReadSectionName(cursor, record.parent) && ReadSectionFloats(cursor, record.pose, 6) &&
           ReadSectionName(cursor, record.stats) && ReadSectionName(cursor, record.region) &&
           ReadSectionInts(cursor, record.linked, 2) &&
           (version < 62 || ReadSectionInts(cursor, &record.extra, 1));
}
} // namespace

// Frees the previous switches, then makes one per record whose kind is known. The region manager
// and the linked objects are looked up here, so they should be in place before the call.
int32_t CSwitchManager::Read(char** cursor, int32_t version)
{
    Free();
    char* start = *cursor;
    char keyword[TEXTSCAN_WORD_SIZE];
    if (!ReadSectionWord(cursor, keyword) || std::strcmp(keyword, "NUMSWITCHES") != 0)
    {
        *cursor = start;
        // The cursor goes back to where it was, so the caller can read the same word as the start
        // of something else.
        return 1;
    }
    int32_t count = 0;
    if (!ReadSectionInts(cursor, &count, 1))
    {
        LogError("CSwitchManager::Read", "the switches section ends before its count");
        return 0;
    }
    m_FileCount = count;
    if (count <= 0)
        return 1;
    // Each record takes at least ten words, so the text bounds the records there can be.
    const int32_t room = int32_t(std::strlen(*cursor) / 20 + 1);
    const int32_t capacity = count < room ? count : room;
    TrackedArray<CSwitch> switches =
        TrackedNewArray<CSwitch>("CSwitchManager::Read", MEMCAT_DEFAULT, size_t(capacity));
    if (!switches)
    {
        LogError("CSwitchManager::Read", "no memory for %d switches", capacity);
        return 0;
    }
    m_pSwitches = switches.release();
    bool whole = true;
    for (int32_t i = 0; i < count && whole; i++)
    {
        SwitchRecord record;
        whole = ReadSwitchRecord(cursor, version, record);
        if (!whole)
            break;
        const SwitchStats* stats = FindSwitchStats(record.stats);
        if (!stats)
        {
            LogError("CSwitchManager::Read",
                     "switch \"%s\": kind \"%s\" is not in the switch table; not made", record.name,
                     record.stats);
            // The record has been consumed and m_Count is unchanged, so the next switch takes this
            // slot. If the second of three kinds is unknown, the third record gets index 1.
            continue;
        }
        if (m_Count >= capacity)
            break;
        CSwitch& made = m_pSwitches[m_Count];
        // Set before Init, which names the models from it.
        made.m_NameHash = HashName(record.name);
        made.m_RegionIndex = g_pRegionManager ? g_pRegionManager->IndexOf(HashName(record.region)) : -1;
        for (int32_t k = 0; k < 2; k++)
            made.m_pLinked[k] = g_pfnGetHLOByID(record.linked[k]);
        made.m_ExtraValue = version >= 62 ? record.extra : -1;
        made.Init(stats, FVEC3(record.pose[0], record.pose[1], record.pose[2]),
                  FVEC3(record.pose[3], record.pose[4], record.pose[5]), record.parent);
        made.m_Index = m_Count++;
    }
    // Switches made before the text ran out are kept, though the result is 0.
    if (!whole)
        LogError("CSwitchManager::Read", "the switches section ends after %d of its %d switches", m_Count,
                 count);
    return whole ? 1 : 0;
}

CSwitch* CSwitchManager::FindSwitch(uint32_t key) const
{
    for (int32_t i = 0; i < m_Count; i++)
        if (m_pSwitches[i].m_NameHash == key)
            return &m_pSwitches[i];
    return nullptr;
}

CSwitch* CSwitchManager::FindSwitchNear(const FVEC3& point) const
{
    // The box is tested 100 units above the point: a point at y 0 matches a box from y 20 to 150
    // although it lies below it.
    const FVEC3 raised = point + FVEC3(0, 100, 0);
    for (int32_t i = 0; i < m_Count; i++)
    {
        const _REGION* region = m_pSwitches[i].GetRegion();
        // Where boxes overlap, the first usable switch in the list wins, whether it is on or off.
        if (m_pSwitches[i].m_Value == 1 && region && region->kind == REGION_BOX &&
            region->box.ContainsPoint(raised))
            return &m_pSwitches[i];
    }
    return nullptr;
}

// Returns true when a transition has started, not when it is done. A switch that is on or already
// moving is refused, and the off model stays visible until UpdateAt finishes the move.
bool CSwitchManager::Activate(const FVEC3& point, int32_t actor)
{
    CSwitch* s = FindSwitchNear(point);
    if (!s || !(s->m_Flags & SWITCHFLAG_OFF) || (s->m_Flags & SWITCHFLAG_SWITCHING))
        return false;
    s->m_Flags = (s->m_Flags & ~SWITCHFLAG_OFF) | SWITCHFLAG_SWITCHING;
    s->m_TransitionStart =
        g_pEnvironment && g_pEnvironment->m_pClock1 ? int32_t(g_pEnvironment->m_pClock1->m_Time) : 0;
    s->m_Actor = actor;
    return true;
}

void CSwitchManager::SetByLinkedObjects(CHLO* a, CHLO* b, int32_t on)
{
    for (int32_t i = 0; i < m_Count; i++)
    {
        CSwitch& s = m_pSwitches[i];
        // Null links are skipped, so a null argument matches nothing. The break keeps a switch
        // that matches on both links from being set twice. SetOn runs no callbacks, so the change
        // does not spread further.
        for (CHLO* linked : s.m_pLinked)
            if (linked && (linked == a || linked == b))
            {
                s.SetOn(on);
                break;
            }
    }
}

void CSwitchManager::Update()
{
    UpdateAt(g_pEnvironment && g_pEnvironment->m_pClock1 ? g_pEnvironment->m_pClock1->m_Time : 0);
}

void CSwitchManager::UpdateAt(uint32_t now)
{
    for (int32_t i = 0; i < m_Count; i++)
    {
        CSwitch& s = m_pSwitches[i];
        if (!(s.m_Flags & SWITCHFLAG_SWITCHING))
            continue;
        // A zero time completes at once and avoids dividing by zero. The unsigned subtraction
        // survives a clock wrap: start 0xFFFFFF00 and now 0x100 give 512 ms.
        float t = s.m_TransitionTime == 0
                      ? 1.0f
                      : float(int32_t(now - uint32_t(s.m_TransitionStart))) / float(s.m_TransitionTime);
        if (t >= 1.0f)
        {
            t = 1.0f;
            // Clears the switching flag before the callbacks run, so they see the switch as on and
            // the next update skips it.
            s.SetOn(1);
            for (CHLO* linked : s.m_pLinked)
                if (linked && s_pfnLinkCallback)
                    s_pfnLinkCallback(linked, 1.0f);
            if (m_pfnChange)
                m_pfnChange(s.m_NameHash, 1.0f, s.m_Actor);
            if (s.m_pLinked[0] || s.m_pLinked[1])
                SetByLinkedObjects(s.m_pLinked[0], s.m_pLinked[1], 1);
        }
        // At 375 of 1500 ms t is 0.25, so an offset of 40 moves the models by 10. On the finishing
        // call t was capped at 1, which puts them on the target pose however late the update came.
        s.PlaceModels(s.m_Position + (s.m_TargetPosition - s.m_Position) * t,
                      s.m_Rotation + (s.m_TargetRotation - s.m_Rotation) * t);
    }
}
