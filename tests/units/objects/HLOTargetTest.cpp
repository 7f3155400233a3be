// Pop-up targets: raising and lowering by ID, the motion's timing, and hits
// reaching the level script as events.

#include "units/objects/HLOTarget.h"
#include "units/HLOTestWorld.h"
#include "world/effects/ExplosionManager.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Tests pop-up targets in a world that starts at time 1000 with a lowered target, ID 1, a raised
// target, ID 2, and a plain object, ID 3, that acts as attacker. Requests by ID change a target's
// state word, and moving the clock on completes the motion. Hits, direct or from a blast, must
// come out as level events that hold the target's ID and then the attacker's.
class HLOTargetFixture : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                if (placement->objectType != HLOTYPE_TARGET)
                    return TrackedNew<CHLO>("HLOTargetTest", MEMCAT_DEFAULT, *placement, nullptr, 0u)
                        .release();
                // The low two bits of the placement's second byte give the starting state; a move
                // lasts 400 ms.
                const TargetMotion motion{FVEC3(0.0f, 100.0f, 0.0f), FVEC3(0.0f, 0.0f, 0.0f),
                                          placement->bytes[1] & 3u, 400};
                return TrackedNew<CHLOTarget>("HLOTargetTest", MEMCAT_DEFAULT, *placement, nullptr, 0u,
                                              motion)
                    .release();
            },
            1000);
        lowered = static_cast<CHLOTarget*>(Make(HLOTYPE_TARGET, 1, 2));
        raised = static_cast<CHLOTarget*>(Make(HLOTYPE_TARGET, 2, 0));
        shooter = Make(HLOTYPE_FEATURE, 3);
        // Built after all three exist, since objects created later would stay out of the array.
        manager->BuildIDLookupArray();
    }

    CHLOTarget* lowered = nullptr;
    CHLOTarget* raised = nullptr;
    CHLO* shooter = nullptr;
};
} // namespace

TEST_F(HLOTargetFixture, ARaiseRunsForTheMoveTimeAndIgnoresRequestsMeanwhile)
{
    EXPECT_EQ(lowered->targetState, uint32_t(TARGET_LOWERED));
    // The move starts at 1000 and takes 400 ms, so it is still under way at 1399 and done at 1400.
    TargetSetRaised(1, 1.0f);
    EXPECT_EQ(lowered->targetState, uint32_t(TARGET_MOVING));
    At(1200);
    TargetSetRaised(1, 0.0f);
    EXPECT_EQ(lowered->targetState, uint32_t(TARGET_MOVING));
    At(1399);
    EXPECT_TRUE(lowered->targetState & TARGET_MOVING);
    At(1400);
    EXPECT_EQ(lowered->targetState, 0u);
    // Raising a raised target changes nothing.
    TargetSetRaised(1, -1.0f);
    EXPECT_EQ(lowered->targetState, 0u);
}

TEST_F(HLOTargetFixture, ALowerRequestOnARaisedTargetEndsLowered)
{
    TargetSetRaised(2, 0.0f);
    // TARGET_LOWERED is set at the start of the move and names its end state; a raise clears it at
    // once.
    EXPECT_EQ(raised->targetState, uint32_t(TARGET_MOVING | TARGET_LOWERED));
    At(1400);
    EXPECT_EQ(raised->targetState, uint32_t(TARGET_LOWERED));
}

TEST_F(HLOTargetFixture, HitsWithAnAttackerReachTheLevelEventWithBothIds)
{
    lowered->NotifyHit(50.0f, shooter);
    raised->TakeDamage(nullptr, 10.0f, 1.0f, shooter, 0);
    lowered->NotifyHit(50.0f, nullptr);
    EXPECT_EQ(Events(),
              (std::vector<std::vector<int32_t>>{{HLOEVENT_OBJECT_HIT, 1, 3}, {HLOEVENT_OBJECT_HIT, 2, 3}}));
}

TEST_F(HLOTargetFixture, SetFlagsRewritesTheStateWordWithoutStartingAMove)
{
    // The second argument is the bits to clear, the third the bits to set.
    HLOSetFlags(1, TARGET_LOWERED, 0);
    EXPECT_EQ(lowered->targetState, 0u);
    HLOSetFlags(1, 0, 0x100);
    EXPECT_EQ(lowered->targetState, 0x100u);
    // An id that names no target changes nothing.
    HLOSetFlags(3, 0, 0xff);
    HLOSetFlags(77, 0, 0xff);
    TargetSetRaised(3, 1.0f);
    EXPECT_EQ(raised->targetState, 0u);
}

// The AI handler's pass gives a target the live blasts that reach it: a hit
// with the blast's owner as the attacker, once per blast.
TEST_F(HLOTargetFixture, ABlastThatReachesATargetIsAHitFromItsOwner)
{
    CGameClock clock;
    clock.m_Running = 1;
    clock.m_Time = 5000;
    CLinearBuffer buffer{1 << 16, "HLOTargetTest"};
    CExplosionManager explosions{20};
    explosions.SetClock(&clock);
    // ASSERT_EQ leaves the test at once on failure, so it comes before the global manager is
    // replaced.
    ASSERT_EQ(explosions.Allocate(&buffer), 1);
    CExplosionManager* saved = g_pExplosionManager;
    g_pExplosionManager = &explosions;
    explosions.AddExplosion(raised->GetPosition() + FVEC3(100.0f, 0.0f, 0.0f), nullptr, 500.0f, 80.0f,
                            shooter, 0, EXPFLAG_HARMFUL | EXPFLAG_HURTS_UNITS | EXPFLAG_BLAST, nullptr, 0, 0);
    raised->SecondaryUpdate();
    // The same blast must not hit twice, and the update after this one must cope with no explosion
    // manager at all; hence a single event.
    raised->SecondaryUpdate();
    g_pExplosionManager = nullptr;
    raised->SecondaryUpdate();
    g_pExplosionManager = saved;
    EXPECT_EQ(Events(), (std::vector<std::vector<int32_t>>{{HLOEVENT_OBJECT_HIT, 2, 3}}));
}
