// The demo level's vehicles hurt and destroyed through the level frame: the
// enemy jeep blown up with a rider aboard throws him out, explodes, becomes
// the burnt-out wreck and burns; the mounted M2 turns at its mount's speed.

#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvObject.h"

#include "sound/SoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace demo_ids;

using DemoVehicleDamage = DemoLevelIn<"demovehicledamage">;

template <class T> T* Object(HLOID id, uint32_t type)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->type == type ? static_cast<T*>(object) : nullptr;
}
} // namespace

// The jeep destroyed with the player's rifleman seated in it: the fuse runs,
// he is out of it before it becomes the wreck, the wreck is the burnt-out
// model, stays active and smokes and burns with the world's emitters.
TEST_F(DemoVehicleDamage, ADestroyedJeepThrowsOutItsCrewAndBurnsAsAWreck)
{
    auto* jeep = Object<CHLOVehicle>(ENEMY_JEEP, HLOTYPE_VEHICLE);
    auto* rider = Object<CHLOGrunt>(RIFLEMAN, HLOTYPE_GRUNT);
    ASSERT_TRUE(jeep && rider);
    ASSERT_NE(jeep->GetSeatWeapon(0), nullptr) << "the jeep's M2 is made with it";
    ASSERT_NE(jeep->wreckSwap.object, nullptr) << "the wreck model is loaded";
    DemoLevelSession::PlayFrames(25);
    // He sits in the jeep's last seat, as boarding leaves a rider.
    const int32_t seat = jeep->crewCount - 1;
    ASSERT_GE(seat, 0);
    jeep->crew[seat] = rider;
    rider->vehicle = jeep;
    if (rider->instance)
        rider->instance->HideTree();
    CEnvObject* model = jeep->instance->m_pObject;
    jeep->ApplyHit(jeep->health + 100.0f, nullptr);
    ASSERT_TRUE(jeep->GetFlags() & HLOFLAG_DESTROYED);
    for (int32_t frame = 0; frame < 25 && (jeep->GetFlags() & HLOFLAG_DESTROYED); ++frame)
        DemoLevelSession::PlayFrame();
    EXPECT_FALSE(jeep->GetFlags() & HLOFLAG_DESTROYED) << "the fuse runs 200 to 400 ms";
    EXPECT_EQ(rider->vehicle, nullptr) << "the rider is out";
    for (int32_t i = 0; i < jeep->crewCount; ++i)
        EXPECT_EQ(jeep->crew[i], nullptr) << "seat " << i;
    EXPECT_GT(Length(rider->GetPosition() - jeep->GetPosition()), 100.0f) << "beside the wreck";
    EXPECT_TRUE(jeep->IsActive()) << "the wreck stays";
    EXPECT_NE(jeep->instance->m_pObject, model) << "the burnt-out model is swapped in";
    const CEmitter* smoke = g_pEmitterManager->GetEmitter(jeep->smokeEmitterIndex);
    const CEmitter* fire = g_pEmitterManager->GetEmitter(jeep->fireEmitterIndex);
    ASSERT_TRUE(smoke && fire);
    EXPECT_TRUE(smoke->flags & EMITTER_ENABLED);
    EXPECT_TRUE(fire->flags & EMITTER_ENABLED);
    EXPECT_FLOAT_EQ(fire->initialActiveTime, 30.0f) << "the fire burns 30 s";
    EXPECT_FLOAT_EQ(smoke->initialActiveTime, 45.0f) << "the smoke lasts 45 s";
    EXPECT_EQ(smoke->instance, jeep->instance);
    EXPECT_EQ(jeep->health, 0.0f);
}

// The jeep's M2 hangs on its mount connector and turns at 60 degrees a
// second; its shot leaves from the muzzle, ahead of the connector.
TEST_F(DemoVehicleDamage, TheJeepsGunTurnsOnItsMountAndFiresFromItsMuzzle)
{
    auto* jeep = Object<CHLOVehicle>(ENEMY_JEEP, HLOTYPE_VEHICLE);
    ASSERT_NE(jeep, nullptr);
    CHLOItem* gun = jeep->GetSeatWeapon(0);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(jeep->GetMountIndex(gun), 0);
    FVEC3 muzzle;
    const _MATRIX* connector = jeep->GetMuzzlePosition(0, gun, &muzzle);
    ASSERT_NE(connector, nullptr) << "the jeep's model carries the mount connector";
    EXPECT_GT(Length(muzzle - connector->GetTranslation()), 50.0f) << "the muzzle is the barrel's end";
    jeep->AimMount(0, FVEC3(90.0f, 0.0f, 0.0f), 0);
    DemoLevelSession::PlayFrames(25);
    FVEC3 angles;
    jeep->GetMountAngles(0, &angles);
    EXPECT_NEAR(angles.x, 60.0f, 3.0f) << "a second at 60 degrees a second";
}

// The gun on its stand is a fixed mount of the player's side with its own
// M2, ready to be manned.
TEST_F(DemoVehicleDamage, TheGunOnItsStandIsAFixedMountWithItsGun)
{
    auto* stand = Object<CHLOVehicle>(GUN_STAND, HLOTYPE_VEHICLE);
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->IsFixedMount(), 1);
    EXPECT_EQ(stand->side, 0);
    ASSERT_NE(stand->GetSeatWeapon(0), nullptr);
    EXPECT_GT(stand->GetSeatWeapon(0)->GetCount(), 0u);
    EXPECT_EQ(stand->IsMountOutOfAmmo(), 0);
    FVEC3 muzzle;
    EXPECT_NE(stand->GetMuzzlePosition(0, stand->GetSeatWeapon(0), &muzzle), nullptr);
}

// The enemy jeep's engine: its bank is loaded with it; driving off starts the
// running loop, whose pitch climbs through the gears as it gathers speed; the
// wait at the first waypoint stops it and leaves the idle loop.
TEST_F(DemoVehicleDamage, TheEnemyJeepsEngineStartsRevsThroughItsGearsAndIdlesAtAWait)
{
    auto* jeep = Object<CHLOVehicle>(ENEMY_JEEP, HLOTYPE_VEHICLE);
    ASSERT_NE(jeep, nullptr);
    ASSERT_NE(jeep->soundBank, nullptr) << "the propulsion's bank";
    int32_t topGear = 0;
    float lowest = 10.0f, highest = 0.0f;
    int32_t ran = 0;
    for (int32_t frame = 0; frame < 25 * 10 && jeep->lastWaypoint == -1; ++frame)
    {
        DemoLevelSession::PlayFrame();
        if (!jeep->engineSound)
            continue;
        ran = 1;
        topGear = std::max(topGear, jeep->gearState.gear);
        lowest = std::min(lowest, jeep->engineSound->rateFactor);
        highest = std::max(highest, jeep->engineSound->rateFactor);
    }
    EXPECT_EQ(ran, 1) << "the running loop plays while it drives";
    EXPECT_GE(topGear, 1) << "it changes up";
    EXPECT_GT(highest - lowest, 0.1f) << "the pitch follows the revs";
    ASSERT_EQ(jeep->lastWaypoint, 0);
    DemoLevelSession::PlayFrames(5);
    EXPECT_EQ(jeep->throttle, 0.0f) << "waiting at the waypoint";
    EXPECT_EQ(jeep->engineSound, nullptr) << "the running loop stops";
    EXPECT_NE(jeep->engineSound2, nullptr) << "the idle loop plays";
}

// The soldier whose hit destroys the enemy jeep is credited with it, once;
// a wreck gives no second credit.
TEST_F(DemoVehicleDamage, TheSoldierWhoDestroysTheJeepIsCreditedOnce)
{
    auto* jeep = Object<CHLOVehicle>(ENEMY_JEEP, HLOTYPE_VEHICLE);
    auto* rifleman = Object<CHLOGrunt>(RIFLEMAN, HLOTYPE_GRUNT);
    ASSERT_TRUE(jeep && rifleman);
    const uint32_t kills = rifleman->vehicleKills;
    jeep->ApplyHit(jeep->health * 0.5f, rifleman);
    EXPECT_EQ(rifleman->vehicleKills, kills) << "still running";
    jeep->ApplyHit(jeep->health + 1.0f, rifleman);
    EXPECT_EQ(rifleman->vehicleKills, kills + 1);
    DemoLevelSession::PlayFrames(15);
    jeep->ApplyHit(100.0f, rifleman);
    EXPECT_EQ(rifleman->vehicleKills, kills + 1);
}

// A crewed jeep puffs exhaust smoke from its exhaust pipe every quarter of a
// second; once its crew is out, no more.
TEST_F(DemoVehicleDamage, ACrewedJeepPuffsExhaustSmoke)
{
    auto* jeep = Object<CHLOVehicle>(PARKED_JEEP, HLOTYPE_VEHICLE);
    auto* rider = Object<CHLOGrunt>(RIFLEMAN, HLOTYPE_GRUNT);
    ASSERT_TRUE(jeep && rider);
    ASSERT_GE(jeep->exhaustConnector, 0) << "the jeep's model has its exhaust";
    const auto puffs = [&]
    {
        int32_t n = 0;
        const FVEC3 rear = jeep->GetPosition();
        for (uint32_t i = 0; i < g_pParticleSystem->GetCapacity(); ++i)
        {
            const CParticle* p = g_pParticleSystem->GetParticle(int32_t(i));
            n += p->GetState() == PF_STATE_LIVE && p->m_Type == PT_ALPHA_SMOKE &&
                         Length(p->m_Position - rear) < 400.0f
                     ? 1
                     : 0;
        }
        return n;
    };
    DemoLevelSession::PlayFrames(25);
    const int32_t before = puffs();
    jeep->crew[jeep->crewCount - 1] = rider;
    rider->vehicle = jeep;
    DemoLevelSession::PlayFrames(25);
    EXPECT_GE(puffs() - before, 3) << "about four a second";
    jeep->crew[jeep->crewCount - 1] = nullptr;
    rider->vehicle = nullptr;
    DemoLevelSession::PlayFrames(50);
    EXPECT_LE(puffs(), before) << "no crew, no exhaust";
}

// The enemy jeep destroyed with its own driver at the wheel: the blast kills
// him, his seat is emptied and he no longer points at the jeep, neither
// during the fuse nor once it is a wreck.
TEST_F(DemoVehicleDamage, TheDeadDriverOfADestroyedJeepLeavesNoLinkToIt)
{
    auto* jeep = Object<CHLOVehicle>(ENEMY_JEEP, HLOTYPE_VEHICLE);
    auto* driver = Object<CHLOGrunt>(JEEP_DRIVER, HLOTYPE_GRUNT);
    auto* rifleman = Object<CHLOGrunt>(RIFLEMAN, HLOTYPE_GRUNT);
    ASSERT_TRUE(jeep && driver && rifleman);
    DemoLevelSession::PlayFrames(25);
    ASSERT_EQ(driver->vehicle, jeep) << "he drives it";
    jeep->ApplyHit(jeep->health + 1.0f, rifleman);
    ASSERT_TRUE(jeep->GetFlags() & HLOFLAG_DESTROYED);
    EXPECT_EQ(driver->vehicle, nullptr) << "out of it with the lethal hit";
    for (int32_t frame = 0; frame < 25 && (jeep->GetFlags() & HLOFLAG_DESTROYED); ++frame)
        DemoLevelSession::PlayFrame();
    ASSERT_FALSE(jeep->GetFlags() & HLOFLAG_DESTROYED) << "the wreck is made";
    EXPECT_EQ(driver->health, 0.0f);
    EXPECT_EQ(driver->vehicle, nullptr);
    for (int32_t i = 0; i < jeep->crewCount; ++i)
        EXPECT_EQ(jeep->crew[i], nullptr) << "seat " << i;
}
