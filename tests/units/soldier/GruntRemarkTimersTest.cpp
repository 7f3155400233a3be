// Remarks with shared timers: the hit remark of soldiers of the other sides
// (only a side that side 0 regards as hostile prepares a shout, and the next
// waits 5000 ms) and the sighting remark (3000 ms between any two).

#include "units/soldier/HLOGrunt.h"

#include "support/world/RecordingVehicle.h"
#include "support/world/SquadWorld.h"

#include <gtest/gtest.h>

namespace
{
int32_t& Shouts()
{
    static int32_t shouts = 0;
    return shouts;
}

// The level events sent, with their blocks as the sender fills them; the
// spot-line query is answered as a level script would.
std::vector<std::vector<int32_t>>& SpotQueries()
{
    static std::vector<std::vector<int32_t>> queries;
    return queries;
}
int32_t AnswerSpotLine(int32_t code, int32_t* block)
{
    constexpr int32_t EVENT_QUERY_SPOT_LINE = 91;
    if (code != EVENT_QUERY_SPOT_LINE)
        return 0;
    SpotQueries().emplace_back(block, block + 5);
    block[2] = int32_t(2581u | 2160u << 16);
    return 1;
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

// A soldier of the local side who attacks a fixed mount asks the level script
// for his lines: the loud and the quiet line share one word, low half and high
// half, and the two words after it go to his speech call.
TEST_F(GruntRemarkTimersWorld, AFixedMountsSpotLineIsAskedWithBothLinesInOneWord)
{
    CHLOGrunt* soldier = Placed("SAS_Rifleman", 0, 530);
    ASSERT_NE(soldier, nullptr);
    RecordingVehicle gun(PROPULSION_NONE, 1, 901);
    gun.attacksThisFrame = 1;
    SpotQueries().clear();
    HLOLevelEventSender saved = g_pfnHLOLevelEvent;
    g_pfnHLOLevelEvent = AnswerSpotLine;
    soldier->ReportAttack(&gun);
    g_pfnHLOLevelEvent = saved;
    ASSERT_EQ(SpotQueries().size(), 1u);
    const std::vector<int32_t> expected = {530, 901, int32_t(1460u | 3090u << 16), 0, 0};
    EXPECT_EQ(SpotQueries()[0], expected);
    EXPECT_EQ(soldier->lastSpeechTime, clock.m_Time) << "he says the line the script named";
}
