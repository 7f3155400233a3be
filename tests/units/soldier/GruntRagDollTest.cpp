// A soldier killed by a blast falls as a rag doll from the pool, is pushed
// by it, comes to rest on the floor and is then handed over: an enemy leaves
// the level and gives his doll back, a man of the own side gets up from it.

#include "units/soldier/HLOGrunt.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/EnvTriangleSource.h"
#include "dynamics/RagDollDynObject.h"
#include "game/HLOFactory.h"
#include "records/StatRecords.h"
#include "support/files/PackObjects.h"
#include "support/world/FlatFloor.h"
#include "support/world/RagDollSkeleton.h"
#include "units/objects/HLOManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Builds soldiers on a real skeleton and drives the physics by hand: a test deals the damage,
// steps the dynamics with the clock and then calls the hand-over itself. No movement step runs in
// between.
class GruntRagDollWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreInitRandomTables(5);
        pack.Start("GruntRagDollTest");
        savedClock = g_pGameClock;
        clock.m_Time = 10000;
        // Step and frame delta describe the same 16 ms, once in milliseconds and once in seconds,
        // and match the amount the tests add to the clock.
        clock.m_Step = 16;
        clock.m_FrameDelta = 0.016f;
        g_pGameClock = &clock;
        g_pDynamicsManager = TrackedNew<CDynamicsManager>("GruntRagDollTest", MEMCAT_DEFAULT).release();
        SetEnvTriangleSource(&kFlatFloor);
        // Makes side 0 the own side, which separates the man who gets up from the enemies of side
        // 1 who leave the level.
        LocalSide = 0;
    }
    void TearDown() override
    {
        // The soldiers' world stops first, then their bodies go, and the dynamics last. Left to
        // the member destructors, the bodies would outlive the dynamics manager.
        pack.Stop();
        bodies.clear();
        TrackedDelete("GruntRagDollTest", g_pDynamicsManager);
        SetEnvTriangleSource(nullptr);
        g_pGameClock = savedClock;
    }
    // A soldier of the stat standing on the floor with the 40-joint skeleton.
    CHLOGrunt* Soldier(const char* stat, uint8_t side, const FVEC3& at)
    {
        CHLOGrunt* made = MakePackSoldier(stat, side);
        if (!made)
            return nullptr;
        bodies.push_back(std::make_unique<CAnimInstance>());
        CAnimInstance* body = bodies.back().get();
        EXPECT_EQ(body->Create(0, model.Root(), nullptr, nullptr, at, FVEC3(0.0f, 0.0f, 0.0f), nullptr, 2),
                  1);
        body->Invalidate();
        body->UpdatePose(1, 0);
        // The fixture's skeleton body takes the place of the one he was made with; its pose has
        // been computed by now, so a doll can begin from it.
        made->instance = body;
        // Without this the blasts in the tests might leave him unharmed.
        made->SetDamageImmune(0);
        return made;
    }
    // Steps the physics until the soldier's doll rests (at most 15 s).
    int32_t SettleDoll(CHLOGrunt* soldier)
    {
        auto* doll = static_cast<CRagDollDynObject*>(soldier->ragDoll);
        int32_t steps = 0;
        // Rest is not accepted before 121 steps, about 1.9 s, so a doll that counts as resting
        // before it has properly fallen does not end the loop. The limit of 900 steps of 16 ms is
        // 14.4 s.
        for (; doll && steps < 900 && !(steps > 120 && doll->IsAtRest()); ++steps)
        {
            clock.m_Time += 16;
            g_pDynamicsManager->UpdateAt(clock.m_Time);
        }
        // A missing doll and one that never came to rest both give -1, so the callers need just
        // one check for a positive count.
        return doll && doll->IsAtRest() ? steps : -1;
    }
    static int32_t DollsInUse()
    {
        int32_t n = 0;
        for (const RagDollPoolEntry& entry : g_pDynamicsManager->m_RagDolls)
            n += entry.inUse;
        return n;
    }

    PackObjects pack;
    RagDollSkeleton model;
    std::vector<std::unique_ptr<CAnimInstance>> bodies;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
};
} // namespace

TEST_F(GruntRagDollWorld, AnEnemyKilledByABlastFallsAsARagDollComesToRestAndIsHandedOver)
{
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(enemy, nullptr);
    const FVEC3 away(0.0f, 0.0f, 1.0f);
    // Switched on first, so that finding it off below is the doll's doing.
    enemy->GetAnimInstance()->EnableLod(1);
    // More damage than he has health, yet the check that follows expects exactly 0, not a negative
    // value. The direction along z is what the pelvis check measures later.
    enemy->TakeDamage(&away, enemy->health + 10.0f, 0.9f, nullptr, 0);
    ASSERT_EQ(enemy->health, 0.0f);
    ASSERT_NE(enemy->ragDoll, nullptr) << "he falls as a rag doll";
    EXPECT_EQ(enemy->instance->m_State & EISTATE_LOD_ENABLED, 0u) << "the doll poses his full model";
    EXPECT_NE(enemy->flags3 & GRUNT3_RAG_DOLL, 0u);
    EXPECT_EQ(DollsInUse(), 1);
    FVEC3 pelvis;
    auto* doll = static_cast<CRagDollDynObject*>(enemy->ragDoll);
    ASSERT_GT(SettleDoll(enemy), 0) << "the doll came to rest";
    doll->GetPelvisPosition(pelvis);
    EXPECT_LT(pelvis.y, 40.0f) << "he lies on the floor";
    EXPECT_GT(pelvis.z, 10.0f) << "the blast pushed him away from it";

    // Dead long enough and at rest: he leaves the level and the doll returns
    // to the pool.
    clock.m_Time = enemy->deathTime + 9000;
    // Movement steps are not run here, so the mover's state of rest is set by hand.
    enemy->mover.m_Flags &= ~MOVER_NOT_RESTING;
    enemy->DeathHandOver();
    EXPECT_FALSE(enemy->IsActive());
    EXPECT_EQ(enemy->ragDoll, nullptr);
    EXPECT_EQ(DollsInUse(), 0);
}

// In contrast to the enemy he needs no waiting time: the hand-over follows directly once the doll
// has settled. He stays active, and his doll goes back to the pool.
TEST_F(GruntRagDollWorld, AFriendGetsUpFromHisRagDollOnceItRests)
{
    CHLOGrunt* own = Soldier("SAS_Rifleman", 0, FVEC3(300.0f, 0.0f, 0.0f));
    ASSERT_NE(own, nullptr);
    const FVEC3 up(0.0f, 1.0f, 0.0f);
    own->TakeDamage(&up, own->health + 10.0f, 0.9f, nullptr, 0);
    ASSERT_NE(own->ragDoll, nullptr);
    EXPECT_EQ(own->instance->m_Flags & EIFLAG_NO_LINE_TESTS, 0u) << "his doll's body takes line tests";
    ASSERT_GT(SettleDoll(own), 0);
    own->DeathHandOver();
    EXPECT_EQ(own->ragDoll, nullptr);
    EXPECT_EQ(own->instance->m_Flags & EIFLAG_NO_LINE_TESTS, 0u) << "on his feet his body takes line tests still";
    EXPECT_NE(own->instance->m_State & EISTATE_LOD_ENABLED, 0u) << "his level of detail is back on";
    EXPECT_EQ(own->flags3 & GRUNT3_RAG_DOLL, 0u);
    // Either of the two actions is accepted, so the test does not depend on which one is picked.
    EXPECT_TRUE(own->action == 98 || own->action == 99) << own->action;
    EXPECT_TRUE(own->IsActive());
    EXPECT_EQ(DollsInUse(), 0);
}

TEST_F(GruntRagDollWorld, ASeventhDollIsRefusedToAnAISoldier)
{
    const FVEC3 up(0.0f, 1.0f, 0.0f);
    // Uses up the pool with men 200 apart. The physics is not stepped, so none of the dolls comes
    // to rest and is given back before the last man is hit.
    for (int32_t i = 0; i < RAGDOLL_POOL_SIZE; i++)
    {
        CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1, FVEC3(float(i) * 200.0f, 0.0f, 500.0f));
        ASSERT_NE(enemy, nullptr);
        enemy->TakeDamage(&up, enemy->health + 1.0f, 0.9f, nullptr, 0);
        EXPECT_NE(enemy->ragDoll, nullptr) << i;
    }
    CHLOGrunt* seventh = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, -500.0f));
    ASSERT_NE(seventh, nullptr);
    seventh->TakeDamage(&up, seventh->health + 1.0f, 0.9f, nullptr, 0);
    // He dies all the same; a full pool costs him the doll, not the effect of the damage.
    EXPECT_EQ(seventh->health, 0.0f);
    EXPECT_EQ(seventh->ragDoll, nullptr);
    EXPECT_EQ(DollsInUse(), RAGDOLL_POOL_SIZE);
}

TEST_F(GruntRagDollWorld, ARagDollIsDoneOnceItHasRunAndLiesLongerWhileOnScreen)
{
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, -300.0f));
    ASSERT_NE(enemy, nullptr);
    const FVEC3 up(0.0f, 1.0f, 0.0f);
    enemy->TakeDamage(&up, enemy->health + 1.0f, 0.9f, nullptr, 0);
    ASSERT_NE(enemy->ragDoll, nullptr);
    const int32_t savedFrame = g_RenderFrame;
    g_RenderFrame = 1000;
    // 1000 frames behind the current one, so he counts as off the screen.
    enemy->instance->m_LastDrawnFrame = 0; // drawn long ago
    // The waiting time is over at this point, so the refusal below is due to the doll not having
    // been stepped yet.
    clock.m_Time = enemy->deathTime + 9000;
    EXPECT_EQ(enemy->IsRagDollDone(), 0) << "the physics has not stepped it";
    for (int32_t step = 0; step < 4; ++step)
    {
        clock.m_Time += 16;
        g_pDynamicsManager->UpdateAt(clock.m_Time);
    }
    EXPECT_EQ(enemy->IsRagDollDone(), 1);
    // At 9064 ms after his death, being drawn is enough to keep him lying; at 12001 ms he is done
    // although still on screen.
    enemy->instance->m_LastDrawnFrame = 1000; // drawn this frame
    EXPECT_EQ(enemy->IsRagDollDone(), 0);
    clock.m_Time = enemy->deathTime + 12001;
    EXPECT_EQ(enemy->IsRagDollDone(), 1);
    // The frame counter is a global outside the fixture's care, so the test puts it back itself.
    g_RenderFrame = savedFrame;
}
