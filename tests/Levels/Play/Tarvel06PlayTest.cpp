// Mission 6 played by the test player (support/play/Player.h), by the keys
// and the mouse alone, started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on): the wounded leader wakes
// crawling in his cell, stands, kicks his door open and, while the two
// guards still talk in their room, goes down the corridor to the store and
// takes his men's rifle (the weapons found). Lost: he waits in his cell
// until the guards are out and walks down the corridor into their fire; the
// squad is lost and the failure screen shows.

#include "support/play/PlayerFights.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/GameOptions.h"
#include "game/player/ContextActionCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{
using player_fights::Living;
using player_sees::Carries;
using player_sees::DoorOpen;

constexpr HLOID LEADER = 0;
// The two guards of the talk in the guard room.
constexpr HLOID GUARDS[] = {30, 31};
// The leader's door, the store's, and 66's rifle in the store.
constexpr HLOID LEADERS_DOOR = 8;
constexpr HLOID STORE_DOOR = 11;
constexpr HLOID RIFLE = 114;
// The objective of the squad's weapons.
constexpr int32_t OBJECTIVE_WEAPONS = 2;
// The corridor before his cell, and its east end before the store.
const FVEC3 BEFORE_HIS_CELL(-1200, 0, 700);
const FVEC3 CORRIDOR_EAST(1100, 0, 700);
// How long the level's opening fades in.
constexpr uint32_t OPENING_MS = 9000;

// A guard has left the guard room for the corridor.
bool GuardOut()
{
    for (HLOID id : GUARDS)
        if (CHLO* guard = CPlayer::Object(id); guard && guard->IsActive() && guard->GetPosition().z > 500.0f)
            return true;
    return false;
}

class Tarvel06Play : public player_sees::PlayFixture
{
protected:
    Tarvel06Play() : PlayFixture("play-t06") {}

    // From the mission list through the briefing into the cell.
    void Start()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(player.StartMission(6)) << Here();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel06.dll");
        ASSERT_EQ(getCheatOption1(), 0);
        ASSERT_EQ(CPlayer::Soldier()->id, LEADER);
    }

    // To the door's use point, facing its leaf, the action key until it
    // swings open; whether it did.
    bool Kick(HLOID id)
    {
        auto* door = static_cast<CHLODoor*>(CPlayer::Object(id));
        if (!door)
            return false;
        player.WalkTo(FVEC3(door->usePoint.x, 0.0f, door->usePoint.z), 20000, 30.0f);
        for (int32_t tries = 0; tries < 4 && !DoorOpen(id); ++tries)
        {
            const FVEC3 leaf = CPlayer::Middle(door);
            player.Until(
                [&] { return std::fabs(player.SteerMouse(CPlayer::Bearing(CPlayer::Where(), leaf))) < 3.0f; },
                2000);
            player.Press("ACTION", 120);
            player.Until([id] { return DoorOpen(id); }, 2000);
        }
        return DoorOpen(id);
    }

    // Walked up to the item and picked up by the action key.
    bool PickUp(HLOID item)
    {
        CHLO* object = CPlayer::Object(item);
        if (!object)
            return false;
        player.WalkTo(object->GetPosition(), 30000, 50.0f);
        for (int32_t tries = 0; tries < 3 && !Carries(item); ++tries)
        {
            player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 3000);
            player.Press("ACTION", 120);
            player.Until([item] { return Carries(item); }, 2000);
        }
        return Carries(item);
    }

    // Once the opening has faded in: up from the floor by the stance key and
    // out through his door.
    void OutOfTheCell()
    {
        EXPECT_EQ(player_sees::SoldierGrunt()->stance, STANCE_CRAWL) << "he wakes on the floor";
        player.Wait(OPENING_MS);
        player_fights::Stance(player, STANCE_WALK);
        ASSERT_EQ(player_sees::SoldierGrunt()->stance, STANCE_WALK) << Here();
        ASSERT_TRUE(Kick(LEADERS_DOOR)) << Here();
    }
};
} // namespace

// The first minute: out of the cell and down the corridor while the guards
// talk, the store kicked open and the rifle taken; the weapons' objective is
// done and the guards are not yet out (the sanitizer build plays this part).
// The pack has the level's loading picture.
TEST_F(Tarvel06Play, FirstMinuteToTheStoreWhileTheGuardsTalk)
{
    EXPECT_TRUE(
        std::filesystem::exists(DemoLevelSession::PackFolder() / "data" / "Images" / "Tarvel06Load.bmp"))
        << "the level's loading picture";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    OutOfTheCell();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.WalkThrough({BEFORE_HIS_CELL, CORRIDOR_EAST}, 30000, 60.0f)) << Here();
    EXPECT_FALSE(GuardOut()) << "the guards still talk in their room";
    ASSERT_TRUE(Kick(STORE_DOOR)) << Here();
    ASSERT_TRUE(PickUp(RIFLE)) << Here();
    EXPECT_TRUE(player.Until(
        [] { return level_walk::StatusOf(OBJECTIVE_WEAPONS) == OBJECTIVE_STATUS_COMPLETED; }, 3000));
    EXPECT_FALSE(GuardOut()) << "the guards still talk in their room";
    EXPECT_TRUE(Living(LEADER));
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// He waits in his cell with the door open until the guards are out, and
// walks down the corridor at them with his pistol holstered: they shoot
// him, the squad is lost and the mission fails with its failure screen.
TEST_F(Tarvel06Play, LostWalkingIntoTheGuards)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's failure runs in the release build";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    OutOfTheCell();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.Until(GuardOut, 120000)) << "the guards come out; " << Here();
    player.WalkThrough({BEFORE_HIS_CELL, CORRIDOR_EAST}, 60000, 60.0f);
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << Here();
    EXPECT_FALSE(Living(LEADER));
}
