// Routing over the level's own world (g_pEnvironment) rather than a test's
// grid: cover points find the instances they belong to and lose their cover
// when the instance is destroyed, and a build with no world is safe.

#include "routing/RoutingWorld.h"
#include "routing/CoverPointManager.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "support/LogCapture.h"
#include "support/world/RoutingGridWorld.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Puts its own world in g_pEnvironment for the length of a test and hands the earlier one back
// afterwards, even when the test has set the pointer to null.
class RoutingLevelWorld : public ::testing::Test
{
protected:
    RoutingLevelWorld()
        : world(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr)
    {
        crate.m_BoxA.Set(FVEC3(-10, 0, -10), FVEC3(10, 20, 10));
        previous = g_pEnvironment;
        g_pEnvironment = &world;
    }
    ~RoutingLevelWorld() override
    {
        g_pEnvironment = previous;
        // Runs while the world and crate members still exist, since members are destroyed after
        // this body.
        RemoveRoutingData();
    }

    LogCapture log;
    RoutingTestClock clock;
    // Declared before the world, so the object outlives the world whose instance was made from it.
    CEnvObject crate;
    CEnvironment world;
    CEnvironment* previous = nullptr;
};

TEST_F(RoutingLevelWorld, CoverOfADestroyedInstanceIsDisabled)
{
    // The instance must exist before the cover text is read: Read already matches the name Crate
    // to it, while Nothing matches no instance and leaves a hash of 0.
    CEnvInstance* instance =
        world.CreateInstance("Crate", &crate, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(g_pRoutingWorld, &EnvironmentRouting());
    std::string text =
        "2 ENVCOVERPOINT 0 1 A 0 0 0 0 0 0 0 90 7500 180 180 500 1 10 1 1 Crate 0 0 "
        "ENVCOVERPOINT 1 1 B 0 0 0 0 0 0 0 90 7500 180 180 500 1 10 1 1 Nothing 0 0 ENDCOVERPOINTS";
    char* cursor = text.data();
    CCoverPointManager covers;
    ASSERT_EQ(covers.Read(&cursor, 106), 1);
    EXPECT_EQ(covers.GetCoverPoint(0)->m_ObjectHash, instance->m_NameHash);
    EXPECT_EQ(covers.GetCoverPoint(1)->m_ObjectHash, 0u);
    covers.LinkToWorld();
    EXPECT_EQ(covers.GetCoverPoint(0)->m_pInstance, instance);
    clock.Set(10);
    covers.Update();
    EXPECT_TRUE(covers.GetCoverPoint(0)->Enabled()) << "not damageable";
    // Negative health alone is not set up here; the flag comes first, then MakeDamagable, whose
    // success is asserted because m_pDamage is dereferenced next.
    instance->m_Flags |= EIFLAG_DAMAGEABLE;
    ASSERT_EQ(instance->MakeDamagable(), 1);
    instance->m_pDamage->health = -1.0f;
    clock.Set(2010);
    covers.Update();
    EXPECT_FALSE(covers.GetCoverPoint(0)->Enabled());
    EXPECT_TRUE(covers.GetCoverPoint(1)->Enabled());
}

TEST_F(RoutingLevelWorld, WithoutAWorldTheBuildMakesOneBlockedLeaf)
{
    g_pEnvironment = nullptr;
    constructRoutingData(EnvironmentRouting());
    ASSERT_NE(TheQuadTree, nullptr);
    EXPECT_FALSE(TheQuadTree->Routable());
    EXPECT_EQ(RoutingMarkerCount, 0u);
    ASSERT_NE(TheRouter, nullptr);
    // With no markers, index 0 is out of range, so even equal start and goal give ROUTE_NONE.
    EXPECT_EQ(TheRouter->Search(0, 0, 1), ROUTE_NONE);
}
} // namespace
