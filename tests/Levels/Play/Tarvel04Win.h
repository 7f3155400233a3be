#pragma once
// Mission 4 won by the test player (support/play/Player.h), by the keys and
// the mouse alone: the steps from the level's start to its success screen,
// played the same in the mission's own play and in the campaign's. The
// leader crosses the base unseen, on a knee along its west edge behind the
// compounds' sentries (who watch the road), takes the north-west gun pit,
// saves there and loads again, goes back the same way to the squad's jeep
// and drives it up the base's east edge, behind the east compound and the
// barracks, to the extraction point.

#include "support/play/MissionPlay.h"
#include "support/play/PlayerDrives.h"
#include "support/play/PlayerFights.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "app/Loader.h"
#include "game/GameOptions.h"
#include "game/mission/LevelInformation.h"
#include "script/LevelScriptInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace tarvel04_play
{
using player_fights::Apart;
using player_fights::Living;
constexpr HLOID VEHICLE = 105;
constexpr int32_t OBJ_NORTH_WEST_GUN = 2;
constexpr int32_t EXTRACTION = 0;
// Behind the west compound and the north-west one, to the north-west gun
// pit (its sentries face the road, their backs to him).
const FVEC3 WEST_EDGE[] = {FVEC3(-600, 0, -900),  FVEC3(-3850, 0, -600), FVEC3(-3850, 0, 3000),
                           FVEC3(-3850, 0, 6000), FVEC3(-3850, 0, 9000), FVEC3(-3850, 0, 10300)};
const FVEC3 NORTH_WEST_PIT(-3000, 0, 10350);
// The jeep's way up the east edge, behind the east compound and the
// barracks, and across to the extraction point.
const FVEC3 EAST_EDGE[] = {FVEC3(2500, 0, -400), FVEC3(3550, 0, 600), FVEC3(3550, 0, 6000),
                           FVEC3(3550, 0, 13500)};
// Up the road, into the west compound's sight; across into the east
// compound, whose reinforcements come from its spawn point once it is
// entered with the alarm sounding.
const FVEC3 UP_THE_ROAD(0, 0, 5000);
const FVEC3 INTO_THE_EAST_COMPOUND(2600, 0, 1600);
constexpr HLOID EAST_REINFORCEMENTS[] = {119, 120};

// How many times the base's alarm was raised, as the level counts it.
inline int32_t AlarmsRaised()
{
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (!callbacks || callbacks->LevelStateSize() != 76)
        return -1;
    uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
    callbacks->LevelSaveState(slot);
    int32_t count = 0;
    std::memcpy(&count, slot + 56, 4);
    return count;
}

class CTarvel04Win
{
public:
    explicit CTarvel04Win(CPlayer& player) : player(player), mission(player) {}

    // Where he is and what the game shows, for a failure's message.
    std::string Here() const { return mission.Here(); }


    // From the main menu's mission list through the briefing to the start;
    // the leader's opening word heard out.
    void Start()
    {
        FromMissionList();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Opening();
    }
    void FromMissionList()
    {
        mission.StartFromMissionList(4, "Tarvel04.dll");
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(getCheatOption1(), 0);
    }
    // The level's start: the leader's opening word heard out.
    void Opening() { player.Wait(3000); }

    // On a knee through the places, unseen; the alarm never raised.
    void Creep(const FVEC3* places, size_t count)
    {
        player_fights::Stance(player, STANCE_KNEEL);
        for (size_t i = 0; i < count; ++i)
        {
            ASSERT_TRUE(player.WalkTo(places[i], 600000, 100.0f)) << Here();
            ASSERT_EQ(AlarmsRaised(), 0) << "seen on his way; " << Here();
        }
    }

    // Behind the west compounds to the north-west gun pit, taken unseen.
    void ToTheNorthWestPit()
    {
        Creep(WEST_EDGE, std::size(WEST_EDGE));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(player.WalkTo(NORTH_WEST_PIT, 120000, 100.0f)) << Here();
        ASSERT_TRUE(player.Until(
            [] { return level_walk::StatusOf(OBJ_NORTH_WEST_GUN) == OBJECTIVE_STATUS_COMPLETED; }, 5000))
            << Here();
        EXPECT_EQ(AlarmsRaised(), 0);
    }

    // Back the same way to the squad's jeep, up the east edge in it to the
    // extraction point, stopped there.
    void DriveOut()
    {
        FVEC3 back[std::size(WEST_EDGE)];
        for (size_t i = 0; i < std::size(WEST_EDGE); ++i)
            back[i] = WEST_EDGE[std::size(WEST_EDGE) - 1 - i];
        Creep(back, std::size(back));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        player_fights::Stance(player, STANCE_WALK);
        CPlayerDriver driver(player);
        ASSERT_TRUE(driver.Board(VEHICLE)) << Here();
        ASSERT_TRUE(driver.TakeTheWheel()) << Here();
        for (const FVEC3& place : EAST_EDGE)
            ASSERT_TRUE(driver.DriveTo(place, 300.0f, 400.0f)) << Here();
        ASSERT_TRUE(driver.DriveTo(CPlayer::RegionPlace(EXTRACTION), 300.0f, 300.0f)) << Here();
        EXPECT_EQ(AlarmsRaised(), 0) << "seen on his way";
        driver.Stop();
    }
    // From the level's start to the success screen: the north-west gun pit
    // taken unseen, a game saved there and loaded a walk back (he is back
    // where he saved and plays on from there), the jeep driven out to the
    // extraction point.
    void Won()
    {
        Opening();
        ToTheNorthWestPit();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        player.SaveWalkOnAndLoad(
            [&]
            {
                ASSERT_TRUE(player.WalkTo(WEST_EDGE[std::size(WEST_EDGE) - 1], 60000, 100.0f)) << Here();
                ASSERT_TRUE(player.WalkTo(WEST_EDGE[std::size(WEST_EDGE) - 2], 120000, 100.0f)) << Here();
            },
            [&] { return Here(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_EQ(level_walk::StatusOf(OBJ_NORTH_WEST_GUN), OBJECTIVE_STATUS_COMPLETED);

        DriveOut();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::SUCCESS) << Here();
    }

    CPlayer& player;
    CMissionPlay mission;
};
} // namespace tarvel04_play
