// An aircraft's own weapons: the gun that turns on its mount toward the
// target the aircraft engages and fires while that target lies before it,
// the scripted burst, the Apache's pair of Hellfires from two launchers with
// the rack rearmed, and an aeroplane's afterburner flames.

#include "units/objects/HLOVehicle.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/NameKey.h"
#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "support/devices/ParticlePool.h"
#include "support/world/RestSkeleton.h"
#include "units/HLOTestWorld.h"
#include "units/objects/HLOFeature.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr const char* GUN_CONNECTOR = "CONNECTOR_WEAPON01";
constexpr const char* LAUNCHER_CONNECTOR = "CONNECTOR_WEAPON02";
constexpr const char* SECOND_LAUNCHER = "CONNECTOR_WEAPON03";

// A vehicle model built in memory: a body node and connector nodes on it,
// each connector turned a quarter turn about z (its x axis down), so that
// the mount's yaw record turns it about the vertical and a growing yaw turns
// it to the right.
struct ConnectorModel : RestSkeleton
{
    std::vector<std::unique_ptr<CEnvObject>> nodes;

    explicit ConnectorModel(std::initializer_list<std::pair<const char*, FVEC3>> connectors)
    {
        Add("BODY", FVEC3(0.0f, 0.0f, 0.0f), QUATERNION{0.0f, 0.0f, 0.0f, 1.0f}, 0);
        for (const auto& [name, offset] : connectors)
            Add(name, offset, QUATERNION{0.0f, 0.0f, -0.70710678f, 0.70710678f}, EOFLAG_CONNECTOR);
        LinkNodes(nodes, [](size_t i) { return i == 0 ? -1 : 0; });
    }
    void Add(const char* name, const FVEC3& offset, const QUATERNION& turn, uint32_t flags)
    {
        auto n = std::make_unique<CEnvObject>();
        n->m_MeshKind = NODEKIND_JOINT;
        n->m_NodeHash = HashName(name);
        n->m_NodeIndex = int32_t(nodes.size());
        n->m_Flags = flags;
        _MATRIX m;
        m.FromQuaternion(turn);
        m.SetTranslation(offset);
        restMatrices.push_back(m);
        restKeys.push_back(EvoTransformNode{offset, turn});
        nodes.push_back(std::move(n));
    }
    CEnvObject* Root() { return nodes[0].get(); }
};

// Aircraft of hand-made records over an empty world: an Apache with a
// Hellfire launcher (weapon 0, one round a magazine) and a chain gun
// (weapon 1), an Apache without the second launcher, and an aeroplane with
// two afterburners; the weapons' and the missile's models are objects of the
// world. 50 frames a second.
class AircraftWeapons : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        s_records = {&hellfire, &chainGun};
        // The view cone reads the game's sine table.
        CoreInitTrigLookupTable(4096);
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                for (const WeaponStats* record : s_records)
                    if (placement->objectType == HLOTYPE_WEAPON &&
                        std::strcmp(placement->statName, record->name) == 0)
                    {
                        // The weapon hangs on the vehicle's connector: no instance of its own.
                        HLOPlacement bare = *placement;
                        bare.objectName[0] = '\0';
                        return TrackedNew<CHLOWeapon>("AircraftWeaponsTest", MEMCAT_DEFAULT, bare, record, 0u)
                            .release();
                    }
                if (placement->objectType == HLOTYPE_DESTRUCTIBLE)
                    return TrackedNew<CHLODestructible>("AircraftWeaponsTest", MEMCAT_DEFAULT, *placement,
                                                        nullptr, 0u, ObjectDamageStats{})
                        .release();
                return TrackedNew<CHLO>("AircraftWeaponsTest", MEMCAT_DEFAULT, *placement, nullptr, 0u)
                    .release();
            },
            1000);
        clock.m_FrameDelta = 0.02f;
        Record(apacheStats, apacheBase, rotor, "Apache", PROPULSION_APACHE);
        Record(planeStats, planeBase, jet, "Jet", PROPULSION_AIRPLANE);
        Weapon(hellfire, "Hellfire", WEAPON_ANTI_TANK, 1, LAUNCHER_CONNECTOR, "APACHE_HELLFIRE");
        hellfire.movementModel = MOVEMENT_HOMING_DIRECT;
        Weapon(chainGun, "Chain_Gun", WEAPON_MACHINE_GUN, 100, GUN_CONNECTOR, "CHAINGUN");
        apacheStats.weaponSlotCount = 2;
        apacheStats.weapons[0] = &hellfire;
        apacheStats.weapons[1] = &chainGun;
        gunModel.m_NameHash = GetNameKey("CHAINGUN");
        missileModel.m_NameHash = GetNameKey("APACHE_HELLFIRE");
    }
    void TearDown() override
    {
        for (TrackedPtr<CHLOVehicle>& v : vehicles)
        {
            v->instance = nullptr;
            v.reset();
        }
        for (CHLO* object : objects)
            object->instance = nullptr;
        if (world)
            world->m_pObjects = nullptr;
        g_pEnvironment = nullptr;
        world.reset();
        HLOTestWorld::TearDown();
    }
    static void Record(VehicleStats& stats, BaseVehicleStats& base, PropulsionStats& propulsion,
                       const char* name, int32_t type)
    {
        propulsion.propulsionType = type;
        base.maxHealth = 400;
        base.propulsion = &propulsion;
        base.mount1YawArc = base.mount2YawArc = 360;
        base.mount1PitchLimit1 = base.mount2PitchLimit1 = 80;
        base.mount1PitchLimit2 = base.mount2PitchLimit2 = -80;
        stats.statType = STAT_MACHINE;
        stats.name = const_cast<char*>(name);
        stats.baseStats = &base;
    }
    static void Weapon(WeaponStats& record, const char* name, int32_t weaponClass, uint16_t rounds,
                       const char* connector, const char* model)
    {
        record.statType = STAT_WEAPON;
        record.name = const_cast<char*>(name);
        record.weaponClass = weaponClass;
        record.roundsPerPack = rounds;
        record.maxMagazines = 10;
        record.repeatTimeMs = 100.0f;
        record.fireModes = FIREMODE_SINGLE;
        record.connectorKey = HashName(connector);
        std::strncpy(record.ModelName, model, sizeof record.ModelName - 1);
    }
    // The world that holds the weapons' and the missile's models.
    void MakeWorld()
    {
        world =
            TrackedNew<CEnvironment>("AircraftWeaponsTest", MEMCAT_DEFAULT, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        world->m_pObjects = nullptr;
        world->AddObject(&gunModel);
        world->AddObject(&missileModel);
        g_pEnvironment = world.get();
    }
    // The aircraft of the record on the model at the point, facing +z, on
    // side 1, with its weapons, exhausts and rack made on that model as its
    // construction makes them.
    CHLOVehicle* Place(const VehicleStats& stats, ConnectorModel& model, const FVEC3& at)
    {
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_VEHICLE;
        placement.objectFlags = HLOFLAG_ACTIVE;
        placement.id = 700 + int32_t(vehicles.size());
        placement.bytes[0] = 1;
        // Made before the world is there: the weapons come with the model below.
        vehicles.push_back(
            TrackedNew<CHLOVehicle>("AircraftWeaponsTest", MEMCAT_DEFAULT, placement, &stats, 0u));
        CHLOVehicle* v = vehicles.back().get();
        bodies.push_back(TrackedNew<CAnimInstance>("AircraftWeaponsTest", MEMCAT_DEFAULT));
        CAnimInstance* body = bodies.back().get();
        EXPECT_EQ(body->Create(0, model.Root(), nullptr, nullptr, at, FVEC3(0.0f, 0.0f, 0.0f), nullptr, 2),
                  1);
        body->m_pOwner = v;
        v->instance = body;
        v->health = 400.0f;
        if (!world)
            MakeWorld();
        v->CreateMountedWeapons();
        // Ids of their own, so that their shots are told apart.
        for (int32_t i = 0; i < v->weaponCount; ++i)
            if (v->weapons[i])
                v->weapons[i]->id = 5000 + 10 * int32_t(vehicles.size()) + i;
        v->vehicleFlags |= VEHICLEFLAG_BODY;
        v->FindExhaustConnectors();
        v->MountHellfireRack();
        // Posed as the renderer poses it, every connector placed.
        body->Invalidate();
        body->UpdatePose(1, 0);
        return v;
    }
    // A plain object at the point (no unit), or an enemy jeep there.
    CHLO* Object(const FVEC3& at)
    {
        CHLO* object = Make(HLOTYPE_FEATURE, 900 + int32_t(objects.size()), 0, HLOFLAG_ACTIVE, 0);
        return Placed(object, at);
    }
    CHLO* Placed(CHLO* object, const FVEC3& at)
    {
        places.push_back(TrackedNew<CEnvInstance>("AircraftWeaponsTest", MEMCAT_DEFAULT));
        object->instance = places.back().get();
        object->instance->SetPosition(at, 0);
        objects.push_back(object);
        return object;
    }
    CHLOVehicle* Jeep(const FVEC3& at)
    {
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_VEHICLE;
        placement.id = 800 + int32_t(vehicles.size());
        Record(jeepStats, jeepBase, wheels, "Jeep", PROPULSION_WHEELS);
        vehicles.push_back(
            TrackedNew<CHLOVehicle>("AircraftWeaponsTest", MEMCAT_DEFAULT, placement, &jeepStats, 0u));
        CHLOVehicle* jeep = vehicles.back().get();
        places.push_back(TrackedNew<CEnvInstance>("AircraftWeaponsTest", MEMCAT_DEFAULT));
        jeep->instance = places.back().get();
        jeep->instance->SetPosition(at, 0);
        jeep->health = 400.0f;
        return jeep;
    }
    // Frames of the aircraft's mounts and weapons.
    void Frames(CHLOVehicle* v, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            clock.m_Time += 20;
            v->UpdateMounts();
            v->UpdateWeapons();
        }
    }
    // Where the weapon's connector points, as (pitch, yaw, roll).
    static FVEC3 Pointing(CHLOVehicle* v, int32_t weapon)
    {
        FVEC3 angles(0.0f, 0.0f, 0.0f);
        EXPECT_EQ(v->GetWeaponConnectorPos(&angles, weapon), 1);
        return angles;
    }
    static float AngleOff(float a, float b)
    {
        float d = std::fmod(a - b, 360.0f);
        if (d > 180.0f)
            d -= 360.0f;
        if (d <= -180.0f)
            d += 360.0f;
        return std::fabs(d);
    }
    // Shots fired by the weapon (the weapon-fired events that name it).
    static int Shots(const CHLOItem* weapon)
    {
        int n = 0;
        for (const std::vector<int32_t>& e : Events())
            n += e[0] == EVENT_WEAPON_FIRED_CODE && e[2] == weapon->id ? 1 : 0;
        return n;
    }
    static CEnvObject* Attached(CHLOVehicle* v, const char* connector)
    {
        auto* model = dynamic_cast<CAnimInstance*>(v->instance);
        CConnector* c = model ? model->GetConnector(model->FindConnector(HashName(connector))) : nullptr;
        return c ? c->GetAttachedObject() : nullptr;
    }

    PropulsionStats rotor{}, jet{}, wheels{};
    BaseVehicleStats apacheBase{}, planeBase{}, jeepBase{};
    VehicleStats apacheStats{}, planeStats{}, jeepStats{};
    WeaponStats hellfire{}, chainGun{};
    CEnvObject gunModel, missileModel;
    TrackedPtr<CEnvironment> world;
    std::vector<TrackedPtr<CHLOVehicle>> vehicles;
    std::vector<TrackedPtr<CAnimInstance>> bodies;
    std::vector<TrackedPtr<CEnvInstance>> places;
    std::vector<CHLO*> objects;
    ConnectorModel apacheModel{{{GUN_CONNECTOR, FVEC3(0.0f, -60.0f, 300.0f)},
                                {LAUNCHER_CONNECTOR, FVEC3(-150.0f, 0.0f, 0.0f)},
                                {SECOND_LAUNCHER, FVEC3(150.0f, 0.0f, 0.0f)}}};
    ConnectorModel bareApacheModel{
        {{GUN_CONNECTOR, FVEC3(0.0f, -60.0f, 300.0f)}, {LAUNCHER_CONNECTOR, FVEC3(-150.0f, 0.0f, 0.0f)}}};
    static inline std::vector<const WeaponStats*> s_records;
};

// The gun is the first weapon with a magazine of two rounds or more; with
// an engaged target it turns its mount until its connector points at the
// target, from the muzzle, in yaw and pitch, wherever the target lies round
// the aircraft.
TEST_F(AircraftWeapons, TheGunTurnsItsMountUntilItPointsAtTheEngagedTarget)
{
    CHLOVehicle* apache = Place(apacheStats, apacheModel, FVEC3(0.0f, 2000.0f, 0.0f));
    ASSERT_EQ(apache->weaponCount, 2);
    ASSERT_NE(apache->weapons[1], nullptr);
    EXPECT_EQ(apache->FirstAircraftGun(), 1) << "the single-round launcher is no gun";
    const FVEC3 muzzle = apache->GetPosition() + FVEC3(0.0f, -60.0f, 300.0f);
    for (const FVEC3& at :
         {FVEC3(2000.0f, 0.0f, 3000.0f), FVEC3(-2500.0f, 500.0f, -1000.0f), FVEC3(0.0f, 1500.0f, -3000.0f)})
    {
        CHLO* target = Object(at);
        apache->engageTarget = target;
        Frames(apache, 200);
        FVEC3 wanted;
        GetAnglesBetweenPoints(at, muzzle, wanted);
        const FVEC3 pointing = Pointing(apache, 1);
        EXPECT_LT(AngleOff(pointing.y, wanted.y), 1.0f) << "yaw toward " << at.x << "," << at.z;
        EXPECT_LT(AngleOff(pointing.x, wanted.x), 1.0f) << "pitch toward " << at.x << "," << at.z;
    }
    // Without a target the mount stays where it is.
    apache->engageTarget = nullptr;
    const FVEC3 before = Pointing(apache, 1);
    Frames(apache, 20);
    EXPECT_LT(AngleOff(Pointing(apache, 1).y, before.y), 0.01f);
}

// A target the gun is forced to track is aimed at like an engaged one.
TEST_F(AircraftWeapons, AForcedTargetIsAimedAtToo)
{
    CHLOVehicle* apache = Place(apacheStats, apacheModel, FVEC3(0.0f, 2000.0f, 0.0f));
    CHLO* target = Object(FVEC3(-3000.0f, 0.0f, 0.0f));
    apache->forcedTarget = target;
    Frames(apache, 200);
    FVEC3 wanted;
    GetAnglesBetweenPoints(target->GetPosition(), apache->GetPosition() + FVEC3(0.0f, -60.0f, 300.0f),
                           wanted);
    EXPECT_LT(AngleOff(Pointing(apache, 1).y, wanted.y), 1.0f);
}

// The gun fires while its target lies within 10 degrees of the connector's
// yaw and is no unit, or a living unit the gun suits; a single-shot gun
// fires once a press, and the engaged unit counts the attack.
TEST_F(AircraftWeapons, TheGunFiresOnlyAtATargetBeforeItThatItSuits)
{
    struct Case
    {
        const char* what;
        FVEC3 at;
        int32_t jeep;
        float health;
        int32_t fires;
    } cases[] = {
        {"an object ahead", FVEC3(0.0f, 0.0f, 4000.0f), 0, 0.0f, 1},
        {"an object 8 degrees off", FVEC3(4000.0f * 0.1405f, 2000.0f, 4000.0f), 0, 0.0f, 1},
        {"an object 14 degrees off", FVEC3(4000.0f * 0.2493f, 2000.0f, 4000.0f), 0, 0.0f, 0},
        {"an object behind", FVEC3(0.0f, 0.0f, -4000.0f), 0, 0.0f, 0},
        {"a jeep ahead, which a machine gun does not suit", FVEC3(0.0f, 0.0f, 4000.0f), 1, 400.0f, 0},
    };
    for (const Case& c : cases)
    {
        CHLOVehicle* apache = Place(apacheStats, apacheModel, FVEC3(0.0f, 2000.0f, 0.0f));
        CHLO* target = c.jeep ? Jeep(c.at) : Object(c.at);
        apache->engageTarget = target;
        // The mount keeps its aim straight ahead: only the trigger is asked.
        CHLOItem* gun = apache->weapons[1];
        const int before = Shots(gun);
        for (int frame = 0; frame < 25; ++frame)
        {
            clock.m_Time += 20;
            apache->UpdateAircraftTrigger(1);
            apache->FireMount(gun, nullptr);
        }
        const int shots = Shots(gun) - before;
        if (c.fires)
        {
            // 100 ms between rounds, and a single shot needs the trigger let go first.
            EXPECT_GE(shots, 4) << c.what;
            EXPECT_LE(shots, 5) << c.what;
        }
        else
        {
            EXPECT_EQ(shots, 0) << c.what;
        }
        if (c.jeep)
        {
            EXPECT_EQ(static_cast<CHLOVehicle*>(target)->attacksThisFrame, 25u) << "attacked each frame";
        }
    }
}

// Through the weapons step: the gun turns onto a target off to its side and
// then fires at it.
TEST_F(AircraftWeapons, TheWeaponsStepTurnsTheGunOntoTheTargetAndFires)
{
    CHLOVehicle* apache = Place(apacheStats, apacheModel, FVEC3(0.0f, 2000.0f, 0.0f));
    CHLO* target = Object(FVEC3(3000.0f, 0.0f, 1000.0f));
    apache->engageTarget = target;
    Frames(apache, 10);
    EXPECT_EQ(Shots(apache->weapons[1]), 0) << "still turning";
    Frames(apache, 100);
    EXPECT_GT(Shots(apache->weapons[1]), 10);
    EXPECT_EQ(Shots(apache->weapons[0]), 0) << "the launcher fires only by script";
}

// The weapons step runs the aircraft's own aiming: held to its engaged
// enemy (its threats frozen), its aim turns to the enemy, and while it fires
// into the air its aim goes up; otherwise its aim stays as it was.
TEST_F(AircraftWeapons, TheWeaponsStepTurnsTheAircraftsOwnAim)
{
    CHLOVehicle* apache = Place(apacheStats, apacheModel, FVEC3(0.0f, 2000.0f, 0.0f));
    CHLO* target = Object(FVEC3(1000.0f, 1500.0f, 3000.0f));
    apache->engageTarget = target;
    Frames(apache, 2);
    EXPECT_EQ(apache->faceAngles.y, 0.0f) << "not held to its enemy";
    EXPECT_EQ(apache->faceAngles.x, 0.0f);
    apache->unitFlags2 |= UNIT2_TRACK_FORCED;
    Frames(apache, 1);
    FVEC3 wanted;
    GetAnglesBetweenPoints(target->GetPosition(), apache->GetPosition(), wanted);
    ASSERT_GT(std::fabs(wanted.y), 10.0f);
    EXPECT_NEAR(apache->faceAngles.y, wanted.y, 0.01f) << "turned to the enemy";
    EXPECT_NEAR(apache->faceAngles.x, wanted.x, 0.01f);
    apache->moveState = MOVESTATE_FIRE_GUN_INTO_AIR;
    Frames(apache, 1);
    EXPECT_EQ(apache->faceAngles.x, -50.0f) << "up into the air, as far as the aim goes";
    EXPECT_LE(std::fabs(apache->faceAngles.y), 20.0f);
}

// The Apache's rack: construction hangs a missile on the second launcher;
// one scripted shot fires the pair, from the launcher's connector and then
// from the second launcher, and takes both missiles off; the muzzle stays
// the second launcher's until rearmed, which hangs both missiles back. An
// Apache without the second launcher fires one.
TEST_F(AircraftWeapons, TheHellfirePairFiresFromBothLaunchersUntilRearmed)
{
    CHLOVehicle* apache = Place(apacheStats, apacheModel, FVEC3(0.0f, 2000.0f, 0.0f));
    ASSERT_NE(apache->vehicleFlags & VEHICLEFLAG_HELLFIRE_RACK, 0u);
    EXPECT_EQ(apache->vehicleFlags & VEHICLEFLAG_HELLFIRES_FIRED, 0u);
    EXPECT_EQ(Attached(apache, LAUNCHER_CONNECTOR), &missileModel);
    EXPECT_EQ(Attached(apache, SECOND_LAUNCHER), &missileModel);
    CHLOItem* launcher = apache->weapons[0];
    ASSERT_NE(launcher, nullptr);
    const FVEC3 first = apache->GetPosition() + FVEC3(-150.0f, 0.0f, 0.0f);
    const FVEC3 second = apache->GetPosition() + FVEC3(150.0f, 0.0f, 0.0f);
    FVEC3 muzzle;
    ASSERT_NE(apache->GetMuzzlePosition(0, launcher, &muzzle), nullptr);
    EXPECT_NEAR(muzzle.x, first.x, 0.01f);
    // Each shot's muzzle, as the weapon-fired event finds it.
    static std::vector<FVEC3> muzzles;
    static CHLOVehicle* shooter = nullptr;
    muzzles.clear();
    shooter = apache;
    const HLOLevelEventSender saved = g_pfnHLOLevelEvent;
    g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
    {
        FVEC3 at;
        if (code == EVENT_WEAPON_FIRED_CODE && shooter->GetMuzzlePosition(0, shooter->weapons[0], &at))
            muzzles.push_back(at);
        (void)args;
        return 0;
    };
    CHLO* target = Object(FVEC3(0.0f, 0.0f, 5000.0f));
    apache->fireTarget = target;
    apache->fireWeapon = 0;
    Frames(apache, 1);
    g_pfnHLOLevelEvent = saved;
    ASSERT_EQ(muzzles.size(), 2u) << "a pair";
    EXPECT_NEAR(muzzles[0].x, first.x, 0.01f);
    EXPECT_NEAR(muzzles[1].x, second.x, 0.01f);
    EXPECT_EQ(apache->fireWeapon, VEHICLE_NO_WEAPON);
    EXPECT_EQ(apache->fireTarget, nullptr);
    EXPECT_NE(apache->vehicleFlags & VEHICLEFLAG_HELLFIRES_FIRED, 0u);
    EXPECT_EQ(Attached(apache, LAUNCHER_CONNECTOR), nullptr);
    EXPECT_EQ(Attached(apache, SECOND_LAUNCHER), nullptr);
    ASSERT_NE(apache->GetMuzzlePosition(0, launcher, &muzzle), nullptr);
    EXPECT_NEAR(muzzle.x, second.x, 0.01f) << "fired: the second launcher";
    FVEC3 angles;
    EXPECT_EQ(apache->GetWeaponConnectorPos(&angles, 0), 1);

    apache->RearmHellfires();
    EXPECT_EQ(apache->vehicleFlags & VEHICLEFLAG_HELLFIRES_FIRED, 0u);
    EXPECT_EQ(Attached(apache, LAUNCHER_CONNECTOR), &missileModel);
    EXPECT_EQ(Attached(apache, SECOND_LAUNCHER), &missileModel);
    ASSERT_NE(apache->GetMuzzlePosition(0, launcher, &muzzle), nullptr);
    EXPECT_NEAR(muzzle.x, first.x, 0.01f) << "rearmed: the first launcher again";

    CHLOVehicle* bare = Place(apacheStats, bareApacheModel, FVEC3(0.0f, 2000.0f, 0.0f));
    EXPECT_EQ(bare->vehicleFlags & VEHICLEFLAG_HELLFIRE_RACK, 0u);
    bare->fireTarget = target;
    bare->fireWeapon = 0;
    Frames(bare, 1);
    EXPECT_EQ(Shots(bare->weapons[0]), 1);
    EXPECT_EQ(bare->vehicleFlags & VEHICLEFLAG_HELLFIRES_FIRED, 0u);
    bare->RearmHellfires();
    EXPECT_EQ(Attached(bare, LAUNCHER_CONNECTOR), &missileModel) << "left as it was";
}

// A scripted burst at a dead unit or at a destroyed destructible fires
// nothing and is cleared; at a living one it fires.
TEST_F(AircraftWeapons, AScriptedBurstSparesWhatIsAlreadyDestroyed)
{
    struct Case
    {
        const char* what;
        int32_t destructible;
        float health;
        int shots;
    } cases[] = {
        {"a living jeep", 0, 400.0f, 1},
        {"a destroyed jeep", 0, 0.0f, 0},
        {"a standing destructible", 1, 50.0f, 1},
        {"a destroyed destructible", 1, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        CHLOVehicle* apache = Place(apacheStats, bareApacheModel, FVEC3(0.0f, 2000.0f, 0.0f));
        Events().clear();
        CHLO* target = nullptr;
        if (c.destructible)
        {
            auto* made = static_cast<CHLODestructible*>(
                Make(HLOTYPE_DESTRUCTIBLE, 950 + int32_t(objects.size()), 0, HLOFLAG_ACTIVE, 0));
            made->health = c.health;
            target = Placed(made, FVEC3(0.0f, 0.0f, 4000.0f));
        }
        else
        {
            CHLOVehicle* jeep = Jeep(FVEC3(0.0f, 0.0f, 4000.0f));
            jeep->health = c.health;
            target = jeep;
        }
        apache->fireTarget = target;
        apache->fireWeapon = 0;
        Frames(apache, 1);
        EXPECT_EQ(Shots(apache->weapons[0]), c.shots) << c.what;
        EXPECT_EQ(apache->fireWeapon, VEHICLE_NO_WEAPON) << c.what;
        EXPECT_EQ(apache->fireTarget, nullptr) << c.what;
    }
}

// An aeroplane's afterburners flame at both exhausts while it moves and was
// drawn last frame; not while it stands or is out of sight.
TEST_F(AircraftWeapons, AfterburnersFlameWhileTheAeroplaneMovesInSight)
{
    ParticlePool pool{3};
    CParticleSystem* savedParticles = g_pParticleSystem;
    g_pParticleSystem = &pool.system;
    ConnectorModel jetModel{{{"CONNECTOR_EXHAUST01", FVEC3(-50.0f, 0.0f, -400.0f)},
                             {"CONNECTOR_EXHAUST02", FVEC3(50.0f, 0.0f, -400.0f)}}};
    CHLOVehicle* plane = Place(planeStats, jetModel, FVEC3(0.0f, 3000.0f, 0.0f));
    ASSERT_GE(plane->afterburnerConnectors[0], 0);
    ASSERT_GE(plane->afterburnerConnectors[1], 0);
    const auto flames = [&]
    {
        std::vector<FVEC3> at;
        for (int32_t i = 0;; ++i)
        {
            CParticle* p = pool.system.GetParticle(i);
            if (!p)
                break;
            if (p->GetState() == PF_STATE_LIVE && p->m_Type == PT_AFTERBURNER)
                at.push_back(p->m_Position);
        }
        return at;
    };
    struct Case
    {
        const char* what;
        int32_t moved;
        int32_t framesSinceDrawn;
        size_t flames;
    } cases[] = {
        {"moving in sight", 1, 1, 2},
        {"standing", 0, 0, 0},
        {"moving out of sight", 1, 2, 0},
    };
    for (const Case& c : cases)
    {
        pool.system.Clear();
        plane->lastPosition = plane->GetPosition() - FVEC3(0.0f, 0.0f, c.moved ? 100.0f : 0.0f);
        plane->instance->m_LastDrawnFrame = g_RenderFrame - c.framesSinceDrawn;
        plane->UpdateEffects();
        const std::vector<FVEC3> at = flames();
        ASSERT_EQ(at.size(), c.flames) << c.what;
        if (c.flames)
        {
            EXPECT_NEAR(std::fabs(at[0].x - plane->GetPosition().x), 50.0f, 0.01f) << c.what;
            EXPECT_NEAR(at[0].z, plane->GetPosition().z - 400.0f, 0.01f) << c.what;
        }
    }
    // Only an aeroplane takes its exhausts as afterburners.
    CHLOVehicle* apache = Place(apacheStats, jetModel, FVEC3(0.0f, 3000.0f, 0.0f));
    EXPECT_EQ(apache->afterburnerConnectors[0], -1);
    g_pParticleSystem = savedParticles;
}
} // namespace
