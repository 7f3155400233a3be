#include "game/GameServices.h"

namespace
{
CMissionSequence s_DefaultSequence;
CPlayerManager s_DefaultPlayers;
} // namespace

CMissionSequence* g_pMissionSequence = &s_DefaultSequence;
CPlayerManager* g_pPlayerManager = &s_DefaultPlayers;
CSplitScreenSettings g_SplitScreenSettings;

void keyProcessMappings(int32_t) {}
