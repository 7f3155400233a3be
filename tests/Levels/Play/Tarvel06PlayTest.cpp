// Mission 6 played by the test player (support/play/Player.h), by the keys
// and the mouse alone, started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on): the wounded leader wakes
// crawling in his cell, stands, kicks his door open and, while the two
// guards still talk in their room, goes down the corridor to the store and
// takes his men's rifle (the weapons found). Standing before the guard room
// holds them in; from the store's dark he shoots them as they come out into
// the corridor, waits a while for the guardhouse's two the shots may bring,
// and kicks his three men's doors open.
// Lost: he waits in his cell until the guards are out and walks down the
// corridor into their fire; the squad is lost and the failure screen shows.

#include "support/play/PlayerFights.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/GameOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace
{
using player_fights::Living;
using player_sees::Carries;
using player_sees::DoorOpen;

constexpr HLOID LEADER = 0;
// The two guards of the talk in the guard room.
constexpr HLOID GUARDS[] = {30, 31};
// The guardhouse's two, who come when the guards are shot.
constexpr HLOID GUARDHOUSE[] = {32, 33};
// The leader's door, the store's, and 66's rifle in the store.
constexpr HLOID LEADERS_DOOR = 8;
constexpr HLOID STORE_DOOR = 11;
constexpr HLOID RIFLE = 114;
// The three men and the doors they wait behind, and a place in the
// corridor before each door.
constexpr HLOID MEMBERS[] = {66, 61, 52};
constexpr HLOID CELL_DOORS[] = {256, 250, 251};
const FVEC3 CORRIDOR_BEFORE[] = {FVEC3(100, 0, 700), FVEC3(100, 0, 700), FVEC3(-1300, 0, 700)};
constexpr int32_t ENEMY_SIDE = 1;
// The store's doorway, and how far into the store he backs off to wait for
// the guards.
const FVEC3 STORE_DOORWAY(1200, 0, 950);
constexpr float AMBUSH_BACK_Z = 1250.0f;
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

// Within the cell block's walls.
bool InTheBlock(const FVEC3& at)
{
    return std::fabs(at.x) < 1500.0f && at.z > 0.0f && at.z < 1400.0f;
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
    bool PickUp(HLOID item) { return player_sees::PickUp(player, item); }

    // Down the corridor to the store, kicked open, and the rifle taken
    // while the guards talk.
    void ToTheStore()
    {
        ASSERT_TRUE(player.WalkThrough({BEFORE_HIS_CELL, CORRIDOR_EAST}, 30000, 60.0f)) << Here();
        EXPECT_FALSE(GuardOut()) << "the guards still talk in their room";
        ASSERT_TRUE(Kick(STORE_DOOR)) << Here();
        ASSERT_TRUE(PickUp(RIFLE)) << Here();
    }

    // In the store's doorway, before the guard room (they do not come out
    // while he stands there), the rifle taken in hand; then backed off into
    // the store facing its doorway, and each guard shot as he comes out
    // into the corridor before it. Whether both fell and he lives.
    bool AmbushTheGuards()
    {
        player.WalkTo(STORE_DOORWAY, 10000, 30.0f);
        EXPECT_TRUE(player.ChooseOnWeaponScreen(RIFLE)) << Here();
        player.Wait(3000);
        EXPECT_FALSE(GuardOut()) << "the guards stay in while he stands before their room";
        // Facing out of the store down the sights (still held in), then
        // backing off into the store's dark, his eyes on the doorway.
        player.Until([&] { return std::fabs(player.SteerMouse(180.0f)) < 2.0f; }, 3000);
        player_fights::Sights(player, true);
        player.Hold("BACKWARD");
        player.Until([] { return CPlayer::Where().z > AMBUSH_BACK_Z; }, 4000);
        player.Release("BACKWARD");
        const bool beaten = FightOff({GUARDS[0], GUARDS[1]});
        player_fights::Sights(player, false);
        return beaten;
    }

    // The enemies fought down the sights until none of them lives: each
    // shot as he comes into view; the one he hears turned toward, and, out
    // of sight a while (or a shot that does not tell, a door in the way), a
    // few steps after him. Whether they fell and he lives.
    bool FightOff(std::vector<HLOID> enemies, bool chase = true, uint32_t ms = 120000)
    {
        for (HLOID id : enemies)
            player.Watch({id});
        const auto living = [&]
        {
            for (HLOID id : enemies)
                if (Living(id))
                    return id;
            return HLOID(HLOID_NONE);
        };
        uint32_t unseen = 0;
        player.Until(
            [&]
            {
                const HLOID enemy = living();
                if (!Living(LEADER) || enemy == HLOID_NONE)
                    return true;
                const std::vector<HLOID> seen = player_fights::EnemiesInView(ENEMY_SIDE, 3000.0f, 60.0f);
                if (!seen.empty())
                {
                    const auto* mark = static_cast<CHLOUnit*>(CPlayer::Object(seen.front()));
                    const float before = mark->health;
                    if (player.ShootAt(seen.front(), 2000))
                    {
                        player.Wait(200);
                        unseen = mark->health < before ? 0 : unseen + 700;
                    }
                }
                const FVEC3 at = CPlayer::Object(enemy)->GetPosition();
                if (!chase && !InTheBlock(at))
                    return false;
                player.SteerMouse(CPlayer::Bearing(CPlayer::Where(), at));
                if ((unseen += CPlayer::FRAME_MS) >= 2000)
                {
                    player_fights::Sights(player, false);
                    player.WalkTo(at, 800, 200.0f);
                    player_fights::Sights(player, true);
                    unseen = 0;
                }
                return false;
            },
            ms);
        return Living(LEADER) && living() == HLOID_NONE;
    }

    // The guards' shots may bring the two of the guardhouse in by the
    // block's east door: he waits a while in the store's doorway, facing
    // down the corridor to that door, and shoots whoever of them comes into
    // the block. Whether he lives.
    bool HoldTheCorridor()
    {
        player_fights::Sights(player, false);
        player.WalkTo(STORE_DOORWAY, 10000, 30.0f);
        player.Until([&] { return std::fabs(player.SteerMouse(90.0f)) < 2.0f; }, 3000);
        player_fights::Sights(player, true);
        FightOff({GUARDHOUSE[0], GUARDHOUSE[1]}, false, 20000);
        player_fights::Sights(player, false);
        return Living(LEADER);
    }

    // Each man's door kicked open from the corridor; each joins the squad.
    void FreeTheSquad()
    {
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(player.WalkTo(CORRIDOR_BEFORE[i], 20000, 60.0f)) << Here();
            EXPECT_TRUE(Kick(CELL_DOORS[i])) << CELL_DOORS[i] << " " << Here();
            const HLOID member = MEMBERS[i];
            EXPECT_TRUE(
                player.Until([member] { return g_ScriptFunctionTable.UnitGetSide(member) == 0; }, 20000))
                << member << " joins the squad";
        }
    }

    // Started and out of the cell.
    void StartAndLeaveTheCell()
    {
        Start();
        if (!HasFatalFailure())
            OutOfTheCell();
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
    StartAndLeaveTheCell();
    ASSERT_FALSE(HasFatalFailure());
    ToTheStore();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(player.Until(
        [] { return level_walk::StatusOf(OBJECTIVE_WEAPONS) == OBJECTIVE_STATUS_COMPLETED; }, 3000));
    EXPECT_FALSE(GuardOut()) << "the guards still talk in their room";
    EXPECT_TRUE(Living(LEADER));
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// He waits in his cell with the door open until the guards are out, and
// walks down the corridor at them without a shot: they shoot
// him, the squad is lost and the mission fails with its failure screen.
TEST_F(Tarvel06Play, LostWalkingIntoTheGuards)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's failure runs in the release build";
    StartAndLeaveTheCell();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.Until(GuardOut, 120000)) << "the guards come out; " << Here();
    player.WalkThrough({BEFORE_HIS_CELL, CORRIDOR_EAST}, 60000, 60.0f);
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << Here();
    EXPECT_FALSE(Living(LEADER));
}

// Out of the cell and to the store's rifle while the guards talk, held in
// their room while he stands before it, and shot one after the other as
// they come out at him; then his three men's doors kicked open, and each
// joins him.
TEST_F(Tarvel06Play, BeatsTheGuardsAndFreesTheSquad)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's middle runs in the release build";
    StartAndLeaveTheCell();
    ASSERT_FALSE(HasFatalFailure());
    ToTheStore();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(AmbushTheGuards()) << Here();
    ASSERT_TRUE(HoldTheCorridor()) << Here();
    FreeTheSquad();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Living(LEADER));
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}
