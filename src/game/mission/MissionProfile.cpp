// What a mission leaves in the player's profile: at the end of a completed
// mission the campaign-completed flag or the level's best time, and, when the
// player keeps his results, the squad's tallies; a new campaign started from
// the mission list takes those tallies back.

#include "game/mission/MissionProfile.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "game/GameCalls.h"
#include "game/mission/Mission.h"

namespace
{
constexpr int32_t FLOW_MISSION_LIST_TIMED = 14;
constexpr int32_t LAST_CAMPAIGN_LEVEL = 9;
constexpr int32_t TALLY_ROWS = 8;

struct OwnProfile
{
    int32_t campaignCompleted = 0;
    uint8_t tallies[MISSION_PROFILE_TALLY_BYTES] = {};
    int32_t progress[MISSION_PROFILE_PROGRESS_COUNT] = {};
};
OwnProfile s_OwnProfile;

void OwnSelect() {}

MissionProfileFields OwnFields()
{
    return MissionProfileFields{&s_OwnProfile.campaignCompleted, s_OwnProfile.tallies, s_OwnProfile.progress};
}

void OwnSave() {}

// Plain functions, so the table is filled before any static object (a
// mission constructed at start-up reads it) runs.
constexpr MissionProfileCalls OWN_CALLS = {OwnSelect, OwnFields, OwnSave};

uint8_t* MemberTallies(const MissionProfileFields& profile, int32_t member)
{
    return profile.tallies + member * MISSION_PROFILE_MEMBER_BYTES;
}
} // namespace

static_assert(CMission::SQUAD_SIZE * MISSION_PROFILE_MEMBER_BYTES <= MISSION_PROFILE_TALLY_BYTES);

MissionProfileCalls g_MissionProfileCalls = OWN_CALLS;

void resetMissionProfileCalls()
{
    g_MissionProfileCalls = OWN_CALLS;
}

void CMission::StoreProfileResult()
{
    g_MissionProfileCalls.selectPlayerProfile();
    const MissionProfileFields profile = g_MissionProfileCalls.currentProfile();
    if (g_GameCalls.menuFlow() == FLOW_MISSION_LIST_TIMED)
    {
        if (m_LevelIndex < 0 || m_LevelIndex >= MISSION_PROFILE_PROGRESS_COUNT)
            return;
        // The squad's time is that of its longest-serving member.
        uint32_t best = 0;
        for (const SquadMemberRecord& record : m_Squad)
            if (record.tallies[8] > best)
                best = record.tallies[8];
        // A level never timed before (0) takes the first time too.
        const uint32_t stored = uint32_t(profile.progress[m_LevelIndex]);
        if (best != 0 && (stored == 0 || best < stored))
            profile.progress[m_LevelIndex] = int32_t(best);
    }
    else if (m_LevelIndex == LAST_CAMPAIGN_LEVEL)
        *profile.campaignCompleted = 1;
}

void CMission::StoreProfileTallies()
{
    const MissionProfileFields profile = g_MissionProfileCalls.currentProfile();
    for (int32_t n = 0; n < SQUAD_SIZE; ++n)
        for (int32_t row = 0; row < TALLY_ROWS; ++row)
            StoreLE32(MemberTallies(profile, n) + row * 4, m_Squad[n].tallies[row]);
    g_MissionProfileCalls.requestProfileSave();
}

void CMission::LoadProfileTallies()
{
    // A mission made before the upward calls are filled (a static object)
    // has no front end to ask.
    if (!g_GameCalls.menuFlow)
        return;
    const int32_t flow = g_GameCalls.menuFlow();
    const MissionProfileFields profile = g_MissionProfileCalls.currentProfile();
    if ((flow != 13 && flow != 16) || !*profile.campaignCompleted)
        return;
    for (int32_t n = 0; n < SQUAD_SIZE; ++n)
        for (int32_t row = 0; row < TALLY_ROWS; ++row)
            m_Squad[n].tallies[row] = LoadLE32(MemberTallies(profile, n) + row * 4);
}
