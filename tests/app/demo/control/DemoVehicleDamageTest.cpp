// The demo level's vehicles hurt and destroyed through the level frame: the
// enemy jeep blown up with a rider aboard throws him out, explodes, becomes
// the burnt-out wreck and burns; the mounted M2 turns at its mount's speed.
// Hits on its drive smoke it by their damage level; a wreck stands on the
// ground, smoking 45 s and burning 30 s, its flames showing over its hull.
// The helicopter shot down in flight is taken out of play.

#include "dynamics/AircraftDynamics.h"
#include "dynamics/DynamicsManager.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/GroundDistance.h"
#include "support/devices/LiveParticles.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvObject.h"

#include "Tessaro3/Core/Options.h"
#include "sound/SoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace demo_ids;

using DemoVehicleDamage = DemoLevelIn<"demovehicledamage">;

template <class T> T* Object(HLOID id, uint32_t type)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->type == type ? static_cast<T*>(object) : nullptr;
}

// The level played on for a minute and more: the mission does not end (its
// end screen would stop the world's emitters with the world's drawing).
class DemoWreck : public DemoLevelTestBase
{
protected:
    explicit DemoWreck(const char* tag = "demowreck", DemoDisplay display = DemoDisplay::Smallest,
                       DemoPixels pixels = DemoPixels::Unfilled)
        : DemoLevelTestBase(tag, "Demo.env", display, pixels)
    {
    }
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        ClearOption('u');
    }
};

// The same on the full display, for the pictures of a wreck.
class DemoWreckSeen : public DemoWreck
{
protected:
    DemoWreckSeen() : DemoWreck("demowreckseen", DemoDisplay::Full, DemoPixels::Filled) {}
};

// The newest live particle of the type that the emitter slot made (not a
// flame's own offspring, which keep its slot), or null.
const CParticle* NewestParticle(int32_t emitter, int32_t type)
{
    const CParticle* newest = nullptr;
    for (uint32_t i = 0; emitter >= 0 && i < g_pParticleSystem->GetCapacity(); ++i)
    {
        const CParticle* p = g_pParticleSystem->GetParticle(int32_t(i));
        if (p->GetState() == PF_STATE_LIVE && p->m_EmitterIndex == emitter && p->m_Type == type &&
            !(p->m_Flags & PF_CHILD_FLAME) && (!newest || int32_t(p->m_StartTime - newest->m_StartTime) > 0))
            newest = p;
    }
    return newest;
}

// Plays frames until the destroyed vehicle's fuse has run and it is a wreck.
void PlayUntilWrecked(const CHLOVehicle* vehicle)
{
    for (int32_t frame = 0; frame < 25 && (vehicle->GetFlags() & HLOFLAG_DESTROYED); ++frame)
        DemoLevelSession::PlayFrame();
    ASSERT_FALSE(vehicle->GetFlags() & HLOFLAG_DESTROYED) << "the fuse runs 200 to 400 ms";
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

// The enemy jeep and the tank blown up where they stand: each becomes its
// wreck and rests on the ground there, neither sunk into it (the wreck's
// weight on the vehicle's light wheels and springs pressed the jeep's wheels
// through the ground) nor taken away (the tank's wreck model could not be put
// on its instance, so the tank vanished).
TEST_F(DemoWreck, AWreckRestsOnTheGroundWhereTheVehicleStood)
{
    for (const HLOID id : {ENEMY_JEEP, TANK})
    {
        SCOPED_TRACE(id);
        auto* vehicle = Object<CHLOVehicle>(id, HLOTYPE_VEHICLE);
        ASSERT_NE(vehicle, nullptr);
        vehicle->StopFollowingWaypoints(0);
        DemoLevelSession::PlayFrames(25);
        const FVEC3 stood = vehicle->GetPosition();
        CEnvObject* model = vehicle->instance->m_pObject;
        vehicle->ApplyHit(vehicle->health + 1.0f, nullptr);
        PlayUntilWrecked(vehicle);
        DemoLevelSession::PlayFrames(3 * 25);
        EXPECT_TRUE(vehicle->IsActive()) << "the wreck stays";
        EXPECT_NE(vehicle->instance->m_pObject, model) << "as its wreck model";
        EXPECT_NEAR(vehicle->GetPosition().y, stood.y, 5.0f) << "on the ground it stood on";
        EXPECT_LT(GroundDistance(vehicle->GetPosition(), stood), 50.0f);
    }
}

// The wreck's smoke is made for 45 s and its fire for 30 s from the wreck's
// making, to the end and no longer.
TEST_F(DemoWreck, TheWreckSmokesFor45SecondsAndBurnsFor30)
{
    auto* jeep = Object<CHLOVehicle>(ENEMY_JEEP, HLOTYPE_VEHICLE);
    ASSERT_NE(jeep, nullptr);
    jeep->StopFollowingWaypoints(0);
    DemoLevelSession::PlayFrames(25);
    jeep->ApplyHit(jeep->health + 1.0f, nullptr);
    PlayUntilWrecked(jeep);
    const uint32_t made = g_pParticleSystem->GetNow();
    struct Effect
    {
        const char* name;
        int32_t emitter;
        int32_t type;
        float seconds;
        // The longest wait between two of its particles.
        float interval;
        uint32_t lastBorn;
    };
    Effect effects[] = {{"smoke", jeep->smokeEmitterIndex, PT_ALPHA_SMOKE, 45.0f, 0.8f, 0},
                        {"fire", jeep->fireEmitterIndex, PT_FLAME, 30.0f, 1.0f, 0}};
    for (int32_t frame = 0; frame < 52 * 25; ++frame)
    {
        DemoLevelSession::PlayFrame();
        for (Effect& e : effects)
            if (const CParticle* p = NewestParticle(e.emitter, e.type))
                e.lastBorn = std::max(e.lastBorn, p->m_StartTime - made);
    }
    for (const Effect& e : effects)
    {
        SCOPED_TRACE(e.name);
        EXPECT_GT(float(e.lastBorn) / 1000.0f, e.seconds - e.interval - 0.1f) << "made to its end";
        EXPECT_LE(float(e.lastBorn) / 1000.0f, e.seconds + 0.05f) << "and not after";
        const CEmitter* emitter = g_pEmitterManager->GetEmitter(e.emitter);
        ASSERT_NE(emitter, nullptr);
        EXPECT_FALSE(emitter->flags & EMITTER_ENABLED) << "its emitter is free again";
    }
}

// A blast strikes the body whatever its strength, and a projectile's hit on
// the drive's region that does not beat the armour does nothing: neither
// raises the damage level. Hits on the drive that beat the armour raise it by
// their size against the health, without hurting the jeep until it is full;
// while crewed, the jeep smokes from 150 above it with the density of its
// level, on the frame after the hit.
TEST_F(DemoWreck, HitsOnTheDriveRaiseItsDamageLevelAndItsSmoke)
{
    auto* jeep = Object<CHLOVehicle>(ENEMY_JEEP, HLOTYPE_VEHICLE);
    ASSERT_NE(jeep, nullptr);
    jeep->StopFollowingWaypoints(0);
    DemoLevelSession::PlayFrames(25);
    ASSERT_TRUE(jeep->HasCrew());
    constexpr int32_t DRIVE_FRONT = 4; // its armour: the jeep's front armour, 20
    struct Hit
    {
        const char* what;
        int32_t projectile; // 0: a blast from its side
        float amount;
        int32_t level;
        float density;
        float lost;
    };
    const Hit hits[] = {
        {"a blast", 0, 30.0f, 0, 0.0f, -1.0f},
        {"not past the armour", 1, 20.0f, 0, 0.0f, 0.0f},
        {"5 past it, under a tenth of the health", 1, 25.0f, 1, 0.1f, 0.0f},
        {"20 past it, under four tenths", 1, 40.0f, 3, 0.5f, 0.0f},
        {"40 past it: the level is full and the hit hurts", 1, 60.0f, 4, 0.7f, 40.0f},
    };
    for (const Hit& hit : hits)
    {
        SCOPED_TRACE(hit.what);
        const float before = jeep->health;
        if (hit.projectile)
            jeep->ProjectileHit(uint16_t(hit.amount), nullptr, DRIVE_FRONT);
        else
        {
            const FVEC3 fromLeft(1.0f, 0.0f, 0.0f);
            jeep->TakeDamage(&fromLeft, hit.amount, 1.0f, nullptr, 0);
        }
        DemoLevelSession::PlayFrame();
        EXPECT_EQ(jeep->propulsionDamage, hit.level);
        if (hit.lost >= 0.0f)
            EXPECT_FLOAT_EQ(before - jeep->health, hit.lost);
        else
            EXPECT_LT(jeep->health, before) << "the body took it";
        if (hit.level == 0)
        {
            EXPECT_EQ(jeep->smokeEmitterIndex, -1) << "no smoke";
            continue;
        }
        const CEmitter* smoke = g_pEmitterManager->GetEmitter(jeep->smokeEmitterIndex);
        ASSERT_NE(smoke, nullptr);
        EXPECT_FLOAT_EQ(smoke->alpha, hit.density);
        EXPECT_FALSE(smoke->flags & EMITTER_TIMED) << "it smokes while it runs";
        // Its next puff carries the density.
        const CParticle* last = NewestParticle(jeep->smokeEmitterIndex, PT_ALPHA_SMOKE);
        const uint32_t lastBorn = last ? last->m_StartTime : 0;
        const CParticle* puff = last;
        for (int32_t frame = 0; frame < 25 && (!puff || puff->m_StartTime == lastBorn); ++frame)
        {
            DemoLevelSession::PlayFrame();
            puff = NewestParticle(jeep->smokeEmitterIndex, PT_ALPHA_SMOKE);
        }
        ASSERT_NE(puff, nullptr);
        EXPECT_FLOAT_EQ(puff->m_BaseAlpha, hit.density);
        EXPECT_NEAR(puff->m_Position.y, jeep->GetPosition().y + 150.0f, 40.0f) << "above the jeep";
    }
}

// A wreck's fire seen as a soldier out in the yard sees it, from some metres
// off and above: its flames stand up from the wreck's foot, through the
// jeep's burnt-out tub and over the tank's hull, and show there. (Flames
// drawn as discs centred on their foot lay half in the ground and, on the
// jeep, under its closed body: no flame showed.) The flames' own pixels are
// those that turn flame-coloured when the fire's particles are drawn; the
// most seen at one moment over a few of its flames' lives counts.
TEST_F(DemoWreckSeen, AWrecksFireShowsItsFlamesOverItsHull)
{
    struct View
    {
        const char* name;
        HLOID id;
        float distance, height;
    };
    const View views[] = {{"the jeep", ENEMY_JEEP, 600.0f, 250.0f}, {"the tank", TANK, 900.0f, 300.0f}};
    for (const View& view : views)
    {
        SCOPED_TRACE(view.name);
        auto* vehicle = Object<CHLOVehicle>(view.id, HLOTYPE_VEHICLE);
        ASSERT_NE(vehicle, nullptr);
        vehicle->StopFollowingWaypoints(0);
        DemoLevelSession::PlayFrames(25);
        vehicle->ApplyHit(vehicle->health + 1.0f, nullptr);
        PlayUntilWrecked(vehicle);
        const int32_t fire = vehicle->fireEmitterIndex;
        ASSERT_GE(fire, 0);
        // From the south of the wreck, looking down onto it.
        const FVEC3 wreck = vehicle->GetPosition();
        const FVEC3 eye = wreck + FVEC3(0.0f, view.height, -view.distance);
        const FVEC3 look = wreck - eye;
        const FVEC3 angles(std::atan2(-look.y, std::sqrt(look.x * look.x + look.z * look.z)) * 180.0f /
                               float(M_PI),
                           std::atan2(look.x, look.z) * 180.0f / float(M_PI), 0.0f);
        int32_t most = 0;
        for (int32_t moment = 0; moment < 6; ++moment)
        {
            // A new flame every 0.7 to 1 s: each moment has one at least.
            DemoLevelSession::PlayFrames(30);
            const std::vector<uint32_t> burning = DemoLevelSession::ViewFrom(eye, angles);
            for (uint32_t i = 0; i < g_pParticleSystem->GetCapacity(); ++i)
            {
                CParticle* p = g_pParticleSystem->GetParticle(int32_t(i));
                if (p->GetState() == PF_STATE_LIVE && p->m_EmitterIndex == fire)
                    p->Release();
            }
            const std::vector<uint32_t> out = DemoLevelSession::ViewFrom(eye, angles);
            int32_t flame = 0;
            for (size_t i = 0; i < burning.size(); ++i)
            {
                const int32_t r = int32_t((burning[i] >> 16) & 0xFF), g = int32_t((burning[i] >> 8) & 0xFF),
                              b = int32_t(burning[i] & 0xFF);
                flame += burning[i] != out[i] && r >= 180 && r - b >= 90 && g < r;
            }
            most = std::max(most, flame);
        }
        EXPECT_GT(most, 300) << "its flames show";
    }
}

// The helicopter shot down as it circles the yard: after its fuse its
// flight object is switched off and off the dynamics manager's list (nothing
// flies the hull on), it explodes in the air as an aircraft does (no ring of
// burning debris), and, with no wreck named for it, it is taken out of play
// where it was: no wreck, wreck smoke or fire hangs in the air.
TEST_F(DemoVehicleDamage, TheHelicopterShotDownIsTakenOutOfPlayWithItsFlight)
{
    auto* heli = Object<CHLOVehicle>(HELICOPTER, HLOTYPE_VEHICLE);
    ASSERT_NE(heli, nullptr);
    EXPECT_EQ(heli->wreckSwap.object, nullptr) << "no wreck is named for it";
    // A guard of the yard's area, in play once the squad is there.
    heli->SetActive(1);
    DemoLevelSession::PlayFrames(50);
    CHeliDynamics* flight = heli->heliDynamics;
    ASSERT_TRUE(flight && (flight->m_Flags & DYNFLAG_ENABLED));
    ASSERT_GT(heli->GetPosition().y, 500.0f) << "in the air";
    CEnvObject* model = heli->instance->m_pObject;
    const FVEC3 fromBelow(0.0f, 1.0f, 0.0f);
    for (int32_t hit = 0; hit < 20 && !(heli->GetFlags() & HLOFLAG_DESTROYED); ++hit)
    {
        heli->TakeDamage(&fromBelow, 400.0f, 1.0f, nullptr, 0);
        DemoLevelSession::PlayFrame();
    }
    ASSERT_TRUE(heli->GetFlags() & HLOFLAG_DESTROYED) << "the blasts brought it down";
    PlayUntilWrecked(heli);
    const FVEC3 at = heli->GetPosition();
    int32_t blasts = 0;
    for (int32_t i = 0; i < g_pExplosionManager->GetCapacity(); ++i)
    {
        const Explosion* e = g_pExplosionManager->GetExplosion(i);
        if (!(e->flags & EXPFLAG_LIVE) || e->data != heli || e->damage != 50.0f)
            continue;
        ++blasts;
        EXPECT_EQ(e->flags & ~uint32_t(EXPFLAG_LIVE), 0x15b1au) << "an aircraft's blast";
    }
    EXPECT_EQ(blasts, 1) << "its final blast";
    EXPECT_EQ(LiveParticlesNear(PT_FLAME, at, 1000.0f), 0) << "no burning debris in the air";
    EXPECT_FALSE(flight->m_Flags & DYNFLAG_ENABLED);
    for (int32_t i = 0; i < g_pDynamicsManager->GetCount(); ++i)
        EXPECT_NE(g_pDynamicsManager->GetObject(i), flight) << "off the dynamics manager's list";
    EXPECT_FALSE(heli->IsActive()) << "out of play";
    EXPECT_TRUE(heli->instance->m_Flags & EIFLAG_HIDDEN) << "no hull left in the air";
    EXPECT_EQ(heli->instance->m_pObject, model);
    EXPECT_EQ(heli->smokeEmitterIndex, -1) << "no wreck smoke";
    EXPECT_EQ(heli->fireEmitterIndex, -1) << "no wreck fire";
    DemoLevelSession::PlayFrames(50);
    EXPECT_LT(Length(heli->GetPosition() - at), 1.0f) << "nothing moves it on";
    EXPECT_EQ(heli->health, 0.0f);
}
