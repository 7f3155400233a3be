/*
 * Runs rag dolls on a flat floor and checks the whole path from an animated character to a limp
 * one and back. Starting a doll places its bodies on the skeleton, each world step then moves the
 * bodies and drives the skeleton's matrices from them, and End returns the skeleton to its
 * animation. RagDollWorld sets up the clock, the manager and the floor that all of this needs.
 * Bodies are measured in units a hundred times larger than the skeleton's, so a joint at height
 * 100 has its body at 1.0. Several tests compare results bit for bit and so depend on equal starts
 * giving equal runs.
 */
#include "dynamics/RagDollDynObject.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/EnvTriangleSource.h"
#include "support/world/FlatFloor.h"
#include "support/world/RagDollLimits.h"
#include "support/world/RagDollSkeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Sets up the globals a doll depends on and takes them down again. The clock is in place before
// the manager is created, and the characters go while the manager and clock still exist.
struct RagDollWorld
{
    CGameClock clock;
    RagDollSkeleton model;
    std::vector<std::unique_ptr<CAnimInstance>> characters;

    RagDollWorld()
    {
        clock.m_Time = 10000;
        clock.m_Step = 16;
        g_pGameClock = &clock;
        g_pDynamicsManager = TrackedNew<CDynamicsManager>("RagDollTest", MEMCAT_DEFAULT).release();
        SetEnvTriangleSource(&kFlatFloor);
    }
    ~RagDollWorld()
    {
        characters.clear();
        TrackedDelete("RagDollTest", g_pDynamicsManager);
        SetEnvTriangleSource(nullptr);
        g_pGameClock = nullptr;
    }
    // A character standing at the position; its layers make the model's look-up.
    CAnimInstance* AddCharacter(const FVEC3& position)
    {
        // Held by unique_ptr so that the returned pointer stays valid when the list grows and
        // moves its elements.
        characters.push_back(std::make_unique<CAnimInstance>());
        CAnimInstance* c = characters.back().get();
        EXPECT_EQ(c->Create(0, model.Root(), nullptr, nullptr, position, FVEC3(0.0f, 0.0f, 0.0f), nullptr, 2),
                  1);
        // The world matrices must be up to date before a doll starts, as its bodies are placed
        // from them.
        c->Invalidate();
        c->UpdatePose(1, 0);
        return c;
    }
    // Follows the order the manager needs: set up the dolls for this character, borrow one from
    // the pool, then start it. The doll remains the manager's. Its pool slot stays taken until
    // ReleaseRagDoll, so one world can start six before the pool is empty.
    CRagDollDynObject* StartDoll(CAnimInstance* character)
    {
        g_pDynamicsManager->SetUpRagDolls(character);
        int32_t index = -1;
        CRagDollDynObject* doll = g_pDynamicsManager->AcquireRagDoll(&index, nullptr);
        doll->Start(character);
        return doll;
    }
    // Moves the clock by 16 ms and updates, which gives a step of 0.016. A new manager's first
    // update is the exception and steps 0.05.
    void Step()
    {
        clock.m_Time += 16;
        g_pDynamicsManager->UpdateAt(clock.m_Time);
    }
};

// Returns the position in the bodies' units, so 0.3 here is 30 in the skeleton's.
FVEC3 BodyAt(const CRagDollDynObject* doll, int32_t i)
{
    float p[3];
    MdtBodyGetPosition(doll->GetBody(i), p);
    return FVEC3(p[0], p[1], p[2]);
}

// Compares three columns of each row: the axes in rows 0 to 2 and the translation in row 3. The
// fourth column is left out.
void ExpectNear(const _MATRIX& a, const _MATRIX& b, float tolerance, const char* what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " row " << r << " column " << c;
}
} // namespace

// Joints without a body of their own are followers, each tied to the body that carries it. The
// look-up belongs to the model and not to the character, so the second character must find the
// same one.
TEST(RagDollLookupTest, FingersFollowTheForearmAndAModelSharesOneLookup)
{
    RagDollWorld w;
    CAnimInstance* first = w.AddCharacter(FVEC3(0.0f, 0.0f, 0.0f));
    const CRagdollLookupList* lookup = CRagDollDynObject::FindLookup(w.model.Root());
    ASSERT_NE(lookup, nullptr);
    int32_t fingerBody = -1, headBody = -1, pelvisFollowers = 0;
    for (int32_t f = 0; f < lookup->followerCount; ++f)
    {
        if (lookup->followers[f].joint == w.model.Joint("BIP01 L FINGER01"))
            fingerBody = int32_t(lookup->followers[f].body);
        if (lookup->followers[f].joint == w.model.Joint("BIP01 HEAD"))
            headBody = int32_t(lookup->followers[f].body);
        // Adds 1 for each joint tied to body 0, the pelvis.
        pelvisFollowers += lookup->followers[f].body == 0;
    }
    EXPECT_EQ(fingerBody, 8) << "a joint below the left hand follows the left forearm";
    EXPECT_EQ(headBody, 6) << "the head has no body of its own";
    EXPECT_EQ(pelvisFollowers, 5) << "pelvis node, the three spine links and the spine's spare joint";
    // Of the 40 joints 11 have a body of their own, which leaves 29 followers.
    EXPECT_EQ(lookup->followerCount, 40 - 11);

    w.AddCharacter(FVEC3(300.0f, 0.0f, 0.0f));
    EXPECT_EQ(CRagDollDynObject::FindLookup(w.model.Root()), lookup) << "a second soldier reuses the look-up";
    (void)first;
}

// A skeleton one joint short must be turned down cleanly: Pose answers 0, and Start sets neither
// the doll's active flag nor the character's driven flag, so his animation carries on.
TEST(RagDollLookupTest, ASkeletonThatDoesNotFitGetsNoLookupAndCannotStart)
{
    RagDollWorld w;
    RagDollSkeleton small(39);
    auto c = std::make_unique<CAnimInstance>();
    ASSERT_EQ(c->Create(0, small.Root(), nullptr, nullptr, FVEC3(0.0f, 0.0f, 0.0f), FVEC3(0.0f, 0.0f, 0.0f),
                        nullptr, 2),
              1);
    EXPECT_EQ(CRagDollDynObject::FindLookup(small.Root()), nullptr);
    int32_t index = -1;
    CRagDollDynObject* doll = g_pDynamicsManager->AcquireRagDoll(&index, nullptr);
    EXPECT_EQ(doll->Pose(c.get()), 0);
    doll->Start(c.get());
    EXPECT_EQ(doll->m_Flags & RAGDOLL_ACTIVE, 0u);
    EXPECT_EQ(c->GetFlags() & RAGDOLL_DRIVEN_FLAG, 0u) << "he keeps his animated death";
}

TEST(RagDollPoseTest, SkeletonToBodiesAndBackKeepsThePoseAndEndGivesTheKeysBack)
{
    RagDollWorld w;
    CAnimInstance* c = w.AddCharacter(FVEC3(100.0f, 0.0f, 50.0f));
    std::vector<_MATRIX> before(c->GetWorldMatrices(), c->GetWorldMatrices() + 40);
    std::vector<POSROTKEY> keys;
    // The keys are copied by value, as the checks after End need them as they were before the doll
    // took over.
    for (int32_t j = 0; j < 40; ++j)
        keys.push_back(*c->GetJointKey(j));
    CRagDollDynObject* doll = w.StartDoll(c);
    ASSERT_NE(doll->m_Flags & RAGDOLL_ACTIVE, 0u);
    EXPECT_NE(c->GetFlags() & RAGDOLL_DRIVEN_FLAG, 0u);
    EXPECT_NE(c->m_Flags & RAGDOLL_INSTANCE_FLAG, 0u);

    // The bodies sit on the skeleton: pelvis at the root joint, the thigh on
    // the middle of its bone.
    EXPECT_NEAR(BodyAt(doll, 0).y, 1.0f, 1e-4f);
    // The thigh is the check that a body sits at the middle of its bone: 1.10 and 0.725 are 110
    // and 72.5 in the skeleton's units, for a character standing at x 100.
    EXPECT_NEAR(BodyAt(doll, 1).x, 1.10f, 1e-4f);
    EXPECT_NEAR(BodyAt(doll, 1).y, 0.725f, 1e-4f);

    // Driving the skeleton from bodies that have not moved gives the pose back.
    for (int32_t j = 0; j < 40; ++j)
        c->m_WorldMatrices[size_t(j)].Identity();
    // Called directly, without a world step, so the bodies are still where Start put them.
    doll->PreStep(0.016f);
    for (int32_t j = 0; j < 40; ++j)
        ExpectNear(c->GetWorldMatrices()[j], before[size_t(j)], 0.02f, "joint");
    EXPECT_NEAR(c->m_Matrix.GetTranslation().x, 100.0f, 1e-3f);

    FVEC3 at(100.0f, 0.0f, 50.0f);
    // End with a second argument of 1 gives the character back: his flags are cleared and his
    // joint keys must match the copies exactly.
    doll->End(at, 1, 0);
    EXPECT_EQ(doll->m_Flags & RAGDOLL_ACTIVE, 0u);
    EXPECT_EQ(c->GetFlags() & RAGDOLL_DRIVEN_FLAG, 0u);
    EXPECT_EQ(c->m_Flags & RAGDOLL_INSTANCE_FLAG, 0u);
    for (int32_t j = 0; j < 40; ++j)
    {
        EXPECT_EQ(c->GetJointKey(j)->position.x, keys[size_t(j)].position.x);
        EXPECT_EQ(c->GetJointKey(j)->position.y, keys[size_t(j)].position.y);
    }
    // The pelvis body is switched off, so a doll back in the pool is not simulated.
    EXPECT_EQ(MdtBodyIsEnabled(doll->GetBody(0)), 0);
}

TEST(RagDollPoseTest, EndWithNoGroundBelowLeavesHimAtPelvisHeightFacingFromPelvisToNeck)
{
    RagDollWorld w;
    CAnimInstance* c = w.AddCharacter(FVEC3(0.0f, 0.0f, 0.0f));
    CRagDollDynObject* doll = w.StartDoll(c);
    FVEC3 at(0.0f, 0.0f, 0.0f);
    // Upright: the neck straight above the pelvis gives facing 0.
    EXPECT_NEAR(doll->End(at, 1, 1), 0.0f, 1e-3f);
    // The position goes in as 0 and comes out at the pelvis's height, 100.
    EXPECT_NEAR(at.y, 100.0f, 1e-3f);
    EXPECT_EQ(doll->End(at, 0, 0), 0.0f) << "nothing is given back";
}

// Knocks a character over from 40 above the floor and waits for rest, then checks that the bodies
// lie low, the joints are within their limits and the skeleton has followed.
TEST(RagDollBodiesTest, ADollDroppedOnTheFloorComesToRestWithinItsJointLimits)
{
    RagDollWorld w;
    CAnimInstance* c = w.AddCharacter(FVEC3(0.0f, 40.0f, 0.0f));
    CRagDollDynObject* doll = w.StartDoll(c);
    doll->SetVelocityScaled(FVEC3(0.0f, 0.0f, 150.0f), 1.0f); // knocked backwards off his feet
    int32_t steps = 0;
    // Rest is not accepted in the first 120 steps, about two seconds, when the doll may be slow
    // for a moment without lying down. If it does not settle, the loop stops at 900 and the next
    // check fails.
    for (; steps < 900 && !(steps > 120 && doll->IsAtRest()); ++steps)
        w.Step();
    EXPECT_LT(steps, 900) << "the doll came to rest";
    EXPECT_TRUE(doll->IsSlow());
    for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
    {
        EXPECT_GT(BodyAt(doll, i).y, 0.0f) << "body " << i << " stays above the floor";
        EXPECT_LT(BodyAt(doll, i).y, 0.3f) << "body " << i << " lies on the floor";
    }
    ExpectRagDollWithinJointLimits(*doll);
    // The skeleton lies where the bodies are.
    const int32_t head = w.model.Joint("BIP01 HEAD");
    // Measured in the skeleton's units, so 40 here is 0.4 for a body.
    EXPECT_LT(c->GetWorldMatrices()[head].GetTranslation().y, 40.0f);
}

namespace
{
// The pelvis's sideways speed after the start step, after the step 500 ms on
// and after the step 1000 ms on, for a doll pushed sideways at the turns asked.
struct Pushes
{
    bool start, at500, at1000;
};

// Each call builds a new world, so runs differ only by the pushes asked for. The result holds
// three speeds: 0 after the start step, 1 after the step at 500 ms and 2 after the one at 1000 ms.
std::vector<float> PelvisSpeedsAfterPushes(Pushes pushes)
{
    RagDollWorld w;
    CRagDollDynObject* doll = w.StartDoll(w.AddCharacter(FVEC3(0.0f, 0.0f, 0.0f)));
    const FVEC3 side(2000.0f, 0.0f, 0.0f);
    std::vector<float> speeds;
    auto step = [&]
    {
        w.Step();
        float v[3];
        MdtBodyGetLinearVelocity(doll->GetBody(0), v);
        speeds.push_back(v[0]);
    };
    if (pushes.start)
        doll->ApplyForceToPelvis(side);
    step();
    // Steps of 16 ms do not divide 500, so the wait ends on the first step at or past it, up to 15
    // ms late.
    while (w.clock.m_Time < doll->m_StartTime + 500)
        w.Step();
    if (pushes.at500)
    {
        // Tries all three ways of pushing, as each of them has to be ignored at this time.
        doll->ApplyForceToAll(side);
        doll->ApplyForce(FVEC3(0.0f, 100.0f, 0.0f), side);
        doll->ApplyForceToPelvis(side);
    }
    step();
    while (w.clock.m_Time < doll->m_StartTime + 1000)
        w.Step();
    if (pushes.at1000)
        doll->ApplyForceToPelvis(side);
    step();
    return speeds;
}
} // namespace

TEST(RagDollBodiesTest, ForcesActInTheStartStepAndAfterASecondButNotBetween)
{
    // The same start steps the same way, so a push shows as the difference.
    const std::vector<float> none = PelvisSpeedsAfterPushes({false, false, false});
    const std::vector<float> start = PelvisSpeedsAfterPushes({true, false, false});
    EXPECT_GT(start[0] - none[0], 1.0f) << "the start step takes the push";
    // Compares all three speeds for exact equality, so even a tiny effect of the ignored pushes,
    // then or half a second later, would fail.
    EXPECT_EQ(PelvisSpeedsAfterPushes({true, true, false}), start) << "ignored 500 ms after the start";
    // Lying on the floor by now, the doll loses a little of the push to friction.
    EXPECT_GT(PelvisSpeedsAfterPushes({true, false, true})[2] - start[2], 0.8f);
}

// No world step runs here, so the bodies stay where the start pose put them and the velocities are
// just those set by the test.
TEST(RagDollBodiesTest, QueriesOnBodiesPlacedByHand)
{
    RagDollWorld w;
    CAnimInstance* c = w.AddCharacter(FVEC3(0.0f, 0.0f, 0.0f));
    CRagDollDynObject* doll = w.StartDoll(c);
    EXPECT_EQ(doll->NearestBody(FVEC3(0.0f, 100.0f, 0.0f)), 0);
    EXPECT_EQ(doll->NearestBody(FVEC3(60.0f, 140.0f, 0.0f)), 8) << "the left forearm";
    // The 7s show which parts of the vector are written.
    FVEC3 out(7.0f, 7.0f, 7.0f);
    doll->GetPelvisPosition(out);
    EXPECT_NEAR(out.x, 0.0f, 1e-3f);
    EXPECT_EQ(out.y, 7.0f) << "y is left as it was";
    EXPECT_EQ(doll->IsFaceDown(), 1) << "the pelvis's third axis lies level, not above 0";
    // 0.5 lies between the two thresholds: too fast to count as at rest, yet still slow. The 200
    // given to SetVelocityScaled below is beyond both.
    doll->SetVelocity(FVEC3(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(doll->IsAtRest(), 0);
    EXPECT_EQ(doll->IsSlow(), 1);
    doll->SetVelocityScaled(FVEC3(0.0f, 200.0f, 0.0f), 1.0f);
    EXPECT_EQ(doll->IsSlow(), 0);
    doll->SetVelocity(FVEC3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(doll->IsAtRest(), 1);
    EXPECT_EQ(doll->HasManyContacts(), 0);
}

namespace
{
// Where a doll knocked over from the same start lies after ten seconds: every
// body's position and rotation and every skeleton joint's position, bit for bit.
std::vector<float> SettledPose(RagDollWorld& w, CAnimInstance* c, CRagDollDynObject** used = nullptr)
{
    // The world has stepped before, so the doll's first step is a frame's.
    w.Step();
    CRagDollDynObject* doll = w.StartDoll(c);
    if (used)
        *used = doll;
    doll->SetVelocityScaled(FVEC3(40.0f, 0.0f, 150.0f), 1.0f);
    // 600 steps of 16 ms are 9.6 seconds.
    for (int32_t step = 0; step < 600; ++step)
        w.Step();
    std::vector<float> pose;
    for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
    {
        float m[4][4];
        MdtBodyGetTransform(doll->GetBody(i), m);
        // Three values from each of four rows, so twelve for each body: its axes and its position.
        for (int r = 0; r < 4; ++r)
            pose.insert(pose.end(), m[r], m[r] + 3);
    }
    for (int32_t j = 0; j < RAGDOLL_SKELETON_JOINTS; ++j)
    {
        const FVEC3 p = c->GetWorldMatrices()[j].GetTranslation();
        pose.insert(pose.end(), {p.x, p.y, p.z});
    }
    EXPECT_TRUE(doll->IsAtRest());
    ExpectRagDollWithinJointLimits(*doll);
    return pose;
}

// The world is gone on return and just the numbers remain, so two calls share no simulation state.
std::vector<float> DropInFreshWorld()
{
    RagDollWorld w;
    return SettledPose(w, w.AddCharacter(FVEC3(0.0f, 40.0f, 0.0f)));
}
} // namespace

TEST(RagDollBodiesTest, TheSameStartComesToRestInTheSamePose)
{
    const std::vector<float> first = DropInFreshWorld();
    const std::vector<float> second = DropInFreshWorld();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], second[i]) << "a second world: value " << i;

    // The same doll, got up and knocked over again from the same stance in a
    // world that has stepped all the while.
    RagDollWorld w;
    CRagDollDynObject* doll = nullptr;
    // Compares the whole vector exactly. The doll is handed out through the last argument, as the
    // second half of the test needs it.
    EXPECT_EQ(SettledPose(w, w.AddCharacter(FVEC3(0.0f, 40.0f, 0.0f)), &doll), first);
    FVEC3 at(0.0f, 0.0f, 0.0f);
    // End returns the character to his animation, and ReleaseRagDoll frees slot 0. Both are needed
    // before the pool can lend this doll again.
    doll->End(at, 1, 0);
    g_pDynamicsManager->ReleaseRagDoll(0);
    for (int32_t step = 0; step < 30; ++step)
        w.Step();
    CRagDollDynObject* again = nullptr;
    // By now the clock is later, the world has run for more than ten seconds and the doll has been
    // used before. An equal pose shows that no velocity, contact or solver state carries over from
    // the first fall.
    EXPECT_EQ(SettledPose(w, w.AddCharacter(FVEC3(0.0f, 40.0f, 0.0f)), &again), first);
    EXPECT_EQ(again, doll) << "the pool lent the same doll again";
}

// Sleep is shared by the whole doll: once it rests every body is disabled, and a push at one point
// must enable them all.
TEST(RagDollBodiesTest, ADollAtRestSleepsWholeAndAPushWakesItWhole)
{
    RagDollWorld w;
    CAnimInstance* c = w.AddCharacter(FVEC3(0.0f, 40.0f, 0.0f));
    CRagDollDynObject* doll = nullptr;
    // Called to bring the doll to rest, so the returned pose is not used.
    SettledPose(w, c, &doll);
    for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
        EXPECT_EQ(MdtBodyIsEnabled(doll->GetBody(i)), 0) << "body " << i << " sleeps with the rest";
    // A limb woken alone would drop through the floor for a step: a push
    // wakes every limb, and the doll stays on the floor.
    doll->ApplyForce(FVEC3(0.0f, 0.0f, 0.0f), FVEC3(0.0f, 0.0f, 50.0f));
    for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
        EXPECT_EQ(MdtBodyIsEnabled(doll->GetBody(i)), 1) << "body " << i << " wakes with the rest";
    // Half a second of steps, checked one by one, since a limb could dip below the floor and be
    // back on it by the end.
    for (int32_t step = 0; step < 30; ++step)
    {
        w.Step();
        for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
            ASSERT_GT(BodyAt(doll, i).y, 0.0f) << "body " << i << " at step " << step;
    }
}

// Each row starts a doll in a pose or at a speed that puts limbs beneath the floor or drives them
// at it. After 9.6 seconds every body must lie on top of it.
TEST(RagDollBodiesTest, LimbsPressedThroughOrPosedUnderTheFloorEndOnIt)
{
    // The floor holds a body only from above: a limb posed under it, or one
    // that went through it in a step, is put back on it.
    const struct
    {
        const char* what;
        FVEC3 at;
        FVEC3 rotation;
        FVEC3 velocity;
    } rows[] = {
        {"lying on his side, an arm posed 50 under the floor", {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 90.0f}, {}},
        {"lying on his back just above the floor", {0.0f, 5.0f, 0.0f}, {90.0f, 0.0f, 0.0f}, {}},
        {"his feet 30 under the floor", {0.0f, -30.0f, 0.0f}, {}, {0.0f, 0.0f, 150.0f}},
        {"thrown down hard", {0.0f, 0.0f, 0.0f}, {}, {0.0f, -800.0f, 150.0f}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        RagDollWorld w;
        // Built by hand because AddCharacter stands everyone upright, and these rows need a
        // rotation.
        w.characters.push_back(std::make_unique<CAnimInstance>());
        CAnimInstance* c = w.characters.back().get();
        ASSERT_EQ(c->Create(0, w.model.Root(), nullptr, nullptr, row.at, row.rotation, nullptr, 2), 1);
        c->Invalidate();
        c->UpdatePose(1, 0);
        CRagDollDynObject* doll = w.StartDoll(c);
        doll->SetVelocityScaled(row.velocity, 1.0f);
        for (int32_t step = 0; step < 600; ++step)
            w.Step();
        // The thinnest limb's radius is 7; resting, it may sink by the
        // contacts' softness, not more than 3.
        for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
        {
            // 7 less 3 leaves 4 in the skeleton's units, which is 0.04 for a body.
            EXPECT_GT(BodyAt(doll, i).y, 0.04f) << "body " << i << " lies on the floor";
            EXPECT_LT(BodyAt(doll, i).y, 0.45f) << "body " << i << " lies on the floor";
        }
    }
}
