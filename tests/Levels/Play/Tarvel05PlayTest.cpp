// Mission 5 played by the test player (support/play/Player.h), by the keys
// and the mouse alone, started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the briefing read. The
// squad starts along the wall of the jeep's yard, out of the road's sight;
// the leader holds a post behind the wall by the yard's gate and meets the
// road in's first men there as they come out of their barrack, then takes
// the spare charges from the yard.

#include "support/play/PlayerFights.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/GameOptions.h"
#include "game/player/ContextActionCodes.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using player_fights::Apart;
using player_fights::Living;
using player_sees::Carries;

constexpr int32_t ENEMY_SIDE = 1;
constexpr HLOID LEADER = 0;
constexpr HLOID JEEP = 371;
constexpr HLOID CHARGES[] = {500, 501, 502, 503, 504, 505};
// How far he sees a man well enough to shoot at him.
constexpr float SIGHT = 3500.0f;
// His post inside the yard behind its wall, west of the gate and off the
// road's line, and the way he looks out through the gate from it.
const FVEC3 GATE_POST(-900.0f, 0.0f, 750.0f);
constexpr float THROUGH_THE_GATE = 60.0f;

HLOID NearestEnemy(float within)
{
    return player_fights::NearestEnemy(ENEMY_SIDE, within);
}

class Tarvel05Play : public player_sees::PlayFixture
{
protected:
    Tarvel05Play() : PlayFixture("play-t05") {}

    void Sights(bool down) { player_fights::Sights(player, down); }
    void Stance(int32_t wanted) { player_fights::Stance(player, wanted); }

    // The enemies in his view fought from a knee, nearest first, until none
    // is left in it; whether he fought.
    bool Fight(uint32_t ms = 60000)
    {
        bool fought = false;
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            const std::vector<HLOID> enemies = player_fights::EnemiesInView(ENEMY_SIDE, SIGHT);
            if (enemies.empty())
                break;
            if (!fought)
            {
                Stance(STANCE_KNEEL);
                Sights(true);
            }
            fought = true;
            player.ShootAt(enemies.front(), 3000);
            player.Wait(200);
        }
        return fought;
    }

    // Up from the knee and out of the sights to walk.
    void OnHisFeet()
    {
        Sights(false);
        Stance(STANCE_WALK);
    }

    // The post held from a knee: the enemies that come into view fought,
    // the look turned to the nearest heard within the reach or else the
    // given way, until he has had none in view for the quiet time; whether
    // it went quiet.
    bool HoldPost(const FVEC3& post, float facing, float reach, uint32_t quietMs, uint32_t ms)
    {
        OnHisFeet();
        player.WalkTo(post, 30000, 60.0f);
        Stance(STANCE_KNEEL);
        uint32_t quietSince = player.Time();
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            if (Fight())
            {
                    quietSince = player.Time();
                continue;
            }
            if (player.Time() - quietSince >= quietMs)
                return true;
            const HLOID heard = NearestEnemy(reach);
            CHLO* object = heard >= 0 ? CPlayer::Object(heard) : nullptr;
            const float look = object ? CPlayer::Bearing(CPlayer::Where(), object->GetPosition()) : facing;
            player.Until([&] { return std::fabs(player.SteerMouse(look)) < 3.0f; }, 600);
            player.Wait(200);
        }
        return false;
    }

    // The item walked up to and taken with the action key once the prompt
    // at it offers it.
    void PickUp(HLOID item)
    {
        CHLO* object = CPlayer::Object(item);
        ASSERT_NE(object, nullptr) << item;
        player.WalkTo(object->GetPosition(), 20000, 40.0f);
        player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 3000);
        player.Press("ACTION", 120);
        EXPECT_TRUE(player.Until([item, object] { return Carries(item) || !object->IsActive(); }, 2000))
            << item << "; " << Here();
    }

    // From the main menu's mission list through the briefing into the yard.
    void Start()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(player.StartMission(5)) << Here();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel05.dll");
        ASSERT_EQ(getCheatOption1(), 0);
    }

    // The road in's first men met at the gate; the spare charges taken.
    void TheYard()
    {
        ASSERT_TRUE(HoldPost(GATE_POST, THROUGH_THE_GATE, 2500.0f, 15000, 120000)) << Here();
        OnHisFeet();
        for (HLOID charge : CHARGES)
            PickUp(charge);
    }
};
} // namespace

// The first minutes: the road in's first men met from the post by the gate
// without a man of the squad lost, the jeep unharmed, the charges
// taken (the sanitizer build plays this part).
TEST_F(Tarvel05Play, FirstMinutesFromMissionList)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    TheYard();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
    for (HLOID id : {LEADER, HLOID(47), HLOID(43), HLOID(45)})
        EXPECT_TRUE(Living(id)) << id;
    EXPECT_TRUE(Living(JEEP));
    for (HLOID id : {HLOID(239), HLOID(240), HLOID(241)})
        EXPECT_FALSE(Living(id)) << "the road in's first men fought at the gate: " << id;
    for (HLOID charge : CHARGES)
        EXPECT_TRUE(Carries(charge)) << charge;
}
