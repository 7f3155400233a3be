// A shot on the demo level through the weapon's own firing path: the
// player's soldier stands in room A at the doorway to room B with the muzzle
// of his rifle (on its connector on his model) reaching through it; his
// rounds and tracer start in room B, and the tracer carries its light.

#include "render/lights/Lights.h"
#include "support/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/EngineRoot.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using DemoShotLaunch = DemoLevelIn<"demoshotlaunch">;

CHLOGrunt* PlayersSoldier()
{
    CHLOGrunt* found = nullptr;
    g_pHLOManager->ForEachActive(0, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     if (!found && static_cast<CHLOGrunt*>(object)->QueryState(1))
                                         found = static_cast<CHLOGrunt*>(object);
                                 });
    return found;
}

// The weapon's live groups.
std::vector<CParticleGroup*> GroupsOf(const CHLO* weapon)
{
    std::vector<CParticleGroup*> groups;
    for (int32_t i = 0; i < g_pParticleGroupManager->GetCapacity(); ++i)
    {
        CParticleGroup* group = g_pParticleGroupManager->GetGroup(i);
        if (group->m_State == PGSTATE_LIVE && group->m_pOwner == weapon)
            groups.push_back(group);
    }
    return groups;
}
} // namespace

TEST_F(DemoShotLaunch, RoundsFiredThroughTheDoorwayStartInTheNextRoomAndTheTracerIsLit)
{
    CEnvInstance* roomA = g_pEnvironment->FindInstance("ZoneA");
    CEnvInstance* roomB = g_pEnvironment->FindInstance("ZoneB");
    ASSERT_TRUE(roomA && roomB);
    CHLOGrunt* soldier = PlayersSoldier();
    ASSERT_NE(soldier, nullptr);
    CHLOWeapon* rifle = soldier->GetHeldWeapon();
    ASSERT_NE(rifle, nullptr);

    // He faces east in the middle of the doorway; then steps up until his
    // muzzle is 30 past the wall while he himself stays in room A.
    soldier->instance->SetPosition(FVEC3(900.0f, 0.0f, 500.0f), 0);
    soldier->SetRotation(FVEC3(0.0f, 90.0f, 0.0f));
    DemoLevelSession::PlayFrames(2);
    FVEC3 muzzle;
    ASSERT_NE(rifle->GetAimPointOnTarget(soldier, &muzzle), nullptr) << "the rifle's muzzle on its connector";
    FVEC3 position = soldier->GetPosition();
    position.x += 1030.0f - muzzle.x;
    soldier->instance->SetPosition(position, 0);
    DemoLevelSession::PlayFrame();
    ASSERT_NE(rifle->GetAimPointOnTarget(soldier, &muzzle), nullptr);
    ASSERT_GT(muzzle.x, 1000.0f);
    ASSERT_LT(muzzle.x, 1060.0f);
    ASSERT_LT(soldier->GetPosition().x, 1000.0f);
    ASSERT_EQ(soldier->zone, roomA);
    ASSERT_TRUE(GroupsOf(rifle).empty());

    // Two shots: two rounds and, with the second, a tracer.
    ASSERT_EQ(rifle->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
    std::vector<CParticleGroup*> flying = GroupsOf(rifle);
    ASSERT_EQ(flying.size(), 1u);
    EXPECT_EQ(flying[0]->m_pStartInstance, roomB);
    EXPECT_EQ(flying[0]->m_Light, LIGHT_NONE) << "a bullet flies dark";
    DemoLevelSession::PlayFrames(5);
    ASSERT_EQ(rifle->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
    flying = GroupsOf(rifle);
    CParticleGroup* tracer = nullptr;
    for (CParticleGroup* group : flying)
    {
        EXPECT_EQ(group->m_pStartInstance, roomB);
        if (group->m_Flags == 0x16u)
            tracer = group;
    }
    ASSERT_NE(tracer, nullptr) << "the second shot's tracer";
    ASSERT_NE(tracer->m_Light, LIGHT_NONE);
    const LightRecord* light = g_pLights->GetLight(tracer->m_Light);
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(g_pLights->IsEnabled(tracer->m_Light));
    EXPECT_EQ(light->hardware.Range, 250.0f);
    const WeaponStats* record = rifle->GetWeaponStats();
    EXPECT_FLOAT_EQ(light->baseDiffuse.r, record->tracerRed);
    EXPECT_FLOAT_EQ(light->baseDiffuse.g, record->tracerGreen);
    EXPECT_FLOAT_EQ(light->baseDiffuse.b, record->tracerBlue);
    // The light goes with the tracer as it flies.
    DemoLevelSession::PlayFrame();
    if (tracer->m_State == PGSTATE_LIVE)
    {
        FVEC3 lit;
        g_pLights->GetPosition(tracer->m_Light, lit);
        EXPECT_NEAR(lit.x, tracer->m_Position.x, 0.5f);
    }
}
