// A grenade thrown on the demo level from a soldier standing on room A's
// floor flies from his hand, comes down on the floor without passing through
// it and bursts there when its fuse has burned.

#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/devices/ParticleFlights.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace demo_ids;

// More frames than the longest fuse lasts.
constexpr int32_t FRAMES_PAST_ANY_FUSE = 100;

using DemoGrenadeThrow = DemoLevelIn<"demogrenadethrow">;
} // namespace

TEST_F(DemoGrenadeThrow, AThrownGrenadeComesDownOnTheFloorAndBurstsThere)
{
    auto* soldier = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(ENGINEER));
    auto* grenade = static_cast<CHLOWeapon*>(g_pHLOManager->GetHLOByID(GRENADE));
    ASSERT_TRUE(soldier && grenade);
    soldier->instance->SetPosition(grenade->GetPosition(), 0);
    ASSERT_EQ(soldier->PickUpWithMessage(grenade), 1);
    soldier->instance->SetPosition(FVEC3(600.0f, 0.0f, 450.0f), 0);
    soldier->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    DemoLevelSession::PlayFrames(2);

    FVEC3 floor;
    ASSERT_NE(g_pEnvironment->FindGround(FVEC3(600.0f, 1.0f, 450.0f), &floor), nullptr);
    ASSERT_EQ(grenade->ThrowGrenade(soldier), 1);
    CParticleGroup* flight = ParticleFlightOf(grenade);
    ASSERT_NE(flight, nullptr);
    float lowest = flight->m_Position.y;
    FVEC3 last = flight->m_Position;
    int32_t frames = 0;
    for (; frames < FRAMES_PAST_ANY_FUSE && ParticleFlightOf(grenade) == flight; frames++)
    {
        last = flight->m_Position;
        lowest = std::min(lowest, last.y);
        DemoLevelSession::PlayFrame();
    }
    EXPECT_LT(frames, FRAMES_PAST_ANY_FUSE) << "the fuse never burned out";
    EXPECT_GE(lowest, floor.y - 1.0f) << "the grenade went through the floor";
    EXPECT_LT(last.y, floor.y + 60.0f) << "the grenade burst in the air";
    EXPECT_GT(std::abs(last.z - 450.0f) + std::abs(last.x - 600.0f), 50.0f)
        << "the grenade never left his hand";
}
