/*
 * Turns requests from the menus, the command line and the shell into a current row of
 * CampaignSequenceTable, held as an index in m_Current, with -1 for no row. Select sets m_Request
 * to 2 and lets NextSelectable and Accepts pass over rows that may not be entered. Advance moves
 * on when something ends, and tests the multi-part, attract and movie flags, in that order, before
 * it steps the index. The getters look the row up from m_Current at each call, so they follow a
 * selection at once.
 */
#include "game/mission/MissionSequence.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
constexpr int32_t SELECTABLE = 1;
// These are row indices of CampaignSequenceTable, so they must move with its rows, as must the
// bare numbers in the header's IsTrainingLevel and IsEntry16.
constexpr int32_t FRONT_END_ENTRY = 1;
constexpr int32_t ATTRACT_ENTRY = 2;
constexpr int32_t CAMPAIGN_START_ENTRY = 3;
constexpr int32_t UNSHIPPED_LEVEL_ENTRY = 28;
constexpr int32_t FIRST_TRAINING_ENTRY = 29;
constexpr int32_t END_ENTRY = 33;
constexpr int32_t SCREEN_MAIN_MENU = 2;
constexpr float ATTRACT_IDLE_SECONDS = 60.0f;

int32_t FrontEndFlowAllowsAttract()
{
    return g_GameCalls.menuFlow() == 0 || g_CurrentScreenId == SCREEN_MAIN_MENU;
}
} // namespace

// Rows with the same step belong together: step 10 holds a story movie, a briefing movie and
// Tarvel01.dll. The table is writable because SelectByName sets flags in it. The last row's step
// of -1 ends the constructor's count, which keeps its null name out of the searches.
CampaignSequenceEntry CampaignSequenceTable[CAMPAIGN_ENTRY_COUNT + 1] = {
    {0, "Logo", 6, 15, ""},
    {1, "blank", 0, 15, ""},
    {2, "AMODE", 1, 15, ""},
    {10, "FIN", 5, 15, ""},
    {10, "B01", 4, 15, ""},
    {10, "Tarvel01.dll", 3, 15, "Tarvel01Load"},
    {13, "B02", 4, 15, ""},
    {13, "Tarvel02.dll", 3, 15, "Tarvel02Load"},
    {15, "B03", 4, 15, ""},
    {15, "Tarvel03.dll", 3, 15, "Tarvel03Load"},
    {17, "F01", 5, 15, ""},
    {17, "B04", 4, 15, ""},
    {17, "Tarvel04.dll", 3, 15, "Tarvel04Load"},
    {20, "B05", 4, 15, ""},
    {20, "Tarvel05.dll", 3, 15, "Tarvel05Load"},
    {22, "F02", 5, 15, ""},
    {22, "Tarvel06.dll", 3, 15, "Tarvel06Load"},
    {25, "B07", 4, 15, ""},
    {25, "Tarvel07.dll", 3, 15, "Tarvel07Load"},
    {27, "F03", 5, 15, ""},
    {27, "B08", 4, 15, ""},
    {27, "Tarvel08.dll", 3, 15, "Tarvel08Load"},
    {30, "F04", 5, 15, ""},
    {30, "B09", 4, 15, ""},
    {30, "Tarvel09.dll", 3, 15, "Tarvel09Load"},
    {33, "B10", 4, 15, ""},
    {33, "Tarvel10.dll", 3, 15, "Tarvel10Load"},
    {35, "FOU", 5, 15, ""},
    {37, "QuillonLevel3.dll", 3, 0, ""},
    {40, "Drillon01.dll", 3, 15, "Drillon01Load"},
    {41, "Drillon04.dll", 3, 15, "Drillon04Load"},
    {42, "Drillon02.dll", 3, 15, "Drillon02Load"},
    {43, "Drillon03.dll", 3, 15, "Drillon03Load"},
    {-1, nullptr, 7, 0, ""},
};

CMissionSequence::CMissionSequence()
{
    while (CampaignSequenceTable[m_EntryCount].step != -1)
        ++m_EntryCount;
}

int32_t CMissionSequence::Accepts(int32_t index)
{
    if (index < 0 || index >= m_EntryCount || !(CampaignSequenceTable[index].flags & SELECTABLE))
        return 0;
    // The attract movie is chosen only from the front end's main menu.
    if (index == ATTRACT_ENTRY)
        return GetEntryKind() == ENTRY_KIND_FRONT_END && FrontEndFlowAllowsAttract();
    return 1;
}

// Tries the given row and then the ones after it, wrapping to row 1 and not to row 0, so the logo
// does not come round again. Row 28 has flags 0 in the table, so asking for it gives 29; asking
// for 33 gives 1.
int32_t CMissionSequence::NextSelectable(int32_t index, int32_t byStep)
{
    if (index == -1)
        return -1;
    // One pass over the table at most: a table with nothing selectable names nothing.
    int32_t accepted = -1;
    for (int32_t tries = 0; tries <= m_EntryCount; ++tries)
    {
        if (Accepts(index))
        {
            accepted = index;
            break;
        }
        ++index;
        if (index >= m_EntryCount)
            index = FRONT_END_ENTRY;
    }
    if (accepted < 0)
        return -1;
    // By step, the answer is the first selectable row of the same step: row 5 (Tarvel01.dll, step
    // 10) becomes row 3, so the movies come before the level.
    return byStep ? FindStep(CampaignSequenceTable[accepted].step) : accepted;
}

void CMissionSequence::Select(int32_t index, int32_t byStep)
{
    m_Request = 2;
    m_Custom = 0;
    if (index == -1)
        m_Current = -1;
    else if (IsOptionSet('u') && index == UNSHIPPED_LEVEL_ENTRY)
        // The unattended run passes over the unshipped level to the front end;
        // keeping the current entry would replay the last story movie for ever.
        m_Current = NextSelectable(FRONT_END_ENTRY, 0);
    else if (IsOptionSet('u') && index == END_ENTRY)
        m_Current = CAMPAIGN_START_ENTRY;
    else
        m_Current = NextSelectable(index, byStep);
    // Tested after m_Current is set, since GetEntryKind reads it. Parts count from 1, so the logo
    // row begins as Logo1.
    if (GetEntryKind() == ENTRY_KIND_MULTI_PART_MOVIE)
    {
        m_MultiPart = 1;
        m_PartNumber = 1;
        MakePartName();
    }
}

void CMissionSequence::MakePartName()
{
    const CampaignSequenceEntry* entry = GetEntry();
    std::snprintf(m_PartName, sizeof(m_PartName), "%s%1d", entry ? entry->name : "", m_PartNumber);
}

void CMissionSequence::SelectFrontEnd()
{
    Select(FRONT_END_ENTRY, 0);
}

void CMissionSequence::SelectFromLogo()
{
    Select(0, 0);
}

const char* CMissionSequence::GetUpcomingLevelName() const
{
    if (m_Current < 0)
        return nullptr;
    for (int32_t i = m_Current; i < m_EntryCount; ++i)
        if (CampaignSequenceTable[i].kind == ENTRY_KIND_LEVEL)
            return CampaignSequenceTable[i].name;
    return nullptr;
}

void CMissionSequence::SelectCampaignStart()
{
    Select(CAMPAIGN_START_ENTRY, 0);
}

void CMissionSequence::SelectTrainingLevel(int32_t n)
{
    Select(n + FIRST_TRAINING_ENTRY, 0);
}

// The 1 returned says that the name was found; when going by step, another row of the same step
// may be current. A null or unknown name leaves none current, and GetEntryName then gives the
// custom level's name.
int32_t CMissionSequence::SelectByName(const char* name, int32_t byStep)
{
    if (name)
        for (int32_t i = 0; i < m_EntryCount; ++i)
            if (strcasecmp(CampaignSequenceTable[i].name, name) == 0)
            {
                // The bit stays set after this call, so the row is open to later selections too;
                // without it Select would pass over a row such as QuillonLevel3.dll.
                CampaignSequenceTable[i].flags |= SELECTABLE;
                Select(i, byStep);
                return 1;
            }
    m_Request = 2;
    m_Custom = 0;
    m_Current = -1;
    return 0;
}

void CMissionSequence::Restart(int32_t byStep)
{
    // A custom level is no entry of the table: restarting it keeps its name
    // and flag, so the shell enters it again rather than asking for a level.
    const uint32_t custom = m_Current == -1 ? m_Custom : 0;
    Select(m_Current, byStep);
    m_Custom = custom;
    // Tested after Select, so a restart by step that lands on a movie does not mark the mission as
    // a replay.
    if (GetEntryKind() == ENTRY_KIND_LEVEL && g_pMission)
        g_pMission->m_Replay = 1;
    m_Request = 2;
}

void CMissionSequence::RequestLoad()
{
    m_Request = 2;
}

void CMissionSequence::Advance()
{
    // While the multi-part flag is set, the row stays the same and just the part number rises
    // (Logo1, Logo2). AdvanceOrAttract ends this by clearing the flag.
    if (m_MultiPart)
    {
        ++m_PartNumber;
        MakePartName();
        m_Request = 2;
        return;
    }
    if (m_Attract)
    {
        if (CampaignSequenceTable[ATTRACT_ENTRY].flags & SELECTABLE)
        {
            m_Attract = 0;
            m_MultiPart = 0;
            ResetIdleTimer();
            SelectFrontEnd();
        }
        return;
    }
    if (m_MovieFlag)
    {
        SelectFrontEnd();
        m_Request = 2;
        return;
    }
    // A custom level is no entry of the table: after it the front end
    // follows, not the table's first entry (the logo movies of the start).
    if (m_Current < 0)
    {
        SelectFrontEnd();
        return;
    }
    // From row 27 this asks for 28, which is closed in the table, and lands on 29; the test below
    // then turns 29 into the front end. SelectTrainingLevel calls Select directly and so does not
    // meet that test.
    Select(m_Current + 1, 0);
    // The campaign ends in the front end, not in the training levels.
    if (m_Current == FIRST_TRAINING_ENTRY)
        SelectFrontEnd();
}

void CMissionSequence::AdvanceOrAttract()
{
    // Must be cleared before Advance, which would otherwise go on to the next part.
    m_MultiPart = 0;
    if (m_Attract)
        Select(ATTRACT_ENTRY, 0);
    else
        Advance();
}

void CMissionSequence::ReturnToFrontEnd()
{
    // Each step moves at least one entry on, so the walk reaches the front
    // end (or a movie) within one pass of the table.
    for (int32_t tries = 0; tries <= m_EntryCount + 1; ++tries)
    {
        const int32_t kind = GetEntryKind();
        if (kind == ENTRY_KIND_BRIEFING_MOVIE || kind == ENTRY_KIND_STORY_MOVIE)
            return;
        if (kind == ENTRY_KIND_FRONT_END)
        {
            SelectFrontEnd();
            g_GameCalls.goToScreen(SCREEN_MAIN_MENU);
            g_GameCalls.clearPendingSwitch();
            m_ReturnToFrontEnd = 0;
            return;
        }
        Select(m_Current + 1, 0);
    }
}

int32_t CMissionSequence::CanStartAttract()
{
    return GetEntryKind() == ENTRY_KIND_FRONT_END && FrontEndFlowAllowsAttract();
}

int32_t CMissionSequence::UpdateIdle()
{
    if (g_pGameClock)
    {
        g_pGameClock->SetRunning(1);
        g_pGameClock->Tick();
    }
    // Cut to whole seconds: 60.9 counts as 60 and does not start the movie, 61 does. While the
    // movie runs, 0 means input within the last second.
    const int32_t idle = int32_t(GetInputIdleTime());
    if (!m_Attract)
    {
        if (float(idle) > ATTRACT_IDLE_SECONDS)
            StartAttractMode();
    }
    else if (idle == 0 && (CampaignSequenceTable[ATTRACT_ENTRY].flags & SELECTABLE))
    {
        m_Attract = 0;
        m_MultiPart = 0;
        ResetIdleTimer();
        SelectFrontEnd();
    }
    return m_Attract ? 1 : 0;
}

void CMissionSequence::StartAttractMode()
{
    // Checked before Select, because a refused attract row would make Select move on to row 3 with
    // m_Attract set all the same.
    if (m_EntryCount <= 2 || !(CampaignSequenceTable[ATTRACT_ENTRY].flags & SELECTABLE) || !CanStartAttract())
        return;
    Select(ATTRACT_ENTRY, 0);
    m_Attract = 1;
}

void CMissionSequence::ResetIdleTimer()
{
    SetInputIdleOffset();
}

const CampaignSequenceEntry* CMissionSequence::GetEntry() const
{
    return m_Current >= 0 && m_Current < m_EntryCount ? &CampaignSequenceTable[m_Current] : nullptr;
}

int32_t CMissionSequence::GetEntryKind()
{
    const CampaignSequenceEntry* entry = GetEntry();
    return entry ? entry->kind : ENTRY_KIND_NONE;
}

// The part name lives in a buffer that MakePartName overwrites, so the text behind the pointer
// changes with the next part.
const char* CMissionSequence::GetEntryName()
{
    const CampaignSequenceEntry* entry = GetEntry();
    if (!entry)
        return m_CustomLevelName;
    if (entry->kind == ENTRY_KIND_MULTI_PART_MOVIE)
        return m_PartName;
    return entry->name;
}

const char* CMissionSequence::GetLoadingScreenName() const
{
    const CampaignSequenceEntry* entry = GetEntry();
    return entry ? entry->loadingScreen : "";
}

uint32_t CMissionSequence::GetEntryNameKey() const
{
    const CampaignSequenceEntry* entry = GetEntry();
    return entry ? GetNameKey(entry->name) : 0;
}

// Rows that do not qualify are not counted: n of 0 gives FIN in row 3, and n of 2 gives
// Tarvel01.dll. When too few qualify, or n is negative, name and kind are left untouched.
int32_t CMissionSequence::FindLevel(int32_t n, const char** name, int32_t* kind)
{
    for (int32_t i = 0; i < m_EntryCount; ++i)
    {
        const CampaignSequenceEntry& entry = CampaignSequenceTable[i];
        if (!(entry.flags & SELECTABLE) ||
            (entry.kind != ENTRY_KIND_LEVEL && entry.kind != ENTRY_KIND_BRIEFING_MOVIE &&
             entry.kind != ENTRY_KIND_STORY_MOVIE))
            continue;
        if (n-- == 0)
        {
            *name = entry.name;
            *kind = entry.kind;
            return 1;
        }
    }
    return 0;
}

int32_t CMissionSequence::FindStep(int32_t step) const
{
    for (int32_t i = 0; i < m_EntryCount; ++i)
        if (CampaignSequenceTable[i].step == step && (CampaignSequenceTable[i].flags & SELECTABLE))
            return i;
    return -1;
}

namespace
{
CMissionSequence s_Sequence;
} // namespace

CMissionSequence* g_pMissionSequence = &s_Sequence;
