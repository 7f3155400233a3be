// The follow camera's chase offset on the demo level while the player's
// soldier side-steps or falls as a rag doll: a side-step swings the camera
// out to the other side, the more the faster he steps, and back when he
// stops; a body thrown feet over head lifts the camera 1000 above its place
// behind him, and a doll the right way up leaves it where it was.

#include "anim/AnimInstance.h"
#include "dynamics/RagDollDynObject.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "movie/CameraManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoChaseCamera = PlayedDemoLevelIn<"demochasecamera">;

// The chase offset behind a soldier on foot when nothing moves it.
const FVEC3 STANDARD_CHASE(-20.0f, 100.0f, 200.0f);

FVEC3 ChaseOffset(const CLocalPlayer* player)
{
    return g_pCameraManager->GetRecord(player->m_pCamera->m_CameraId)->chaseOffset;
}

void ExpectChase(const FVEC3& offset, const FVEC3& wanted, const char* what)
{
    EXPECT_NEAR(offset.x, wanted.x, 0.5f) << what;
    EXPECT_NEAR(offset.y, wanted.y, 0.5f) << what;
    EXPECT_NEAR(offset.z, wanted.z, 0.5f) << what;
}

float JointHeight(CHLOGrunt* soldier, int32_t joint)
{
    FVEC3 point;
    soldier->GetAnimInstance()->GetJointPosition(joint, point, 0);
    return point.y;
}
} // namespace

TEST_F(DemoChaseCamera, ASideStepSwingsTheCameraOutTheOtherWayAndBack)
{
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    rifleman->instance->SetPosition(FVEC3(500.0f, 0.0f, 500.0f), 1);
    Frames(30);
    ExpectChase(ChaseOffset(player), STANDARD_CHASE, "standing");
    struct Case
    {
        int32_t key;
        int32_t coverMode;
        float side; // along the chase frame's x
    } cases[] = {{KEY_A, 0, -1.0f}, {KEY_D, 1, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        Play({{c.key}, {}});
        Frames(4);
        ASSERT_EQ(rifleman->coverMode, c.coverMode);
        // Running, he steps at about 400 a second: sin(speed / 350 of a
        // right angle) of the swing of 20.
        const float speed = std::fabs(rifleman->sideStepSpeed);
        ASSERT_NEAR(speed, 400.0f, 20.0f);
        const float swing = 20.0f * std::sin(speed / 350.0f * 1.5707964f);
        ExpectChase(ChaseOffset(player), STANDARD_CHASE + FVEC3(c.side * swing, 0.0f, 0.0f), "stepping");
        Play({{}, {c.key}});
        Frames(3);
        ASSERT_EQ(rifleman->coverMode, 2);
        ExpectChase(ChaseOffset(player), STANDARD_CHASE, "stopped");
    }
}

// A soldier of the played demo level standing in the middle of room A, his
// camera settled behind him.
class DemoChaseCameraDoll : public DemoChaseCamera
{
protected:
    void SetUp() override
    {
        DemoChaseCamera::SetUp();
        g_pAIHandler->SetOwnSideAIFlag(0);
        g_pAIHandler->SetOtherSidesAIFlag(0);
        rifleman = Soldier(RIFLEMAN);
        ASSERT_NE(rifleman, nullptr);
        rifleman->instance->SetPosition(FVEC3(500.0f, 0.0f, 500.0f), 1);
        Frames(30);
        ExpectChase(ChaseOffset(player), STANDARD_CHASE, "standing");
    }
    CHLOGrunt* rifleman = nullptr;
};

TEST_F(DemoChaseCameraDoll, ADollTheRightWayUpLeavesTheCameraWhereItWas)
{
    // An offset the standing soldier's camera would not keep.
    const FVEC3 marked(5.0f, 6.0f, 7.0f);
    g_pCameraManager->SetChaseOffset(player->m_pCamera->m_CameraId, marked);
    rifleman->BeginRagDoll();
    ASSERT_NE(rifleman->ragDoll, nullptr);
    Frames(1);
    ASSERT_LT(JointHeight(rifleman, 3), JointHeight(rifleman, 21));
    ExpectChase(ChaseOffset(player), marked, "upright doll");
}

TEST_F(DemoChaseCameraDoll, ABodyThrownFeetOverHeadLiftsTheCamera)
{
    rifleman->BeginRagDoll();
    ASSERT_NE(rifleman->ragDoll, nullptr);
    // His feet kicked up, his head pushed down, until his feet are above it.
    auto* doll = static_cast<CRagDollDynObject*>(rifleman->ragDoll);
    FVEC3 foot, head;
    rifleman->GetAnimInstance()->GetJointPosition(3, foot, 0);
    rifleman->GetAnimInstance()->GetJointPosition(21, head, 0);
    doll->ApplyForce(foot, FVEC3(0.0f, 40000.0f, 0.0f));
    doll->ApplyForce(head, FVEC3(0.0f, -40000.0f, 0.0f));
    int32_t frames = 0;
    for (; frames < 20 && JointHeight(rifleman, 3) <= JointHeight(rifleman, 21) + 50.0f; ++frames)
        Frames(1);
    ASSERT_LT(frames, 20) << "his feet went over his head";
    ExpectChase(ChaseOffset(player), STANDARD_CHASE + FVEC3(0.0f, 1000.0f, 0.0f), "feet over head");
}
