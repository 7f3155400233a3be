/*
 * Lets the mission select the player's profile, reach its progress fields and request a save
 * through a table of calls, installed only when a profile record exists.
 */
#include "app/links/MissionProfileLink.h"

#include "Screens/options/MenuProfile.h"
#include "Screens/options/OptionsMenus.h"
#include "app/ProfileSettings.h"
#include "game/mission/MissionProfile.h"

static_assert(MISSION_PROFILE_TALLY_BYTES == PROFILE_TALLY_BYTES);
static_assert(MISSION_PROFILE_PROGRESS_COUNT == PROFILE_PROGRESS_COUNT);

void installMissionProfileLink()
{
    if (!g_pProfileSettings)
        return;
    g_MissionProfileCalls = {
        [] { g_pMenuProfile->SelectPlayerProfile(); },
        []
        {
            CProfileSettings& profile = *g_pProfileSettings;
            // These refer to the live record, so writes through them change it directly.
            return MissionProfileFields{&profile.m_CampaignCompleted, profile.m_Tallies, profile.m_Progress};
        },
        [] { CProfileOptionsMenu::RequestProfileSave(); },
    };
}

void removeMissionProfileLink()
{
    resetMissionProfileCalls();
}
