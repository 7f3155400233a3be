// The game rules' stand-in: a campaign of one front-end entry that never
// starts attract mode nor finds an entry by name, a player manager with no
// players, no cheat keys and no key mappings. Goes when the game rules land.

#include "game/GameServices.h"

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

void CMissionSequence::SelectFirstEntry()
{
    m_CurrentKind = ENTRY_KIND_FRONT_END;
}

void CMissionSequence::SelectFrontEnd()
{
    m_CurrentKind = ENTRY_KIND_FRONT_END;
}

int32_t CMissionSequence::SelectByName(const char*)
{
    return 0;
}

void CPlayerManager::UpdateAll() {}

namespace
{
CMissionSequence s_Sequence;
CPlayerManager s_Players;
} // namespace

CMissionSequence* g_pMissionSequence = &s_Sequence;
CPlayerManager* g_pPlayerManager = &s_Players;

void checkCheatModeSequence() {}

void keyProcessMappings(int32_t) {}
