/*
 * Exercises the global dynamics manager: the time step it derives from the clock, its table of
 * objects, the pool of rag dolls, and the way damage from an impact is split. Each test holds a
 * Manager, which creates g_pDynamicsManager and deletes it at the end of the scope. Objects added
 * to the table are local variables that die before the Manager does, so the tests remove them
 * first. The impact test builds bodies, models and a contact by hand and calls ImpactGroupCallback
 * directly.
 */
#include "dynamics/DynamicsManager.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "dynamics/DynObject.h"
#include "dynamics/RagDollDynObject.h"
#include "world/env/EnvInstance.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records each step it is given together with the world's error reduction during that step.
// PreStep adds an entry to both lists and PostStep fills in the second, so equal indices belong
// together and PostStep relies on a PreStep before it.
struct StepRecorder : CDynObject
{
    std::vector<float> steps;
    std::vector<float> factors;
    void PreStep(float step) override
    {
        steps.push_back(step);
        factors.push_back(0.0f);
    }
    void PostStep(float) override { factors.back() = MdtWorldGetErrorReduction(g_pMdtWorld); }
    void DisableCollisionWith(CDynModel*) override {}
};

// Owns the global manager for one test. The global is used because the manager's world,
// g_pMdtWorld, and its other helpers are globals as well.
struct Manager
{
    Manager(int32_t capacity = 100)
    {
        g_pDynamicsManager = TrackedNew<CDynamicsManager>("test", MEMCAT_DEFAULT, capacity).release();
    }
    ~Manager() { TrackedDelete("test", g_pDynamicsManager); }
};

// Five updates give four steps, as an unchanged clock does nothing. The first update has no
// earlier time to measure from and takes the full 0.05, and a clock that jumps back is treated the
// same way.
TEST(DynamicsManagerTest, StepIsTheClockDeltaCappedAtFiftyMilliseconds)
{
    Manager manager;
    StepRecorder recorder;
    ASSERT_EQ(g_pDynamicsManager->AddObject(&recorder), 1);
    g_pDynamicsManager->UpdateAt(1000); // first: 0.05
    g_pDynamicsManager->UpdateAt(1000); // same millisecond: nothing
    g_pDynamicsManager->UpdateAt(1020); // 0.02
    g_pDynamicsManager->UpdateAt(1220); // 200 ms: 0.05 once
    g_pDynamicsManager->UpdateAt(1100); // backwards: 0.05
    ASSERT_EQ(recorder.steps.size(), 4u);
    EXPECT_FLOAT_EQ(recorder.steps[0], 0.05f);
    EXPECT_FLOAT_EQ(recorder.steps[1], 0.02f);
    EXPECT_FLOAT_EQ(recorder.steps[2], 0.05f);
    EXPECT_FLOAT_EQ(recorder.steps[3], 0.05f);
    // The error reduction follows the step's length: 0.1 for the step of 0.02 and 0.22 for the one
    // of 0.05.
    EXPECT_NEAR(recorder.factors[1], 0.1f, 1e-6f);
    EXPECT_NEAR(recorder.factors[0], 0.22f, 1e-6f);
    g_pDynamicsManager->RemoveObject(&recorder);
}

// With nine slots and six taken by the dolls, a gets slot 6 and b slot 7. Removing a empties slot
// 6 but leaves the count at 8, so b keeps its index. Then c goes to slot 8, not to the gap, and d
// finds the table full even though slot 6 is empty.
TEST(DynamicsManagerTest, RemovedObjectsLeaveNullSlotsThatAreNeverReused)
{
    Manager manager(9);
    // The six pooled rag dolls take the first slots.
    EXPECT_EQ(g_pDynamicsManager->GetCount(), RAGDOLL_POOL_SIZE);
    EXPECT_TRUE(g_pDynamicsManager->GetObject(0)->HasTag("RAGD"));
    StepRecorder a, b, c, d;
    EXPECT_EQ(g_pDynamicsManager->AddObject(&a), 1);
    EXPECT_EQ(g_pDynamicsManager->AddObject(&b), 1);
    EXPECT_EQ(g_pDynamicsManager->RemoveObject(&a), 6);
    EXPECT_EQ(g_pDynamicsManager->GetObject(6), nullptr);
    EXPECT_EQ(g_pDynamicsManager->GetObject(7), &b);
    // Not in the table: the count, and nothing changes.
    EXPECT_EQ(g_pDynamicsManager->RemoveObject(&c), 8);
    EXPECT_EQ(g_pDynamicsManager->AddObject(&c), 1);
    EXPECT_EQ(g_pDynamicsManager->GetCount(), 9);
    EXPECT_EQ(g_pDynamicsManager->GetObject(6), nullptr);
    // Full: refused, never a write past the table.
    LogCapture log;
    EXPECT_EQ(g_pDynamicsManager->AddObject(&d), 0);
    EXPECT_TRUE(log.Contains("is full"));
    // The update has to pass over the null in slot 6 and still reach b behind it.
    g_pDynamicsManager->UpdateAt(500);
    EXPECT_EQ(b.steps.size(), 1u);
    EXPECT_TRUE(a.steps.empty());
    g_pDynamicsManager->RemoveObject(&b);
    g_pDynamicsManager->RemoveObject(&c);
}

TEST(DynamicsManagerTest, RagDollPoolHandsOutSixThenTheOldest)
{
    Manager manager;
    CDynamicsManager& m = *g_pDynamicsManager;
    CHLO* owners[RAGDOLL_POOL_SIZE + 1];
    // Made-up addresses that serve only to tell owners apart. Nothing may follow these pointers.
    for (int i = 0; i <= RAGDOLL_POOL_SIZE; ++i)
        owners[i] = reinterpret_cast<CHLO*>(uintptr_t(0x1000 + i * 16));
    for (int i = 0; i < RAGDOLL_POOL_SIZE; ++i)
    {
        int32_t index = -1;
        EXPECT_NE(m.AcquireRagDoll(&index, owners[i]), nullptr);
        EXPECT_EQ(index, i);
        // Overwrites the time set on acquiring: doll 0 gets 100 and doll 5 gets 95, so the oldest
        // is the last one and not simply the first slot.
        m.m_RagDolls[i].timeTaken = uint32_t(100 - i); // the last one is the oldest
    }
    int32_t index = 0;
    EXPECT_EQ(m.AcquireRagDoll(&index, owners[6]), nullptr);
    EXPECT_EQ(index, -1);
    // Taking the oldest doll also reports its former owner, who has lost it and must be told.
    CHLO* previous = nullptr;
    EXPECT_EQ(m.AcquireRagDollOrOldest(&index, owners[6], &previous), m.m_RagDolls[5].doll);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(previous, owners[5]);
    m.ReleaseRagDoll(2);
    EXPECT_EQ(m.AcquireRagDoll(&index, owners[0]), m.m_RagDolls[2].doll);
    EXPECT_EQ(index, 2);
}

// Stands in for a real object with fixed damage and factor, so that the split can be worked out
// exactly whatever the speed of the impact.
struct Striker : CDynObject
{
    float damage = 0.0f;
    float factor = 0.0f;
    int32_t impacts = 0;
    float GetImpactDamage(float) override { return damage; }
    float GetDamageFactor() override { return factor; }
    void OnImpact() override { ++impacts; }
    void DisableCollisionWith(CDynModel*) override {}
};

struct Hit
{
    CEnvInstance* instance;
    float damage;
    CEnvInstance* other;
};
std::vector<Hit> s_Hits;

// Answers 7, a value the test then expects back from ImpactGroupCallback.
int32_t RecordHit(CEnvInstance* instance, float damage, CEnvInstance* other)
{
    s_Hits.push_back(Hit{instance, damage, other});
    return 7;
}

// A striker with factor 3 and damage 40 meeting a target with factor 1: the
// target's instance takes 30 first, then the striker's takes 10.
TEST(DynamicsManagerTest, ImpactDamageIsSharedByTheDamageFactors)
{
    Manager manager;
    s_Hits.clear();
    CEnvInstance strikerInstance, targetInstance;
    strikerInstance.SetDamageCallback(RecordHit);
    targetInstance.SetDamageCallback(RecordHit);
    Striker striker, target;
    striker.damage = 40.0f;
    striker.factor = 3.0f;
    // Unlike the striker's 40, so that taking the wrong body for the striker would change both
    // shares.
    target.damage = 5.0f;
    target.factor = 1.0f;
    striker.m_pInstance = &strikerInstance;
    target.m_pInstance = &targetInstance;

    MdtBody* a = MdtBodyCreate(g_pMdtWorld);
    MdtBody* b = MdtBodyCreate(g_pMdtWorld);
    // The target is on the first body and the striker on the second, so the striker has to be
    // found by its motion and not by its place in the pair.
    MdtBodySetUserData(a, &target);
    MdtBodySetUserData(b, &striker);
    MdtBodySetPosition(a, 2.0f, 0.0f, 0.0f); // still: it faces (1, 0, 0), away from the point
    MdtBodySetPosition(b, 0.0f, 0.0f, 0.0f);
    MdtBodySetLinearVelocity(b, 3.0f, 0.0f, 0.0f); // heading for the point
    CDynModel modelA, modelB;
    ASSERT_EQ(modelA.CreateSphere(a, 0, 0.5f), 1);
    ASSERT_EQ(modelB.CreateSphere(b, 0, 0.5f), 1);
    McdModelPair pair{modelA.m_pModel, modelB.m_pModel};
    McdContact contact{};
    contact.position[0] = 1.0f;
    MdtContact dynamics{};
    MdtContactGroup group{&pair, 1, &contact, &dynamics};
    EXPECT_EQ(ImpactGroupCallback(&pair, &group), 7);
    ASSERT_EQ(s_Hits.size(), 2u);
    EXPECT_EQ(s_Hits[0].instance, &targetInstance);
    // The factors add up to 4. Each side suffers in proportion to the other's factor: 40 * 3 / 4 =
    // 30 for the target and 40 * 1 / 4 = 10 for the striker.
    EXPECT_FLOAT_EQ(s_Hits[0].damage, 30.0f);
    EXPECT_EQ(s_Hits[0].other, &strikerInstance);
    EXPECT_EQ(s_Hits[1].instance, &strikerInstance);
    EXPECT_FLOAT_EQ(s_Hits[1].damage, 10.0f);
    EXPECT_EQ(striker.impacts, 1);
    EXPECT_EQ(target.impacts, 1);
    // The models are attached to the bodies, so they go first.
    modelA.Release();
    modelB.Release();
    MdtBodyDestroy(a);
    MdtBodyDestroy(b);
}

TEST(DynamicsManagerTest, CountsAndMaterialsAfterConstruction)
{
    Manager manager;
    // The starting values differ from the expected counts, so an output that is not written fails
    // the check.
    int32_t objects = 0, bodies = -1, models = 0;
    g_pDynamicsManager->GetCounts(&objects, &bodies, &models);
    EXPECT_EQ(objects, RAGDOLL_POOL_SIZE);
    EXPECT_EQ(bodies, RAGDOLL_POOL_SIZE * RAGDOLL_BODY_COUNT); // the rag dolls' limbs
    EXPECT_EQ(models, 1); // the environment's
    EXPECT_EQ(g_WorldMaterial, 1);
    const MdtContactParams* world = MstBridgeGetContactParams(g_pMstBridge, 1, 1);
    EXPECT_EQ(world->type, MDT_CONTACT_TYPE_FRICTION_2D);
    EXPECT_FLOAT_EQ(world->primaryFriction, 2.0f);
    EXPECT_FLOAT_EQ(world->restitution, 0.3f);
    EXPECT_FLOAT_EQ(g_QuarterTurnMatrix.m[0][2], -1.0f);
    EXPECT_FLOAT_EQ(g_QuarterTurnMatrix.m[2][0], 1.0f);
}
} // namespace
