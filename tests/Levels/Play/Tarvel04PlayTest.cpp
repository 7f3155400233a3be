// Mission 4 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the briefing read. Won: the
// leader crosses the base unseen, on a knee along its west edge behind the
// compounds' sentries (who watch the road), takes the north-west gun pit,
// saves there and loads again, goes back the same way to the squad's jeep
// and drives it up the base's east edge, behind the east compound and the
// barracks, to the extraction point, to the success screen and "continue".
// Lost: the leader walks up the road into the west compound's sight, which
// raises the alarm, and into the east compound, whose guard area calls its
// reinforcements in; each soldier of the squad in turn walks up the road
// into the fire, and the mission fails with its failure screen.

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

namespace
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
int32_t AlarmsRaised()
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

class Tarvel04Play : public player_sees::PlayFixture
{
protected:
    Tarvel04Play() : PlayFixture("play-t04") {}

    // From the main menu's mission list through the briefing to the start;
    // the leader's opening word heard out.
    void Start()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(player.StartMission(4)) << Here();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel04.dll");
        ASSERT_EQ(getCheatOption1(), 0);
        player.Wait(3000);
    }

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
        ASSERT_FALSE(HasFatalFailure());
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
        ASSERT_FALSE(HasFatalFailure());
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
};
} // namespace

// The first minutes, from the mission list through the briefing: the leader
// creeps on a knee past the west compound's back unseen (the sanitizer build
// plays this part).
TEST_F(Tarvel04Play, FirstMinutesUnseenFromMissionList)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Creep(WEST_EDGE, 3);
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole mission from the mission list: the north-west gun pit taken
// unseen, a game saved there from the pause menu and loaded again a little
// further on (he is back where he saved and plays on from there), the jeep
// driven out to the extraction point, the success screen and "continue".
TEST_F(Tarvel04Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ToTheNorthWestPit();
    ASSERT_FALSE(HasFatalFailure());

    player.SaveWalkOnAndLoad(
        [&]
        {
            ASSERT_TRUE(player.WalkTo(WEST_EDGE[std::size(WEST_EDGE) - 1], 60000, 100.0f)) << Here();
            ASSERT_TRUE(player.WalkTo(WEST_EDGE[std::size(WEST_EDGE) - 2], 120000, 100.0f)) << Here();
        },
        [&] { return Here(); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(level_walk::StatusOf(OBJ_NORTH_WEST_GUN), OBJECTIVE_STATUS_COMPLETED);

    DriveOut();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel05.dll", 60000, [&] { return Here(); });
}

// The leader walks upright up the road into the west compound's sight: its
// alarm is raised. He turns into the east compound, and its guard area, with
// the alarm sounding, calls its reinforcements in. Then each soldier of the
// squad in turn walks up the road into the fire; the squad lost, the mission
// fails with its failure screen.
TEST_F(Tarvel04Play, LostWalkingUpTheRoadIntoFire)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.Until(
        [&]
        {
            player.WalkTo(UP_THE_ROAD, 2000, 100.0f);
            return AlarmsRaised() > 0;
        },
        120000))
        << Here();
    ASSERT_FALSE(Living(EAST_REINFORCEMENTS[0]) || Living(EAST_REINFORCEMENTS[1]));
    player.WalkTo(INTO_THE_EAST_COMPOUND, 60000, 150.0f);
    EXPECT_TRUE(
        player.Until([] { return Living(EAST_REINFORCEMENTS[0]) && Living(EAST_REINFORCEMENTS[1]); }, 10000))
        << "the east compound's reinforcements come; " << Here();

    const bool ended = player.Until(
        [&]
        {
            if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::LevelRuns())
                return true;
            player.WalkTo(UP_THE_ROAD, 4000, 100.0f);
            return false;
        },
        900000);
    ASSERT_TRUE(ended) << Here();
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << Here();
}
