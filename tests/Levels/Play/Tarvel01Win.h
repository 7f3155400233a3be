#pragma once
// Mission 1 won by the test player (support/play/Player.h), by the keys and
// the mouse alone: the steps from the level's start to its success screen,
// played the same in the mission's own play and in the campaign's. The ride
// up the valley sat out in the truck, out of it at the stop, the squad told
// to follow, and on foot up the road through the village, the enemies in his
// view fought from a knee down the sights; the jeep at the narrows shot with
// the rifle's launcher, a game saved there from the pause menu and loaded
// again a walk on, the hill's sniper sought out and shot, the men left
// behind walked in by the convoy. He holds his fire while a friend stands in
// his line of fire.

#include "support/play/PlayerSkirmish.h"

#include "game/player/ContextActionCodes.h"
#include "records/StatRecords.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarvel01_play
{
constexpr HLOID TRUCK = 195;
constexpr HLOID HILL_SNIPER = 81;
constexpr HLOID NARROWS_JEEP = 48;
constexpr HLOID CONVOY_MAN = 86;
constexpr HLOID CONVOY_VEHICLE = 266;
constexpr HLOID SQUAD[] = {0, 6, 7, 8};
constexpr int32_t ENEMY_SIDE = 1;
// The places on his way (the level's regions): past the truck's stop, the
// village's edge, its middle, past it, the hill's foot, the gate's line, the
// meeting place and where the squad gathers by the convoy.
constexpr int32_t PAST_THE_STOP = 21;
constexpr int32_t VILLAGE_GATE = 2;
constexpr int32_t VILLAGE_MIDDLE = 4;
constexpr int32_t PAST_THE_VILLAGE = 3;
constexpr int32_t HILL_FOOT = 5;
constexpr int32_t GATE_LINE = 20;
constexpr int32_t GATHER_POINT = 6;
// On the road at the narrows, where the jeep east of it is in sight.
const FVEC3 NARROWS_VIEW(700.0f, 0.0f, 13500.0f);
// How far he sees a man well enough to shoot at him.
constexpr float SIGHT = 3500.0f;
// How far off he takes on a man with the rifle from a knee.
constexpr float FIGHT_RANGE = 2000.0f;
// How near his line of fire a friend may stand before he holds his fire.
constexpr float FRIEND_CLEARANCE = 120.0f;

using player_fights::Apart;
using player_fights::Living;

inline bool InTheTruck()
{
    CHLOGrunt* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
    return soldier && soldier->vehicle;
}

// The enemy soldiers standing in his view within the range, nearest first.
inline std::vector<HLOID> EnemiesInView(float halfAngle = 45.0f, float range = FIGHT_RANGE)
{
    return player_fights::EnemiesInView(ENEMY_SIDE, range, halfAngle);
}

// A living friend (his squad, or the friendly side's men and villagers)
// stands on or near the line from his eye to the mark, short of it.
inline bool FriendInLine(HLOID mark)
{
    CHLO* target = CPlayer::Object(mark);
    CHLOUnit* self = CPlayer::Soldier();
    if (!target || !self || !g_pHLOManager)
        return false;
    const FVEC3 eye = CPlayer::Eye();
    const FVEC3 to = CPlayer::Middle(target);
    const FVEC3 line(to.x - eye.x, 0.0f, to.z - eye.z);
    const float length = std::sqrt(line.x * line.x + line.z * line.z);
    if (length < 1.0f)
        return false;
    bool blocked = false;
    for (const int32_t side : {0, 2})
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         if (object == self || !static_cast<CHLOUnit*>(object)->IsAlive())
                                             return;
                                         const FVEC3 at = object->GetPosition();
                                         const float dx = at.x - eye.x, dz = at.z - eye.z;
                                         const float along = (dx * line.x + dz * line.z) / length;
                                         const float across = std::fabs(dx * line.z - dz * line.x) / length;
                                         if (along > -50.0f && along < length - 50.0f &&
                                             across < FRIEND_CLEARANCE)
                                             blocked = true;
                                     });
    return blocked;
}

class CTarvel01Win
{
public:
    explicit CTarvel01Win(CPlayer& player) : player(player) {}


    std::string Here() const
    {
        const FVEC3 at = CPlayer::Where();
        return "at " + std::to_string(int(at.x)) + " " + std::to_string(int(at.z)) + ", state " +
               std::to_string(AppState) + ", screen " + std::to_string(g_CurrentScreenId) + ", prompt \"" +
               player.PromptText() + "\"";
    }

    // Down the sights (the head view) to shoot, or back out of them to walk.
    void Sights(bool down) { player_fights::Sights(player, down); }

    // The stance key tapped until he holds the stance.
    void Stance(int32_t wanted) { player_fights::Stance(player, wanted); }

    // A shot at the mark when no friend stands in his line of fire; else
    // he holds his fire a moment (the friend moves on); whether he fired.
    bool Fire(HLOID mark, uint32_t ms = 3000)
    {
        if (FriendInLine(mark))
        {
            player.AimAt(mark, 400, [] { return false; });
            return false;
        }
        return player.ShootAt(mark, ms);
    }

    // The enemies in his view fought from a knee, nearest first, until none
    // is left in it; whether he fought.
    bool Fight(uint32_t ms = 60000)
    {
        bool fought = false;
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            const std::vector<HLOID> enemies = EnemiesInView();
            if (enemies.empty())
                break;
            if (!fought)
            {
                Stance(STANCE_KNEEL);
                Sights(true);
            }
            fought = true;
            const HLOID enemy = enemies.front();
            player.Watch({enemy});
            Fire(enemy);
            player.Wait(200);
        }
        if (fought)
        {
            Sights(false);
            Stance(STANCE_WALK);
        }
        return fought;
    }

    // On foot to the place, a few steps at a time, fighting whom he sees on
    // the way; whether he got there in the time.
    bool Advance(const FVEC3& to, uint32_t ms = 240000, float reach = 150.0f)
    {
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING)
        {
            if (Apart(CPlayer::Where(), to) <= reach)
                return true;
            Fight();
            player.WalkTo(to, 4000, reach);
        }
        return Apart(CPlayer::Where(), to) <= reach;
    }

    // The enemy sought where he is until he is seen, and shot at until he
    // falls; whether he fell.
    bool Hunt(HLOID enemy, uint32_t ms = 300000)
    {
        player.Watch({enemy});
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && Living(enemy) && CPlayer::MissionState() == MISSION_RUNNING)
        {
            CHLO* object = CPlayer::Object(enemy);
            const float apart = Apart(CPlayer::Where(), object->GetPosition());
            if (apart < SIGHT && CPlayer::InView(object, 60.0f))
            {
                Stance(STANCE_KNEEL);
                Sights(true);
                Fire(enemy);
                continue;
            }
            Sights(false);
            Fight();
            if (apart > 1200.0f)
                player.WalkTo(object->GetPosition(), 3000, 1200.0f);
            else
                player.Until(
                    [&] {
                        return std::fabs(player.SteerMouse(
                                   CPlayer::Bearing(CPlayer::Where(), object->GetPosition()))) < 5.0f;
                    },
                    2000);
        }
        Sights(false);
        Stance(STANCE_WALK);
        return !Living(enemy);
    }

    // From the main menu's "New Campaign" through the briefing to the truck.
    void Start()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(player.StartCampaign()) << Here();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel01.dll");
        ASSERT_TRUE(InTheTruck()) << "the squad rides in its truck";
    }

    // The ride sat out in the truck to its stop, and out of it by the action
    // key once the prompt says he may.
    void Ride()
    {
        FVEC3 last = CPlayer::Object(TRUCK)->GetPosition();
        uint32_t still = 0;
        const bool stopped = player.Until(
            [&]
            {
                const FVEC3 now = CPlayer::Object(TRUCK)->GetPosition();
                still = Apart(now, last) < 1.0f && now.z > 5000.0f ? still + CPlayer::FRAME_MS : 0;
                last = now;
                return still >= 2000;
            },
            240000);
        ASSERT_TRUE(stopped) << Here();
        const bool out = player.Until(
            [&]
            {
                if (!InTheTruck())
                    return true;
                if (CPlayer::Local()->m_ContextAction == CONTEXT_LEAVE_VEHICLE)
                {
                    player.Press("ACTION", 120);
                    player.Wait(1000);
                }
                return false;
            },
            60000);
        ASSERT_TRUE(out) << Here();
        // Round the truck's side and on up the road.
        const FVEC3 truck = CPlayer::Object(TRUCK)->GetPosition();
        const float side = CPlayer::Where().x < truck.x ? -450.0f : 450.0f;
        ASSERT_TRUE(player.WalkThrough(
            {FVEC3(truck.x + side, 0.0f, CPlayer::Where().z), FVEC3(truck.x + side, 0.0f, truck.z + 500.0f)},
            20000))
            << Here();
    }

    // The fire mode stepped on the weapon screen until the weapon in his
    // hands is of the class (the rifle's launcher or the rifle again);
    // whether it came.
    bool FireMode(int32_t weaponClass) { return player_skirmish::FireMode(player, weaponClass); }

    // The rounds in the weapon in his hands, as its panel shows them.
    static uint32_t HeldCount()
    {
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        CHLOWeapon* weapon = soldier ? soldier->GetHeldWeapon() : nullptr;
        return weapon ? weapon->GetCount() : 0u;
    }

    // The squad told to follow him: the order key held and "all follow".
    void SquadFollows()
    {
        player.Order("ORDER_ALL_FOLLOW");
    }

    // The first half: up the road past the truck's stop, through the village
    // and past it.
    void ThroughTheVillage()
    {
        for (const int32_t place : {PAST_THE_STOP, VILLAGE_GATE, VILLAGE_MIDDLE, PAST_THE_VILLAGE})
            ASSERT_TRUE(Advance(CPlayer::RegionPlace(place))) << "region " << place << "; " << Here();
    }

    // To the hill's foot and the jeep at the narrows shot from the road.
    void AtTheNarrows()
    {
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(HILL_FOOT))) << Here();
        ASSERT_TRUE(Advance(NARROWS_VIEW)) << Here();
        ASSERT_TRUE(FireMode(WEAPON_GRENADE_LAUNCHER)) << "the rifle's launcher";
        // The launcher's rounds while it has them, then the rifle, a
        // round at a time, until the jeep burns.
        const uint32_t until = player.Time() + 90000;
        while (player.Time() < until && Living(NARROWS_JEEP) && CPlayer::MissionState() == MISSION_RUNNING)
        {
            Fight();
            if (HeldCount() == 0)
                FireMode(WEAPON_GRENADE_LAUNCH_RIFLE);
            Stance(STANCE_KNEEL);
            Sights(true);
            const bool fired = Fire(NARROWS_JEEP, 2000);
            player.Wait(fired ? 600 : 200);
        }
        Sights(false);
        ASSERT_FALSE(Living(NARROWS_JEEP)) << Here();
        EXPECT_TRUE(FireMode(WEAPON_GRENADE_LAUNCH_RIFLE)) << "the rifle again";
    }

    // The second half: on to the meeting place, the hill's sniper sought
    // out and shot, and the squad gathered by the convoy until the mission
    // ends.
    void ToTheConvoy()
    {
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(GATE_LINE))) << Here();
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(GATHER_POINT))) << Here();
        ASSERT_TRUE(Hunt(HILL_SNIPER)) << Here();
        // By the convoy until the squad is about him, fighting an enemy in
        // sight there first: a man left behind is called in by the order to
        // follow, and when he has not come half a minute later, taken over
        // (the squad keys, as his panel names him) and walked in.
        uint32_t told = player.Time();
        uint32_t called = 0;
        const bool ended = player.Until(
            [&]
            {
                if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::Soldier())
                    return true;
                // An enemy coming on to the squad there fought first: none
                // of it is left alone while he walks a straggler in.
                if (FightTheNearest())
                    return false;
                if (player.Time() - told > 10000)
                {
                    told = player.Time();
                    const FVEC3 middle = CPlayer::RegionPlace(GATHER_POINT);
                    for (const HLOID man : SQUAD)
                    {
                        const FVEC3 at = CPlayer::Object(man)->GetPosition();
                        if (!Living(man) ||
                            (std::fabs(at.x - middle.x) < 600.0f && std::fabs(at.z - middle.z) < 300.0f))
                            continue;
                        // First called in by the order; taken over only when
                        // he has not come a while later.
                        if (!called)
                        {
                            called = player.Time();
                            SquadFollows();
                        }
                        if (player.Time() - called < 30000)
                            continue;
                        for (const char* key : {"GRUNT_1", "GRUNT_2", "GRUNT_3", "GRUNT_4"})
                            if (CPlayer::Soldier() && CPlayer::Soldier()->id != man)
                            {
                                player.Press(key);
                                player.Wait(600);
                            }
                        if (CPlayer::Soldier() && CPlayer::Soldier()->id == man)
                            Advance(middle, 30000, 100.0f);
                    }
                }
                player.Wait(1000);
                return false;
            },
            300000);
        ASSERT_TRUE(ended) << Here();
    }

    // Turned toward the nearest enemy he can see about him within the
    // range, and fought from a knee; whether one was in sight.
    bool FightTheNearest()
    {
        const HLOID enemy = player_fights::NearestInSight(ENEMY_SIDE, FIGHT_RANGE);
        if (enemy < 0)
            return false;
        player_fights::FaceToward(player, enemy);
        if (!Fight(4000))
            player.Wait(200);
        return true;
    }

    // From the level's start (the squad in its truck) to the success screen:
    // the ride, the village, the narrows, a game saved there and loaded a
    // walk on (he is back where he saved and plays on from there), the
    // convoy.
    void Won()
    {
        Ride();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        SquadFollows();
        ThroughTheVillage();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        AtTheNarrows();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        player.SaveWalkOnAndLoad([&] { ASSERT_TRUE(Advance(CPlayer::RegionPlace(GATE_LINE))) << Here(); },
                                 [&] { return Here(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        SquadFollows();

        ToTheConvoy();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(player.UntilMissionEnd(300000), CPlayer::MissionEnd::SUCCESS) << Here();
    }

    CPlayer& player;
};
} // namespace tarvel01_play
