// The blows features take from collisions on the demo level: the yard's
// barrel hears of a blow through its instance's collision callback, and its
// next update takes the blow from its health: a light knock dents it, a hard
// one bursts it as a shot would.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoFeatureImpact = PlayedDemoLevelIn<"demofeatureimpact">;

TEST_F(DemoFeatureImpact, ABlowToTheBarrelsInstanceTakesItsStrengthFromTheBarrelAtItsNextUpdate)
{
    auto* barrel = dynamic_cast<CHLOFeature*>(g_pHLOManager->GetHLOByID(YARD_BARREL));
    auto* crate = dynamic_cast<CHLOFeature*>(g_pHLOManager->GetHLOByID(DROPPED_CRATE));
    ASSERT_TRUE(barrel && crate && barrel->instance && crate->instance);
    ASSERT_NE(barrel->instance->m_DamageCallback, nullptr) << "the barrel's instance takes blows";
    // Settled on the ground, the barrel has lost nothing by lying there.
    Frames(3 * 25);
    const float full = barrel->health;
    ASSERT_GT(full, 0.0f);

    struct Case
    {
        const char* blow;
        float strength;
        bool burst;
    };
    const Case cases[] = {
        {"a knock from the crate dents it", 10.0f, false},
        {"a second knock dents it further", 5.0f, false},
        {"a hard blow bursts it", 100.0f, true},
    };
    float before = full;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blow);
        EXPECT_EQ(barrel->instance->m_DamageCallback(barrel->instance, c.strength, crate->instance), 1)
            << "the contact stays";
        EXPECT_EQ(barrel->health, before) << "the blow waits for the barrel's update";
        Frames(1);
        if (c.burst)
            EXPECT_EQ(barrel->health, 0.0f);
        else
            EXPECT_FLOAT_EQ(barrel->health, before - c.strength);
        before = barrel->health;
        Frames(1);
        EXPECT_EQ(barrel->health, before) << "one blow is taken once";
    }
}
} // namespace
