// A unit's sight and the threats it tracks, on soldiers made by the game's
// factory in a world without scenery (every ray is clear) and without a sky
// (no fog, full daylight): how far he sees by alertness, the edges of his
// view cone, a crawling or kneeling target, the vertical view angle, the
// sight memo, the awareness step and the choice of his enemy.

#include "Tessaro3/Base/Random.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class UnitSight : public GruntWorld
{
protected:
    // The view cone reads the sine table.
    void SetUp() override
    {
        GruntWorld::SetUp();
        CoreInitTrigLookupTable(4096);
    }
    void TearDown() override
    {
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    // An enemy soldier at the origin facing +z, at an alertness.
    CHLOGrunt* Watcher(int32_t alertness)
    {
        CHLOGrunt* soldier = Place("Enemy_Soldier", 1, 3);
        if (!soldier)
            return nullptr;
        soldier->instance->SetPosition(FVEC3(0, 0, 0), 0);
        soldier->SetRotation(FVEC3(0, 0, 0));
        soldier->SetActive(1);
        soldier->alertness = alertness;
        return soldier;
    }
    // A soldier of the player's side at a point, in a placed stance (1 crawl, 2 kneel, 3 walk).
    CHLOGrunt* Target(const FVEC3& at, int32_t placedStance = 3)
    {
        CHLOGrunt* soldier = Place("SAS_Rifleman", 0, placedStance);
        if (!soldier)
            return nullptr;
        soldier->instance->SetPosition(at, 0);
        soldier->SetActive(1);
        return soldier;
    }
    // A point at a distance and a yaw (degrees from +z toward +x) from the origin.
    static FVEC3 At(float distance, float yaw, float height = 0.0f)
    {
        const float r = yaw * 3.14159265f / 180.0f;
        return FVEC3(distance * std::sin(r), height, distance * std::cos(r));
    }
};

TEST_F(UnitSight, HowFarHeSeesFollowsHisAlertnessTheTargetsStanceAndHisCone)
{
    CHLOGrunt* watcher = Watcher(ALERTNESS_RELAXED);
    ASSERT_NE(watcher, nullptr);
    const float base = watcher->visualRange;
    ASSERT_GT(base, 0.0f);
    const float relaxed = 0.75f * base;
    const float limit = 0.99f * GetLevelSightLimit();
    const float half = 0.5f * watcher->GetViewAngle();
    struct Case
    {
        int32_t alertness;
        int32_t placedStance;
        float distance;
        float yaw;
        int32_t seen;
        const char* what;
    };
    const Case cases[] = {
        {ALERTNESS_SLEEPING, 3, 600.0f, 0.0f, 0, "asleep he sees nothing"},
        {ALERTNESS_RELAXED, 3, 0.95f * relaxed, 0.0f, 1, "relaxed: three quarters of his base distance"},
        {ALERTNESS_RELAXED, 3, 1.05f * relaxed, 0.0f, 0, "relaxed: not beyond"},
        {ALERTNESS_WARY, 3, 0.95f * limit, 0.0f, 1, "wary: to the level's sight limit"},
        {ALERTNESS_WARY, 3, 1.05f * limit, 0.0f, 0, "wary: not beyond it"},
        {ALERTNESS_RELAXED, 1, 0.45f * relaxed, 0.0f, 1, "a crawler inside half the distance"},
        {ALERTNESS_RELAXED, 1, 0.55f * relaxed, 0.0f, 0, "a crawler beyond half of it"},
        {ALERTNESS_RELAXED, 2, 0.70f * relaxed, 0.0f, 1, "a kneeler inside three quarters"},
        {ALERTNESS_RELAXED, 2, 0.80f * relaxed, 0.0f, 0, "a kneeler beyond"},
        {ALERTNESS_WARY, 3, 1000.0f, half - 5.0f, 1, "inside his cone"},
        {ALERTNESS_WARY, 3, 1000.0f, 5.0f - half, 1, "on either side"},
        {ALERTNESS_WARY, 3, 1000.0f, half + 5.0f, 0, "outside it"},
        {ALERTNESS_WARY, 3, 1000.0f, 180.0f, 0, "behind him"},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* target = Target(At(c.distance, c.yaw), c.placedStance);
        ASSERT_NE(target, nullptr);
        watcher->alertness = c.alertness;
        EXPECT_EQ(watcher->CanSee(target, 17, 1, 1, 0), c.seen) << c.what;
        target->SetActive(0);
    }
}

TEST_F(UnitSight, AnEnemyPlacedWithoutAnAlertnessIsAwakeAndOnlyOnePlacedAsleepSeesNothing)
{
    const struct
    {
        int32_t placed; // the placement's alertness
        int32_t start;  // his alertness once made
        int32_t seen;   // a soldier at nine tenths of his base distance
        int32_t after;  // his alertness after the look
        const char* what;
    } cases[] = {
        {0, ALERTNESS_UNSET, 1, ALERTNESS_RELAXED, "none given: his base distance, then relaxed"},
        {9, ALERTNESS_UNSET, 1, ALERTNESS_RELAXED, "past the four levels: as none given"},
        {ALERTNESS_SLEEPING, ALERTNESS_SLEEPING, 0, ALERTNESS_SLEEPING, "placed asleep: he sees nothing"},
        {ALERTNESS_RELAXED, ALERTNESS_RELAXED, 0, ALERTNESS_RELAXED, "relaxed: three quarters of it"},
        {ALERTNESS_WARY, ALERTNESS_WARY, 1, ALERTNESS_WARY, "wary"},
    };
    for (const auto& c : cases)
    {
        CHLOGrunt* watcher = Place("Enemy_Soldier", 1, 3, -1, c.placed);
        ASSERT_NE(watcher, nullptr) << c.what;
        watcher->SetRotation(FVEC3(0, 0, 0));
        watcher->SetActive(1);
        EXPECT_EQ(watcher->alertness, c.start) << c.what;
        EXPECT_EQ(watcher->startAlertness, c.start) << c.what;
        CHLOGrunt* target = Target(At(0.9f * watcher->visualRange, 0.0f));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(watcher->CanSee(target, 17, 1, 1, 0), c.seen) << c.what;
        EXPECT_EQ(watcher->alertness, c.after) << c.what;
        target->SetActive(0);
        watcher->SetActive(0);
    }
}

TEST_F(UnitSight, TheVerticalConeMeasuresTheAngleOfElevation)
{
    CHLOGrunt* watcher = Watcher(ALERTNESS_WARY);
    ASSERT_NE(watcher, nullptr);
    ASSERT_FLOAT_EQ(watcher->secondViewValue, 120.0f);
    // 1500 above and 1000 ahead of his eyes: 56 degrees up, inside half his
    // 120-degree vertical view angle.
    CHLOGrunt* above = Target(FVEC3(0, 1600, 1000));
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(watcher->CanSee(above, 17, 0, 1, 0), 1);
    above->SetActive(0);
    // 2500 above: 68 degrees, outside; without the vertical test he sees him.
    CHLOGrunt* steep = Target(FVEC3(0, 2600, 1000));
    ASSERT_NE(steep, nullptr);
    EXPECT_EQ(watcher->CanSee(steep, 17, 0, 1, 0), 0);
    EXPECT_EQ(watcher->CanSee(steep, 17, 0, 0, 0), 1);
}

TEST_F(UnitSight, WithoutASkyTheLevelStillLetsHimSee)
{
    EXPECT_GT(GetLevelSightLimit(), 5000.0f);
}

TEST_F(UnitSight, TheMemoAnswersForTheSameTargetAndForgetsAnother)
{
    CHLOGrunt* watcher = Watcher(ALERTNESS_WARY);
    CHLOGrunt* first = Target(At(1000.0f, 0.0f));
    CHLOGrunt* second = Target(At(1000.0f, 10.0f));
    ASSERT_TRUE(watcher && first && second);
    const FVEC3 eye(0, 150, 0);
    const FVEC3 point(0, 100, 1000);
    watcher->StoreSightMemo(first, eye, point, 5, 1);
    int32_t seen = 0;
    EXPECT_EQ(watcher->LookUpSightMemo(first, eye + FVEC3(5, 0, 0), point + FVEC3(0, 5, 0), 5, &seen), 1);
    EXPECT_EQ(seen, 1);
    // The target moved more than 10: the ray is cast again.
    EXPECT_EQ(watcher->LookUpSightMemo(first, eye, point + FVEC3(0, 0, 20), 5, &seen), 0);
    // A new target's answer does not keep the old target's bits.
    watcher->StoreSightMemo(second, eye, point, 6, 0);
    EXPECT_EQ(watcher->sightMemo.object, second);
    EXPECT_EQ(watcher->sightMemo.mask, 0u);
    // The eye moved more than 15: the memo is no longer valid.
    EXPECT_EQ(watcher->LookUpSightMemo(second, eye + FVEC3(20, 0, 0), point, 6, &seen), 0);
    EXPECT_EQ(watcher->sightMemo.valid, 0);
}

TEST_F(UnitSight, AwarenessGrowsEvenForAUnitThatSeesNothingFarAndAtOnceUpClose)
{
    CHLOGrunt* watcher = Watcher(ALERTNESS_SLEEPING);
    CHLOGrunt* far = Target(At(2000.0f, 0.0f));
    CHLOGrunt* near = Target(At(300.0f, 0.0f));
    ASSERT_TRUE(watcher && far && near);
    ASSERT_EQ(watcher->GetViewDistance(), 0.0f);
    watcher->TrackThreat(far, 0);
    watcher->TrackThreat(near, 0);
    Frame();
    watcher->UpdateAttention();
    const float awareness = watcher->GetAwareness(far);
    EXPECT_TRUE(std::isfinite(awareness));
    EXPECT_GT(awareness, 0.0f);
    EXPECT_EQ(watcher->IsFullyAwareOf(near), 1) << "within 500 he is fully aware in one frame";
    EXPECT_EQ(watcher->IsFullyAwareOf(far), 0);
}

TEST_F(UnitSight, ADeadEnemyGivesWayToALivingThreat)
{
    CHLOGrunt* watcher = Watcher(ALERTNESS_WARY);
    CHLOGrunt* dead = Target(At(1000.0f, 0.0f));
    CHLOGrunt* alive = Target(At(1000.0f, 30.0f));
    ASSERT_TRUE(watcher && dead && alive);
    watcher->TrackThreat(dead, 0);
    watcher->TrackThreat(alive, 0);
    watcher->SetEngageTarget(dead);
    dead->health = 0.0f;
    EXPECT_EQ(watcher->ChooseTarget(), alive);
    watcher->engageTarget = nullptr;
    EXPECT_EQ(watcher->ChooseTarget(), alive) << "nearer in bearing, but dead";
}

TEST_F(UnitSight, TheSearchTracksWhatHeSeesWithItsCursorInsideTheCandidates)
{
    CHLOGrunt* watcher = Watcher(ALERTNESS_WARY);
    ASSERT_NE(watcher, nullptr);
    for (float yaw : {-20.0f, 0.0f, 20.0f})
        ASSERT_NE(Target(At(1500.0f, yaw)), nullptr);
    ASSERT_NE(Target(At(1500.0f, 180.0f)), nullptr); // behind him
    // A cursor left past the candidates of this search starts again.
    watcher->searchCursor = 11;
    EXPECT_EQ(watcher->SearchSoldierThreats(1, 0), 1);
    EXPECT_GE(watcher->searchCursor, 0);
    EXPECT_LT(watcher->searchCursor, 3);
    watcher->UpdateThreats();
    ASSERT_NE(watcher->engageTarget, nullptr);
    EXPECT_EQ(watcher->engageTarget->side, 0);
    int32_t tracked = 0;
    for (const UnitThreat& threat : watcher->threats)
        tracked += threat.object ? 1 : 0;
    EXPECT_EQ(tracked, 1) << "a unit of another side tracks one threat";
}

// His sighting time follows his eyes, long after the level's start: stamped
// when the search finds an enemy and when a re-check still sees him, left
// alone once the enemy is out of sight.
TEST_F(UnitSight, EverySightingOfAnEnemyStampsTheTimeHeLastSawOne)
{
    CHLOGrunt* watcher = Watcher(ALERTNESS_WARY);
    CHLOGrunt* enemy = Target(At(1500.0f, 0.0f));
    ASSERT_TRUE(watcher && enemy);
    clock.m_Time = 200000;
    EXPECT_EQ(watcher->SawTargetWithin(1000), 0);
    watcher->UpdateThreats();
    ASSERT_TRUE(watcher->IsTrackedThreat(enemy));
    EXPECT_EQ(watcher->targetSeenTime, 200000u) << "found by the search";
    EXPECT_EQ(watcher->SawTargetWithin(1000), 1);

    clock.m_Time = 201000;
    watcher->UpdateThreats();
    ASSERT_TRUE(watcher->IsTrackedThreat(enemy));
    EXPECT_EQ(watcher->targetSeenTime, 201000u) << "kept in sight by the re-check";

    // Behind him he is lost, and the last sighting stands.
    enemy->instance->SetPosition(At(1500.0f, 180.0f), 0);
    clock.m_Time = 202000;
    watcher->UpdateThreats();
    EXPECT_FALSE(watcher->IsTrackedThreat(enemy));
    EXPECT_EQ(watcher->targetSeenTime, 201000u);
    EXPECT_EQ(watcher->SawTargetWithin(1000), 0);
}
} // namespace
