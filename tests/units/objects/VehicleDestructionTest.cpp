#include "units/objects/HLOVehicle.h"

#include "records/StatRecords.h"
#include "render/RenderContext.h"
#include "render/lights/Lights.h"
#include "sound/SoundManager.h"
#include "support/LogCapture.h"
#include "support/devices/ParticlePool.h"
#include "units/HLOTestWorld.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/effects/EmitterManager.h"
#include "world/env/EnvInstance.h"

#include <cmath>

namespace
{
constexpr int32_t EVENT_VEHICLE_DESTROYED_CODE = 6;
constexpr int32_t EVENT_VEHICLE_HIT_CODE = 32;

// A vehicle whose crew the test says is aboard or not.
class CrewedVehicle : public CHLOVehicle
{
public:
    using CHLOVehicle::CHLOVehicle;
    int32_t HasCrew() override { return crewed; }
    int32_t crewed = 0;
};

// A jeep of 400 health with armour 20 front, 15 side and 10 rear, one
// mounted weapon slot and a crew of four, on a bare instance, without a
// dynamics body; an emitter pool of the level's size; 50 frames a second.
class VehicleDestruction : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        s_stats = &stats;
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                if (placement->objectType != HLOTYPE_VEHICLE)
                    return TrackedNew<CHLO>("VehicleDestructionTest", MEMCAT_DEFAULT, *placement, nullptr, 0u)
                        .release();
                return TrackedNew<CrewedVehicle>("VehicleDestructionTest", MEMCAT_DEFAULT, *placement,
                                                 s_stats, 0u)
                    .release();
            },
            1000);
        savedEmitters = g_pEmitterManager;
        g_pEmitterManager = &emitters;
        wheels.propulsionType = PROPULSION_WHEELS;
        base.maxHealth = 400;
        base.frontArmour = 20;
        base.sideArmour = 15;
        base.rearArmour = 10;
        base.mount1YawArc = 120;
        base.mount1PitchLimit1 = 30;
        base.mount1PitchLimit2 = -10;
        base.crewSize = 4;
        base.propulsion = &wheels;
        base.column15 = 1500.0f;
        gun.statType = STAT_WEAPON;
        gun.weaponClass = WEAPON_MACHINE_GUN;
        stats.statType = STAT_MACHINE;
        stats.name = const_cast<char*>("Jeep");
        stats.baseStats = &base;
        stats.weaponSlotCount = 1;
        stats.weapons[0] = &gun;
    }
    void TearDown() override
    {
        for (CHLOVehicle* v : placed)
            v->instance = nullptr;
        g_pEmitterManager = savedEmitters;
        HLOTestWorld::TearDown();
    }
    CHLOVehicle* Place(uint8_t side = 1)
    {
        vehicle = static_cast<CHLOVehicle*>(
            Make(HLOTYPE_VEHICLE, 111 + int32_t(placed.size()), 0, HLOFLAG_ACTIVE, side));
        placed.push_back(vehicle);
        vehicle->instance = &body;
        body.m_pOwner = vehicle;
        vehicle->health = 400.0f;
        // The wreck's swap holds a value: the wreck stays without a model of its own.
        vehicle->wreckSwap.value = 1;
        return vehicle;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            clock.m_Time += 20;
            clock.m_FrameDelta = 0.02f;
            vehicle->Update();
        }
    }
    int Count(int32_t code) const
    {
        int n = 0;
        for (const std::vector<int32_t>& e : Events())
            n += e[0] == code ? 1 : 0;
        return n;
    }

    CEmitterManager emitters{40};
    CEmitterManager* savedEmitters = nullptr;
    PropulsionStats wheels{};
    BaseVehicleStats base{};
    WeaponStats gun{};
    VehicleStats stats{};
    CEnvInstance body;
    CHLOVehicle* vehicle = nullptr;
    std::vector<CHLOVehicle*> placed;
    static inline const VehicleStats* s_stats = nullptr;
};

// The lethal hit starts a 200 to 400 ms fuse in which further hits do
// nothing; the final stage follows once the fuse has run, leaving an active
// wreck that smokes for 45 s and burns for 30 s and takes no more damage.
TEST_F(VehicleDestruction, TheFuseThenTheFinalStageLeaveAnActiveBurningWreck)
{
    CHLOVehicle* v = Place();
    v->ApplyHit(500.0f, nullptr);
    EXPECT_EQ(v->health, 0.0f);
    ASSERT_TRUE(v->GetFlags() & HLOFLAG_DESTROYED);
    EXPECT_GE(v->dueTime, 1200u);
    EXPECT_LE(v->dueTime, 1400u);
    EXPECT_EQ(Count(EVENT_VEHICLE_DESTROYED_CODE), 1);
    EXPECT_EQ(Events().back()[2], -1);
    const uint32_t due = v->dueTime;
    // A hit in the fuse changes nothing.
    const size_t events = Events().size();
    v->ApplyHit(50.0f, nullptr);
    EXPECT_EQ(Events().size(), events);
    EXPECT_EQ(v->dueTime, due);
    while (clock.m_Time + 20 <= due)
    {
        Frames(1);
        ASSERT_TRUE(v->GetFlags() & HLOFLAG_DESTROYED) << "at " << clock.m_Time;
    }
    Frames(2);
    EXPECT_FALSE(v->GetFlags() & HLOFLAG_DESTROYED);
    EXPECT_TRUE(v->IsActive());
    EXPECT_GT(v->wreckTime, due);
    EXPECT_LE(v->wreckTime, due + 40);
    EXPECT_EQ(v->engineSoundRange, 0.0f);
    const CEmitter* smoke = emitters.GetEmitter(v->smokeEmitterIndex);
    const CEmitter* fire = emitters.GetEmitter(v->fireEmitterIndex);
    ASSERT_TRUE(smoke && fire);
    EXPECT_NE(smoke, fire);
    EXPECT_FLOAT_EQ(smoke->initialActiveTime, 45.0f);
    EXPECT_FLOAT_EQ(fire->initialActiveTime, 30.0f);
    EXPECT_TRUE(smoke->flags & EMITTER_TIMED);
    EXPECT_TRUE(fire->flags & EMITTER_TIMED);
    EXPECT_EQ(fire->instance, &body);
    // The wreck ignores every hit.
    v->ApplyHit(1000.0f, nullptr);
    v->ProjectileHit(1000, nullptr, VEHICLE_REGION_BODY_FRONT);
    EXPECT_EQ(Count(EVENT_VEHICLE_DESTROYED_CODE), 1);
    EXPECT_EQ(v->health, 0.0f);
    EXPECT_TRUE(v->IsActive());
}

// A saved wreck made again relights its smoke and fire for what was left of
// their 45 and 30 seconds; past them, nothing is lit.
TEST_F(VehicleDestruction, ARestoredWreckBurnsForWhatWasLeft)
{
    struct Case
    {
        uint32_t since;
        float smoke, fire;
    } cases[] = {{10000, 35.0f, 20.0f}, {40000, 5.0f, -1.0f}, {50000, -1.0f, -1.0f}};
    for (const Case& c : cases)
    {
        CHLOVehicle* v = Place();
        v->health = 0.0f;
        clock.m_Time = 100000;
        v->RestoreWreck(100000 - c.since);
        EXPECT_TRUE(v->IsActive()) << c.since;
        EXPECT_EQ(Count(EVENT_VEHICLE_DESTROYED_CODE), 0) << "no second destruction";
        const CEmitter* smoke = emitters.GetEmitter(v->smokeEmitterIndex);
        const CEmitter* fire = emitters.GetEmitter(v->fireEmitterIndex);
        EXPECT_FLOAT_EQ(smoke ? smoke->initialActiveTime : -1.0f, c.smoke) << c.since;
        EXPECT_FLOAT_EQ(fire ? fire->initialActiveTime : -1.0f, c.fire) << c.since;
        EXPECT_EQ(v->wreckTime, 100000 - c.since);
    }
}

// Impacts the world reports: the ground records the whole impact whatever
// the side; an enemy vehicle records a blow from a local object; an own
// vehicle ramming an enemy one makes both record a tenth; an enemy vehicle
// striking an enemy object records nothing.
TEST_F(VehicleDestruction, CollisionsRecordWhatTheNextAISliceApplies)
{
    const uint8_t savedLocal = LocalSide;
    LocalSide = 0;
    CEnvInstance otherBody, thingBody;
    struct Case
    {
        const char* what;
        uint8_t side;
        int32_t other; // 0 the ground, 1 a vehicle, 2 an object
        uint8_t otherSide;
        float mine, theirs;
    } cases[] = {
        {"an enemy jeep on the ground", 1, 0, 0, 80.0f, -1.0f},
        {"an own jeep on the ground", 0, 0, 0, 80.0f, -1.0f},
        {"an own jeep rams an enemy one", 0, 1, 1, 8.0f, 8.0f},
        {"an enemy jeep struck by a local object", 1, 2, 0, 80.0f, -1.0f},
        {"an enemy jeep strikes an enemy object", 1, 2, 1, 0.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        CHLOVehicle* v = Place(c.side);
        CHLO* other = nullptr;
        if (c.other == 1)
        {
            CHLOVehicle* ov = Place(c.otherSide);
            ov->instance = &otherBody;
            otherBody.m_pOwner = ov;
            v->instance = &body;
            body.m_pOwner = v;
            other = ov;
        }
        else if (c.other == 2)
        {
            other = Make(HLOTYPE_FEATURE, 300 + int32_t(placed.size()), 0, HLOFLAG_ACTIVE, c.otherSide);
            thingBody.m_pOwner = other;
        }
        EXPECT_EQ(VehicleCollisionCallback(&body, 80.0f,
                                           c.other == 0      ? nullptr
                                           : other->instance ? other->instance
                                                             : &thingBody),
                  1);
        EXPECT_FLOAT_EQ(v->collisionDamage, c.mine) << c.what;
        if (c.theirs >= 0.0f)
        {
            EXPECT_FLOAT_EQ(static_cast<CHLOVehicle*>(other)->collisionDamage, c.theirs) << c.what;
            EXPECT_EQ(static_cast<CHLOVehicle*>(other)->collisionOther, v) << c.what;
        }
    }
    LocalSide = savedLocal;
}

// The damage smoke of a crewed vehicle: an emitter of its own that lasts,
// as dense as its propulsion damage, following a later rise on the next
// frame; once the crew is gone it keeps its last density.
TEST_F(VehicleDestruction, DamageSmokeFollowsThePropulsionDamageWhileCrewed)
{
    auto* v = static_cast<CrewedVehicle*>(Place());
    v->crewed = 1;
    Frames(1);
    EXPECT_EQ(v->smokeEmitter, nullptr) << "no damage, no smoke";
    v->propulsionDamage = 2;
    Frames(1);
    ASSERT_NE(v->smokeEmitter, nullptr);
    EXPECT_FLOAT_EQ(v->smokeEmitter->alpha, 0.3f);
    EXPECT_FALSE(v->smokeEmitter->flags & EMITTER_TIMED) << "it lasts";
    EXPECT_EQ(emitters.GetEmitter(v->smokeEmitterIndex), v->smokeEmitter);
    v->propulsionDamage = 4;
    Frames(1);
    EXPECT_FLOAT_EQ(v->smokeEmitter->alpha, 0.7f);
    v->crewed = 0;
    v->propulsionDamage = 1;
    Frames(1);
    EXPECT_FLOAT_EQ(v->smokeEmitter->alpha, 0.7f) << "the last density stays";
}

// A tank's cannon reloading: the reload loop's wait is told once, not every
// frame, and the loop ends when less than half a second is left.
TEST_F(VehicleDestruction, TheCannonsWaitIsLoggedOnce)
{
    wheels.propulsionType = PROPULSION_TRACKS;
    CHLOVehicle* tank = Place();
    WeaponStats cannon{};
    cannon.statType = STAT_WEAPON;
    cannon.weaponClass = WEAPON_ANTI_TANK;
    cannon.repeatTimeMs = 2000.0f;
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_WEAPON;
    placement.id = HLOID_UNASSIGNED;
    TrackedPtr<CHLOWeapon> gun =
        TrackedNew<CHLOWeapon>("VehicleDestructionTest", MEMCAT_DEFAULT, placement, &cannon, 0u);
    gun->lastUseTime = clock.m_Time;
    tank->mainGun = gun.get();
    // The loop as the sound manager would have made it; the bank is only asked for.
    SoundObject loop{};
    tank->cannonSound = &loop;
    tank->soundBank = reinterpret_cast<CSoundBank*>(&loop);
    LogCapture log;
    Frames(50);
    size_t told = 0;
    for (const std::string& line : log.Lines())
        told += line.find("waiting for cannon") != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(tank->cannonSound, &loop) << "a second of the two is left";
    Frames(40);
    EXPECT_EQ(tank->cannonSound, nullptr) << "under half a second left";
    tank->soundBank = nullptr;
    tank->mainGun = nullptr;
}

// A hit that does not allow a wreck (or a vehicle with nothing to swap in)
// removes the vehicle at its final stage.
TEST_F(VehicleDestruction, WithoutAWreckTheVehicleIsRemoved)
{
    CHLOVehicle* v = Place();
    v->wreckSwap.value = 0;
    v->ApplyHit(500.0f, nullptr);
    Frames(30);
    EXPECT_FALSE(v->GetFlags() & HLOFLAG_DESTROYED);
    EXPECT_FALSE(v->IsActive());
}

// Blasts take the armour of the side they strike, and a vehicle of another
// side than the local one has the damage divided by the difficulty.
TEST_F(VehicleDestruction, BlastsTakeTheArmourOfTheSideTheyStrike)
{
    struct Case
    {
        const char* what;
        FVEC3 direction;
        float lost;
    } cases[] = {
        {"from behind", {0.0f, 0.0f, 1.0f}, 90.0f},
        {"head on", {0.0f, 0.0f, -1.0f}, 80.0f},
        {"from a side", {1.0f, 0.0f, 0.0f}, 85.0f},
    };
    for (const Case& c : cases)
    {
        CHLOVehicle* v = Place();
        v->TakeDamage(&c.direction, 100.0f, 1.0f, nullptr, 0);
        EXPECT_FLOAT_EQ(v->health, 400.0f - c.lost) << c.what;
    }
    const auto savedFactor = g_WeaponLinks.difficultyFactor;
    g_WeaponLinks.difficultyFactor = [](int32_t kind) { return kind == 4 ? 2.0f : 1.0f; };
    const FVEC3 behind(0.0f, 0.0f, 1.0f);
    const uint8_t savedLocal = LocalSide;
    LocalSide = 0;
    CHLOVehicle* enemy = Place(1);
    enemy->TakeDamage(&behind, 100.0f, 1.0f, nullptr, 0);
    EXPECT_FLOAT_EQ(enemy->health, 400.0f - 45.0f);
    CHLOVehicle* own = Place(0);
    own->SetDamageImmune(0);
    own->TakeDamage(&behind, 100.0f, 1.0f, nullptr, 0);
    EXPECT_FLOAT_EQ(own->health, 400.0f - 90.0f);
    LocalSide = savedLocal;
    g_WeaponLinks.difficultyFactor = savedFactor;
}

// Projectiles by region: the body loses health, propulsion and weapons
// raise their damage level and take health only at its top, the hot spot
// takes nothing; a known attacker always raises the hit event.
TEST_F(VehicleDestruction, ProjectilesByHitRegion)
{
    CHLOVehicle* v = Place();
    CHLO* attacker = Make(HLOTYPE_FEATURE, 5);
    v->ProjectileHit(40, attacker, VEHICLE_REGION_BODY_BACK);
    EXPECT_FLOAT_EQ(v->health, 370.0f);
    v->ProjectileHit(40, attacker, VEHICLE_REGION_HOTSPOT);
    EXPECT_FLOAT_EQ(v->health, 370.0f);
    v->ProjectileHit(20, attacker, VEHICLE_REGION_BODY_FRONT);
    EXPECT_FLOAT_EQ(v->health, 370.0f);
    EXPECT_EQ(Count(EVENT_VEHICLE_HIT_CODE), 3);
    // 5 % of the health: one level each, the fourth costs the whole hit.
    const uint16_t small = uint16_t(20 + 18);
    for (int i = 1; i <= 3; ++i)
    {
        v->ProjectileHit(small, attacker, 4);
        EXPECT_EQ(v->propulsionDamage, i);
        EXPECT_FLOAT_EQ(v->health, 370.0f);
    }
    v->ProjectileHit(small, attacker, 4);
    EXPECT_EQ(v->propulsionDamage, 4);
    EXPECT_FLOAT_EQ(v->health, 352.0f);
    EXPECT_EQ(v->weaponDamage, 0);
}

// The aim records are ten: a mount index past the five mounts aims nothing
// and reads as level; a gunner's seat past the crew, or a vehicle without a
// crew array, has no gunner.
TEST_F(VehicleDestruction, MountIndexesPastTheAimRecordsAndSeatsPastTheCrew)
{
    CHLOVehicle* v = Place();
    const FVEC3 wanted(30.0f, 0.0f, 5.0f);
    for (int32_t mount : {-1, 5, 6, 9, 40})
    {
        v->AimMount(mount, wanted, 1);
        FVEC3 angles(1.0f, 1.0f, 1.0f);
        v->GetMountAngles(mount, &angles);
        EXPECT_EQ(angles.x, 0.0f) << mount;
        EXPECT_EQ(angles.z, 0.0f) << mount;
        EXPECT_EQ(v->IsMountAtYawMin(mount), 0) << mount;
        EXPECT_EQ(v->IsMountAtYawMax(mount), 0) << mount;
    }
    for (const FVEC3& record : v->aimTarget)
        EXPECT_EQ(record.x, 0.0f);
    EXPECT_EQ(v->GetMountGunner(3), nullptr);
    EXPECT_EQ(v->GetMountGunner(40), nullptr);
    v->crew.reset();
    EXPECT_EQ(v->GetMountGunner(0), nullptr);
    EXPECT_EQ(v->GetSeatWeapon(25), nullptr);
    EXPECT_EQ(v->GetSeatWeapon(-1), nullptr);
    // A helicopter's scripted burst with a weapon index past its weapons
    // fires nothing and is cleared.
    wheels.propulsionType = PROPULSION_APACHE;
    CHLOVehicle* helicopter = Place();
    helicopter->fireWeapon = 7;
    helicopter->fireTarget = v;
    Frames(1);
    EXPECT_EQ(helicopter->fireWeapon, VEHICLE_NO_WEAPON);
    EXPECT_EQ(helicopter->fireTarget, nullptr);
}

// A computer-aimed mount turns at 60 degrees a second toward its aim, slows
// over its last 16 degrees and stops at its limit.
TEST_F(VehicleDestruction, AMountTurnsAtItsRateToItsLimit)
{
    CHLOVehicle* v = Place();
    v->AimMount(0, FVEC3(90.0f, 0.0f, 0.0f), 0);
    EXPECT_FLOAT_EQ(v->aimTarget[0].x, 60.0f);
    Frames(25);
    FVEC3 angles;
    v->GetMountAngles(0, &angles);
    EXPECT_NEAR(angles.x, 30.0f, 0.01f);
    EXPECT_EQ(v->IsMountAtYawMax(0), 0);
    Frames(200);
    v->GetMountAngles(0, &angles);
    EXPECT_GT(angles.x, 59.0f);
    EXPECT_LE(angles.x, 60.0f);
    EXPECT_EQ(v->IsMountAtYawMax(0), 1);
    EXPECT_EQ(v->IsMountAtYawMin(0), 0);
}
// What the lethal hit tells the layers above, once: the cut-scenes' triggers
// hear game event 12 of the vehicle (key 0, value 0) and the mission checks
// its objectives; the fuse and the final stage tell them nothing more, and
// the wreck's instance tree casts shadows.
TEST_F(VehicleDestruction, TheLethalHitTellsTheCutScenesAndTheMissionOnce)
{
    struct Told
    {
        int32_t kind;
        CHLO* subject;
        int32_t key, value;
    };
    static std::vector<Told> told;
    static int32_t checks;
    told.clear();
    checks = 0;
    struct Restore
    {
        ImpactLinks links = g_ImpactLinks;
        ~Restore() { g_ImpactLinks = links; }
    } restore;
    g_ImpactLinks.movieEvent = [](int32_t kind, CHLO* subject, int32_t key, int32_t value) {
        told.push_back({kind, subject, key, value});
    };
    g_ImpactLinks.checkObjectives = [] { ++checks; };
    CHLOVehicle* v = Place();
    body.m_Flags &= ~EIFLAG_RESAMPLE_LIGHTS;
    v->ApplyHit(100.0f, nullptr);
    EXPECT_TRUE(told.empty()) << "still running";
    EXPECT_EQ(checks, 0);
    v->ApplyHit(500.0f, nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, 12);
    EXPECT_EQ(told[0].subject, v);
    EXPECT_EQ(told[0].key, 0);
    EXPECT_EQ(told[0].value, 0);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(body.m_Flags & EIFLAG_RESAMPLE_LIGHTS) << "not while the fuse runs";
    Frames(30);
    ASSERT_FALSE(v->GetFlags() & HLOFLAG_DESTROYED) << "the final stage came";
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(body.m_Flags & EIFLAG_RESAMPLE_LIGHTS) << "the wreck casts its shadow";
}

// A destroyed searchlight: its light goes out at the lethal hit, and it
// sparks from above its position on about half the frames of the first
// three seconds after, then no more. It made none while it shone.
TEST_F(VehicleDestruction, ADestroyedSearchlightGoesDarkAndSparksForThreeSeconds)
{
    wheels.propulsionType = PROPULSION_SEARCHLIGHT;
    CLights lights(16);
    CRenderContext context;
    context.m_pLights = &lights;
    body.m_pResources = &context;
    ParticlePool pool(7);
    CParticleGroupManager groups(200, 981.0f);
    groups.SetClock(&clock);
    ASSERT_EQ(groups.Allocate(&pool.buffer), 1);
    struct Restore
    {
        CParticleGroupManager* groups = g_pParticleGroupManager;
        CEnvInstance* body;
        ~Restore()
        {
            g_pParticleGroupManager = groups;
            body->m_pResources = nullptr;
        }
    } restore{g_pParticleGroupManager, &body};
    g_pParticleGroupManager = &groups;
    CHLOVehicle* v = Place();
    body.SetPosition(FVEC3(100.0f, 0.0f, 200.0f), 0);
    // The level's light on the searchlight's instance, after a light of the
    // world's own: the level's load makes it the searchlight's light.
    lights.AddPointLight(FVEC3(0.0f, 300.0f, 0.0f), CColour(1, 1, 1, 1), CColour(0, 0, 0, 0), 2000.0f, "room",
                         LIGHT_NONE);
    const uint8_t beam = lights.AddPointLight(FVEC3(100.0f, 300.0f, 200.0f), CColour(1, 1, 1, 1),
                                              CColour(0, 0, 0, 0), 2000.0f, "beam", LIGHT_NONE);
    ASSERT_NE(beam, LIGHT_NONE);
    lights.GetLight(beam)->parent = &body;
    lights.SetEnabled(beam, 1);
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_WEAPON;
    placement.id = HLOID_UNASSIGNED;
    TrackedPtr<CHLOWeapon> lamp =
        TrackedNew<CHLOWeapon>("VehicleDestructionTest", MEMCAT_DEFAULT, placement, &gun, 0u);
    v->weapons = TrackedNewArray<CHLOItem*>("VehicleDestructionTest", MEMCAT_DEFAULT, size_t(1));
    v->weapons[0] = lamp.get();
    v->weaponCount = 1;
    AttachVehicleSearchlights(&lights);
    ASSERT_EQ(v->lightIndex, beam) << "its light";
    EXPECT_EQ(lamp->mountVehicle, v);
    EXPECT_NE(body.m_Flags & EIFLAG_ALWAYS_DRAWN, 0u);
    Frames(20);
    EXPECT_EQ(groups.GetLiveCount(), 0) << "no sparks while it shines";
    v->ApplyHit(500.0f, nullptr);
    EXPECT_EQ(lights.IsEnabled(beam), 0) << "the light is out";
    EXPECT_NE(lights.IsEnabled(0), 0) << "the world's own light shines on";
    EXPECT_EQ(v->destroyedTime, clock.m_Time);
    Frames(149);
    const int32_t sparks = groups.GetLiveCount();
    EXPECT_GT(sparks, 45) << "about half of 149 frames";
    EXPECT_LT(sparks, 105);
    const CParticleGroup* first = groups.GetGroup(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Kind, PGKIND_LAUNCH);
    EXPECT_FLOAT_EQ(first->m_Start.y, 50.0f) << "from 50 above it";
    EXPECT_FLOAT_EQ(first->m_Start.x, 100.0f);
    EXPECT_LE(first->m_Lifetime, 500u);
    Frames(100);
    EXPECT_EQ(groups.GetLiveCount(), sparks) << "none after three seconds";
    v->weapons[0] = nullptr;
}

// Only a living searchlight with a seat and a weapon in it takes a light
// that hangs on its instance; another vehicle's light is left alone.
TEST_F(VehicleDestruction, OnlyALivingArmedSearchlightTakesTheLightOnIt)
{
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_WEAPON;
    placement.id = HLOID_UNASSIGNED;
    TrackedPtr<CHLOWeapon> lamp =
        TrackedNew<CHLOWeapon>("VehicleDestructionTest", MEMCAT_DEFAULT, placement, &gun, 0u);
    struct Case
    {
        const char* what;
        int32_t propulsion;
        float health;
        int32_t armed;
        int32_t takes;
    } cases[] = {
        {"an armed searchlight", PROPULSION_SEARCHLIGHT, 400.0f, 1, 1},
        {"a destroyed searchlight", PROPULSION_SEARCHLIGHT, 0.0f, 1, 0},
        {"a searchlight without its lamp", PROPULSION_SEARCHLIGHT, 400.0f, 0, 0},
        {"a jeep", PROPULSION_WHEELS, 400.0f, 1, 0},
    };
    for (const Case& c : cases)
    {
        wheels.propulsionType = c.propulsion;
        CLights lights(4);
        const uint8_t beam = lights.AddPointLight(FVEC3(0.0f, 300.0f, 0.0f), CColour(1, 1, 1, 1),
                                                  CColour(0, 0, 0, 0), 2000.0f, "beam", LIGHT_NONE);
        lights.GetLight(beam)->parent = &body;
        CHLOVehicle* v = Place();
        v->health = c.health;
        v->weapons = TrackedNewArray<CHLOItem*>("VehicleDestructionTest", MEMCAT_DEFAULT, size_t(1));
        v->weapons[0] = c.armed ? lamp.get() : nullptr;
        v->weaponCount = 1;
        lamp->mountVehicle = nullptr;
        AttachVehicleSearchlights(&lights);
        EXPECT_EQ(v->lightIndex, c.takes ? beam : 255) << c.what;
        EXPECT_EQ(lamp->mountVehicle, c.takes ? v : nullptr) << c.what;
        v->weapons[0] = nullptr;
    }
}
} // namespace
