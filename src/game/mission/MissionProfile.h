#pragma once
// The mission's link to the current player profile: where a finished
// mission leaves the campaign-completed flag, the best time of the level and
// the squad's tallies. The start-up installs the link over the profile
// record; until then the mission keeps them in a record of its own.

#include <cstdint>

constexpr int32_t MISSION_PROFILE_TALLY_BYTES = 184;
constexpr int32_t MISSION_PROFILE_PROGRESS_COUNT = 17;
// A squad member's block of the tallies: the eight tally rows, then his
// missions count, each 32 bits little-endian.
constexpr int32_t MISSION_PROFILE_MEMBER_BYTES = 36;

// The parts of the current profile the mission reads and writes.
struct MissionProfileFields
{
    int32_t* campaignCompleted;
    uint8_t* tallies;  // MISSION_PROFILE_TALLY_BYTES
    int32_t* progress; // MISSION_PROFILE_PROGRESS_COUNT: the best time of each level, 0 for none
};

struct MissionProfileCalls
{
    // Local player 0's profile becomes the current one.
    void (*selectPlayerProfile)();
    // The current profile's fields; never null pointers.
    MissionProfileFields (*currentProfile)();
    // The profile menus are asked to save the current profile.
    void (*requestProfileSave)();
};
extern MissionProfileCalls g_MissionProfileCalls;
// Back to the mission's own record (the profile the link names is going away).
void resetMissionProfileCalls();
