// The player's target cycling over a hand-placed layout: the soldier at the
// origin faces north (+z) and tracks enemies placed at known bearings; the
// choices follow the bearings, tell the level script, and stay with what he
// tracks.

#include "units/GruntTestWorld.h"

#include <cmath>

namespace
{
constexpr int32_t EVENT_TARGET_CYCLED_UP = 53;
constexpr int32_t EVENT_TARGET_CYCLED_DOWN = 54;

class UnitThreatCycle : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        if (HasFatalFailure())
            return;
        me = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(me, nullptr);
        me->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
        me->unitFlags2 &= ~UNIT2_CYCLE_DIRECTION;
    }
    // An enemy at the bearing (degrees, positive to his left of the facing)
    // and the distance from him.
    CHLOGrunt* EnemyAt(float bearing, float distance)
    {
        CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
        if (!enemy)
            return nullptr;
        const float yaw = -bearing * 3.14159265f / 180.0f;
        enemy->instance->SetPosition(FVEC3(distance * std::sin(yaw), 0.0f, distance * std::cos(yaw)), 0);
        return enemy;
    }
    void Track(std::initializer_list<CHLOGrunt*> enemies)
    {
        int32_t i = 0;
        for (CHLOGrunt* enemy : enemies)
            me->threats[i++] = UnitThreat{enemy, {}};
        for (; i < 3; ++i)
            me->threats[i] = UnitThreat{nullptr, {}};
    }

    CHLOGrunt* me = nullptr;
};
} // namespace

TEST_F(UnitThreatCycle, BearingsAreMeasuredFromHisFacing)
{
    const struct
    {
        float bearing;
        float distance;
    } rows[] = {{0.0f, 500.0f}, {30.0f, 800.0f}, {-30.0f, 800.0f}, {170.0f, 300.0f}, {-170.0f, 2000.0f}};
    for (const auto& row : rows)
    {
        CHLOGrunt* enemy = EnemyAt(row.bearing, row.distance);
        ASSERT_NE(enemy, nullptr);
        EXPECT_NEAR(me->GetBearingTo(enemy), row.bearing, 0.01f) << row.bearing;
    }
    // Turned round, the same enemy lies behind him.
    CHLOGrunt* ahead = EnemyAt(0.0f, 500.0f);
    me->SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
    EXPECT_NEAR(std::fabs(me->GetBearingTo(ahead)), 180.0f, 0.01f);
}

TEST_F(UnitThreatCycle, NextAndPreviousTakeTheNearestBearingBeyondTheEngagedEnemys)
{
    CHLOGrunt* left40 = EnemyAt(40.0f, 900.0f);
    CHLOGrunt* left10 = EnemyAt(10.0f, 2000.0f);
    CHLOGrunt* right25 = EnemyAt(-25.0f, 600.0f);
    CHLOGrunt* untracked = EnemyAt(20.0f, 500.0f);
    ASSERT_TRUE(left40 && left10 && right25 && untracked);
    Track({left40, right25, left10});
    me->engageTarget = right25;

    EXPECT_EQ(me->SelectNextThreat(), 1);
    EXPECT_EQ(me->engageTarget, left10); // 10 is the nearest above -25; the untracked 20 never counts
    EXPECT_NE(me->unitFlags2 & CHLOUnit::UNIT2_PLAYER_PICK, 0u);
    EXPECT_EQ(me->SelectNextThreat(), 1);
    EXPECT_EQ(me->engageTarget, left40);
    // Nothing lies beyond the last one: the engaged enemy stays.
    EXPECT_EQ(me->SelectNextThreat(), 0);
    EXPECT_EQ(me->engageTarget, left40);
    EXPECT_EQ(me->SelectPreviousThreat(), 1);
    EXPECT_EQ(me->engageTarget, left10);

    // Each choice told the level script which way it went.
    std::vector<std::vector<int32_t>> cycled;
    for (const auto& event : Events())
        if (event[0] == EVENT_TARGET_CYCLED_UP || event[0] == EVENT_TARGET_CYCLED_DOWN)
            cycled.push_back(event);
    const std::vector<std::vector<int32_t>> expected = {{EVENT_TARGET_CYCLED_UP, me->GetId()},
                                                        {EVENT_TARGET_CYCLED_UP, me->GetId()},
                                                        {EVENT_TARGET_CYCLED_DOWN, me->GetId()}};
    EXPECT_EQ(cycled, expected);
}

TEST_F(UnitThreatCycle, CyclingTurnsBackAtEitherEnd)
{
    CHLOGrunt* a = EnemyAt(-30.0f, 700.0f);
    CHLOGrunt* b = EnemyAt(0.0f, 700.0f);
    CHLOGrunt* c = EnemyAt(30.0f, 700.0f);
    ASSERT_TRUE(a && b && c);
    Track({c, a, b});
    me->engageTarget = a;
    const CHLOGrunt* expected[] = {b, c, b, a, b, c};
    for (const CHLOGrunt* next : expected)
    {
        EXPECT_EQ(me->CycleThreat(), 1);
        EXPECT_EQ(me->engageTarget, next);
    }
}

TEST_F(UnitThreatCycle, NothingIsChosenWithoutAnEngagedEnemyOrAnotherThreat)
{
    CHLOGrunt* only = EnemyAt(10.0f, 700.0f);
    ASSERT_NE(only, nullptr);
    Track({only});
    me->engageTarget = nullptr;
    EXPECT_EQ(me->CycleThreat(), 0);
    EXPECT_EQ(me->engageTarget, nullptr);
    me->engageTarget = only;
    EXPECT_EQ(me->CycleThreat(), 0);
    EXPECT_EQ(me->engageTarget, only);
    EXPECT_EQ(me->unitFlags2 & CHLOUnit::UNIT2_PLAYER_PICK, 0u);
    // A forced target holds the choice: no other enemy can be engaged.
    CHLOGrunt* other = EnemyAt(-10.0f, 700.0f);
    Track({only, other});
    me->forcedTarget = only;
    EXPECT_EQ(me->SelectPreviousThreat(), 1);
    EXPECT_EQ(me->engageTarget, only);
    me->forcedTarget = nullptr;
}
