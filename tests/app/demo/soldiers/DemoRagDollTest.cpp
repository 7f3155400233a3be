// The demo soldier as the level start makes him: his skeleton resolves every
// joint the game names and fits the rag doll; rounds fired at the opponent
// standing in room C hit his collision trees and hurt him by the region hit,
// the round that kills him hands his body to a rag doll, and the doll falls
// and comes to rest on the room's floor within its joint limits, with the
// skeleton lying where the bodies lie.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "anim/AnimInstance.h"
#include "anim/JointTable.h"
#include "app/level/LevelFrame.h"
#include "dynamics/RagDollDynObject.h"
#include "support/demo/DemoShots.h"
#include "support/world/RagDollLimits.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
constexpr HLOID RIFLE = 301;
constexpr HLOID RIFLEMAN = 401;
constexpr HLOID LOOKOUT_IN_ROOM_C = 504;

class DemoRagDoll : public DemoShotsTestBase
{
protected:
    DemoRagDoll() : DemoShotsTestBase("demoragdoll") {}
    static void Frames(int32_t count, uint32_t step = 40) { DemoLevelSession::PlayFrames(count, step); }
    // A round from 200 in front of the soldier at the height, aimed at him
    // `side` units beside his centre line, by the rifleman standing just
    // behind the muzzle (the soldier turns toward who fires at him); the
    // health he lost to it.
    static float HealthLostTo(CHLOGrunt* target, float height, float side)
    {
        const FVEC3 at = target->GetPosition();
        const float before = target->health;
        auto* shooter = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
        shooter->instance->SetPosition(FVEC3(at.x, at.y, at.z + 260.0f), 1);
        GivenMuzzle::Fire(g_pHLOManager->GetHLOByID(RIFLE), shooter,
                          FVEC3(at.x + side, height, at.z + 200.0f), FVEC3(at.x + side, height, at.z));
        Frames(8);
        return before - target->health;
    }
};
} // namespace

TEST_F(DemoRagDoll, TheSoldiersSkeletonResolvesTheGameJointsAndFitsTheRagDoll)
{
    CHLOGrunt* lookout = Soldier(LOOKOUT_IN_ROOM_C);
    ASSERT_NE(lookout, nullptr);
    CAnimInstance* body = lookout->GetAnimInstance();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetJointCount(), RAGDOLL_SKELETON_JOINTS);
    EXPECT_NE(CRagDollDynObject::FindLookup(body->m_pObject), nullptr) << "the rag doll's look-up was made";
    const CJointTable* table = body->GetJointTable();
    ASSERT_NE(table, nullptr);
    for (int32_t joint = 1; joint < GAME_JOINT_COUNT; joint++)
        EXPECT_EQ(table->Get(joint), joint) << g_GameJointNames[joint];
    // Standing, his head joint (the one the player camera follows) is about
    // 165 above his feet and his spine joint 117.
    Frames(2);
    FVEC3 head, spine;
    ASSERT_EQ(body->GetJointPosition(21, head, 0), 1);
    ASSERT_EQ(body->GetJointPosition(17, spine, 0), 1);
    EXPECT_NEAR(head.y - lookout->GetPosition().y, 165.0f, 10.0f);
    EXPECT_NEAR(spine.y - lookout->GetPosition().y, 117.0f, 10.0f);
}

TEST_F(DemoRagDoll, RoundsHurtTheOpponentByRegionAndTheKilledManFallsAsARagDoll)
{
    CHLOGrunt* lookout = Soldier(LOOKOUT_IN_ROOM_C);
    ASSERT_NE(lookout, nullptr);
    Frames(2);
    ASSERT_GT(lookout->health, 0.0f);
    ASSERT_EQ(lookout->ragDoll, nullptr);
    // The floor he stands on (falling, his instance goes with the doll).
    const float floor = lookout->GetPosition().y;

    // A thigh (arms and legs count once), the chest (twice), the head (four
    // times, more than he has left): the head shot kills him.
    const float leg = HealthLostTo(lookout, 75.0f, 10.0f);
    ASSERT_GT(leg, 0.0f) << "the round hit his leg";
    const float chest = HealthLostTo(lookout, 140.0f, 0.0f);
    EXPECT_NEAR(chest, 2.0f * leg, 0.01f * leg) << "the chest counts twice";
    const float left = lookout->health;
    ASSERT_GT(left, 0.0f);
    ASSERT_LT(left, 4.0f * leg);
    EXPECT_EQ(HealthLostTo(lookout, 175.0f, 0.0f), left);
    EXPECT_EQ(lookout->health, 0.0f) << "the head shot killed him";

    ASSERT_NE(lookout->ragDoll, nullptr) << "the killed man falls as a rag doll";
    EXPECT_NE(lookout->flags3 & GRUNT3_RAG_DOLL, 0u);
    auto* doll = static_cast<CRagDollDynObject*>(lookout->ragDoll);
    CAnimInstance* body = lookout->GetAnimInstance();
    ASSERT_NE(body, nullptr);
    // Until the doll rests (at most 15 s at 60 frames a second), the skeleton
    // follows its bodies.
    float lowestHead = 1000.0f;
    int32_t frames = 0;
    for (; frames < 900 && !doll->IsAtRest(); frames++)
    {
        Frames(1, 16);
        if (lookout->ragDoll)
            lowestHead = std::fmin(lowestHead, body->GetWorldMatrices()[21].GetTranslation().y - floor);
    }
    EXPECT_LT(frames, 900) << "the doll came to rest";
    // Every body lies on the floor, none sunk into it by more than the
    // thinnest limb's radius (7), none higher than a limb lying across his
    // lying body reaches (45).
    for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
    {
        float p[3];
        MdtBodyGetPosition(doll->GetBody(i), p);
        EXPECT_GT(p[1] * 100.0f, floor - 7.0f) << "body " << i << " stays on the floor";
        EXPECT_LT(p[1] * 100.0f, floor + 45.0f) << "body " << i << " lies on the floor";
    }
    ExpectRagDollWithinJointLimits(*doll);
    EXPECT_LT(lowestHead, 40.0f) << "his head went down with the doll";
}
