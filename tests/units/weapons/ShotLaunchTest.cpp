// A shot's launch with the demo pack's soldiers and weapons: the zone a round
// starts in when the muzzle reaches through a doorway, the point a weapon
// fires from on each kind of holder, the angles a shot leaves along, the
// first-person shot along the player's sight line, the terms of the fire
// cone, the lights, trail and spin the rounds and tracers carry, homing
// rounds at fixed and moving targets, and the anti-tank shot's camera shake.

#include "Tessaro3/Core/Options.h"
#include "engine/EngineRoot.h"
#include "game/DifficultySettings.h"
#include "game/player/LocalPlayer.h"
#include "game/stats/StatTables.h"
#include "render/lights/Lights.h"
#include "support/LogCapture.h"
#include "support/devices/ParticlePool.h"
#include "support/files/PackObjects.h"
#include "support/world/RecordingVehicle.h"
#include "units/PlayerUnitLink.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/Portal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// A vehicle double whose weapon sits on a mount with a muzzle: the mount
// index and the muzzle's point and connector are the test's.
class MountedVehicle : public RecordingVehicle
{
public:
    using RecordingVehicle::RecordingVehicle;
    // Minus one stands for a weapon that is not on this vehicle. A MountedVehicle whose mounted is
    // never set therefore has no mount for any real weapon, which the tests use for a vehicle
    // without the gun.
    int32_t GetMountIndex(CHLOItem* weapon) override { return weapon == mounted ? mount : -1; }
    // Only muzzle 0 of the mounted weapon is answered; for anything else the result is null and
    // out is left untouched, so the caller has to bring its own point. The connector is returned
    // by address and belongs to this object, which lets a test check that the very same matrix
    // comes back.
    const _MATRIX* GetMuzzlePosition(int32_t muzzle, CHLOItem* weapon, FVEC3* out) override
    {
        if (muzzle != 0 || weapon != mounted)
            return nullptr;
        *out = muzzlePoint;
        return &connector;
    }

    // Not owned: the weapon comes from the fixture's pack, and the test sets it by hand after the
    // vehicle is made.
    CHLOItem* mounted = nullptr;
    int32_t mount = 1;
    FVEC3 muzzlePoint{0.0f, 0.0f, 0.0f};
    _MATRIX connector{};
};

// The point and connector the soldiers' weapon answers with (the soldier's
// side of the aim point).
FVEC3 s_Muzzle{0.0f, 0.0f, 0.0f};
// At namespace scope because the hook set by MuzzleAt captures nothing and has to reach the point
// and the matrix without the fixture. They outlive a single test, so SetUp resets both.
_MATRIX s_MuzzleConnector{};
// Three numbers in a row for each shake: magnitude, delay, duration. One shake is a vector of
// three, and an empty vector means that no shake was asked for.
std::vector<float> s_Shakes;

class ShotLaunch : public ::testing::Test
{
protected:
    // The globals are saved before the first assertion and before anything is replaced. GoogleTest
    // runs TearDown even after a fatal failure here, so a later save could make TearDown put back
    // values that were never read. A new global changed by a test needs a line here and its
    // counterpart in TearDown.
    void SetUp() override
    {
        savedItemLinks = g_ItemLinks;
        savedWeaponLinks = g_WeaponLinks;
        savedShotLinks = g_PlayerShotLinks;
        savedNotices = g_PlayerUnitNotices;
        savedReader = g_pfnReadPlayerUnitView;
        savedRuleLinks = g_GruntRuleLinks;
        savedLights = g_pLights;
        savedTrails = g_pTrailManager;
        savedEnvironment = g_pEnvironment;
        savedLocalSide = LocalSide;
        savedDifficulty = g_pDifficultySettings;
        pack.Start("ShotLaunchTest");
        installed.emplace(pool, groups);
        ASSERT_EQ(installed->Installed(), 1);
        trails.SetClock(&pool.clock);
        ASSERT_EQ(trails.Allocate(&pool.buffer), 1);
        g_pTrailManager = &trails;
        g_pLights = &lights;
        // No world by default. A test that needs one makes a TwoRooms, which installs its own
        // environment and puts this null back when it goes out of scope.
        g_pEnvironment = nullptr;
        LocalSide = 0;
        // The players' reader of the soldier's player, his sight line included.
        InstallPlayerUnitLinks();
        s_Shakes.clear();
        // Set after InstallPlayerUnitLinks so that the recorder is the hook left in place,
        // whatever the installer puts into the links.
        g_PlayerShotLinks.shakeCamera = [](CLocalPlayer*, float magnitude, float delay, float duration) {
            s_Shakes.insert(s_Shakes.end(), {magnitude, delay, duration});
        };
        s_Muzzle = FVEC3(0.0f, 0.0f, 0.0f);
        s_MuzzleConnector.Identity();
        // A copy, so the tests can change the record without touching the pack's table. One bullet
        // makes a shot add one round, plus a tracer when it has one, and a cone of zero lets the
        // angle tests compare exact directions.
        rifle = *findWeaponStats("M16");
        rifle.numBullets = 1;
        rifle.column49 = 0.0f;
        rifle.lineCheckLength = 400.0f;
        projectileModel.SetName("round");
    }
    // Works from the borrowed pointers inward. Objects let go of their instances, and soldiers of
    // vehicles, players and targets, before any of these is destroyed. The particles are
    // uninstalled while the light and trail globals still point to the fixture's managers, and the
    // globals are restored last.
    void TearDown() override
    {
        for (CHLO* object : placed)
            object->instance = nullptr;
        for (CHLOGrunt* soldier : soldiers)
        {
            soldier->vehicle = nullptr;
            soldier->player = nullptr;
            soldier->engageTarget = nullptr;
        }
        others.clear();
        vehicles.clear();
        installed.reset();
        pack.Stop();
        g_ItemLinks = savedItemLinks;
        g_WeaponLinks = savedWeaponLinks;
        g_PlayerShotLinks = savedShotLinks;
        g_PlayerUnitNotices = savedNotices;
        g_pfnReadPlayerUnitView = savedReader;
        g_GruntRuleLinks = savedRuleLinks;
        g_pLights = savedLights;
        g_pTrailManager = savedTrails;
        g_pEnvironment = savedEnvironment;
        LocalSide = savedLocalSide;
        g_pDifficultySettings = savedDifficulty;
        ClearOption('z');
    }

    // Gives the object a bare instance at the point, turned by the angles.
    void Place(CHLO* object, const FVEC3& position, const FVEC3& angles = FVEC3(0.0f, 0.0f, 0.0f))
    {
        // Each body is held by its own unique_ptr, so the raw pointer put into the object stays
        // valid when the vector grows. The object only borrows it, which is why it is also entered
        // in placed for TearDown to detach.
        bodies.push_back(std::make_unique<CEnvInstance>());
        bodies.back()->SetPosition(position, 0);
        object->instance = bodies.back().get();
        object->SetRotation(angles);
        placed.push_back(object);
    }
    // Side 0 is the local side set in SetUp, and any other side gets the enemy's record. Aim and
    // ground slope are zeroed so that a shot leaves along the given yaw alone until a test sets
    // them; yaw 0 looks along +z and 90 along +x.
    CHLOGrunt* Soldier(uint8_t side, const FVEC3& position = FVEC3(0.0f, 0.0f, 0.0f), float yaw = 0.0f)
    {
        CHLOGrunt* soldier = MakePackSoldier(side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", side);
        EXPECT_NE(soldier, nullptr);
        Place(soldier, position, FVEC3(0.0f, yaw, 0.0f));
        soldier->aim = FVEC3(0.0f, 0.0f, 0.0f);
        soldier->groundSlope = 0.0f;
        soldiers.push_back(soldier);
        return soldier;
    }
    // The weapon keeps the address of the record, not a copy, so the record must live as long as
    // the weapon is fired; passing a temporary would leave it dangling. Changing the record
    // afterwards also changes the weapon. The default side matches the local soldiers, which
    // matters for the sight factor in the fire cone.
    CHLOWeapon* Weapon(const WeaponStats& record, uint8_t side = 0)
    {
        auto* weapon = static_cast<CHLOWeapon*>(MakePackItem("M16", STAT_WEAPON));
        EXPECT_NE(weapon, nullptr);
        weapon->stat = &record;
        weapon->side = side;
        weapon->SetCount(30);
        return weapon;
    }
    CHLO* Feature(const FVEC3& position, uint32_t type = HLOTYPE_FEATURE)
    {
        HLOPlacement placement{};
        placement.objectType = int32_t(type);
        others.push_back(TrackedNew<CHLO>("ShotLaunchTest", MEMCAT_DEFAULT, placement, nullptr, 0u));
        Place(others.back().get(), position);
        return others.back().get();
    }
    // Unlike the other objects, a vehicle comes with an instance of its own, so it is positioned
    // directly and not entered in placed.
    MountedVehicle* Vehicle(int32_t propulsion, const FVEC3& position, const FVEC3& angles = FVEC3(0, 0, 0))
    {
        vehicles.push_back(std::make_unique<MountedVehicle>(propulsion));
        vehicles.back()->instance->SetPosition(position, 0);
        vehicles.back()->SetRotation(angles);
        return vehicles.back().get();
    }
    // The soldiers' weapons fire from the test's muzzle.
    static void MuzzleAt(const FVEC3& point)
    {
        // Only the point is stored; the hook reads it at the moment of the shot, so a later call
        // moves the muzzle of every soldier's weapon at once. Vehicles are not affected, as they
        // answer through GetMuzzlePosition.
        s_Muzzle = point;
        g_WeaponLinks.aimPoint = [](CHLO*, CHLOWeapon*, FVEC3& out) -> const _MATRIX*
        {
            out = s_Muzzle;
            return &s_MuzzleConnector;
        };
    }
    // The live groups in the order they started.
    std::vector<CParticleGroup*> Live() const
    {
        // The slots are read by index, so the list is in the order of starting as long as the
        // manager fills them from the front and none is freed in between. Tests that pick a tracer
        // or a round by its place in the list depend on this.
        std::vector<CParticleGroup*> live;
        for (int32_t i = 0; i < groups.GetCapacity(); ++i)
            if (groups.GetGroup(i)->m_State == PGSTATE_LIVE)
                live.push_back(groups.GetGroup(i));
        return live;
    }
    // Gives the last live group when the shot added any, else null. A shot with a tracer launches
    // the tracer first, so the result is still the round, and the tracer is the one before it in
    // Live. Groups of earlier shots stay in the list, which is why the count is compared with the
    // one before the shot.
    CParticleGroup* Fire(CHLOWeapon* weapon, CHLO* shooter, const FVEC3* point = nullptr,
                         CHLO* target = nullptr)
    {
        const int32_t before = groups.GetLiveCount();
        weapon->SpawnProjectiles(shooter, point, 0, target, 0);
        const std::vector<CParticleGroup*> live = Live();
        return groups.GetLiveCount() > before && !live.empty() ? live.back() : nullptr;
    }

    ParticlePool pool{11};
    CParticleGroupManager groups{40, 980.0f};
    CTrailManager trails{32};
    // The light test uses up this number of lights with a loop of 16 to get a round without one. A
    // larger number here needs a longer loop there.
    CLights lights{16};
    PackObjects pack;
    WeaponStats rifle{};
    CEnvObject projectileModel;
    std::vector<std::unique_ptr<CEnvInstance>> bodies;
    std::vector<TrackedPtr<CHLO>> others;
    std::vector<std::unique_ptr<MountedVehicle>> vehicles;
    std::vector<CHLO*> placed;
    std::vector<CHLOGrunt*> soldiers;
    // Optional so that TearDown can end the installation at a chosen moment, ahead of the pack and
    // the globals. It is declared after the pool and the groups it refers to, so it would also be
    // destroyed before them.
    std::optional<InstalledParticles> installed;
    ItemLinks savedItemLinks{};
    WeaponLinks savedWeaponLinks{};
    PlayerShotLinks savedShotLinks{};
    PlayerUnitNotices savedNotices{};
    PlayerUnitReader savedReader = nullptr;
    GruntRuleLinks savedRuleLinks{};
    CLights* savedLights = nullptr;
    CTrailManager* savedTrails = nullptr;
    CEnvironment* savedEnvironment = nullptr;
    uint8_t savedLocalSide = 0;
    CDifficultySettings* savedDifficulty = nullptr;
};

// Two rooms side by side, the west one (x below 1000) and the east one,
// joined by a doorway in the wall x = 1000 (z 400 to 600, 250 high).
class TwoRooms
{
public:
    // The old environment is saved in the initialiser list, before the body replaces the global.
    // The rooms are declared ahead of m_World, so they are built before the environment and
    // destroyed after it.
    TwoRooms() : m_Saved(g_pEnvironment)
    {
        m_World =
            TrackedNew<CEnvironment>("ShotLaunchTest", MEMCAT_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        g_pEnvironment = m_World.get();
        FPOLYGON doorway{};
        // The plane faces west: -x + 1000 is zero on the wall, +50 for the soldier at x 950 and
        // -40 for a muzzle at x 1040.
        doorway.plane = FPLANE{-1.0f, 0.0f, 0.0f, 1000.0f};
        const FVEC3 corners[4] = {{1000, 0, 400}, {1000, 0, 600}, {1000, 250, 600}, {1000, 250, 400}};
        doorway.count = 4;
        for (int32_t i = 0; i < 4; ++i)
            doorway.vertices[i] = corners[i];
        // The portal is added to the west room and leads to the east one. The tests start from the
        // west, so this is the direction they need.
        EXPECT_NE(west.AddPortal(&east, doorway, nullptr, -1, 0, 1), nullptr);
    }
    // This body runs before the members are destroyed, so the global no longer points to the
    // environment when m_World frees it.
    ~TwoRooms() { g_pEnvironment = m_Saved; }
    TwoRooms(const TwoRooms&) = delete;
    TwoRooms& operator=(const TwoRooms&) = delete;

    CEnvInstance west, east;

private:
    CEnvironment* m_Saved;
    TrackedPtr<CEnvironment> m_World;
};

// As a vector the four components are compared exactly and printed by GoogleTest when they differ.
std::vector<float> Rgba(const CColour& c)
{
    return {c.r, c.g, c.b, c.a};
}

// Takes the last cone in the log, so the latest shot counts. Without one the result is -1, which
// no case expects, so a shot that logs nothing fails the comparison instead of passing as a cone
// of 0.
float ParseFireCone(const LogCapture& log)
{
    const std::string key = "FireCone = ";
    const size_t at = log.Text().rfind(key);
    return at == std::string::npos ? -1.0f : std::strtof(log.Text().c_str() + at + key.size(), nullptr);
}
} // namespace

TEST_F(ShotLaunch, ARoundStartsInTheRoomItsMuzzleReachesThroughTheDoorway)
{
    TwoRooms rooms;
    CHLOGrunt* soldier = Soldier(0, FVEC3(950.0f, 0.0f, 500.0f), 90.0f);
    soldier->zone = &rooms.west;
    struct Case
    {
        FVEC3 muzzle;
        CEnvInstance* zone;
        const char* what;
    };
    // A line from his position (950, 0, 500) to the third muzzle meets the wall at z 611, beside
    // the opening that ends at 600. To the fourth it would meet it at y 167, inside the 250 high
    // opening, so the answer "west" there also shows that the reach is not measured from his
    // position at floor height.
    const Case cases[] = {
        {FVEC3(990.0f, 120.0f, 500.0f), &rooms.west, "the muzzle short of the doorway"},
        {FVEC3(1040.0f, 120.0f, 500.0f), &rooms.east, "the muzzle through the doorway"},
        {FVEC3(1040.0f, 120.0f, 700.0f), &rooms.west, "past the wall beside the doorway: no portal crossed"},
        {FVEC3(1040.0f, 300.0f, 500.0f), &rooms.west, "above the doorway"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHLOWeapon::ZoneForPoint(soldier, c.muzzle), c.zone) << c.what;
    EXPECT_EQ(CHLOWeapon::ZoneForPoint(nullptr, FVEC3(0, 0, 0)), nullptr);

    // His rifle's round and the tracer of its second shot start in the east
    // room, wherever the weapon itself was left.
    soldier->flags3 |= GRUNT3_LINE_OF_FIRE;
    MuzzleAt(FVEC3(1040.0f, 120.0f, 500.0f));
    CHLOWeapon* weapon = Weapon(rifle);
    // The weapon is put in the other room on purpose: a start in the east room can then only come
    // from the muzzle.
    weapon->zone = &rooms.west;
    Fire(weapon, soldier);
    Fire(weapon, soldier);
    const std::vector<CParticleGroup*> live = Live();
    ASSERT_EQ(live.size(), 3u) << "two rounds and a tracer";
    for (CParticleGroup* group : live)
    {
        EXPECT_EQ(group->m_pStartInstance, &rooms.east);
        EXPECT_EQ(group->m_Start, s_Muzzle);
    }
}

TEST_F(ShotLaunch, AWeaponFiresFromTheMuzzleOfEachKindOfHolder)
{
    CHLOWeapon* weapon = Weapon(rifle);
    CHLOGrunt* soldier = Soldier(0, FVEC3(10.0f, 0.0f, 20.0f));
    MuzzleAt(FVEC3(40.0f, 130.0f, 60.0f));
    MountedVehicle* mounted = Vehicle(PROPULSION_TRACKS, FVEC3(500.0f, 0.0f, 500.0f));
    mounted->mounted = weapon;
    mounted->muzzlePoint = FVEC3(520.0f, 210.0f, 700.0f);
    MountedVehicle* bare = Vehicle(PROPULSION_WHEELS, FVEC3(-300.0f, 0.0f, 40.0f));
    CHLO* feature = Feature(FVEC3(70.0f, 5.0f, -80.0f));
    struct Case
    {
        CHLO* holder;
        FVEC3 point;
        const _MATRIX* connector;
        const char* what;
    };
    const Case cases[] = {
        {soldier, s_Muzzle, &s_MuzzleConnector, "a soldier: the muzzle of the weapon on his connector"},
        {mounted, mounted->muzzlePoint, &mounted->connector, "a vehicle: the muzzle of its mount"},
        {bare, FVEC3(-300.0f, 0.0f, 40.0f), nullptr, "a vehicle without the mount's connector: its position"},
        {feature, FVEC3(70.0f, 5.0f, -80.0f), nullptr, "anything else: its position"},
    };
    for (const Case& c : cases)
    {
        // Far from every expected point, so a holder for which nothing is written fails the
        // comparison.
        FVEC3 point(9999.0f, 9999.0f, 9999.0f);
        EXPECT_EQ(weapon->GetAimPointOnTarget(c.holder, &point), c.connector) << c.what;
        EXPECT_EQ(point, c.point) << c.what;
    }
    FVEC3 point;
    EXPECT_EQ(weapon->GetAimPointOnTarget(nullptr, &point), nullptr);

    // The shot leaves from there, and the soldier keeps the line of his last
    // shot: toward the point fired at, else 1000 along his heading.
    Fire(weapon, soldier);
    ASSERT_EQ(soldier->shotRecorded, 1);
    EXPECT_EQ(soldier->shotOrigin, s_Muzzle);
    // His yaw is 0, so 1000 along his heading changes z alone: the line ends at x 40 and z 60 +
    // 1000 = 1060.
    EXPECT_NEAR(soldier->shotEnd.x, s_Muzzle.x, 0.01f);
    EXPECT_NEAR(soldier->shotEnd.z, s_Muzzle.z + 1000.0f, 0.01f);
    const FVEC3 at(0.0f, 100.0f, 900.0f);
    Fire(weapon, soldier, &at);
    EXPECT_EQ(soldier->shotOrigin, s_Muzzle);
    // The line ends at the point itself, not 1000 along the way to it.
    EXPECT_EQ(soldier->shotEnd, at);
    CParticleGroup* round = Fire(weapon, mounted);
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->m_Start, mounted->muzzlePoint);
    EXPECT_EQ(soldier->shotEnd, at) << "a vehicle's shot is no soldier's line";
}

TEST_F(ShotLaunch, AShotLeavesAlongTheShootersAimOrItsMountsConnector)
{
    CHLOWeapon* weapon = Weapon(rifle);
    // The vehicle's own yaw of 10 differs from its connector's 250 and from the rider's 90, so
    // each possible source of the angles gives a different answer.
    MountedVehicle* carrier = Vehicle(PROPULSION_WHEELS, FVEC3(0, 0, 0), FVEC3(0.0f, 10.0f, 0.0f));
    carrier->connectorAngles = FVEC3(-8.0f, 250.0f, 0.0f);
    carrier->seatWeapon = weapon;
    MountedVehicle* unmounted = Vehicle(PROPULSION_WHEELS, FVEC3(0, 0, 0), FVEC3(0.0f, 33.0f, 0.0f));
    MountedVehicle* gunship = Vehicle(PROPULSION_APACHE, FVEC3(0, 0, 0), FVEC3(0.0f, 33.0f, 0.0f));
    gunship->mounted = weapon;
    gunship->connectorAngles = FVEC3(12.0f, 300.0f, 0.0f);
    struct Case
    {
        // A function, so that each shooter is made only when its case runs. The carrier is shared,
        // and the gunner's case seats its rider; made up front, that rider would already be there
        // when the passenger's case is checked.
        std::function<CHLO*()> shooter;
        FVEC3 angles;
        const char* what;
    };
    // A soldier turned to 90 aiming 5 up and 10 right, on foot or riding in
    // the action.
    const auto aiming = [&](MountedVehicle* riding, int32_t action, float slope)
    {
        CHLOGrunt* s = Soldier(0, FVEC3(0, 0, 0), 90.0f);
        s->aim = FVEC3(5.0f, 10.0f, 0.0f);
        s->groundSlope = slope;
        s->vehicle = riding;
        s->action = action;
        return s;
    };
    // For the soldier on foot the pitch is 5 - 2 x 2 = 1 and the yaw 90 + 10 = 100. The last rider
    // also aims 5 and 10, but his angles stay at 0 and 90, so his aim is left out altogether.
    const Case cases[] = {
        {[&] { return aiming(nullptr, 0, 2.0f); }, FVEC3(1.0f, 100.0f, 0.0f),
         "on foot: his rotation and aim, the pitch less twice the slope"},
        {[&] { return aiming(carrier, 64, 0.0f); }, FVEC3(5.0f, 100.0f, 0.0f),
         "a passenger who keeps his weapon aims as on foot"},
        {[&]
         {
             carrier->rider = aiming(carrier, 61, 0.0f);
             carrier->riderSeat = 1;
             return carrier->rider;
         },
         FVEC3(-8.0f, 250.0f, 0.0f), "a gunner: the connector of his seat's weapon"},
        {[&] { return aiming(unmounted, 61, 0.0f); }, FVEC3(0.0f, 90.0f, 0.0f),
         "a rider the vehicle has no seat for keeps his rotation"},
        {[&] { return gunship; }, FVEC3(12.0f, 300.0f, 0.0f), "a vehicle: its mount's connector"},
        {[&] { return unmounted; }, FVEC3(0.0f, 33.0f, 0.0f), "a vehicle without the weapon: its rotation"},
    };
    for (const Case& c : cases)
    {
        const FVEC3 angles = weapon->GetShotAngles(c.shooter());
        EXPECT_NEAR(angles.x, c.angles.x, 0.001f) << c.what;
        EXPECT_NEAR(angles.y, c.angles.y, 0.001f) << c.what;
    }

    // The helicopter's tracer flies four times as fast.
    weapon->tracerCounter = 1;
    // A counter of 1 puts the weapon where its first shot would leave it, so this shot has a
    // tracer. Nothing was fired before it in this test, hence exactly two live groups.
    Fire(weapon, gunship);
    ASSERT_EQ(Live().size(), 2u);
    EXPECT_EQ(Live()[0]->m_Speed, 20000.0f) << "the tracer is launched first";
    EXPECT_EQ(Live()[0]->m_Yaw, 300.0f);
    // The sign of the pitch turns between the two: a shot angle of 12 becomes a group pitch of
    // -12, while the yaw is taken over as it is.
    EXPECT_EQ(Live()[0]->m_Pitch, -12.0f);
}

TEST_F(ShotLaunch, InFirstPersonTheShotGoesWhereThePlayersSightLineHit)
{
    CLocalPlayer player;
    player.m_ControlMode = 1;
    CHLOGrunt* soldier = Soldier(0, FVEC3(0, 0, 0), 30.0f);
    soldier->player = &player;
    MuzzleAt(FVEC3(0.0f, 100.0f, 0.0f));
    CHLOWeapon* weapon = Weapon(rifle);
    struct Case
    {
        float distance;
        FVEC3 hit;
        float yaw, pitch;
        const char* what;
    };
    // All directions run from the muzzle at (0, 100, 0). The third hit lies at (-100, -100, -100)
    // from it: the yaw of -135 becomes 225, and the pitch of -35.2644 becomes 324.7356. In the
    // last case the hit point would give a yaw of 45, so 30 shows that it is ignored.
    const Case cases[] = {
        {141.4f, FVEC3(100.0f, 100.0f, 100.0f), 45.0f, 0.0f, "level, to the north-east"},
        {141.4f, FVEC3(0.0f, 200.0f, 100.0f), 0.0f, 45.0f, "up to the north"},
        {173.2f, FVEC3(-100.0f, 0.0f, -100.0f), 225.0f, 324.7356f,
         "down to the south-west: both turned into 0..360"},
        {PLAYER_SIGHT_NOTHING, FVEC3(100.0f, 100.0f, 100.0f), 30.0f, 0.0f,
         "the sight line hit nothing: his aim"},
    };
    for (const Case& c : cases)
    {
        player.m_SightDistance = c.distance;
        player.m_SightHitPoint = c.hit;
        CParticleGroup* round = Fire(weapon, soldier);
        ASSERT_NE(round, nullptr) << c.what;
        EXPECT_NEAR(round->m_Yaw, c.yaw, 0.01f) << c.what;
        EXPECT_NEAR(round->m_Pitch, c.pitch, 0.01f) << c.what;
        EXPECT_EQ(round->m_Flags & 0x80u, 0x80u) << "fired in first person: " << c.what;
    }
    // In the third-person view the sight line does not steer the shot.
    player.m_ControlMode = 0;
    // The last case left the distance at "nothing hit". With a real distance again, and the hit
    // point still at a yaw of 45, the expected 30 can only come from the view mode.
    player.m_SightDistance = 141.4f;
    CParticleGroup* round = Fire(weapon, soldier);
    ASSERT_NE(round, nullptr);
    EXPECT_NEAR(round->m_Yaw, 30.0f, 0.01f);
    EXPECT_EQ(round->m_Flags & 0x80u, 0u);
}

TEST_F(ShotLaunch, TheFireConeWidensByTheEnemysExposureSideAndStance)
{
    // A sniper rifle reports its cone; a cone of 1 degree, no skill factor.
    WeaponStats sniper = *findWeaponStats("Sniper_Rifle");
    sniper.column49 = 1.0f;
    sniper.numBullets = 1;
    // Without this hook no skill enters the cone, so the expected numbers follow from the terms of
    // each case alone.
    g_ItemLinks.skillFactor = nullptr;
    // The game's difficulty, its factors at 1 until a case sets its level's.
    CDifficultySettings difficulty;
    g_pDifficultySettings = &difficulty;
    CLocalPlayer player;
    struct Case
    {
        uint8_t shooterSide;
        int32_t enemyStance; // -1: no engaged soldier
        // Runs after the shooter, his weapon and the enemy are made and just before the shot, so
        // it can override anything set up for the case.
        std::function<void(CHLOGrunt* shooter, CHLOWeapon* weapon)> setUp;
        float cone;
        const char* what;
    };
    const auto nothing = [](CHLOGrunt*, CHLOWeapon*) {};
    // The aim error is added to the record's 1 degree, and the other terms scale the sum. Another
    // side gets 1 + 2 = 3, doubled to 6 for a crouching man and 12 for a lying one. Two players
    // halve only the error, 1 + 2 / 2 = 2, while a difficulty of 2 halves the whole, 3 / 2 = 1.5.
    const Case cases[] = {
        {0, -1, nothing, 1.0f, "the record's cone"},
        {0, 2, nothing, 2.0f, "his aim error toward an enemy he cannot see: 1 for the own side"},
        {1, 2, nothing, 3.0f, "2 for another side, the player's man standing"},
        {1, 1, nothing, 6.0f, "twice for the player's man crouching"},
        {1, 0, nothing, 12.0f, "four times for the player's man lying"},
        {1, 2, [](CHLOGrunt*, CHLOWeapon*) { g_PlayerShotLinks.playerCount = [] { return int32_t(2); }; },
         2.0f, "the aim error is shared between two players"},
        {1, 2, [&](CHLOGrunt*, CHLOWeapon*) { difficulty.SetFactor(difficulty.level, 2.0f); }, 1.5f,
         "another side than the local one: divided by the difficulty"},
        {0, -1, [](CHLOGrunt* s, CHLOWeapon*) { s->sightFactor = 0.5f; }, 0.5f,
         "his sight factor, own weapon"},
        {0, -1,
         [](CHLOGrunt* s, CHLOWeapon* w)
         {
             s->sightFactor = 0.5f;
             w->side = 1;
         },
         1.0f, "no sight factor for a weapon of another side"},
        {0, -1, [](CHLOGrunt*, CHLOWeapon*) { SetOption('z', 1); }, 0.1f,
         "option z narrows the local side's"},
        {0, -1, [&](CHLOGrunt* s, CHLOWeapon*) { s->player = &player; }, 50.0f,
         "a player's sniper rifle in third person"},
        {0, -1,
         [&](CHLOGrunt* s, CHLOWeapon*)
         {
             s->player = &player;
             player.m_ControlMode = 1;
         },
         0.0f, "a player's sniper rifle in first person"},
    };
    for (const Case& c : cases)
    {
        // A new shooter and weapon for every case, so a changed sight factor, player or weapon
        // side does not reach the next one. Only what lies outside them has to be undone after the
        // shot.
        CHLOGrunt* shooter = Soldier(c.shooterSide);
        CHLOWeapon* weapon = Weapon(sniper);
        if (c.enemyStance >= 0)
        {
            CHLOGrunt* enemy = Soldier(c.shooterSide == 0 ? 1 : 0, FVEC3(0.0f, 0.0f, 2000.0f));
            enemy->stance = c.enemyStance;
            shooter->engageTarget = enemy;
            shooter->stateBits = 0;
        }
        c.setUp(shooter, weapon);
        // Opened after the setup, so the log holds the cone of this shot only.
        LogCapture log;
        Fire(weapon, shooter);
        EXPECT_NEAR(ParseFireCone(log), c.cone, 0.005f) << c.what;
        // Removes the player count a case may have put in. The saved links are those from before
        // SetUp, so the shake recorder goes too; this test does not read it.
        g_PlayerShotLinks = savedShotLinks;
        difficulty.SetFactor(difficulty.level, 1.0f);
        player.m_ControlMode = 0;
        ClearOption('z');
    }
}

TEST_F(ShotLaunch, InACutSceneEveryGunShotHasATracerAndASniperRifleNoCone)
{
    // Needed for its environment more than for its rooms: SetUp leaves the global null, and the
    // cut-scene flag has to be set on a real one. The flag disappears with this object.
    TwoRooms rooms;
    g_pEnvironment->m_EnvFlags |= 0x1; // a cut-scene plays
    CHLOGrunt* soldier = Soldier(0);
    soldier->zone = &rooms.west;
    soldier->flags3 |= GRUNT3_LINE_OF_FIRE;
    CHLOWeapon* gun = Weapon(rifle);
    Fire(gun, soldier);
    // Outside a cut-scene the first shot of a new weapon adds the round alone and the second
    // brings the tracer.
    EXPECT_EQ(groups.GetLiveCount(), 2) << "the round and, at the first shot, its tracer";
    WeaponStats sniper = *findWeaponStats("Sniper_Rifle");
    sniper.column49 = 3.0f;
    LogCapture log;
    Fire(Weapon(sniper), soldier);
    EXPECT_EQ(ParseFireCone(log), 0.0f);
}

TEST_F(ShotLaunch, FlaresRocketsAndTracersCarryTheirLights)
{
    CHLOGrunt* soldier = Soldier(0);
    soldier->flags3 |= GRUNT3_LINE_OF_FIRE;
    MuzzleAt(FVEC3(0.0f, 120.0f, 50.0f));
    WeaponStats flare = rifle, rocket = rifle, smg = rifle;
    flare.weaponClass = WEAPON_FLARE_GUN;
    rocket.weaponClass = WEAPON_ANTI_TANK;
    smg.weaponClass = WEAPON_SUB_MACHINE_GUN;
    // The ambient colour is a quarter of the diffuse one: 0.8, 0.72 and 0.56 give 0.2, 0.18 and
    // 0.14, with the alpha kept at 1.
    const CColour roundAmbient(0.2f, 0.18f, 0.14f, 1.0f), roundDiffuse(0.8f, 0.72f, 0.56f, 1.0f);
    struct Case
    {
        const WeaponStats* record;
        int32_t lit;
        const char* what;
    };
    const Case cases[] = {
        {&flare, 1, "a flare"},
        {&rocket, 1, "an anti-tank rocket"},
        {&smg, 0, "a bullet"},
    };
    for (const Case& c : cases)
    {
        CParticleGroup* round = Fire(Weapon(*c.record), soldier);
        ASSERT_NE(round, nullptr) << c.what;
        ASSERT_EQ(round->m_Light != LIGHT_NONE, c.lit != 0) << c.what;
        if (!c.lit)
            continue;
        const LightRecord* light = lights.GetLight(round->m_Light);
        EXPECT_TRUE(lights.IsEnabled(round->m_Light)) << c.what;
        EXPECT_EQ(light->hardware.Range, 5000.0f) << c.what;
        EXPECT_EQ(Rgba(light->baseAmbient), Rgba(roundAmbient)) << c.what;
        EXPECT_EQ(Rgba(light->baseDiffuse), Rgba(roundDiffuse)) << c.what;
    }

    // The tracer of the gun's second shot: its own light in its colour and
    // a ribbon in its own colour.
    CHLOWeapon* gun = Weapon(smg);
    Fire(gun, soldier);
    const int32_t before = groups.GetLiveCount();
    Fire(gun, soldier);
    ASSERT_EQ(groups.GetLiveCount(), before + 2);
    const std::vector<CParticleGroup*> live = Live();
    // The second shot added two groups, the tracer and then the round, so the tracer is the last
    // but one.
    CParticleGroup* tracer = live[live.size() - 2];
    EXPECT_EQ(tracer->m_Flags & 0x16u, 0x16u);
    ASSERT_NE(tracer->m_Light, LIGHT_NONE);
    const LightRecord* light = lights.GetLight(tracer->m_Light);
    EXPECT_EQ(light->hardware.Range, 250.0f);
    EXPECT_EQ(Rgba(light->baseAmbient), Rgba(CColour(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(Rgba(light->baseDiffuse),
              Rgba(CColour(smg.tracerRed, smg.tracerGreen, smg.tracerBlue, smg.tracerAlpha)));
    ASSERT_NE(tracer->m_pTrail, nullptr);
    EXPECT_EQ(tracer->m_pTrail->m_Width, 400.0f);
    EXPECT_EQ(tracer->m_pTrail->m_Header & TRAIL_KIND_MASK, uint16_t(TRAIL_BLEND_1))
        << "not lit by the ambient light, the first blend mode";
    EXPECT_EQ(tracer->m_pTrail->GetState(), TRAIL_LIVE);

    // Without a free light the rounds fly dark.
    for (int32_t i = 0; i < 16; ++i)
        lights.AddDynamicLight(3, D3DLIGHT_POINT);
    // Some of the 16 lights were already taken by the rounds above, so the loop runs past the last
    // free one. The flare must still be launched, only without a light.
    CParticleGroup* dark = Fire(Weapon(flare), soldier);
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->m_Light, LIGHT_NONE);
}

TEST_F(ShotLaunch, HomingRoundsFollowWhatMovesAndSpinAlongTheirLine)
{
    WeaponStats missile = rifle;
    missile.weaponClass = WEAPON_ANTI_TANK;
    missile.movementModel = MOVEMENT_HOMING_DIRECT;
    missile.modelSlots[0].modelSlot = &projectileModel;
    CHLOGrunt* soldier = Soldier(0);
    MuzzleAt(FVEC3(0.0f, 100.0f, 0.0f));
    CHLO* bunker = Feature(FVEC3(0.0f, 100.0f, 1000.0f), HLOTYPE_DESTRUCTIBLE);
    MountedVehicle* gunStand = Vehicle(PROPULSION_NONE, FVEC3(1000.0f, 100.0f, 0.0f));
    MountedVehicle* truck = Vehicle(PROPULSION_WHEELS, FVEC3(-1000.0f, 100.0f, 0.0f));
    struct Case
    {
        CHLO* target;
        int32_t follows;
        const char* what;
    };
    // All three targets give the round the same kind and a target point. Only the truck also sets
    // the homing flag and the object pointer; for the other two the pointer must stay null, so the
    // round keeps to the point.
    const Case cases[] = {
        {bunker, 0, "a building: where it stands"},
        {gunStand, 0, "a gun on a stand: where it stands"},
        {truck, 1, "a moving vehicle: followed"},
    };
    for (const Case& c : cases)
    {
        CParticleGroup* round = Fire(Weapon(missile), soldier, nullptr, c.target);
        ASSERT_NE(round, nullptr) << c.what;
        EXPECT_EQ(round->m_Kind, int32_t(PGKIND_STRAIGHT)) << c.what;
        EXPECT_EQ(round->m_Target, c.target->GetPosition()) << c.what;
        EXPECT_EQ((round->m_Flags & PGFLAG_HOMING) != 0, c.follows != 0) << c.what;
        EXPECT_EQ(round->m_pTargetObject, c.follows ? c.target : nullptr) << c.what;
        // The missile's model looks along its line and rolls about it.
        CParticle* model = round->m_pParticle;
        ASSERT_NE(model, nullptr) << c.what;
        FVEC3 along;
        // The expected angles are worked out from the muzzle to the target, not from the soldier,
        // who looks along +z in all three cases.
        GetDirectionAngles(c.target->GetPosition() - s_Muzzle, along);
        EXPECT_EQ(model->m_Angles, along) << c.what;
        EXPECT_EQ(model->m_AngularVelocity.x, 0.0f) << c.what;
        EXPECT_EQ(model->m_AngularVelocity.y, 0.0f) << c.what;
        // The amount of roll is not fixed, so only its limit of 200 either way is checked, while
        // the other two axes must be exactly 0.
        EXPECT_LE(std::fabs(model->m_AngularVelocity.z), 200.0f) << c.what;
        EXPECT_EQ(model->m_Flags & PF_ROTATING, uint32_t(PF_ROTATING)) << c.what;
    }

    // A rifle grenade tumbles on all three axes alike.
    WeaponStats grenade = rifle;
    grenade.weaponClass = WEAPON_GRENADE_LAUNCHER;
    grenade.modelSlots[0].modelSlot = &projectileModel;
    CParticleGroup* round = Fire(Weapon(grenade), soldier);
    ASSERT_NE(round, nullptr);
    ASSERT_NE(round->m_pParticle, nullptr);
    const FVEC3 spin = round->m_pParticle->m_AngularVelocity;
    // One value is shared by the three axes, unlike the missile's roll about z alone. Equality is
    // what tells the two apart, since the limit is the same.
    EXPECT_EQ(spin.x, spin.y);
    EXPECT_EQ(spin.y, spin.z);
    EXPECT_LE(std::fabs(spin.x), 200.0f);
}

TEST_F(ShotLaunch, APlayersAntiTankShotShakesHisCamera)
{
    WeaponStats rocket = rifle;
    // Apart from the class this is the fixture's rifle, so the difference between the second and
    // the last shot comes from the weapon class alone.
    rocket.weaponClass = WEAPON_ANTI_TANK;
    CLocalPlayer player;
    CHLOGrunt* soldier = Soldier(0);
    Fire(Weapon(rocket), soldier);
    EXPECT_TRUE(s_Shakes.empty()) << "no player, no camera";
    soldier->player = &player;
    Fire(Weapon(rocket), soldier);
    // Exactly three numbers, so the shot asked for one shake: magnitude 10, no delay, duration
    // 400.
    EXPECT_EQ(s_Shakes, (std::vector<float>{10.0f, 0.0f, 400.0f}));
    s_Shakes.clear();
    Fire(Weapon(rifle), soldier);
    EXPECT_TRUE(s_Shakes.empty()) << "a rifle shakes nothing";
}
