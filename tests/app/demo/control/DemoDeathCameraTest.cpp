// The player's camera when his soldier dies on the demo level: control passes
// to another member of the squad, and the camera goes with him and follows
// him where he goes, whatever the camera showed when the first man fell (a
// peek round a corner, the first-person view, the objectives screen, the
// level script's door sequence), and again after the cycle key. With the
// debug keys on, the camera-state key frees the camera, which then stands
// where it was until the key is pressed again.

#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/Options.h"
#include "app/DebugKeys.h"
#include "game/controls/KeyMappings.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "movie/CameraManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

constexpr int32_t SCREEN_OBJECTIVES = 18;
constexpr uint32_t ENVFLAG_CUT_SCENE = 0x1;

class DemoDeathCameraBase : public PlayedDemoLevelTest
{
protected:
    DemoDeathCameraBase(const char* session, const char* level) : PlayedDemoLevelTest(session, level) {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Nobody shoots the squad meanwhile.
        g_pAIHandler->SetOtherSidesAIFlag(0);
    }

    static void SettleScreen()
    {
        for (int32_t i = 0; i < 1000 && (g_FadeInPending || g_FadeOutPending); ++i)
            Play({});
        Frames(1);
    }

    static int32_t SequenceRuns()
    {
        return g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE) ? 1 : 0;
    }

    FVEC3 CameraAt() const { return *g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId); }

    // The rifleman is shot dead by the sentry, his body a rag doll.
    CHLOGrunt* KillTheRifleman()
    {
        CHLOGrunt* rifleman = Soldier(RIFLEMAN);
        rifleman->BeginRagDoll();
        rifleman->ApplyHit(2.0f * rifleman->health, Soldier(SENTRY));
        EXPECT_LE(rifleman->health, 0.0f);
        return rifleman;
    }

    // Frames until control has passed on from the dead man (5 s and more).
    CHLOGrunt* WaitForSwitch(CHLOGrunt* dead)
    {
        for (int32_t i = 0; i < 1500 && player->m_pControlledUnit == dead; ++i)
            Frames(1);
        EXPECT_NE(player->m_pControlledUnit, dead) << "control passed on";
        return player->GetSoldier();
    }

    // Put in another corner of room A (clear of the doorway, where the door
    // sequence starts), he has the camera with him.
    void ExpectTheCameraFollows(CHLOGrunt* soldier)
    {
        ASSERT_NE(soldier, nullptr);
        Frames(30);
        EXPECT_EQ(g_pCameraManager->GetViewportCamera(0), player->m_pCamera->m_CameraId);
        EXPECT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_FOLLOW);
        EXPECT_EQ(player->m_pCamera->m_pTarget, soldier);
        const FVEC3 before = CameraAt();
        const FVEC3 at = soldier->GetPosition();
        soldier->instance->SetPosition(FVEC3(300.0f, at.y, at.z > 500.0f ? 150.0f : 880.0f), 1);
        Frames(60);
        const FVEC3 after = CameraAt();
        const FVEC3 now = soldier->GetPosition();
        EXPECT_GT(Length(after - before), 150.0f) << "the camera went with him";
        EXPECT_LT(std::hypot(after.x - now.x, after.z - now.z), 500.0f) << "and stands near him";
    }

    // Then the cycle key hands control on and the camera goes along.
    void ExpectTheCameraFollowsAfterTheCycleKey()
    {
        CHLO* before = player->m_pControlledUnit;
        Tap(KEY_TAB);
        EXPECT_NE(player->m_pControlledUnit, before);
        ExpectTheCameraFollows(player->GetSoldier());
    }
};

// What the camera shows when the rifleman falls.
enum class Road
{
    Standing,
    Peeking,
    FirstPerson,
    ObjectivesScreen,
};

class DemoDeathCamera : public DemoDeathCameraBase, public ::testing::WithParamInterface<Road>
{
protected:
    DemoDeathCamera() : DemoDeathCameraBase("demodeathcam", "Demo.env") {}
};

class DemoDeathCameraScripted : public DemoDeathCameraBase
{
protected:
    DemoDeathCameraScripted() : DemoDeathCameraBase("demodeathcamscripted", "Demo.dll") {}

    // A soldier in room A on the way to the doorway starts the level
    // script's door sequence; the escape key skips it.
    void PlayTheDoorSequenceThrough(CHLOGrunt* soldier, bool killTheRifleman)
    {
        soldier->instance->SetPosition(FVEC3(800.0f, 0.0f, 500.0f), 1);
        for (int32_t i = 0; i < 100 && !SequenceRuns(); ++i)
            Frames(1);
        ASSERT_TRUE(SequenceRuns());
        Frames(20);
        if (killTheRifleman)
            KillTheRifleman();
        Frames(20);
        Tap(KEY_ESC);
        Frames(5);
        ASSERT_FALSE(SequenceRuns());
    }
};

class DemoDebugCameraState : public DemoDeathCameraBase
{
protected:
    DemoDebugCameraState() : DemoDeathCameraBase("demodebugcamera", "Demo.env") {}
    void SetUp() override
    {
        DemoDeathCameraBase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetOption('M', 1);
        keyInitDebugMappings();
        Chord(KEY_LSHIFT, KEY_FORWARDSLASH);
        ASSERT_EQ(keyGetDebugMappingsActive(), 1);
    }
    void TearDown() override
    {
        if (keyGetDebugMappingsActive())
            Chord(KEY_LSHIFT, KEY_FORWARDSLASH);
        ClearOption('M');
        keyInitDebugMappings();
        DemoDeathCameraBase::TearDown();
    }
};
} // namespace

TEST_P(DemoDeathCamera, TheCameraGoesWithControlToTheNextSoldier)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    Frames(10);
    switch (GetParam())
    {
    case Road::Standing:
        break;
    case Road::Peeking:
        Play({{KEY_Z}, {}});
        Frames(40);
        ASSERT_EQ(rifleman->action, 136) << "he leans round the corner";
        break;
    case Road::FirstPerson:
        Tap(KEY_V);
        Frames(10);
        ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_HEAD);
        break;
    case Road::ObjectivesScreen:
        Tap(KEY_O);
        SettleScreen();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_OBJECTIVES);
        break;
    }
    KillTheRifleman();
    // The peek key is held until control has passed on, the objectives
    // screen stays open until then.
    CHLOGrunt* next = WaitForSwitch(rifleman);
    if (GetParam() == Road::Peeking)
        Play({{}, {KEY_Z}});
    if (GetParam() == Road::ObjectivesScreen)
    {
        Tap(KEY_O);
        SettleScreen();
        ASSERT_NE(g_CurrentScreenId, SCREEN_OBJECTIVES);
    }
    ExpectTheCameraFollows(next);
    ExpectTheCameraFollowsAfterTheCycleKey();
}

namespace
{
std::string RoadName(const ::testing::TestParamInfo<Road>& info)
{
    switch (info.param)
    {
    case Road::Standing:
        return "Standing";
    case Road::Peeking:
        return "Peeking";
    case Road::FirstPerson:
        return "FirstPerson";
    case Road::ObjectivesScreen:
        return "ObjectivesScreen";
    }
    return "Unknown";
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Roads, DemoDeathCamera,
                         ::testing::Values(Road::Standing, Road::Peeking, Road::FirstPerson,
                                           Road::ObjectivesScreen),
                         RoadName);

// The soldier who took over walks into the doorway and starts the door
// sequence; after it the camera is his again.
TEST_F(DemoDeathCameraScripted, TheNextSoldierKeepsTheCameraThroughTheDoorSequence)
{
    CHLOGrunt* next = WaitForSwitch(KillTheRifleman());
    ASSERT_NE(next, nullptr);
    PlayTheDoorSequenceThrough(next, false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(player->m_pControlledUnit, next);
    ExpectTheCameraFollows(next);
    ExpectTheCameraFollowsAfterTheCycleKey();
}

// Killed while the sequence runs, the rifleman is handed back to the player
// when it is skipped, and control passes on from him.
TEST_F(DemoDeathCameraScripted, ARiflemanKilledInTheDoorSequenceHandsControlOnAfterIt)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    PlayTheDoorSequenceThrough(rifleman, true);
    ASSERT_FALSE(HasFatalFailure());
    ExpectTheCameraFollows(WaitForSwitch(rifleman));
    ExpectTheCameraFollowsAfterTheCycleKey();
}

// The camera-state key (C, also the stance key) frees the camera: it stands
// where it was while the soldiers move and control changes hands; pressed
// again it follows the soldier now played.
TEST_F(DemoDebugCameraState, TheFreedCameraStandsUntilTheKeyBindsItToTheSoldierPlayed)
{
    CHLOGrunt* next = WaitForSwitch(KillTheRifleman());
    ASSERT_NE(next, nullptr);
    Tap(KEY_C);
    ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_FREE);
    const FVEC3 still = CameraAt();
    next->instance->SetPosition(FVEC3(300.0f, 0.0f, 150.0f), 1);
    Tap(KEY_TAB);
    Frames(60);
    EXPECT_LT(Length(CameraAt() - still), 1.0f);
    EXPECT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_FREE);
    Tap(KEY_C);
    ExpectTheCameraFollows(player->GetSoldier());
}
