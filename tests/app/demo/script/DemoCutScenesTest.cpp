// The demo level's cut-scenes through the level frame: started with its
// level script the level opens with its cut-scene, which runs on the real
// clock and ends itself; the yard's cut-scene, listed by the level, starts
// the first time the player's soldier enters the yard.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "movie/EMovie.h"
#include "movie/EMovieManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

namespace
{
using namespace demo_ids;

class DemoCutScenes : public ::testing::Test
{
protected:
    void Start(const char* level)
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        session.Start(level, true);
        if (HasFatalFailure())
            return;
        // Watched: an unattended run skips every skippable cut-scene at once.
        ClearOption('u');
        goToScreen(SCREEN_IN_GAME);
    }
    void TearDown() override { session.Stop(); }
    static int32_t ShownCamera() { return g_pCameraManager->GetViewportCamera(0); }
    static int32_t Camera(const char* name) { return g_pCameraManager->FindCamera(HashStringNoCase(name)); }

    DemoLevelSession session{"democutscenes"};
};
} // namespace

TEST_F(DemoCutScenes, TheScriptedLevelOpensWithItsCutScene)
{
    Start("Demo.dll");
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_NE(g_pEMovieManager, nullptr);
    CEMovie* intro = g_pEMovieManager->FindMovie("DemoIntro");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(IsLevelStartMoviePending(), 1);
    EXPECT_NE(intro->m_pSoundBank, nullptr) << "the voices its leader calls out from";
    EXPECT_EQ(intro->m_Flags,
              uint32_t(EMOVIE_BLACK_AT_START | EMOVIE_SKIPPABLE | EMOVIE_SCRIPTED | EMOVIE_REAL_CLOCK));
    ASSERT_GE(Camera("IntroHigh"), 0);
    DemoLevelSession::PlayFrames(1);
    EXPECT_EQ(intro->m_Playing, 1);
    ASSERT_NE(intro->m_pCurrentScene, nullptr);
    EXPECT_STREQ(intro->m_pCurrentScene->m_Name, "Intro");
    EXPECT_EQ(ShownCamera(), Camera("IntroHigh"));
    DemoLevelSession::PlayFrames(75);
    EXPECT_EQ(ShownCamera(), Camera("IntroDoor"));
    DemoLevelSession::PlayFrames(75);
    // Its closing event ran: the track is done and the game camera is back.
    EXPECT_EQ(intro->m_pCurrentScene->m_pTracks->m_pCursor, nullptr);
    EXPECT_EQ(ShownCamera(), 0);
}

TEST_F(DemoCutScenes, TheYardCutSceneStartsWhenThePlayersSoldierEntersTheYard)
{
    Start("Demo.env");
    if (IsSkipped() || HasFatalFailure())
        return;
    CEMovie* yard = g_pEMovieManager->FindMovie("DemoYard");
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(g_pEMovieManager->FindMovie("DemoIntro"), nullptr) << "the opening belongs to the level script";
    EXPECT_EQ(IsLevelStartMoviePending(), 0);
    DemoLevelSession::PlayFrames(5);
    EXPECT_EQ(yard->m_Playing, 0);
    CHLO* rifleman = g_pHLOManager->GetHLOByID(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    rifleman->instance->SetPosition(FVEC3(1000.0f, 0.0f, -1100.0f), 1);
    DemoLevelSession::PlayFrames(2);
    EXPECT_EQ(yard->m_Playing, 1);
    EXPECT_EQ(ShownCamera(), Camera("IntroHigh"));
    DemoLevelSession::PlayFrames(100);
    EXPECT_EQ(ShownCamera(), 0) << "the cut-scene ended and gave the game camera back";
}

// Once the opening cut-scene has handed the squad back, Escape pauses the
// game.
TEST_F(DemoCutScenes, AfterTheOpeningEscapePausesTheGame)
{
    Start("Demo.dll");
    if (IsSkipped() || HasFatalFailure())
        return;
    CEMovie* intro = g_pEMovieManager->FindMovie("DemoIntro");
    ASSERT_NE(intro, nullptr);
    DemoLevelSession::PlayFrames(160);
    ASSERT_EQ(intro->m_pCurrentScene->m_pTracks->m_pCursor, nullptr) << "the opening is over";
    ASSERT_EQ(g_CurrentScreenId, SCREEN_IN_GAME);
    InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(1) << 16));
    DemoLevelSession::PlayFrame();
    InputEndFrame();
    InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(1) << 16));
    DemoLevelSession::PlayFrame();
    InputEndFrame();
    EXPECT_EQ(g_pPlayerManager->m_PauseEnabled, 1);
    EXPECT_NE(g_CurrentScreenId, SCREEN_IN_GAME) << "paused";
}
