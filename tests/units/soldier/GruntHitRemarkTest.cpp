// The hit remark of soldiers of the other sides: only a side that side 0
// regards as hostile prepares a shout, and the shared timer keeps the next
// one back for 5000 ms.

#include "units/soldier/HLOGrunt.h"

#include "support/SquadWorld.h"

#include <gtest/gtest.h>

namespace
{
// The stub below captures nothing, so its count has to live outside the fixture.
int32_t& Shouts()
{
    static int32_t shouts = 0;
    return shouts;
}

class GruntHitRemarkWorld : public ::testing::Test, public SquadWorldParts
{
protected:
    void SetUp() override
    {
        Start("GruntHitRemarkTest", 100000);
        savedLinks = g_GruntSpeechLinks;
        // The timers are global and outlast a test: a time left by an earlier one could hold back
        // the first shout here.
        ResetGruntSpeechTimers();
        Shouts() = 0;
        g_GruntSpeechLinks.prepareShout = [](CHLOGrunt*) { Shouts()++; };
    }
    void TearDown() override
    {
        g_GruntSpeechLinks = savedLinks;
        ResetGruntSpeechTimers();
        Stop();
    }
    GruntSpeechLinks savedLinks{};
};
} // namespace

TEST_F(GruntHitRemarkWorld, OnlyASideHostileToSideZeroShoutsWhenHit)
{
    const struct
    {
        uint8_t side;
        int32_t shouts;
    } cases[] = {{1, 1}, {2, 0}};
    for (const auto& c : cases)
    {
        // The clock stands still between the cases. Without this reset the gap used up by side 1
        // would silence side 2 as well, and its zero would prove nothing about hostility.
        ResetGruntSpeechTimers();
        Shouts() = 0;
        CHLOGrunt* soldier = Placed("Enemy_Soldier", c.side, HLOID(500 + c.side));
        ASSERT_NE(soldier, nullptr);
        soldier->SayHit();
        EXPECT_EQ(Shouts(), c.shouts) << "side " << int(c.side);
        EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_HIT_OTHER], clock.m_Time)
            << "the gap is used up either way";
    }
}

TEST_F(GruntHitRemarkWorld, TheNextShoutWaitsForTheOtherSidesGap)
{
    CHLOGrunt* first = Placed("Enemy_Soldier", 1, 510);
    // A second soldier shows that the gap is shared and not kept for each man.
    CHLOGrunt* second = Placed("Enemy_Soldier", 1, 511);
    ASSERT_TRUE(first && second);
    first->SayHit();
    clock.m_Time += 4999;
    second->SayHit();
    EXPECT_EQ(Shouts(), 1);
    // Now exactly 5000 ms after the first shout, which is enough. The attempt held back at 4999 ms
    // did not start the gap anew, or this one would have to wait too.
    clock.m_Time += 1;
    second->SayHit();
    EXPECT_EQ(Shouts(), 2);
}
