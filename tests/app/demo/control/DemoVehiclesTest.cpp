// The demo level's vehicles through the level frame: the parked jeep settles on
// its four sprung wheels; the enemy's jeep, its driver aboard, drives the yard's patrol loop;
// the tank goes round its own loop and the armed helicopter, a guard of the
// yard's area, circles over the yard.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "dynamics/AircraftDynamics.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/TankDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "records/StatRecords.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/RecordedInput.h"
#include "support/devices/LiveParticles.h"
#include "support/devices/PictureBrightness.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{
using namespace demo_ids;

using DemoVehicles = DemoLevelIn<"demovehicles", DemoDisplay::Full>;
// The same, for the tests that read the picture.
using DemoVehiclesSeen = DemoLevelIn<"demovehicles", DemoDisplay::Full, DemoPixels::Filled>;

// The demo level with its script, which keeps the mission's guard areas.
class DemoVehiclesScripted : public DemoLevelTestBase
{
protected:
    DemoVehiclesScripted() : DemoLevelTestBase("demovehiclesscripted", "Demo.dll") {}
    // The player's soldier steps into the yard; the frames go on until the
    // yard's cut-scene has played and the area's guards are in play.
    static void EnterTheYard()
    {
        CHLO* rifleman = g_pHLOManager->GetHLOByID(RIFLEMAN);
        ASSERT_NE(rifleman, nullptr);
        rifleman->instance->SetPosition(FVEC3(1500.0f, 0.0f, -700.0f), 1);
        CHLO* heli = g_pHLOManager->GetHLOByID(HELICOPTER);
        for (int32_t frame = 0; frame < 25 * 15 && heli && !heli->IsActive(); ++frame)
            DemoLevelSession::PlayFrame();
    }
};

CHLOVehicle* Vehicle(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(object) : nullptr;
}
} // namespace

TEST_F(DemoVehicles, TheParkedJeepSettlesOnItsFourWheels)
{
    CHLOVehicle* jeep = Vehicle(PARKED_JEEP);
    ASSERT_NE(jeep, nullptr);
    ASSERT_NE(jeep->wheeledDynamics, nullptr) << "the placement asks for a body";
    ASSERT_EQ(jeep->wheelModelCount, 4);
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_NE(jeep->wheelModels[i], nullptr) << "wheel model " << i;
    DemoLevelSession::PlayFrames(150);
    const FVEC3 rest = jeep->GetPosition();
    DemoLevelSession::PlayFrames(25);
    EXPECT_NEAR(jeep->GetPosition().y, rest.y, 0.5f) << "still settling";
    EXPECT_LT(jeep->GetBodySpeed(), 5.0f);
    FVEC3 angles;
    jeep->wheeledDynamics->GetAngles(angles);
    EXPECT_NEAR(angles.x, 0.0f, 5.0f) << "level";
    EXPECT_NEAR(angles.z, 0.0f, 5.0f) << "level";
    // Each wheel stands on the ground, below the chassis, at its corner.
    for (int32_t i = 0; i < 4; ++i)
    {
        FVEC3 wheel;
        jeep->wheelModels[i]->GetPosition(wheel);
        EXPECT_LT(wheel.y, rest.y + 60.0f) << i;
        EXPECT_GT(Length(FVEC3(wheel.x - rest.x, 0.0f, wheel.z - rest.z)), 100.0f) << i;
    }
    const VehicleStats* stats = jeep->GetVehicleStats();
    ASSERT_TRUE(stats && stats->baseStats);
    EXPECT_EQ(jeep->health, float(stats->baseStats->maxHealth)) << "settling hurts nothing";
}

// The enemy's jeep drives north up the yard's west side to the loop's first
// waypoint, waits there and turns east along the north side toward the
// second.
TEST_F(DemoVehicles, TheEnemyJeepDrivesToTheLoopAndOnAlongIt)
{
    CHLOVehicle* jeep = Vehicle(ENEMY_JEEP);
    ASSERT_NE(jeep, nullptr);
    ASSERT_TRUE(jeep->HasBody());
    EXPECT_EQ(jeep->driveMode, DRIVE_WAYPOINTS);
    // Ten seconds of play at most to the first waypoint.
    for (int32_t frame = 0; frame < 25 * 10 && jeep->lastWaypoint == -1; ++frame)
        DemoLevelSession::PlayFrame();
    ASSERT_EQ(jeep->lastWaypoint, 0) << "the first waypoint is not reached";
    const FVEC3 corner = jeep->GetPosition();
    EXPECT_LT(Length(FVEC3(corner.x - 400.0f, 0.0f, corner.z + 400.0f)), 250.0f) << "near waypoint 0";
    EXPECT_EQ(jeep->waypoint, 1);
    // It stops and waits there, then heads east toward the second.
    DemoLevelSession::PlayFrames(25);
    const FVEC3 stopped = jeep->GetPosition();
    DemoLevelSession::PlayFrames(20);
    EXPECT_LT(Length(jeep->GetPosition() - stopped), 10.0f) << "the wait at the waypoint";
    DemoLevelSession::PlayFrames(25 * 5);
    const FVEC3 on = jeep->GetPosition();
    EXPECT_GT(on.x - corner.x, 500.0f) << "east along the north side";
    EXPECT_GT(jeep->health, 0.0f);
}

// Two jeeps of one kind: each has wheel models of its own, hung under its own
// model, and they stay with it while the other drives away.
TEST_F(DemoVehicles, EachJeepRollsOnWheelsOfItsOwn)
{
    CHLOVehicle* jeeps[2] = {Vehicle(PARKED_JEEP), Vehicle(ENEMY_JEEP)};
    ASSERT_NE(jeeps[0], nullptr);
    ASSERT_NE(jeeps[1], nullptr);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_NE(jeeps[0]->wheelModels[i], jeeps[1]->wheelModels[i]) << "wheel " << i;
        for (CHLOVehicle* jeep : jeeps)
            EXPECT_EQ(jeep->wheelModels[i]->m_pParent, jeep->instance) << "wheel " << i;
    }
    DemoLevelSession::PlayFrames(25 * 5);
    for (CHLOVehicle* jeep : jeeps)
        for (int32_t i = 0; i < 4; ++i)
        {
            FVEC3 wheel;
            jeep->wheelModels[i]->GetPosition(wheel);
            EXPECT_LT(Length(wheel - jeep->GetPosition()), 250.0f) << "jeep " << jeep->id << " wheel " << i;
        }
}

// The enemy's jeep, its driver at the wheel, drives a whole lap of the yard's
// loop, waypoints 0 to 3 and back to 0, turning its front wheels at the
// corners and keeping to the yard's ground all the way round. The driver's
// model hangs on the driver's seat all the way.
TEST_F(DemoVehicles, TheEnemyJeepDrivesALapOfTheYard)
{
    CHLOVehicle* jeep = Vehicle(ENEMY_JEEP);
    ASSERT_NE(jeep, nullptr);
    ASSERT_NE(jeep->wheeledDynamics, nullptr);
    ASSERT_TRUE(jeep->crew && jeep->crewCount > 0);
    CHLO* driver = jeep->crew[0];
    ASSERT_NE(driver, nullptr) << "the placement seats its driver";
    EXPECT_EQ(driver->id, JEEP_DRIVER);
    ASSERT_NE(driver->instance, nullptr);
    EXPECT_EQ(driver->instance->m_pParent, jeep->instance) << "on the driver's seat as the level starts";
    std::vector<int32_t> reached;
    float steered = 0.0f;
    FVEC3 lowest = jeep->GetPosition();
    FVEC3 highest = lowest;
    // A lap takes well under a minute of play.
    for (int32_t frame = 0; frame < 25 * 60 && reached.size() < 5; ++frame)
    {
        DemoLevelSession::PlayFrame();
        if (jeep->lastWaypoint != -1 && (reached.empty() || reached.back() != jeep->lastWaypoint))
            reached.push_back(jeep->lastWaypoint);
        steered = std::max(steered, std::fabs(jeep->wheeledDynamics->GetSteeringAngle(0)));
        if (frame > 25)
        {
            const FVEC3 at = jeep->GetPosition();
            lowest = FVEC3(std::min(lowest.x, at.x), std::min(lowest.y, at.y), std::min(lowest.z, at.z));
            highest = FVEC3(std::max(highest.x, at.x), std::max(highest.y, at.y), std::max(highest.z, at.z));
        }
    }
    EXPECT_EQ(reached, (std::vector<int32_t>{0, 1, 2, 3, 0})) << "the waypoints in the order reached";
    EXPECT_GT(steered, 0.5f) << "the front wheels turn at the corners";
    // The yard's ground: two tiles from x 0 to 4000 and z -2100 to -100.
    EXPECT_GT(lowest.y, -10.0f) << "it never sinks through the ground";
    EXPECT_GT(lowest.x, 100.0f);
    EXPECT_LT(highest.x, 3900.0f);
    EXPECT_GT(lowest.z, -2000.0f);
    EXPECT_LT(highest.z, -180.0f) << "clear of the ground's north edge";
    EXPECT_EQ(jeep->health, jeep->GetMaxHealth()) << "unhurt";
    EXPECT_EQ(jeep->crew[0], driver) << "he drives the whole lap";
    EXPECT_EQ(driver->instance->m_pParent, jeep->instance) << "still on the driver's seat";
}

// The tank is in play from the start: it goes round its loop in the yard's
// east half: at a corner it turns on the spot, its tracks scroll through
// their frames as it drives and its road wheels turn on their axles, all of
// them models of its own.
TEST_F(DemoVehicles, TheTankPivotsAtTheCornersOfItsLoop)
{
    CHLOVehicle* tank = Vehicle(TANK);
    ASSERT_NE(tank, nullptr);
    CTankDynObject* body = tank->trackedDynamics;
    ASSERT_NE(body, nullptr) << "the placement asks for a body";
    ASSERT_TRUE(tank->IsActive()) << "in play in a plain run of the level";
    EXPECT_NE(body->m_Flags & DYNFLAG_ENABLED, 0u);
    ASSERT_EQ(tank->wheelModelCount, 6);
    ASSERT_EQ(tank->trackModelCount, 2);
    for (int32_t i = 0; i < 6; ++i)
    {
        ASSERT_NE(tank->wheelModels[i], nullptr) << "road wheel " << i;
        EXPECT_EQ(tank->wheelModels[i]->m_pParent, tank->instance) << "road wheel " << i;
    }
    EXPECT_EQ(body->m_pLeftTrack, tank->trackModels[0]);
    EXPECT_EQ(body->m_pRightTrack, tank->trackModels[1]);
    std::vector<int32_t> reached;
    float pivotTurn = 0.0f, pivotTravel = 0.0f;
    float lowestWheelUp = 1.0f;
    std::set<int32_t> scrollFrames;
    FVEC3 angles, place = tank->GetPosition();
    body->GetAngles(angles);
    for (int32_t frame = 0; frame < 25 * 20 && reached.size() < 4; ++frame)
    {
        const int32_t pivoting = tank->pivoting;
        DemoLevelSession::PlayFrame();
        if (tank->lastWaypoint != -1 && (reached.empty() || reached.back() != tank->lastWaypoint))
            reached.push_back(tank->lastWaypoint);
        FVEC3 now;
        body->GetAngles(now);
        if (pivoting == 0)
        {
            pivotTurn += std::fabs(AngleDifference(angles.y, now.y));
            pivotTravel += Length(tank->GetPosition() - place);
        }
        angles = now;
        place = tank->GetPosition();
        scrollFrames.insert(int32_t(body->m_LeftScroll));
        // The first road wheel's up axis against the hull's: it leans over
        // as the wheel turns on its axle.
        const _MATRIX& wheel = tank->wheelModels[0]->m_Matrix;
        const _MATRIX& hull = tank->instance->m_Matrix;
        lowestWheelUp = std::min(lowestWheelUp, wheel.m[1][0] * hull.m[1][0] + wheel.m[1][1] * hull.m[1][1] +
                                                    wheel.m[1][2] * hull.m[1][2]);
    }
    EXPECT_EQ(reached, (std::vector<int32_t>{32, 33, 30, 31})) << "the waypoints in the order reached";
    EXPECT_GT(pivotTurn, 45.0f) << "it turns on the spot at a corner";
    EXPECT_LT(pivotTravel, 150.0f) << "without driving on while it turns";
    EXPECT_GE(scrollFrames.size(), 6u) << "the tracks run through their frames";
    EXPECT_LT(lowestWheelUp, 0.5f) << "the road wheels turn";
    EXPECT_EQ(tank->health, 2000.0f);
}

// Seen from over the yard, the enemy's jeep raises dust from the yard's
// earth as it drives up its west side.
// The tank's guns turn flat about the hull's up axis: the cannon's mount
// turned either way swings its barrel, from the gun's connector to its
// muzzle (where its rounds leave), level and that far to the side of the
// hull's nose (a growing yaw to the right); the machine gun, which its
// table gives no arc to turn, points level along the nose.
TEST_F(DemoVehicles, TheTanksGunsTurnFlatAndPointAlongTheirBarrels)
{
    CHLOVehicle* tank = Vehicle(TANK);
    ASSERT_NE(tank, nullptr);
    ASSERT_EQ(tank->weaponCount, 2);
    struct Case
    {
        int32_t mount;
        float yaw;
    } cases[] = {{0, 60.0f}, {0, -45.0f}, {1, 0.0f}};
    for (const Case& c : cases)
    {
        tank->AimMount(c.mount, FVEC3(c.yaw, 0.0f, 0.0f), 0);
        FVEC3 turned;
        for (int32_t frame = 0; frame < 25 * 10; ++frame)
        {
            DemoLevelSession::PlayFrame();
            tank->GetMountAngles(c.mount, &turned);
            if (std::fabs(turned.x - c.yaw) < 0.5f)
                break;
        }
        ASSERT_NEAR(turned.x, c.yaw, 0.5f) << "mount " << c.mount;
        CHLOItem* gun = tank->GetSeatWeapon(c.mount);
        ASSERT_NE(gun, nullptr) << c.mount;
        FVEC3 muzzle;
        const _MATRIX* connector = tank->GetMuzzlePosition(0, gun, &muzzle);
        ASSERT_NE(connector, nullptr) << c.mount;
        const FVEC3 barrel = muzzle - connector->GetTranslation();
        ASSERT_GT(Length(barrel), 100.0f) << c.mount;
        const _MATRIX& hull = tank->instance->m_Matrix;
        const FVEC3 right(hull.m[0][0], hull.m[0][1], hull.m[0][2]),
            up(hull.m[1][0], hull.m[1][1], hull.m[1][2]), nose(hull.m[2][0], hull.m[2][1], hull.m[2][2]);
        EXPECT_LT(std::fabs(Dot(barrel, up)) / Length(barrel), 0.035f) << "level, mount " << c.mount;
        const float bearing = std::atan2(Dot(barrel, right), Dot(barrel, nose)) * 180.0f / float(M_PI);
        EXPECT_NEAR(bearing, c.yaw, 2.0f) << "off the nose, mount " << c.mount;
    }
}

namespace
{
// Where the enemy jeep's dust is watched from: over the yard's south-west,
// looking north along the jeep's way to its loop.
const FVEC3 DUST_EYE(400.0f, 500.0f, -1800.0f);
const FVEC3 DUST_LOOKING(30.0f, 0.0f, 0.0f);
} // namespace

TEST_F(DemoVehiclesSeen, TheEnemyJeepRaisesDustFromTheYard)
{
    CHLOVehicle* jeep = Vehicle(ENEMY_JEEP);
    ASSERT_NE(jeep, nullptr);
    int32_t most = 0;
    for (int32_t frame = 0; frame < 25 * 3; ++frame)
    {
        DemoLevelSession::PlayFrame();
        // The jeep is in sight, as the dust wants it.
        DemoLevelSession::ViewFrom(DUST_EYE, DUST_LOOKING);
        most = std::max(most, LiveParticles(PT_DUST_SWIRL));
    }
    EXPECT_GT(jeep->GetBodySpeed(), 100.0f) << "driving";
    EXPECT_GT(most, 0) << "dust from its wheels";
    // The dust shows: the view differs from the same view without it over a
    // good part of the picture.
    const std::vector<uint32_t> dusty = DemoLevelSession::ViewFrom(DUST_EYE, DUST_LOOKING);
    for (uint32_t i = 0; i < g_pParticleSystem->GetCapacity(); i++)
        if (CParticle* p = g_pParticleSystem->GetParticle(int32_t(i)); p && p->m_Type == PT_DUST_SWIRL)
            p->Release();
    const std::vector<uint32_t> clear = DemoLevelSession::ViewFrom(DUST_EYE, DUST_LOOKING);
    EXPECT_GT(PixelsChanged(dusty, clear, 24), int32_t(dusty.size() / 400)) << "dust in sight";
}

// The tank's tracks show: seen from above and behind, the top run of each
// belt lies beside the hull, its light grey plates in sight (not hidden
// under the hull), where their running round the belt can be seen.
TEST_F(DemoVehiclesSeen, TheTanksTrackPlatesShowBesideItsHull)
{
    CHLOVehicle* tank = Vehicle(TANK);
    ASSERT_NE(tank, nullptr);
    DemoLevelSession::PlayFrames(2);
    const _MATRIX& pose = tank->instance->m_Matrix;
    const FVEC3 at = tank->GetPosition();
    const FVEC3 eye = at + FVEC3(0.0f, 700.0f, 450.0f);
    const std::vector<uint32_t> picture = DemoLevelSession::ViewFrom(eye, FVEC3(55.0f, 180.0f, 0.0f));
    const int32_t w = int32_t(g_pRenderDevice->GetWidth()), h = int32_t(g_pRenderDevice->GetHeight());
    for (float side : {-178.0f, 178.0f})
    {
        // Along the middle of the belt's top run, plates and the gaps between
        // them: the plates show grey (the hull is olive, the grass green).
        int32_t grey = 0, n = 0;
        for (float z = -200.0f; z <= 200.0f; z += 10.0f, ++n)
        {
            FVEC3 world, screen;
            pose.TransformPoint(FVEC3(side, 64.0f, z), world);
            g_pCamera->ProjectPoints(&world, &screen, 1, nullptr);
            const int32_t x = int32_t(screen.x), y = int32_t(screen.y);
            ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << "in view";
            const uint32_t p = picture[size_t(y) * size_t(w) + size_t(x)];
            const int32_t r = int32_t((p >> 16) & 0xFF), g = int32_t((p >> 8) & 0xFF), b = int32_t(p & 0xFF);
            grey += r + g + b > 90 && b * 10 > g * 8 ? 1 : 0;
        }
        EXPECT_GT(grey * 3, n) << "plates in sight on side " << side;
    }
}

// The helicopter, a guard of the yard's area, comes into play with the
// player's soldier in the yard and circles over it at its waypoints' height:
// it banks into its turns, hovers at each corner with a wobble, and its
// downwash raises dust from the yard's earth below.
TEST_F(DemoVehiclesScripted, TheHelicopterCirclesTheYardAtHeight)
{
    CHLOVehicle* heli = Vehicle(HELICOPTER);
    ASSERT_NE(heli, nullptr);
    CHeliDynamics* flight = heli->heliDynamics;
    ASSERT_NE(flight, nullptr);
    EnterTheYard();
    ASSERT_TRUE(heli->IsActive()) << "the squad came into the yard";
    // Its flight alone: a target of the squad would draw it off its loop
    // (its gun has a test of its own).
    heli->SetCanAcquireTargets(0, 1);
    std::vector<int32_t> targets{heli->waypoint};
    float lowest = 1e9f, highest = -1e9f, bank = 0.0f, wobble = 0.0f;
    int32_t dust = 0;
    for (int32_t frame = 0; frame < 25 * 20 && targets.size() < 4; ++frame)
    {
        DemoLevelSession::PlayFrame();
        if (heli->waypoint != targets.back())
            targets.push_back(heli->waypoint);
        const FVEC3 at = heli->GetPosition();
        lowest = std::min(lowest, at.y);
        highest = std::max(highest, at.y);
        bank = std::max(bank, std::fabs(AngleDifference(0.0f, flight->m_Rotation.z)));
        // Hovering, the model sways about the point it holds.
        if (flight->m_ForwardSpeed == 0.0f)
            wobble = std::max(wobble, Length(at - flight->m_Position));
        dust = std::max(dust, LiveParticles(PT_DUST_SWIRL));
    }
    EXPECT_EQ(targets, (std::vector<int32_t>{40, 41, 42, 43})) << "the corners it flies to in turn";
    EXPECT_GT(lowest, 500.0f) << "it keeps its height";
    EXPECT_LT(highest, 900.0f);
    EXPECT_GT(bank, 5.0f) << "it banks into its turns";
    EXPECT_GT(wobble, 10.0f) << "it wobbles as it hovers";
    EXPECT_GT(dust, 0) << "its downwash raises dust";
}

// The yard is within the squad's reach: the player's soldier walks out of the
// middle room through its south doorway and on to the yard's ground.
class DemoYardReach : public recorded_input::PlayedDemoLevelTest
{
protected:
    DemoYardReach() : PlayedDemoLevelTest("demoyardreach") {}
};

TEST_F(DemoYardReach, ThePlayersSoldierWalksOutOfTheMiddleRoomIntoTheYard)
{
    using namespace recorded_input;
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_EQ(rifleman->player, player);
    // In the middle room, before its south doorway (x 1100 to 1300), facing
    // out through it.
    rifleman->instance->SetPosition(FVEC3(1200.0f, 0.0f, 250.0f), 1);
    rifleman->SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
    Frames(2);
    Play({{KEY_W}, {}});
    for (int32_t i = 0; i < 25 * 8 && rifleman->GetPosition().z > -400.0f; ++i)
        Play({});
    Play({{}, {KEY_W}});
    const FVEC3 at = rifleman->GetPosition();
    EXPECT_LT(at.z, -400.0f) << "out in the yard";
    EXPECT_NEAR(at.y, 0.0f, 30.0f) << "on its ground";
    ASSERT_NE(rifleman->zone, nullptr);
    const uint32_t zone = rifleman->zone->m_pObject ? rifleman->zone->m_pObject->m_NameHash : 0;
    EXPECT_TRUE(zone == HashStringNoCase("tile_a") || zone == HashStringNoCase("tile_b"))
        << "a tile of the yard";
}

// The helicopter's machine gun: with the player's soldier out in the yard
// below its loop, the helicopter takes him as its target, turns the gun
// under its nose onto him and fires, and its rounds hit him.
namespace
{
using DemoHelicopterGun = DemoLevelIn<"demoheligun">;
} // namespace

TEST_F(DemoHelicopterGun, TheHelicopterFiresOnTheSquadInTheYardAndHitsThem)
{
    CHLOVehicle* heli = Vehicle(HELICOPTER);
    ASSERT_NE(heli, nullptr);
    ASSERT_EQ(heli->weaponCount, 1) << "its gun";
    CHLOItem* gun = heli->weapons[0];
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(heli->FirstAircraftGun(), 0);
    FVEC3 muzzle;
    EXPECT_NE(heli->GetMuzzlePosition(0, gun, &muzzle), nullptr) << "the gun hangs on its connector";
    CHLO* rifleman = g_pHLOManager->GetHLOByID(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    rifleman->instance->SetPosition(FVEC3(1500.0f, 0.0f, -700.0f), 1);
    // Out of play, a guard of the yard's area, until the squad comes there.
    if (!heli->IsActive())
        heli->SetActive(1);
    const uint32_t rounds = gun->GetCount();
    std::vector<std::pair<CHLOUnit*, float>> squad;
    for (HLOID id : {401, 402, 403, 404})
        if (CHLO* member = g_pHLOManager->GetHLOByID(id))
            squad.emplace_back(static_cast<CHLOUnit*>(member), static_cast<CHLOUnit*>(member)->health);
    ASSERT_FALSE(squad.empty());
    CHLO* engaged = nullptr;
    int32_t hitByIt = 0;
    for (int32_t frame = 0; frame < 25 * 30 && !hitByIt; ++frame)
    {
        DemoLevelSession::PlayFrame();
        if (heli->engageTarget && !engaged)
            engaged = heli->engageTarget;
        for (const auto& [member, health] : squad)
            hitByIt |= member->health < health && member->lastAttacker == heli;
    }
    ASSERT_NE(engaged, nullptr) << "it took a target";
    EXPECT_EQ(engaged->side, 0) << "one of the squad";
    EXPECT_LT(gun->GetCount(), rounds) << "it fired";
    EXPECT_TRUE(hitByIt) << "its rounds hit one of the squad";
}

// The tank's cannon lowered a few degrees and fired along its barrel: the
// shell flies straight from the muzzle and strikes the soldier standing
// where the barrel's line passes his chest, some metres off, and hurts him.
// (Fired level, from its muzzle 220 above the ground, it passes over a
// standing soldier's head.)
TEST_F(DemoVehicles, TheTanksShellFiredAlongItsBarrelStrikesTheSoldierInItsPath)
{
    CHLOVehicle* tank = Vehicle(TANK);
    ASSERT_NE(tank, nullptr);
    auto* cannon = static_cast<CHLOWeapon*>(tank->GetSeatWeapon(0));
    ASSERT_NE(cannon, nullptr);
    auto* rifleman = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    ASSERT_NE(rifleman, nullptr);
    // The turret keeps turning toward the yard's middle as the tank drives,
    // the gun lowered 5 degrees; a frame at a time, held once it is there.
    const FVEC3 middle(2000.0f, 0.0f, -1100.0f);
    const auto aimAndPlay = [&]
    {
        const _MATRIX& hull = tank->instance->m_Matrix;
        const FVEC3 toMiddle = middle - tank->GetPosition();
        const float yaw =
            std::remainder((std::atan2(toMiddle.x, toMiddle.z) - std::atan2(hull.m[2][0], hull.m[2][2])) *
                               180.0f / float(M_PI),
                           360.0f);
        tank->AimMount(0, FVEC3(yaw, 0.0f, 5.0f), 0);
        DemoLevelSession::PlayFrame();
        FVEC3 turned;
        tank->GetMountAngles(0, &turned);
        return std::fabs(std::remainder(turned.x - yaw, 360.0f)) < 1.0f && std::fabs(turned.z - 5.0f) < 0.2f;
    };
    int32_t steady = 0;
    for (int32_t frame = 0; frame < 25 * 10 && steady < 5; ++frame)
        steady = aimAndPlay() ? steady + 1 : 0;
    ASSERT_EQ(steady, 5) << "the turret holds its aim";
    // He stands where the barrel's line is 110 above the ground, his chest.
    const auto barrelLine = [&](FVEC3& muzzle, FVEC3& barrel)
    {
        const _MATRIX* connector = tank->GetMuzzlePosition(0, cannon, &muzzle);
        if (connector)
            barrel = Normalised(muzzle - connector->GetTranslation());
        return connector != nullptr;
    };
    FVEC3 muzzle, barrel;
    ASSERT_TRUE(barrelLine(muzzle, barrel));
    ASSERT_LT(barrel.y, -0.05f) << "lowered";
    const float reach = (muzzle.y - 110.0f) / -barrel.y;
    ASSERT_GT(reach, 500.0f);
    ASSERT_LT(reach, 1500.0f);
    const FVEC3 at = muzzle + barrel * reach;
    rifleman->instance->SetPosition(FVEC3(at.x, 0.0f, at.z), 1);
    // Two frames for his model to take its new place; the line still
    // passes his chest.
    aimAndPlay();
    aimAndPlay();
    ASSERT_TRUE(barrelLine(muzzle, barrel));
    const FVEC3 chest = rifleman->GetPosition() + FVEC3(0.0f, 110.0f, 0.0f);
    const FVEC3 toChest = chest - muzzle;
    ASSERT_LT(Length(toChest - barrel * Dot(toChest, barrel)), 15.0f) << "the line passes his chest";
    const float before = rifleman->health;
    cannon->FireAt(tank, nullptr, 0, nullptr);
    for (int32_t frame = 0; frame < 25 * 3 && rifleman->health == before; ++frame)
        DemoLevelSession::PlayFrame();
    EXPECT_LT(rifleman->health, before) << "the shell struck him within 3 s";
}

// The yard played again after the game system stopped and started once more,
// as a player who quits a mission and starts another meets it: the vehicles
// raise their dust frame for frame as the first time (the dust's countdowns
// do not carry over from the level before), so the level rolls the same dice
// from the same random tables and the vehicles end where they did. A shell
// fired after a roll gone astray flies off along another roll of its spread.
TEST_F(DemoVehicles, TheYardPlaysTheSameWhenTheGameStartsItAgain)
{
    struct Frame
    {
        // The live dust swirls, and how far the random tables were read.
        int32_t dust;
        int32_t floatsRead;
        int32_t integersRead;
        bool operator==(const Frame&) const = default;
    };
    struct Play
    {
        std::vector<Frame> frames;
        std::vector<FVEC3> vehicles;
    };
    const auto play = []
    {
        Play run;
        for (int32_t frame = 0; frame < 25 * 8; ++frame)
        {
            DemoLevelSession::PlayFrame();
            run.frames.push_back(
                Frame{LiveParticles(PT_DUST_SWIRL), RandomFloatPosition(), RandomIntPosition()});
        }
        for (HLOID id : {TANK, ENEMY_JEEP, PARKED_JEEP})
            if (CHLOVehicle* vehicle = Vehicle(id))
                run.vehicles.push_back(vehicle->GetPosition());
        return run;
    };
    const Play first = play();
    ASSERT_EQ(first.vehicles.size(), 3u);
    ASSERT_TRUE(
        std::any_of(first.frames.begin(), first.frames.end(), [](const Frame& f) { return f.dust > 0; }))
        << "the vehicles raise dust";
    session.Stop();
    session.Start();
    ASSERT_FALSE(HasFatalFailure());
    goToScreen(SCREEN_IN_GAME);
    const Play again = play();
    const auto [ran, ranAgain] =
        std::mismatch(first.frames.begin(), first.frames.end(), again.frames.begin());
    EXPECT_EQ(ran - first.frames.begin(), std::ssize(first.frames))
        << "the frames played alike until one raised " << ranAgain->dust << " dust swirls, not " << ran->dust
        << ", and left the random tables read to " << ranAgain->floatsRead << "/" << ranAgain->integersRead
        << ", not " << ran->floatsRead << "/" << ran->integersRead;
    EXPECT_EQ(again.vehicles, first.vehicles) << "the tank and the jeeps where they were";
}
