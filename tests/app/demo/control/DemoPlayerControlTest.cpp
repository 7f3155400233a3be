// The player in the demo level as the program runs it: recorded key presses
// reach the input layer as window messages, the level frame turns them into
// the player's control states, and the player drives the squad's first
// soldier: he turns, changes stance, pulls his weapon's trigger, hands
// control to the others of the squad and pauses the game; his camera keeps
// its line of sight inside the room and the first-person sight line finds
// what he aims at.

#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "anim/AnimInstance.h"
#include "anim/ModelNode.h"
#include "app/Loader.h"
#include "app/ProgramEntry.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "app/level/LevelStop.h"
#include "game/GameServices.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "movie/CameraManager.h"
#include "render/mesh/SkinObject.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

namespace
{
using namespace recorded_input;

class DemoPlayerControl : public PlayedDemoLevelTest
{
protected:
    DemoPlayerControl() : PlayedDemoLevelTest("demoplayer") {}

    // Frames until the screen switch has faded (the fades run on real time).
    static void SettleScreen()
    {
        for (int32_t i = 0; i < 1000 && (g_FadeInPending || g_FadeOutPending); ++i)
            Play({});
        Frames(1);
    }
};
} // namespace

TEST_F(DemoPlayerControl, ThePlayerIsHandedTheSquadsFirstSoldierAndHisCameraFollowsHim)
{
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_NE(rifleman, nullptr);
    EXPECT_EQ(player->m_pControlledUnit, rifleman);
    EXPECT_EQ(rifleman->player, player);
    for (HLOID other : {402, 403, 404})
        EXPECT_EQ(Soldier(other)->player, nullptr) << other;
    ASSERT_NE(player->m_pCamera, nullptr);
    EXPECT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_FOLLOW);
    EXPECT_EQ(player->m_pCamera->m_pTarget, rifleman);
    EXPECT_EQ(g_pCameraManager->GetChaseObject(player->m_pCamera->m_CameraId), rifleman->instance);
}

TEST_F(DemoPlayerControl, RecordedKeysTurnTheSoldierAndChangeHisStance)
{
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_EQ(rifleman->stance, STANCE_WALK);
    // The turn key held: he turns right (his yaw grows from 180).
    const float before = Yaw(rifleman);
    Hold(KEY_RIGHTARROW, 8);
    EXPECT_GT(AngleDifference(before, Yaw(rifleman)), 1.0f);
    EXPECT_LT(AngleDifference(before, Yaw(rifleman)), 90.0f);

    struct Step
    {
        int32_t holdFrames; // frames of 40 ms that STANCE is held
        int32_t stance;     // his stance after it is let go
    };
    const Step steps[] = {
        {1, STANCE_KNEEL},  // a tap crouches him
        {1, STANCE_WALK},   // a second tap stands him up (he runs only while he moves)
        {10, STANCE_CRAWL}, // held past 250 ms he goes prone, once
        {1, STANCE_KNEEL},  // from prone a press rises to a crouch at once
    };
    for (const Step& step : steps)
    {
        Hold(KEY_C, step.holdFrames);
        Frames(2);
        EXPECT_EQ(rifleman->stance, step.stance) << step.holdFrames;
    }
}

TEST_F(DemoPlayerControl, TheFireKeyPullsTheTriggerOfTheWeaponInHisHand)
{
    CHLOGrunt* rifleman = Soldier(401);
    // The rifle lying in room A.
    CHLO* object = g_pHLOManager->GetHLOByID(301);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->type, uint32_t(HLOTYPE_WEAPON));
    CHLOItem* rifle = static_cast<CHLOItem*>(object);
    ASSERT_NE(rifle, nullptr);
    rifleman->heldItem = rifle;
    rifle->owner = rifleman;
    Play({{KEY_LCTRL}, {}});
    Frames(1);
    EXPECT_EQ(rifle->triggerPressed, 1);
    Play({{}, {KEY_LCTRL}});
    Frames(1);
    EXPECT_EQ(rifle->triggerPressed, 0);
    rifleman->heldItem = nullptr;
    rifle->owner = nullptr;
}

TEST_F(DemoPlayerControl, TheNumberAndCycleKeysHandControlToAnotherSoldier)
{
    CHLOGrunt* rifleman = Soldier(401);
    Tap(KEY_2);
    CHLOGrunt* sniper = Soldier(402);
    EXPECT_EQ(player->m_pControlledUnit, sniper);
    EXPECT_EQ(sniper->player, player);
    EXPECT_EQ(rifleman->player, nullptr);
    EXPECT_EQ(player->m_pCamera->m_pTarget, sniper);
    // The soldier taken over acts on his own until the player moves him.
    EXPECT_EQ(player->m_ControlMode, 2);
    // The cycle key walks the in-game screen's squad list to the next member.
    Tap(KEY_TAB);
    CHLO* next = player->m_pControlledUnit;
    EXPECT_NE(next, sniper);
    EXPECT_TRUE(next == rifleman || next == Soldier(403) || next == Soldier(404));
    EXPECT_EQ(sniper->player, nullptr);
    Tap(KEY_C);
    EXPECT_EQ(player->m_ControlMode, 0);
}

// With the level script bound the game asks it before the player takes
// another soldier; the demo's script lets him switch by number and by the
// cycle key as in a plain run.
namespace
{
class DemoPlayerControlScripted : public PlayedDemoLevelTest
{
protected:
    DemoPlayerControlScripted() : PlayedDemoLevelTest("demoplayerscripted", "Demo.dll") {}
};
} // namespace

TEST_F(DemoPlayerControlScripted, TheScriptLetsThePlayerSwitchSoldiers)
{
    ASSERT_NE(GetLevelCallbacks(), nullptr) << "the level script is bound";
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    Tap(KEY_2);
    CHLOGrunt* sniper = Soldier(402);
    ASSERT_EQ(player->m_pControlledUnit, sniper) << "the number key";
    EXPECT_EQ(rifleman->player, nullptr);
    Tap(KEY_TAB);
    EXPECT_NE(player->m_pControlledUnit, sniper) << "the cycle key";
    EXPECT_NE(player->m_pControlledUnit, nullptr);
}

TEST_F(DemoPlayerControl, TheSoldierTakenOverKeepsCollidingWithTheWorld)
{
    Tap(KEY_2);
    CHLOGrunt* sniper = Soldier(402);
    ASSERT_EQ(player->m_pControlledUnit, sniper);
    CEnvInstance* zone = sniper->zone;
    Frames(3);
    EXPECT_EQ(sniper->flags3 & GRUNT3_REREAD_GROUND, 0u);
    EXPECT_NE(sniper->mover.m_Flags & MOVER_COLLIDES, 0u) << "his mover meets walls and floors";
    EXPECT_EQ(sniper->zone, zone);
}

// The down arrow walks him backwards; while ORDER holds the order screen open
// it steps the order screen to another squad member and he stands still.
TEST_F(DemoPlayerControl, TheDownArrowStepsTheOpenOrderScreenWithoutWalkingHim)
{
    CHLOGrunt* rifleman = Soldier(401);
    Play({{KEY_Q}, {}});
    Frames(2);
    ASSERT_EQ(player->m_OrderScreenOpen, 1);
    CHLOGrunt* first = player->m_pSelectedMember;
    ASSERT_NE(first, nullptr);
    const FVEC3 start = rifleman->GetPosition();
    Play({{KEY_DOWNARROW}, {}});
    Frames(15);
    EXPECT_NE(player->m_pSelectedMember, first);
    const FVEC3 held = rifleman->GetPosition();
    EXPECT_LT(std::hypot(held.x - start.x, held.z - start.z), 1.0f) << "he walked with the order screen open";
    Play({{}, {KEY_Q}});
    Frames(15);
    EXPECT_EQ(player->m_OrderScreenOpen, 0);
    const FVEC3 moved = rifleman->GetPosition();
    EXPECT_GT(std::hypot(moved.x - held.x, moved.z - held.z), 10.0f) << "the down arrow alone walks him back";
    Play({{}, {KEY_DOWNARROW}});
}

TEST_F(DemoPlayerControl, ThePauseKeyOpensAndClosesThePauseMenu)
{
    Tap(KEY_ESC);
    SettleScreen();
    EXPECT_EQ(g_CurrentScreenId, SCREEN_PAUSE);
    Tap(KEY_ESC);
    SettleScreen();
    EXPECT_EQ(g_CurrentScreenId, SCREEN_IN_GAME);
    EXPECT_EQ(g_SelectionHighlight, 0) << "back in the game, the menus' input-consumed flag is cleared";
}

TEST_F(DemoPlayerControl, TheFollowCameraComesInPastTheWallBehindHim)
{
    // He faces south from 120 units in front of room A's north wall (z 1000):
    // the camera wants to be 200 behind him, in the wall, and stops short.
    CHLOGrunt* rifleman = Soldier(401);
    Frames(30);
    const FVEC3 camera = *g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId);
    EXPECT_LT(camera.z, 1000.0f);
    EXPECT_GT(camera.z, rifleman->GetPosition().z);
    const FVEC3 head = rifleman->GetPosition() + FVEC3(0.0f, 100.0f, 0.0f);
    CollisionResult hit;
    hit.Clear();
    const int32_t instanceWas = rifleman->instance->SetCollidable(0, 1);
    EXPECT_FALSE(g_pEnvironment->LineTest(rifleman->zone, head, camera, &hit, QFLAG_ZONE_CALLER, nullptr) &&
                 hit.hit);
    rifleman->instance->SetCollidable(instanceWas, 1);
}

// Walking away from his camera he shows it the back of his head: the camera
// stands behind him while his face (the head's skin that wears the face's
// eyes) lies ahead of his head, the way he walks; standing, his toes point
// that way too.
TEST_F(DemoPlayerControl, WalkingAwayHeShowsHisCameraTheBackOfHisHead)
{
    CHLOGrunt* rifleman = Soldier(401);
    Frames(10);
    const FVEC3 from = rifleman->GetPosition();
    Hold(KEY_W, 20);
    FVEC3 walk = rifleman->GetPosition() - from;
    walk.y = 0.0f;
    ASSERT_GT(Length(walk), 20.0f) << "he walks";
    walk = walk / Length(walk);
    const auto ahead = [&](const FVEC3& point, const FVEC3& of)
    { return (point.x - of.x) * walk.x + (point.z - of.z) * walk.z; };
    CAnimInstance* body = rifleman->GetAnimInstance();
    ASSERT_NE(body, nullptr);
    FVEC3 head;
    ASSERT_NE(body->GetJointPosition(21, head, 0), 0);
    const FVEC3 camera = *g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId);
    EXPECT_LT(ahead(camera, head), -100.0f) << "the camera is behind him";
    // The skin is shared by every soldier: posed here with his joints. The
    // face's top corners are the skin's only vertices at the top of the
    // texture's face quarter (u past the middle, v near 0).
    CSkinObject* skin = nullptr;
    for (const CEnvObject* n = body->m_pBaseModel; n && !skin; n = n->m_pNextLevel)
        if (n->m_MeshKind == NODEKIND_SKIN)
            skin = n->m_pSkin;
    ASSERT_NE(skin, nullptr);
    skin->Update(body->GetModelMatrices(), body->GetJointCount());
    const MESHVERTEX* out = skin->LockOutput();
    ASSERT_NE(out, nullptr);
    int32_t corners = 0;
    for (int32_t v = 0; v < skin->GetVertexCount(); ++v)
        if (out[v].u > 0.5f && out[v].v < 0.1f)
        {
            FVEC3 point;
            body->m_Matrix.TransformPoint(out[v].position, point);
            EXPECT_GT(ahead(point, head), 0.0f) << "a corner of his face behind his head: vertex " << v;
            ++corners;
        }
    EXPECT_GT(corners, 0) << "the face is drawn";
    Frames(15);
    for (const auto& [toeJoint, footJoint] : {std::pair{1, 3}, std::pair{2, 4}})
    {
        FVEC3 toe, foot;
        ASSERT_NE(body->GetJointPosition(toeJoint, toe, 0), 0);
        ASSERT_NE(body->GetJointPosition(footJoint, foot, 0), 0);
        EXPECT_GT(ahead(toe, foot), 5.0f) << "toe joint " << toeJoint;
    }
}

TEST_F(DemoPlayerControl, TheFirstPersonSightLineMeetsTheCrateHeAimsAt)
{
    CHLOGrunt* rifleman = Soldier(401);
    Tap(KEY_V);
    Frames(2);
    ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_HEAD);
    EXPECT_EQ(player->m_ControlMode, 1);

    // The eye, and a point on the face of the crate in room A (a 100 unit
    // box on the floor at 300, 300) that looks north.
    FVEC3 eye;
    player->m_pCamera->GetHeadPosition(eye);
    const FVEC3 aimAt(300.0f, 50.0f, 300.0f);
    FVEC3 look;
    GetAnglesBetweenPoints(aimAt, eye, look);
    // He faces the point; his aim takes the pitch.
    FVEC3 body;
    rifleman->GetRotation(body);
    rifleman->SetRotation(FVEC3(body.x, look.y, body.z));
    player->m_HeadLook = FVEC3(look.x, 0.0f, 0.0f);
    rifleman->aim = rifleman->faceAngles = player->m_HeadLook;
    Frames(3);
    player->m_pCamera->GetHeadPosition(eye);
    // Where the line from the eye through the point crosses the crate's face.
    const float t = (eye.z - 350.0f) / (eye.z - aimAt.z);
    const FVEC3 expected = eye + (aimAt - eye) * t;
    EXPECT_NEAR(player->m_SightHitPoint.x, expected.x, 3.0f);
    EXPECT_NEAR(player->m_SightHitPoint.y, expected.y, 3.0f);
    EXPECT_NEAR(player->m_SightHitPoint.z, 350.0f, 3.0f);
    EXPECT_NEAR(player->m_SightDistance, Length(expected - eye), 5.0f);

    // The view ends with the key again and the body shows.
    Tap(KEY_V);
    Frames(1);
    EXPECT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_FOLLOW);
    EXPECT_EQ(rifleman->instance->m_Flags & EIFLAG_HIDDEN, 0u);
}
