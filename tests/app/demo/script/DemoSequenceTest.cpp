// The demo level's scripted sequence and its show, played through the level
// script ("Demo.dll") as the program runs it: a squad member in the doorway
// starts the sequence (control, screens and cameras taken), Escape skips it
// and gives everything back, the hint box then names the fire key, and the
// embers of room A burn the player's soldier while he stands in them; an
// unattended run skips the sequence in its first frame.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/TextTicker.h"
#include "script/ScriptMessages.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using namespace demo_ids;
using recorded_input::KEY_ESC;
using recorded_input::KEY_W;

class DemoSequence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        session.Start("Demo.dll");
        if (HasFatalFailure())
            return;
        // The level's opening cut-scene is skipped as an unattended run
        // skips it; then the run is watched: an unattended run would skip
        // the sequence at once and end the mission by itself.
        DemoLevelSession::PlayFrame();
        for (int32_t i = 0; i < 50 && CutSceneFlag(); ++i)
            DemoLevelSession::PlayFrame();
        ClearOption('u');
        goToScreen(SCREEN_IN_GAME);
        DemoLevelSession::PlayFrames(2);
        player = g_pPlayerManager->GetPlayer(0);
        ASSERT_NE(player, nullptr);
        hero = player->m_pControlledUnit;
        ASSERT_NE(hero, nullptr);
    }
    void TearDown() override { session.Stop(); }

    static void MoveTo(HLOID id, float x, float z)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(id);
        ASSERT_NE(object, nullptr);
        object->instance->SetPosition(FVEC3(x, 0.0f, z), 0);
    }
    static int32_t CutSceneFlag() { return g_pEnvironment->m_EnvFlags & 0x1; }
    static void Frame(std::initializer_list<int32_t> down = {}, std::initializer_list<int32_t> up = {})
    {
        for (int32_t key : down)
            InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(key) << 16));
        for (int32_t key : up)
            InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(key) << 16));
        DemoLevelSession::PlayFrame();
        InputEndFrame();
    }

    DemoLevelSession session{"demosequence"};
    CLocalPlayer* player = nullptr;
    CHLO* hero = nullptr;
};
} // namespace

TEST_F(DemoSequence, TheDoorwayStartsTheSequenceAndEscapeGivesEverythingBack)
{
    const int32_t restingFaceChannels =
        static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN))->faceChannelCount;
    // Nothing happens while the squad stays in room A.
    DemoLevelSession::PlayFrames(10);
    EXPECT_EQ(CutSceneFlag(), 0);

    MoveTo(SNIPER, 1000.0f, 500.0f);
    Frame();
    EXPECT_EQ(CutSceneFlag(), 0x1);
    EXPECT_EQ(player->m_pControlledUnit, nullptr);
    EXPECT_EQ(g_pCameraManager->GetViewportCamera(0), 3) << "the cut to the yard camera";
    EXPECT_EQ(g_pScreenEffects->GetBarState(), CScreenEffects::BARS_CLOSING);
    // Into the faded cut to the squad.
    for (int32_t i = 0; i < 100 && g_pCameraManager->GetViewportCamera(0) != 4; ++i)
        Frame();
    EXPECT_EQ(g_pCameraManager->GetViewportCamera(0), 4);
    EXPECT_EQ(player->m_pControlledUnit, nullptr);
    // The squad's subtitle has taken the blast's place: one subtitle line on
    // the screen, where the first one stood.
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_GT(g_pTextTicker[0]->GetShown(), 0) << "no subtitle shows";
    EXPECT_EQ(g_pTextTicker[1]->GetShown(), 0) << "a second subtitle line shows elsewhere";
    EXPECT_EQ(g_pTextTicker[0]->GetShown() + g_pTextTicker[1]->GetShown(), 1) << "two subtitle lines at once";
    // The first speaker's face moves with his line.
    const auto* speaker = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    EXPECT_GT(speaker->faceChannelCount, restingFaceChannels);

    Frame({KEY_ESC});
    Frame({}, {KEY_ESC});
    Frame();
    EXPECT_EQ(CutSceneFlag(), 0);
    EXPECT_EQ(player->m_pControlledUnit, hero);
    EXPECT_EQ(g_pCameraManager->GetViewportCamera(0), 0);
    EXPECT_EQ(g_pGameClock->m_Running, 1);
    EXPECT_EQ(g_CurrentScreenId, SCREEN_IN_GAME);

    // The hint box names the player's own fire key, every frame for a while.
    g_ScriptMessage.drawnFrames = 0;
    DemoLevelSession::PlayFrames(5);
    EXPECT_EQ(g_ScriptMessage.drawnFrames, 5u);

    // Once played, the doorway does not start it again.
    MoveTo(SNIPER, 1000.0f, 500.0f);
    DemoLevelSession::PlayFrames(3);
    EXPECT_EQ(CutSceneFlag(), 0);
}

TEST_F(DemoSequence, TheEmbersBurnThePlayersSoldierWhileHeStandsInThem)
{
    auto* soldier = static_cast<CHLOGrunt*>(hero);
    soldier->SetDamageImmune(0);
    const float start = soldier->health;
    DemoLevelSession::PlayFrames(5);
    EXPECT_EQ(soldier->health, start) << "outside the embers";
    MoveTo(soldier->id, 750.0f, 250.0f);
    DemoLevelSession::PlayFrames(10);
    const float burnt = soldier->health;
    EXPECT_LT(burnt, start);
    MoveTo(soldier->id, 200.0f, 880.0f);
    DemoLevelSession::PlayFrames(5);
    EXPECT_EQ(soldier->health, burnt) << "out of them again";
}

TEST_F(DemoSequence, AnUnattendedRunSkipsTheSequenceAtOnce)
{
    SetOption('u', 1);
    MoveTo(SNIPER, 1000.0f, 500.0f);
    Frame();
    Frame();
    EXPECT_EQ(CutSceneFlag(), 0);
    EXPECT_EQ(player->m_pControlledUnit, hero);
    EXPECT_EQ(g_CurrentScreenId, SCREEN_IN_GAME);
}

TEST_F(DemoSequence, TheSequenceEndsByItselfAndTheHintBoxFollows)
{
    MoveTo(SNIPER, 1000.0f, 500.0f);
    Frame();
    ASSERT_EQ(CutSceneFlag(), 0x1);
    for (int32_t i = 0; i < 400 && CutSceneFlag(); ++i)
        Frame();
    EXPECT_EQ(CutSceneFlag(), 0);
    EXPECT_EQ(player->m_pControlledUnit, hero);
    g_ScriptMessage.drawnFrames = 0;
    DemoLevelSession::PlayFrames(5);
    EXPECT_EQ(g_ScriptMessage.drawnFrames, 5u);
}

TEST_F(DemoSequence, RunningAtTheDoorTheSquadStartsItUnseenAndGetsControlBackUnseen)
{
    auto* rifleman = static_cast<CHLOGrunt*>(hero);
    const auto seenBy = [](HLOID id)
    {
        const auto* guard = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id));
        for (HLOID member : {RIFLEMAN, SNIPER, SQUAD_HEAVY, ENGINEER})
        {
            const CHLO* soldier = g_pHLOManager->GetHLOByID(member);
            if (guard->engageTarget == soldier || guard->target == soldier)
                return true;
        }
        return false;
    };
    // The player's soldier runs from his start straight at the door.
    const FVEC3 start = rifleman->GetPosition();
    rifleman->SetRotation(
        FVEC3(0.0f, std::atan2(1000.0f - start.x, 500.0f - start.z) * 180.0f / 3.14159265f, 0.0f));
    Frame({KEY_W});
    for (int32_t i = 0; i < 200 && !CutSceneFlag(); ++i)
        Frame();
    Frame({}, {KEY_W});
    ASSERT_EQ(CutSceneFlag(), 0x1) << "the sequence started on his way";
    EXPECT_LT(rifleman->GetPosition().x, 700.0f) << "before the room-B guard's call";
    // It runs to its end.
    for (int32_t i = 0; i < 400 && CutSceneFlag(); ++i)
        Frame();
    ASSERT_EQ(CutSceneFlag(), 0);
    ASSERT_EQ(player->m_pControlledUnit, hero);
    // Room B's guards have neither seen him nor aim at him: the player has his
    // moment to go on.
    for (HLOID guard : {ROOM_B_BEAT, ROOM_B_CROSSING, SENTRY})
        EXPECT_FALSE(seenBy(guard)) << "guard " << guard;
    const float health = rifleman->health;
    DemoLevelSession::PlayFrames(50);
    EXPECT_EQ(rifleman->health, health);
    for (HLOID guard : {ROOM_B_BEAT, ROOM_B_CROSSING, SENTRY})
        EXPECT_FALSE(seenBy(guard)) << "guard " << guard << ", two seconds on";
}
