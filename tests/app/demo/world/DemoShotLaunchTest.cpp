// A shot on the demo level through the weapon's own firing path: a soldier
// of the squad stands in room A at the doorway to room B with the muzzle
// of his rifle (on its connector on his model) reaching through it; his
// rounds and tracer start in room B, and the tracer carries its light.

#include "engine/EngineRoot.h"
#include "records/StatRecords.h"
#include "render/lights/Lights.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using DemoShotLaunch = DemoLevelIn<"demoshotlaunch">;

// A standing soldier of the squad whom the player does not control (the
// player's soldier turns with his camera).
CHLOGrunt* SquadRifleman()
{
    CHLOGrunt* found = nullptr;
    g_pHLOManager->ForEachActive(0, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     auto* soldier = static_cast<CHLOGrunt*>(object);
                                     if (!found && !soldier->QueryState(1) &&
                                         soldier->stance == STANCE_WALK && soldier->GetHeldWeapon())
                                         found = soldier;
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
    CHLOGrunt* soldier = SquadRifleman();
    ASSERT_NE(soldier, nullptr);
    CHLOWeapon* rifle = soldier->GetHeldWeapon();
    ASSERT_NE(rifle, nullptr);

    // He stands in the middle of the doorway, turned so that the muzzle of
    // the rifle in his hand reaches furthest east (his hand holds it out
    // beside him); then he steps up until the muzzle is 30 past the wall
    // while he himself stays in room A.
    soldier->instance->SetPosition(FVEC3(900.0f, 0.0f, 500.0f), 0);
    // His line of fire is clear, so his shots may carry tracers.
    soldier->flags3 |= GRUNT3_LINE_OF_FIRE;
    float bestYaw = 0.0f, reach = -1.0e9f;
    FVEC3 muzzle;
    for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f})
    {
        soldier->SetRotation(FVEC3(0.0f, yaw, 0.0f));
        soldier->baseRotation = FVEC3(0.0f, yaw, 0.0f);
        DemoLevelSession::PlayFrames(2);
        ASSERT_NE(rifle->GetAimPointOnTarget(soldier, &muzzle), nullptr)
            << "the rifle's muzzle on its connector";
        if (muzzle.x - soldier->GetPosition().x > reach)
        {
            reach = muzzle.x - soldier->GetPosition().x;
            bestYaw = yaw;
        }
    }
    ASSERT_GT(reach, 30.0f);
    soldier->SetRotation(FVEC3(0.0f, bestYaw, 0.0f));
    soldier->baseRotation = FVEC3(0.0f, bestYaw, 0.0f);
    soldier->instance->SetPosition(FVEC3(1030.0f - reach, 0.0f, 500.0f), 0);
    DemoLevelSession::PlayFrames(2);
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
        if ((group->m_Flags & 0x16u) == 0x16u && group->m_Speed == 5000.0f)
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
