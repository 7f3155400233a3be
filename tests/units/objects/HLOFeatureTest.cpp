// Features and destructible structures: armour, the end of health, the
// structure's fuse and the level script's say over its explosions.

#include "units/objects/HLOFeature.h"
#include "units/HLOTestWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Tests how features and destructible structures lose health and what they report when it runs
// out. Each test starts from a fresh world at time 1000 holding one feature with ID 1 and one
// structure with ID 2, which can serve as each other's attacker. Damage goes in through the
// objects' own methods, and the tests then read health, flags and the events gathered by the
// world.
class HLOFeatureFixture : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                const ObjectDamageStats stats{100.0f, 10.0f, 1, -1.0f, 0.0f, ""};
                if (placement->objectType == HLOTYPE_FEATURE)
                    return TrackedNew<CHLOFeature>("HLOFeatureTest", MEMCAT_DEFAULT, *placement, nullptr, 0u,
                                                   stats)
                        .release();
                return TrackedNew<CHLODestructible>("HLOFeatureTest", MEMCAT_DEFAULT, *placement, nullptr, 0u,
                                                    stats)
                    .release();
            },
            1000);
        feature = static_cast<CHLOFeature*>(Make(HLOTYPE_FEATURE, 1));
        structure = static_cast<CHLODestructible*>(Make(HLOTYPE_DESTRUCTIBLE, 2));
    }

    CHLOFeature* feature = nullptr;
    CHLODestructible* structure = nullptr;
};
} // namespace

TEST_F(HLOFeatureFixture, ArmourReducesDamageAndABrokenFeatureIsReportedAndPutAway)
{
    feature->TakeDamage(nullptr, 5.0f, 1.0f, nullptr, 0);
    EXPECT_FLOAT_EQ(feature->health, 100.0f);
    // Armour of 10 comes off each hit: the 5 above did nothing, and 40 here takes 30, leaving 70.
    feature->TakeImpact(40.0f, nullptr, FVEC3(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(feature->health, 70.0f);
    feature->ApplyDamage(200.0f, structure, 0);
    EXPECT_EQ(feature->health, 0.0f);
    // The event carries the broken object's ID first, then the attacker's.
    EXPECT_EQ(Events(), (std::vector<std::vector<int32_t>>{{HLOEVENT_FEATURE_DESTROYED, 1, 2}}));
    // Without a destroyed model it disappears, and takes no more damage.
    EXPECT_FALSE(feature->flags & HLOFLAG_ACTIVE);
    feature->ApplyDamage(200.0f, nullptr, 0);
    EXPECT_EQ(Events().size(), 1u);
}

TEST_F(HLOFeatureFixture, AStructureBurnsItsFuseThenIsDestroyed)
{
    structure->ApplyDamage(500.0f, feature);
    EXPECT_TRUE(structure->flags & DESTRUCTIBLE_FUSE_BURNING);
    // The fuse lasts 600 to 1000 ms from the clock's 1000, so the due time is tested as a range.
    EXPECT_GE(structure->dueTime, 1600u);
    EXPECT_LE(structure->dueTime, 2000u);
    // Damage while the fuse burns is refused.
    structure->ApplyDamage(500.0f, feature);
    EXPECT_EQ(Events(), (std::vector<std::vector<int32_t>>{{HLOEVENT_OBJECT_DESTROYED, 2, 1}}));
    // One past the latest due time, so the fuse has run out whatever length it got.
    clock.m_Time = 2001;
    structure->SecondaryUpdate();
    EXPECT_FALSE(structure->flags & DESTRUCTIBLE_FUSE_BURNING);
    EXPECT_EQ(Events().back(), (std::vector<int32_t>{HLOEVENT_QUERY_DESTRUCTION, 2, 0}));
    EXPECT_FALSE(structure->flags & HLOFLAG_ACTIVE);
    structure->Reset();
    EXPECT_FLOAT_EQ(structure->health, 100.0f);
}

TEST_F(HLOFeatureFixture, AProtectedStructureTakesNoDamageButAFinishStillDestroysIt)
{
    structure->flags |= DESTRUCTIBLE_PROTECTED;
    structure->ApplyDamage(500.0f, nullptr);
    EXPECT_FLOAT_EQ(structure->health, 100.0f);
    // With 1 as its last argument ReduceHealth gets past the protected flag that stopped
    // ApplyDamage, and it ends the health without raising an event.
    structure->ReduceHealth(200.0f, nullptr, 1);
    EXPECT_EQ(structure->health, 0.0f);
    EXPECT_TRUE(Events().empty());
}
