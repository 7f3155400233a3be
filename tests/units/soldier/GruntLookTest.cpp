// How a soldier looks about: the idle look timers and their ranges, a
// follower's aim stray, the look pattern cycle, turning on the spot, and the
// small queries on his sight memo and speech.

#include "Tessaro3/Base/Random.h"
#include "units/GruntTestWorld.h"
#include "units/weapons/HLOItem.h"

#include <cmath>

namespace
{
class GruntLook : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        if (HasFatalFailure())
            return;
        CoreInitRandomTables(1234);
        soldier = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(soldier, nullptr);
    }
    CHLOGrunt* soldier = nullptr;
};
} // namespace

TEST_F(GruntLook, TheIdleTimersDrawNewValuesOnlyWhenTheyRunOut)
{
    soldier->lookYawTime = soldier->idleFaceTime = 0;
    for (int32_t round = 0; round < 50; ++round)
    {
        clock.m_Time += 5000; // past any timer
        soldier->UpdateLookYawOffset();
        soldier->UpdateIdleFaceAngles();
        const uint32_t now = clock.m_Time;
        EXPECT_GE(soldier->lookYawTime, now + 1000);
        EXPECT_LE(soldier->lookYawTime, now + 2500);
        EXPECT_LE(std::fabs(soldier->lookYawOffset), 22.5f);
        EXPECT_GE(soldier->idleFaceTime, now + 2000);
        EXPECT_LE(soldier->idleFaceTime, now + 4000);
        EXPECT_LE(std::fabs(soldier->idleFaceAngles.x), 5.0f);
        EXPECT_LE(std::fabs(soldier->idleFaceAngles.y), 10.0f);
        EXPECT_EQ(soldier->idleFaceAngles.z, 0.0f);
        // Before they run out nothing changes.
        const float offset = soldier->lookYawOffset;
        const FVEC3 face = soldier->idleFaceAngles;
        clock.m_Time += 500;
        soldier->UpdateLookYawOffset();
        soldier->UpdateIdleFaceAngles();
        EXPECT_EQ(soldier->lookYawOffset, offset);
        EXPECT_EQ(soldier->idleFaceAngles.y, face.y);
    }
    // A reaction to fire looks straight and waits again.
    soldier->ResetLookYawOffset();
    EXPECT_EQ(soldier->lookYawOffset, 0.0f);
    EXPECT_GE(soldier->lookYawTime, clock.m_Time + 1000);
}

TEST_F(GruntLook, AFollowersAimStraysLessTheLongerSinceHisRouteEnded)
{
    soldier->behaviour = BEHAVIOUR_FOLLOW_LEADER;
    soldier->unitFlags |= UNIT_HELD;
    struct Row
    {
        uint32_t sinceRouteEnd;
        float bound; // 90 x (1 - since / 30000); none below 0.1
    };
    const Row rows[] = {{0, 90.0f}, {15000, 45.0f}, {27000, 9.0f}, {28000, 0.0f}, {60000, 0.0f}};
    for (const Row& row : rows)
    {
        float largest = 0.0f;
        for (int32_t i = 0; i < 40; ++i)
        {
            clock.m_Time = 100000;
            soldier->routeEndTime = clock.m_Time - row.sinceRouteEnd;
            soldier->aimJitterTime = 0;
            soldier->UpdateAimJitter();
            largest = std::max(largest, std::fabs(soldier->aimJitter));
            EXPECT_GE(soldier->aimJitterTime, clock.m_Time + 2000);
            EXPECT_LE(soldier->aimJitterTime, clock.m_Time + 7000);
        }
        EXPECT_LE(largest, row.bound + 0.001f) << row.sinceRouteEnd;
        if (row.bound > 0.0f)
        {
            EXPECT_GT(largest, row.bound * 0.5f) << row.sinceRouteEnd;
        }
    }
    // Not held by an order: no stray at all.
    soldier->unitFlags &= ~UNIT_HELD;
    soldier->UpdateAimJitter();
    EXPECT_EQ(soldier->aimJitter, 0.0f);
}

TEST_F(GruntLook, LookPatternModeThreeVisitsTheEntriesInTurn)
{
    soldier->behaviour = BEHAVIOUR_FOLLOW_WAYPOINTS;
    soldier->moveState = MOVESTATE_HOLD_POSITION;
    soldier->lookPatternMode = 3;
    soldier->lookPatternIndex = 0;
    soldier->lookPatternTime = 0;
    const float yaws[4] = {10.0f, 100.0f, 190.0f, 280.0f};
    for (int32_t i = 0; i < 4; ++i)
        soldier->lookPattern[i] = {yaws[i], uint32_t(1000 * (i + 1))};
    const int32_t expected[] = {1, 2, 3, 0, 1};
    for (int32_t index : expected)
    {
        clock.m_Time += 5000;
        soldier->LookPatternStep();
        EXPECT_EQ(soldier->lookPatternIndex, index);
        EXPECT_EQ(soldier->baseRotation.y, yaws[index]);
        EXPECT_EQ(soldier->moveState, MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
        EXPECT_EQ(soldier->lookPatternTime, clock.m_Time + soldier->lookPattern[index].durationMs);
        // Until the entry's time has passed the look stays.
        clock.m_Time += 10;
        soldier->LookPatternStep();
        EXPECT_EQ(soldier->lookPatternIndex, index);
    }
    // An engaged enemy takes his eyes off the pattern.
    soldier->engageTarget = soldier;
    clock.m_Time += 50000;
    soldier->LookPatternStep();
    EXPECT_EQ(soldier->lookPatternIndex, 1);
    soldier->engageTarget = nullptr;
}

TEST_F(GruntLook, ATurnOfTwoDegreesOrLessEndsAtOnce)
{
    FVEC3 rotation(0.0f, 90.0f, 0.0f);
    EXPECT_EQ(soldier->TurnOnSpotStep(rotation, FVEC3(0.0f, 92.0f, 0.0f)), 1);
    EXPECT_EQ(rotation.y, 90.0f);
    EXPECT_EQ(soldier->TurnOnSpotStep(rotation, FVEC3(0.0f, 88.5f, 0.0f)), 1);
    // Farther: he turns toward it without passing it.
    const float rate = 3.0f * soldier->GetTurnRate();
    ASSERT_GT(rate, 0.0f);
    FVEC3 turning(0.0f, 90.0f, 0.0f);
    const int32_t arrived = soldier->TurnOnSpotStep(turning, FVEC3(0.0f, 180.0f, 0.0f));
    EXPECT_EQ(arrived, 0);
    EXPECT_GE(turning.y, 90.0f);
    EXPECT_LE(turning.y, 180.0f);
}

TEST_F(GruntLook, SightMemoAndSpeechQueries)
{
    // Bits 5 to 21 of the sight memo: the parts of his enemy he sees.
    soldier->stateBits = 0x3FFFE0 | 0x1F | 0x400000;
    EXPECT_EQ(soldier->CountVisibleBodyBits(), 17);
    soldier->stateBits = 0x1F;
    EXPECT_EQ(soldier->SeesAnyBodyBit(), 0);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(enemy, nullptr);
    soldier->engageTarget = enemy;
    soldier->placementMode = 1;
    soldier->stateBits = 0xFF << 5; // 8 of 17
    EXPECT_NEAR(soldier->GetTargetVisibleFraction(), 8.0f / 17.0f, 1e-6f);
    EXPECT_EQ(soldier->GetEngageMode(), 3);
    soldier->stateBits = 0x1FF << 5; // 9 of 17: more than half
    EXPECT_EQ(soldier->GetEngageMode(), 1);
    soldier->engageTarget = nullptr;
    EXPECT_EQ(soldier->GetTargetVisibleFraction(), 1.0f);

    // The speaking mark blinks for 3 s after he spoke, bright each first half
    // second of the clock.
    EXPECT_EQ(soldier->GetSpeakingIndicatorAlpha(), 0);
    clock.m_Time = 20200;
    soldier->MarkSpoken();
    EXPECT_EQ(soldier->GetSpeakingIndicatorAlpha(), 255);
    clock.m_Time = 20700;
    EXPECT_EQ(soldier->GetSpeakingIndicatorAlpha(), 63);
    clock.m_Time = 23200;
    EXPECT_EQ(soldier->GetSpeakingIndicatorAlpha(), 0);
}
