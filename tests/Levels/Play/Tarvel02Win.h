#pragma once
// Mission 2 won by the test player (support/play/Player.h), by the keys and
// the mouse alone: the steps from the level's start to its success screen,
// played the same in the mission's own play and in the campaign's. The squad
// told to follow, up the valley's quiet east side far from the camp, the gun
// and the barrage field, a game saved there from the pause menu and loaded
// again a walk on, across to the hamlet, the enemies there fought from a
// knee, the squad gathered at the extraction point until the end cut-scene
// completes the mission.

#include "support/play/MissionPlay.h"
#include "support/play/PlayerFights.h"

#include "game/GameOptions.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace tarvel02_play
{
constexpr HLOID CONTACT_RUNNER = 342;
constexpr HLOID CONTACT = 345;
constexpr int32_t ENEMY_SIDE = 1;
// The places on his way (the level's regions): the contacts' hamlet and the
// extraction point.
constexpr int32_t HAMLET = 5;
constexpr int32_t EXTRACTION = 23;
// Up the valley's east side, away from the road's triggers, then west to
// the hamlet's east end.
const FVEC3 EAST_SIDE[] = {FVEC3(3000, 0, -13500), FVEC3(6600, 0, -12500), FVEC3(6600, 0, -6000),
                           FVEC3(6900, 0, 0)};
const FVEC3 NORTH_EAST[] = {FVEC3(6900, 0, 6000), FVEC3(6500, 0, 10000), FVEC3(4300, 0, 10300)};
// Round the south end of the walls of the contacts' yard, on the way west
// to the extraction point.
const FVEC3 PAST_THE_YARD[] = {FVEC3(2900, 0, 9700), FVEC3(2300, 0, 10300)};
// How far he sees a man well enough to shoot at him, and how near a man
// comes before he turns on him while he slips by the camp.
constexpr float SIGHT = 3500.0f;
constexpr float PAST_THE_CAMP = 2000.0f;

using player_fights::Apart;
using player_fights::Living;

// The enemy soldiers standing in his view within his sight, nearest first.
inline std::vector<HLOID> EnemiesInView(float halfAngle = 45.0f)
{
    return player_fights::EnemiesInView(ENEMY_SIDE, SIGHT, halfAngle);
}

// The nearest living enemy soldier within the distance, as he hears and
// glimpses them about him (none: -1).
inline HLOID NearestEnemy(float within)
{
    return player_fights::NearestEnemy(ENEMY_SIDE, within);
}

// One of his own or of the contacts' side stands in his line of fire to the
// enemy, nearer than the enemy: a careful player holds his fire.
inline bool AllyInTheLine(HLOID enemy)
{
    return player_fights::FriendInLine(enemy, 90.0f, 0.0f);
}

class CTarvel02Win
{
public:
    explicit CTarvel02Win(CPlayer& player) : player(player) {}

    std::string Here() const { return CMissionPlay(player).Here(); }

    // Down the sights (the head view) to shoot, or back out of them to walk.
    void Sights(bool down) { player_fights::Sights(player, down); }

    // The stance key tapped until he holds the stance.
    void Stance(int32_t wanted) { player_fights::Stance(player, wanted); }

    // The weapon in his hand reloaded (the action key) when its magazine is
    // empty, as the ammunition count shows him.
    void ReloadIfEmpty() { player_fights::ReloadIfEmpty(player); }

    // The enemies in his view fought from a knee, nearest first, until none
    // is left in it; whether he fought.
    bool Fight(uint32_t ms = 60000)
    {
        bool fought = false;
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            std::vector<HLOID> enemies = EnemiesInView();
            std::erase_if(enemies, AllyInTheLine);
            if (enemies.empty())
                break;
            if (!fought)
            {
                Stance(STANCE_KNEEL);
                Sights(true);
            }
            fought = true;
            ReloadIfEmpty();
            player.ShootAt(enemies.front(), 3000);
            player.Wait(200);
        }
        if (fought)
        {
            Sights(false);
            Stance(STANCE_WALK);
        }
        return fought;
    }

    // Turned toward the nearest enemy he hears about him (so that he comes
    // into view), and fought; whether one was near.
    bool FaceAndFight(float within)
    {
        const HLOID enemy = NearestEnemy(within);
        if (enemy < 0)
            return false;
        player_fights::FaceToward(player, enemy);
        Fight();
        return true;
    }

    // On foot to the place, a few steps at a time, turning on whom he hears
    // within the distance on the way and fighting whom he sees; whether he
    // got there in the time.
    bool Advance(const FVEC3& to, uint32_t ms = 240000, float reach = 150.0f, float hearing = SIGHT)
    {
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING)
        {
            if (Apart(CPlayer::Where(), to) <= reach)
                return true;
            FaceAndFight(hearing);
            player.WalkTo(to, 4000, reach);
        }
        return Apart(CPlayer::Where(), to) <= reach;
    }
    bool AdvanceThrough(std::initializer_list<FVEC3> places)
    {
        for (const FVEC3& place : places)
            if (!Advance(place))
                return false;
        return true;
    }

    // The squad told to follow him: the order key held and "all follow".
    void SquadFollows()
    {
        player.Order("ORDER_ALL_FOLLOW");
    }

    // From the main menu's mission list through the briefing to the drop.
    void Start()
    {
        FromMissionList();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Opening();
    }
    void FromMissionList()
    {
        CMissionPlay(player).StartFromMissionList(2, "Tarvel02.dll");
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(getCheatOption1(), 0);
    }
    // The level's start: the driver has his word with the squad before it
    // goes, and the squad told to follow.
    void Opening()
    {
        player.Wait(6000);
        SquadFollows();
    }

    // The first half: through the south gate and up the valley's east side
    // to the level of the barrage field. The camp he slips by (its first two
    // places): he turns only on a man who comes near, not on the camp's men
    // he hears behind its fence (a shot at them would rouse the valley).
    void UpTheEastSide()
    {
        for (size_t i = 0; i < std::size(EAST_SIDE); ++i)
            ASSERT_TRUE(Advance(EAST_SIDE[i], 240000, 150.0f, i < 2 ? PAST_THE_CAMP : SIGHT)) << Here();
    }

    // The second half: on north to the hamlet, the contacts met, the enemies
    // about it fought, the squad gathered at the extraction point until the
    // mission ends.
    void ToTheExtraction()
    {
        for (const FVEC3& place : NORTH_EAST)
            ASSERT_TRUE(Advance(place)) << Here();
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(HAMLET))) << Here();
        // The enemies who come for the contacts fought off where they stand
        // before he leads the squad away.
        player.Until(
            [&]
            {
                if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::Soldier() || !FaceAndFight(SIGHT))
                    return true;
                player.Wait(400);
                return false;
            },
            40000);
        for (const FVEC3& place : PAST_THE_YARD)
            Advance(place, 60000);
        uint32_t told = player.Time();
        const bool ended = player.Until(
            [&]
            {
                if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::Soldier())
                    return true;
                FaceAndFight(2500.0f);
                Advance(CPlayer::RegionPlace(EXTRACTION), 10000, 100.0f);
                if (player.Time() - told > 10000)
                {
                    SquadFollows();
                    told = player.Time();
                }
                player.Wait(1000);
                return false;
            },
            600000);
        ASSERT_TRUE(ended) << Here();
    }

    // From the level's start to the success screen: up the east side, a
    // game saved there and loaded a walk on (he is back where he saved and
    // plays on from there), on to the hamlet and the extraction.
    void Won()
    {
        Opening();
        UpTheEastSide();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        player.SaveWalkOnAndLoad([&] { ASSERT_TRUE(Advance(NORTH_EAST[0])) << Here(); }, [&] { return Here(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        SquadFollows();

        ToTheExtraction();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(player.UntilMissionEnd(300000), CPlayer::MissionEnd::SUCCESS) << Here();
    }

    CPlayer& player;
};
} // namespace tarvel02_play
