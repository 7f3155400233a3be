// The demo level played as a player plays it: started with its script
// ("Demo.dll") and its opening cut-scene, watched, driven through the first
// player's keys for minutes of game time while the script's yard gun fires
// its timed bursts. Played to its won end (the crate stack shot to pieces,
// the yard reached through its cut-scene, the success screen and on to the
// mission's results) and to its lost end (the squad falls to room B's
// guards, the failure screen follows); a shot at a guard still hits him
// after minutes of play, and the player's rounds fly again after loading a
// game saved while every round of the pool was in flight.

#include "Screens/FrontEnd.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "app/Shell.h"
#include "app/level/LevelStart.h"
#include "app/level/LevelStop.h"
#include "game/Game.h"
#include "game/GameOptions.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "support/LogCapture.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

// Where the crate stack stands in room B.
const FVEC3 STACK(1500.0f, 0.0f, 850.0f);

class DemoPlayedThrough : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        // The level as a player starts it: its opening armed, watched.
        session.Start("Demo.dll", true);
        if (HasFatalFailure())
            return;
        ClearOption('u');
        goToScreen(SCREEN_IN_GAME);
        player = g_pPlayerManager->GetPlayer(0);
        ASSERT_NE(player, nullptr);
        // The player's side takes damage, as in a new game.
        setFriendlyDamage(1);
        // The opening cut-scene plays to its end.
        for (int32_t i = 0; i < 5 * FRAMES_PER_SECOND && !CutScene(); ++i)
            Frame();
        for (int32_t i = 0; i < 90 * FRAMES_PER_SECOND && CutScene(); ++i)
            Frame();
        ASSERT_FALSE(CutScene()) << "the opening never ended";
    }
    void TearDown() override
    {
        for (int32_t& state : g_KeyStates)
            state = 0;
        session.Stop();
    }

    static bool CutScene() { return (g_pEnvironment->m_EnvFlags & 0x1) != 0; }
    static CHLOGrunt* Soldier(HLOID id) { return static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id)); }
    CHLOGrunt* Hero() const { return static_cast<CHLOGrunt*>(player->m_pControlledUnit); }
    static bool Playing() { return g_pMission->m_State == MISSION_RUNNING; }

    // One frame of play with the keys wanted held (those no longer wanted
    // let go). The world's views are left out: no picture is looked at, and
    // the screens, texts and screen effects still run.
    void Frame(std::initializer_list<int32_t> wanted = {})
    {
        for (int32_t key : wanted)
            if (std::find(held.begin(), held.end(), key) == held.end())
                InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(key) << 16));
        for (int32_t key : held)
            if (std::find(wanted.begin(), wanted.end(), key) == wanted.end())
                InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(key) << 16));
        held.assign(wanted.begin(), wanted.end());
        TestFrameClock::Advance(DemoLevelSession::FRAME_MS);
        DemoLevelSession::MixSound(DemoLevelSession::FRAME_MS);
        if (UpdateLevel() && g_pMissionSequence->m_Request != SCREEN_RESULT_QUIT)
            RenderLevel(0);
        InputEndFrame();
    }
    void Seconds(float seconds)
    {
        for (int32_t i = 0; i < int32_t(seconds * float(FRAMES_PER_SECOND)) && Playing(); ++i)
            Frame();
    }
    // A cut-scene that has started plays to its end.
    void SitOutCutScene()
    {
        for (int32_t i = 0; i < 60 * FRAMES_PER_SECOND && CutScene(); ++i)
            Frame();
    }

    static float Yaw(CHLO* object)
    {
        FVEC3 angles;
        object->GetRotation(angles);
        return angles.y;
    }
    // How far he must turn (degrees, right positive) to face the point.
    float TurnTowards(const FVEC3& point) const
    {
        const FVEC3 d = point - Hero()->GetPosition();
        float turn = std::atan2(d.x, d.z) * 180.0f / 3.14159265f - Yaw(Hero());
        while (turn > 180.0f)
            turn -= 360.0f;
        while (turn < -180.0f)
            turn += 360.0f;
        return turn;
    }
    // The turn keys until he faces the point, within the tolerance.
    bool Face(const FVEC3& point, float tolerance = 3.0f)
    {
        for (int32_t i = 0; i < 5 * FRAMES_PER_SECOND && Hero(); ++i)
        {
            const float turn = TurnTowards(point);
            if (std::fabs(turn) <= tolerance)
            {
                Frame();
                return true;
            }
            Frame({turn > 0.0f ? KEY_RIGHTARROW : KEY_LEFTARROW});
        }
        return false;
    }
    // Forward, turning toward the point, until he stands within reach of it;
    // a cut-scene on the way is sat out.
    bool WalkTo(const FVEC3& point, float reach = 60.0f, float seconds = 40.0f)
    {
        for (int32_t i = 0; i < int32_t(seconds * float(FRAMES_PER_SECOND)) && Playing(); ++i)
        {
            if (CutScene())
            {
                Frame();
                SitOutCutScene();
                continue;
            }
            if (!Hero())
                return false;
            const FVEC3 d = point - Hero()->GetPosition();
            if (std::sqrt(d.x * d.x + d.z * d.z) <= reach)
            {
                Frame();
                return true;
            }
            const float turn = TurnTowards(point);
            if (std::fabs(turn) > 30.0f)
                Frame({turn > 0.0f ? KEY_RIGHTARROW : KEY_LEFTARROW});
            else if (std::fabs(turn) > 4.0f)
                Frame({KEY_W, turn > 0.0f ? KEY_RIGHTARROW : KEY_LEFTARROW});
            else
                Frame({KEY_W});
        }
        return false;
    }
    static float StackHealth()
    {
        CHLO* object = g_pHLOManager->GetHLOByID(CRATE_STACK);
        return object ? static_cast<CHLODestructible*>(object)->health : 0.0f;
    }
    // The rounds in flight stay well short of the pool's size.
    static void ExpectRoomInThePool(const char* when)
    {
        EXPECT_LT(g_pParticleGroupManager->GetLiveCount(), g_pParticleGroupManager->GetCapacity() / 2)
            << when << ": the round pool fills";
    }
    // The guard stands in the open in room B and the player's soldier 300
    // west of him facing him; he fires at him with the fire key: the guard
    // is hurt.
    void ShootAGuard(HLOID id)
    {
        CHLOGrunt* guard = Soldier(id);
        ASSERT_NE(guard, nullptr);
        ASSERT_GT(guard->health, 0.0f);
        ASSERT_NE(Hero(), nullptr);
        guard->unitFlags &= ~UNIT_AI_ACTIVE;
        guard->instance->SetPosition(FVEC3(1750.0f, 0.0f, 250.0f), 1);
        Hero()->instance->SetPosition(FVEC3(1450.0f, 0.0f, 250.0f), 1);
        Hero()->SetRotation(FVEC3(0.0f, 90.0f, 0.0f));
        Frame();
        const float before = guard->health;
        const CHLOWeapon* rifle = Hero()->GetHeldWeapon();
        ASSERT_NE(rifle, nullptr);
        const uint32_t fired = rifle->spentRounds;
        for (int32_t i = 0; i < FRAMES_PER_SECOND && guard->health >= before; ++i)
            Frame({KEY_LCTRL});
        Frame();
        EXPECT_LT(guard->health, before)
            << "the player's rounds do not hit the guard (screen " << g_CurrentScreenId << ", rounds fired "
            << rifle->spentRounds - fired << ")";
    }

    DemoLevelSession session{"demoplayedthrough"};
    std::vector<int32_t> held;
    CLocalPlayer* player = nullptr;
};
} // namespace

TEST_F(DemoPlayedThrough, MinutesOfTheYardGunsBurstsLeaveRoomForEveryRoundAndAShotStillHits)
{
    LogCapture log;
    // Two minutes in room A: the yard gun fires a burst every six seconds,
    // more rounds than the pool holds.
    for (int32_t minute = 0; minute < 2; ++minute)
    {
        Seconds(60.0f);
        ExpectRoomInThePool("a minute on");
    }
    ASSERT_TRUE(Playing());
    ShootAGuard(SENTRY);
    EXPECT_FALSE(log.Contains("particle groups are in flight")) << "the pool filled at some point";
}

TEST_F(DemoPlayedThrough, AGameSavedWithEveryRoundInFlightPlaysOnWhenLoaded)
{
    Seconds(10.0f);
    // Every group of the pool in flight on an aimed arc high over the yard,
    // untimed, as a game saved before aimed rounds had a bound kept them.
    CParticleGroupManager* groups = g_pParticleGroupManager;
    ParticleGroupRequest round;
    round.Clear();
    round.kind = PGKIND_BALLISTIC;
    round.speed = 10000000.0f;
    round.highArc = 1;
    round.flags = PGFLAG_COLLIDES;
    round.start = FVEC3(2200.0f, 300.0f, -1000.0f);
    round.target = FVEC3(2200.0f, 0.0f, -1400.0f);
    while (groups->StartGroup(round))
        ;
    for (int32_t i = 0; i < groups->GetCapacity(); ++i)
    {
        CParticleGroup* g = groups->GetGroup(i);
        g->m_Pitch = 89.0f;
        g->m_Flags &= ~PGFLAG_TIMED;
        g->m_Lifetime = 0;
        g->m_Position = g->m_PrevPosition = FVEC3(2200.0f, 9.5e8f, -1000.0f);
    }
    ASSERT_EQ(groups->GetLiveCount(), groups->GetCapacity());
    ASSERT_EQ(g_pGame->SaveGame("fullpool", 0), 1);

    // Loaded, and the level made again as the shell makes it for a loaded
    // game (unattended while it loads: no wait for a key).
    ASSERT_EQ(g_pGame->LoadGame("fullpool"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    TestFrameClock::GameClockFromNow();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    Seconds(5.0f);
    ExpectRoomInThePool("after the load");
    // The player's shots fly again: each round of the fire key is in flight.
    CHLOWeapon* rifle = Hero()->GetHeldWeapon();
    ASSERT_NE(rifle, nullptr);
    int32_t rounds = 0;
    for (int32_t i = 0; i < FRAMES_PER_SECOND; ++i)
    {
        Frame({KEY_LCTRL});
        for (int32_t g = 0; g < groups->GetCapacity(); ++g)
            if (groups->GetGroup(g)->m_State == PGSTATE_LIVE && groups->GetGroup(g)->m_pOwner == rifle)
                ++rounds;
    }
    Frame();
    EXPECT_GT(rounds, 0) << "no round of the player's rifle took flight";
}

TEST_F(DemoPlayedThrough, WonByShootingTheCrateStackAndReachingTheYard)
{
    // Nobody of the squad falls on the road to the win.
    for (HLOID id : SQUAD)
        Soldier(id)->unitFlags |= UNIT_DAMAGE_IMMUNE;
    Seconds(60.0f);
    // Across room A to the door into room B: the scripted sequence on the
    // way plays to its end.
    ASSERT_TRUE(WalkTo(FVEC3(700.0f, 0.0f, 500.0f)));
    Seconds(20.0f);
    ASSERT_TRUE(WalkTo(FVEC3(1250.0f, 0.0f, 500.0f))) << "through the door into room B";
    // The crate stack, shot at until it breaks.
    ASSERT_TRUE(Face(STACK));
    for (int32_t i = 0; i < 60 * FRAMES_PER_SECOND && StackHealth() > 0.0f && Playing(); ++i)
    {
        Frame({KEY_LCTRL});
        if (std::fabs(TurnTowards(STACK)) > 3.0f)
            Face(STACK);
    }
    EXPECT_LE(StackHealth(), 0.0f) << "the crate stack stands";
    ExpectRoomInThePool("in room B");
    // Out through room B's south doorway into the yard: its cut-scene plays,
    // and reaching it ends the mission.
    ASSERT_TRUE(WalkTo(FVEC3(1200.0f, 0.0f, 150.0f)));
    WalkTo(FVEC3(1200.0f, 0.0f, -300.0f));
    WalkTo(YARD_CENTRE, 300.0f);
    for (int32_t i = 0; i < 30 * FRAMES_PER_SECOND && Playing(); ++i)
        Frame();
    ASSERT_EQ(g_pMission->m_State, MISSION_STATE_COMPLETED);
    for (int32_t i = 0; i < 60 * FRAMES_PER_SECOND && g_CurrentScreenId != SCREEN_COMPLETED; ++i)
        Frame();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_COMPLETED);
    // Enter on the success screen leads on to the mission's results.
    for (int32_t i = 0; i < 10 * FRAMES_PER_SECOND && g_CurrentScreenId == SCREEN_COMPLETED; ++i)
        Frame(i % 25 == 0 ? std::initializer_list<int32_t>{KEY_RETURN} : std::initializer_list<int32_t>{});
    EXPECT_NE(g_CurrentScreenId, SCREEN_COMPLETED) << "Enter does not leave the success screen";
}

TEST_F(DemoPlayedThrough, LostWhenTheSquadFallsToRoomBsGuards)
{
    Seconds(60.0f);
    ASSERT_TRUE(WalkTo(FVEC3(700.0f, 0.0f, 500.0f)));
    Seconds(20.0f);
    // The squad stays on the player's soldier, who stands in room B under
    // its guards' fire and does not answer it.
    ASSERT_TRUE(WalkTo(FVEC3(1250.0f, 0.0f, 500.0f))) << "through the door into room B";
    for (int32_t i = 0; i < 5 * 60 * FRAMES_PER_SECOND && Playing(); ++i)
    {
        if (Hero() && Hero()->health > 0.0f && Hero()->GetPosition().x < 1150.0f)
            WalkTo(FVEC3(1250.0f, 0.0f, 500.0f), 60.0f, 5.0f);
        else
            Frame();
    }
    ASSERT_EQ(g_pMission->m_State, MISSION_STATE_FAILED) << "the squad lives on";
    for (int32_t i = 0; i < 60 * FRAMES_PER_SECOND && g_CurrentScreenId != SCREEN_FAILED; ++i)
        Frame();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_FAILED);
}
