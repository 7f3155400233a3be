// Remarks with shared timers: the hit remark of soldiers of the other sides
// (only a side that side 0 regards as hostile prepares a shout, and the next
// waits 5000 ms) and the sighting remark (3000 ms between any two).

#include "units/soldier/HLOGrunt.h"

#include "support/world/SquadWorld.h"

#include <gtest/gtest.h>

namespace
{
int32_t& Shouts()
{
    static int32_t shouts = 0;
    return shouts;
}

class GruntRemarkTimersWorld : public ::testing::Test, public SquadWorldParts
{
protected:
    void SetUp() override
    {
        Start("GruntRemarkTimersTest", 100000);
        savedLinks = g_GruntSpeechLinks;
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

TEST_F(GruntRemarkTimersWorld, OnlyASideHostileToSideZeroShoutsWhenHit)
{
    const struct
    {
        uint8_t side;
        int32_t shouts;
    } cases[] = {{1, 1}, {2, 0}};
    for (const auto& c : cases)
    {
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

TEST_F(GruntRemarkTimersWorld, TheNextShoutWaitsForTheOtherSidesGap)
{
    CHLOGrunt* first = Placed("Enemy_Soldier", 1, 510);
    CHLOGrunt* second = Placed("Enemy_Soldier", 1, 511);
    ASSERT_TRUE(first && second);
    first->SayHit();
    clock.m_Time += 4999;
    second->SayHit();
    EXPECT_EQ(Shouts(), 1);
    clock.m_Time += 1;
    second->SayHit();
    EXPECT_EQ(Shouts(), 2);
}

TEST_F(GruntRemarkTimersWorld, ASightingRemarkWaitsThreeSecondsAfterAnyOther)
{
    CHLOGrunt* first = Placed("Enemy_Soldier", 1, 520);
    CHLOGrunt* second = Placed("Enemy_Soldier", 1, 521);
    ASSERT_TRUE(first && second);
    first->lastSpeechTime = second->lastSpeechTime = 0;
    first->SaySighting();
    EXPECT_EQ(first->lastSpeechTime, clock.m_Time);
    EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_SIGHTING], clock.m_Time);
    clock.m_Time += 2999;
    second->SaySighting();
    EXPECT_EQ(second->lastSpeechTime, 0u);
    clock.m_Time += 1;
    second->SaySighting();
    EXPECT_EQ(second->lastSpeechTime, clock.m_Time);
}
