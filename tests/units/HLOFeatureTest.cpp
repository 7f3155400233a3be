// Features and destructible structures: armour, the end of health, the
// structure's fuse and the level script's say over its explosions.

#include "units/HLOFeature.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "units/HLOEvents.h"
#include "units/HLOManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Events the structure and feature send, in order, as code and first argument word. SetUp points
// the global sender at RecordEvent and clears this list, so each test compares it with exactly
// what its own calls caused. The fixture's objects, clock and manager are reached through globals,
// which SetUp installs before creating anything.
std::vector<std::vector<int32_t>> s_Events;
int32_t s_DestroyedAnswer = 1;

// Writes its reply into the caller's argument block, so a destroyed-object event must arrive with
// at least three words; other codes need only one.
int32_t RecordEvent(int32_t code, int32_t* args)
{
    s_Events.push_back({code, args[0]});
    if (code == HLOEVENT_OBJECT_DESTROYED)
        args[2] = s_DestroyedAnswer;
    return 0;
}

class HLOFeatureFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = TrackedNew<CHLOManager>("HLOFeatureTest", MEMCAT_DEFAULT, 3, 10, 1);
        manager->factory = [](HLOPlacement& placement) -> CHLO*
        {
            // The tests' numbers rest on the first two values: 100 is full health and 10 is the
            // armour taken off a hit.
            const ObjectDamageStats stats{100.0f, 10.0f, 1, -1.0f, 0.0f, ""};
            // release() gives up the tracked pointer's ownership, so whoever called the factory
            // receives a bare object.
            if (placement.type == HLOTYPE_FEATURE)
                return TrackedNew<CHLOFeature>("HLOFeatureTest", MEMCAT_DEFAULT, placement, nullptr, 0u,
                                               stats)
                    .release();
            return TrackedNew<CHLODestructible>("HLOFeatureTest", MEMCAT_DEFAULT, placement, nullptr, 0u,
                                                stats)
                .release();
        };
        g_pHLOManager = manager.get();
        savedClock = g_pGameClock;
        // Fuse times are counted from this 1000.
        clock.m_Time = 1000;
        g_pGameClock = &clock;
        savedSender = g_pfnHLOLevelEvent;
        g_pfnHLOLevelEvent = RecordEvent;
        s_Events.clear();
        s_DestroyedAnswer = 1;
        HLOPlacement placement;
        placement.flags = HLOFLAG_ACTIVE;
        placement.type = HLOTYPE_FEATURE;
        placement.id = 1;
        feature = static_cast<CHLOFeature*>(CreateHLO_callback(placement));
        // The placement is reused: the active flag carries over, and the type must match the
        // factory's branch for the cast below to hold.
        placement.type = HLOTYPE_DESTRUCTIBLE;
        placement.id = 2;
        structure = static_cast<CHLODestructible*>(CreateHLO_callback(placement));
    }
    // Puts the globals back before the fixture's own clock and manager are destroyed, so none is
    // left pointing at them.
    void TearDown() override
    {
        g_pfnHLOLevelEvent = savedSender;
        g_pGameClock = savedClock;
        g_pHLOManager = nullptr;
    }

    TrackedPtr<CHLOManager> manager;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    HLOLevelEventSender savedSender = nullptr;
    CHLOFeature* feature = nullptr;
    CHLODestructible* structure = nullptr;
};
} // namespace

TEST_F(HLOFeatureFixture, ArmourReducesDamageAndABrokenFeatureIsReportedAndPutAway)
{
    // A hit of 5 is below the armour of 10: it does nothing, and must not add health.
    feature->TakeDamage(nullptr, 5.0f, 1.0f, nullptr, 0);
    EXPECT_FLOAT_EQ(feature->health, 100.0f);
    // 40 less 10 of armour costs 30, so 100 becomes 70.
    feature->TakeImpact(40.0f, nullptr, FVEC3(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(feature->health, 70.0f);
    // More than the health left: it stops at exactly 0, not below.
    feature->ApplyDamage(200.0f, structure, 0);
    EXPECT_EQ(feature->health, 0.0f);
    EXPECT_EQ(s_Events, (std::vector<std::vector<int32_t>>{{HLOEVENT_FEATURE_DESTROYED, 1}}));
    // Without a destroyed model it disappears, and takes no more damage.
    EXPECT_FALSE(feature->flags & HLOFLAG_ACTIVE);
    feature->ApplyDamage(200.0f, nullptr, 0);
    EXPECT_EQ(s_Events.size(), 1u);
}

TEST_F(HLOFeatureFixture, AStructureBurnsItsFuseThenIsDestroyed)
{
    // The hit lands at 1000, so the bounds below allow a fuse of 600 to 1000 ms.
    structure->ApplyDamage(500.0f, feature);
    EXPECT_TRUE(structure->flags & DESTRUCTIBLE_FUSE_BURNING);
    EXPECT_GE(structure->dueTime, 1600u);
    EXPECT_LE(structure->dueTime, 2000u);
    // Damage while the fuse burns is refused.
    structure->ApplyDamage(500.0f, feature);
    // One entry after two hits: the destroyed event goes out when the fuse is lit, not when it
    // ends.
    EXPECT_EQ(s_Events, (std::vector<std::vector<int32_t>>{{HLOEVENT_OBJECT_DESTROYED, 2}}));
    // One past the latest due time allowed above, so the fuse has run out whichever time was
    // picked.
    clock.m_Time = 2001;
    structure->SecondaryUpdate();
    EXPECT_FALSE(structure->flags & DESTRUCTIBLE_FUSE_BURNING);
    EXPECT_EQ(s_Events.back(), (std::vector<int32_t>{HLOEVENT_QUERY_DESTRUCTION, 2}));
    EXPECT_FALSE(structure->flags & HLOFLAG_ACTIVE);
    structure->Reset();
    EXPECT_FLOAT_EQ(structure->health, 100.0f);
}

TEST_F(HLOFeatureFixture, AProtectedStructureTakesNoDamageButAFinishStillDestroysIt)
{
    structure->flags |= DESTRUCTIBLE_PROTECTED;
    structure->ApplyDamage(500.0f, nullptr);
    EXPECT_FLOAT_EQ(structure->health, 100.0f);
    // Unlike ApplyDamage, this path ignores the protected flag; health ends at 0 and no level
    // event is sent.
    structure->ReduceHealth(200.0f, nullptr, 1);
    EXPECT_EQ(structure->health, 0.0f);
    EXPECT_TRUE(s_Events.empty());
}
