// A guard taken out of play and brought back by the area bookkeeping: the
// removal flags, the removal step's delay and the spawn that calls a removal
// off or brings an inactive guard back to his start.

#include "units/GruntTestWorld.h"

namespace
{
using GruntGuard = GruntWorld;
} // namespace

TEST_F(GruntGuard, ARemovalEndsSixSecondsAfterItWasFlaggedEvenInView)
{
    // The guard is made fresh in each test and is expected to be in play already; all the timing
    // below comes from the test clock, moved by hand.
    CHLOGrunt* guard = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(guard, nullptr);
    // Set by hand so that the check in the loop proves the removal takes the flag away.
    guard->unitFlags |= UNIT_ACQUIRES_TARGETS;
    guard->MarkForRemoval();
    EXPECT_EQ(guard->flags3 & (GRUNT3_REMOVAL | GRUNT3_REMOVAL_START), GRUNT3_REMOVAL | GRUNT3_REMOVAL_START);
    EXPECT_EQ(guard->removalTime, clock.m_Time);
    const uint32_t flagged = clock.m_Time;
    // The steps run in rising order on the same guard, so each one starts from the state the last
    // one left. The limit itself still belongs to him: at exactly 6000 ms he is active, and one
    // millisecond later he is gone.
    const struct
    {
        uint32_t after;
        int32_t active;
    } steps[] = {{0, 1}, {3000, 1}, {6000, 1}, {6001, 0}};
    for (const auto& step : steps)
    {
        clock.m_Time = flagged + step.after;
        // Drawn this very frame: only the time since flagging counts.
        guard->instance->m_DrawTime = int32_t(clock.m_Time);
        guard->RemovalStep();
        EXPECT_EQ(guard->IsActive(), step.active) << step.after << " ms after flagging";
        EXPECT_EQ(guard->flags3 & GRUNT3_REMOVAL_START, 0u) << "the first step ran";
        EXPECT_EQ(guard->unitFlags & UNIT_ACQUIRES_TARGETS, 0u) << "he looks for no new targets";
    }
}

TEST_F(GruntGuard, ARemovalOutOfSightEndsSixSecondsAfterHeWasLastDrawn)
{
    CHLOGrunt* guard = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(guard, nullptr);
    guard->instance->m_DrawTime = int32_t(clock.m_Time);
    // Drawn at t, flagged at t + 5000 and stepped at t + 6001: only 1001 ms have passed since the
    // flagging, so it must be the time since he was last drawn that ends the removal.
    clock.m_Time += 5000;
    guard->MarkForRemoval();
    clock.m_Time += 1001;
    guard->RemovalStep();
    EXPECT_EQ(guard->IsActive(), 0);
}

TEST_F(GruntGuard, AStepWithoutARemovalChangesNothing)
{
    CHLOGrunt* guard = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(guard, nullptr);
    guard->unitFlags |= UNIT_ACQUIRES_TARGETS;
    // Far past the six seconds, so only the missing removal flag can be what keeps him in play.
    clock.m_Time += 100000;
    guard->RemovalStep();
    EXPECT_EQ(guard->IsActive(), 1);
    EXPECT_NE(guard->unitFlags & UNIT_ACQUIRES_TARGETS, 0u);
}

TEST_F(GruntGuard, ASpawnCallsARemovalOffAndKeepsAnActiveGuardWhereHeIs)
{
    CHLOGrunt* guard = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(guard, nullptr);
    guard->instance->SetPosition(FVEC3(300, 0, 400), 1);
    guard->MarkForRemoval();
    guard->Spawn();
    EXPECT_EQ(guard->IsActive(), 1);
    EXPECT_EQ(guard->flags3 & GRUNT3_REMOVAL, 0u);
    // The spawn clears the removal flag alone. The start flag is left standing because no removal
    // step has run yet, and it is that step which clears it.
    EXPECT_NE(guard->flags3 & GRUNT3_REMOVAL_START, 0u);
    EXPECT_NE(guard->unitFlags & UNIT_ACQUIRES_TARGETS, 0u);
    EXPECT_EQ(guard->GetPosition().x, 300.0f) << "a kept guard is not sent back to his start";
    // Longer than the 6000 ms limit, so a removal still pending would end here.
    clock.m_Time += 10000;
    guard->RemovalStep();
    EXPECT_EQ(guard->IsActive(), 1);
}

TEST_F(GruntGuard, ASpawnBringsAnInactiveGuardBackToHisStart)
{
    CHLOGrunt* guard = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(guard, nullptr);
    const FVEC3 start = guard->startPosition;
    guard->instance->SetPosition(FVEC3(start.x + 700, start.y, start.z), 1);
    guard->health = 10.0f;
    // Being inactive is what makes the spawn send him back and restore his health; the active
    // guard of the test above kept his place.
    guard->SetActive(0);
    guard->Spawn();
    EXPECT_EQ(guard->IsActive(), 1);
    EXPECT_EQ(guard->GetPosition().x, start.x);
    EXPECT_EQ(guard->health, guard->startHealth);
}
