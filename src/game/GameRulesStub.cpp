// The game rules' stand-in: a campaign of one front-end entry that never
// starts attract mode nor finds an entry by name, a game that writes no
// saved game; it also holds the game and the mission the
// start-up makes.

#include "game/Game.h"
#include "game/GameServices.h"
#include "game/Mission.h"

#include "Tessaro3/Core/Log.h"

#include <cstring>
#include <iterator>
#include <strings.h>

CGame::CGame()
{
    std::memset(m_ProfileBuffer, 0, sizeof(m_ProfileBuffer));
}
CGame::~CGame() = default;

int32_t CGame::SaveGame(const char* name, int32_t)
{
    LogWarning("CGame::SaveGame", "%s: saved games cannot be written", name ? name : "(none)");
    return 0;
}

CMission::CMission() = default;
CMission::~CMission() = default;

void CMission::Reset()
{
    m_State = 0;
}

void CMission::ClearSquadRecords() {}

void CMission::LeaveMissionEnd(int32_t)
{
    g_pMissionSequence->Advance();
    Reset();
}

void CMissionSequence::Advance()
{
    m_Request = 2;
}

int32_t CMissionSequence::CanStartAttract()
{
    return 0;
}

void CMissionSequence::UpdateIdle() {}

int32_t CMissionSequence::IsAttractMode()
{
    return 0;
}

int32_t CMissionSequence::GetCurrentEntryKind()
{
    return m_CurrentKind;
}

namespace
{
// The movie entries of the demo campaign (the movies of the data pack).
struct DemoEntry
{
    const char* name;
    int32_t kind;
};
const DemoEntry s_DemoEntries[] = {{"B01", ENTRY_KIND_BRIEFING_MOVIE}, {"FIN", ENTRY_KIND_STORY_MOVIE}};
const char* s_CurrentName = "";
} // namespace

const char* CMissionSequence::GetEntryName()
{
    return s_CurrentName;
}

int32_t CMissionSequence::FindLevel(int32_t index, const char** name, int32_t* kind)
{
    if (index < 0 || index >= int32_t(std::size(s_DemoEntries)))
        return 0;
    *name = s_DemoEntries[index].name;
    *kind = s_DemoEntries[index].kind;
    return 1;
}

void CMissionSequence::SelectFirstEntry()
{
    m_CurrentKind = ENTRY_KIND_FRONT_END;
}

void CMissionSequence::SelectFrontEnd()
{
    s_CurrentName = "";
    m_CurrentKind = ENTRY_KIND_FRONT_END;
}

int32_t CMissionSequence::SelectByName(const char* name)
{
    for (const DemoEntry& entry : s_DemoEntries)
        if (name && strcasecmp(entry.name, name) == 0)
        {
            s_CurrentName = entry.name;
            m_CurrentKind = entry.kind;
            return 1;
        }
    return 0;
}

void CMissionSequence::Restart(int32_t)
{
    m_Request = 2;
}

void CMissionSequence::RequestLoad()
{
    m_Request = 2;
}

void CMissionSequence::ReturnToFrontEnd()
{
    SelectFrontEnd();
}

namespace
{
CMissionSequence s_Sequence;
} // namespace

CMissionSequence* g_pMissionSequence = &s_Sequence;
