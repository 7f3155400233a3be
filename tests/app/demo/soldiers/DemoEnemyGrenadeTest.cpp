// An enemy soldier throws a grenade on the demo level by his own decision:
// the sentry of room B, standing in the yard, sees a squad member manning
// the gun stand, a target worth a grenade, takes his grenade in hand, and the
// grenade leaves his hand, flies toward the stand and bursts near it. Nothing
// but the level frame moves him.

#include "support/demo/DemoIds.h"
#include "support/demo/GroundDistance.h"
#include "support/demo/RecordedInput.h"
#include "support/devices/ParticleFlights.h"
#include "support/world/LiveExplosions.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ExplosionManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;
// Frames for him to make out the gunner and make up his mind, and for the
// grenade's fuse.
constexpr int32_t DECISION_FRAMES = 400;
constexpr int32_t FUSE_FRAMES = 150;

using DemoEnemyGrenade = PlayedDemoLevelIn<"demoenemygrenade">;

CHLOWeapon* CarriedGrenade(CHLOGrunt* soldier)
{
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (CHLOItem* item = soldier->inventory[i];
            item && item->IsWeapon() && item->IsExplosiveGrenade() && item->GetCount() > 0)
            return static_cast<CHLOWeapon*>(item);
    return nullptr;
}

TEST_F(DemoEnemyGrenade, TheSentryThrowsHisGrenadeAtTheGunnerOfTheStandAndItBurstsThere)
{
    CHLOGrunt* sniper = Soldier(SNIPER);
    CHLOGrunt* sentry = Soldier(SENTRY);
    auto* stand = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(GUN_STAND));
    ASSERT_TRUE(sniper && sentry && stand);
    ASSERT_NE(g_pAIHandler, nullptr);
    // Only the sentry fights; the gunner lives through whatever comes.
    g_pAIHandler->SetOwnSideAIFlag(0);
    sniper->SetDamageImmune(1);
    sniper->instance->SetPosition(stand->GetPosition() + FVEC3(0.0f, 0.0f, 60.0f), 1);
    Frames(2);
    int32_t kind = 0, index = 0;
    ASSERT_EQ(stand->FindSeatForGrunt(sniper, &kind, &index), 1);
    ASSERT_EQ(sniper->EnterVehicle(stand, kind, index, 0, 0), 1);
    ASSERT_EQ(sniper->vehicle, stand);
    // The sentry, facing west as on his post, 550 east of the stand: within
    // the reach of a throw of this grenade whatever joint of the gunner he
    // aims at. His throw follows his aim, and his aim moves over the joints of
    // the gunner he sees (the knees showing under the gun as well as the
    // chest); from farther off a throw aimed low lands and rolls short.
    sentry->instance->SetPosition(FVEC3(1250.0f, 0.0f, -500.0f), 1);
    sentry->SetRotation(FVEC3(0.0f, 270.0f, 0.0f));
    CHLOWeapon* grenade = CarriedGrenade(sentry);
    ASSERT_NE(grenade, nullptr) << "he carries a grenade";
    // The yard's guard walks his patrol far from the stand: with him within
    // the grenade's blast of the gunner, the sentry would hold it.
    CHLOGrunt* guard = Soldier(YARD_GUARD);
    ASSERT_NE(guard, nullptr);
    guard->instance->SetPosition(FVEC3(3000.0f, 0.0f, 1500.0f), 1);

    // He makes out the gunner and throws.
    bool inHand = false;
    CParticleGroup* flight = nullptr;
    for (int32_t frame = 0; frame < DECISION_FRAMES && !flight; ++frame)
    {
        Frames(1);
        inHand = inHand || sentry->heldItem == grenade;
        flight = ParticleFlightOf(grenade);
    }
    EXPECT_EQ(sentry->engageTarget, sniper);
    EXPECT_TRUE(inHand) << "he never took the grenade in hand";
    ASSERT_NE(flight, nullptr) << "the grenade never left his hand";
    EXPECT_NE(sentry->heldItem, grenade) << "it is out of his hand";

    // It flies toward the stand and bursts near it.
    const FVEC3 released = flight->m_Position;
    EXPECT_LT(GroundDistance(released, sentry->GetPosition()), 150.0f) << "it leaves from his hand";
    FVEC3 last = released;
    int32_t frames = 0;
    for (; frames < FUSE_FRAMES && ParticleFlightOf(grenade) == flight; ++frames)
    {
        last = flight->m_Position;
        Frames(1);
    }
    EXPECT_LT(frames, FUSE_FRAMES) << "the fuse never burned out";
    EXPECT_LT(GroundDistance(last, stand->GetPosition()), 350.0f)
        << "it ended at " << last.x << "," << last.z << ", away from the stand";
    EXPECT_NE(ExplosionNear(last, 100.0f), nullptr) << "no burst where the grenade came to its end";
}
} // namespace
