#include "units/objects/HLOVehicle.h"

#include "Tessaro3/Base/Hashes.h"
#include "anim/Anim.h"
#include "anim/AnimInstance.h"
#include "dynamics/AircraftDynamics.h"
#include "dynamics/DynamicDataManager.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/WheeledDynObject.h"
#include "records/StatRecords.h"
#include "routing/WaypointManager.h"
#include "support/files/VehicleRecords.h"
#include "support/world/RagDollSkeleton.h"
#include "units/HLOTestWorld.h"
#include "units/objects/VehicleStates.h"
#include "units/soldier/HLOGrunt.h"
#include "world/effects/EmitterManager.h"
#include "world/env/EnvInstance.h"

#include <cmath>
#include <cstring>

namespace
{
// Vehicles of the records a level's tables would give, on bare instances,
// with their dynamics data cached under the vehicles' names and the kit's
// flat test ground under them; 50 frames a second.
class VehicleWorld : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(nullptr, 1000);
        g_pDynamicsManager = TrackedNew<CDynamicsManager>("test", MEMCAT_DEFAULT).release();
        RegisterBodyMaterials();
        SetEnvTriangleSource(&kVehicleGround);
        g_pDynamicDataManager = TrackedNew<CDynamicDataManager>("test", MEMCAT_DEFAULT).release();
        WheeledVehicleDynData* wheeled =
            TrackedNew<WheeledVehicleDynData>("test", MEMCAT_DEFAULT, JeepRecord()).release();
        for (int i = 0; i < 4; ++i)
            wheeled->wheels[i].instance = &wheelModels[i];
        Cache(g_pDynamicDataManager->m_pWheeled, "Jeep", wheeled);
        PlaneDynData plane{};
        plane.speedLimit = 3000.0f;
        plane.climbLimit = 500.0f;
        plane.pitchLimit = 70.0f;
        plane.bankLimit = 45.0f;
        plane.hasPropeller = 1;
        plane.propellerAxis = 2;
        Cache(g_pDynamicDataManager->m_pPlane, "Plane",
              TrackedNew<PlaneDynData>("test", MEMCAT_DEFAULT, plane).release());
        HeliDynData heli{};
        heli.forwardSpeedLimit = 600.0f;
        heli.verticalSpeedLimit = 300.0f;
        heli.pitchLimit = 20.0f;
        heli.rollLimit = 25.0f;
        Cache(g_pDynamicDataManager->m_pHeli, "Heli",
              TrackedNew<HeliDynData>("test", MEMCAT_DEFAULT, heli).release());
        MakeRecord(jeep, jeepBase, wheels, "Jeep", PROPULSION_WHEELS, 4);
        MakeRecord(plane1, planeBase, propeller, "Plane", PROPULSION_AIRPLANE, 0);
    }
    void TearDown() override
    {
        for (TrackedPtr<CHLOVehicle>& v : vehicles)
        {
            v->instance = nullptr;
            v.reset();
        }
        TrackedDelete("test", g_pDynamicDataManager);
        TrackedDelete("test", g_pDynamicsManager);
        ForgetVehicleMaterials();
        SetEnvTriangleSource(nullptr);
        HLOTestWorld::TearDown();
    }
    static void Cache(CDynamicDataManager::Node*& list, const char* name, void* record)
    {
        CDynamicDataManager::Node* node =
            TrackedNew<CDynamicDataManager::Node>("test", MEMCAT_DEFAULT).release();
        node->hash = HashName(name);
        node->record = record;
        node->next = list;
        list = node;
    }
    static void MakeRecord(VehicleStats& stats, BaseVehicleStats& base, PropulsionStats& propulsion,
                           const char* name, int32_t type, uint8_t crew)
    {
        propulsion = PropulsionStats{};
        propulsion.propulsionType = type;
        base = BaseVehicleStats{};
        base.maxHealth = 400;
        base.crewSize = crew;
        base.propulsion = &propulsion;
        base.column15 = 1500.0f;
        stats = VehicleStats{};
        stats.statType = STAT_MACHINE;
        stats.name = const_cast<char*>(name);
        stats.baseStats = &base;
    }
    // The vehicle at the point facing along the yaw, its instance carrying
    // the dynamics flag when asked, its body made as its making makes it.
    CHLOVehicle* Place(const VehicleStats& stats, const FVEC3& at, float yaw, int32_t dynamic)
    {
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_VEHICLE;
        placement.id = 700 + int32_t(vehicles.size());
        placement.bytes[0] = 1;
        vehicles.push_back(TrackedNew<CHLOVehicle>("test", MEMCAT_DEFAULT, placement, &stats, 0u));
        CHLOVehicle* v = vehicles.back().get();
        instances.push_back(TrackedNew<CEnvInstance>("test", MEMCAT_DEFAULT));
        v->instance = instances.back().get();
        v->instance->m_pOwner = v;
        if (dynamic)
            v->instance->m_Flags |= EIFLAG_VEHICLE_DYNAMICS;
        v->SetRotation(FVEC3(0.0f, yaw, 0.0f));
        v->instance->SetPosition(at, 0);
        v->health = 400.0f;
        v->InitDynamics();
        return v;
    }
    void Run(int frames, CHLOVehicle* v = nullptr)
    {
        for (int i = 0; i < frames; ++i)
        {
            now += 20;
            clock.m_Time = now;
            clock.m_FrameDelta = 0.02f;
            g_pDynamicsManager->UpdateAt(now);
            if (v)
                v->Update();
        }
    }

    uint32_t now = 1000;
    VehicleStats jeep{}, plane1{};
    BaseVehicleStats jeepBase{}, planeBase{};
    PropulsionStats wheels{}, propeller{};
    std::vector<TrackedPtr<CHLOVehicle>> vehicles;
    std::vector<TrackedPtr<CEnvInstance>> instances;
    CEnvInstance wheelModels[4];
};

// The propulsion's body: a wheeled record makes a sprung jeep only for an
// instance that asks for dynamics; an aeroplane keeps its record's
// propeller, so its propeller turns.
TEST_F(VehicleWorld, TheBodyFollowsThePropulsionAndTheInstancesFlag)
{
    struct Case
    {
        const char* what;
        int32_t dynamic;
        int32_t wheeled;
    } cases[] = {{"dynamic jeep", 1, 1}, {"jeep without the flag", 0, 0}};
    for (const Case& c : cases)
    {
        CHLOVehicle* v = Place(jeep, FVEC3(0.0f, 80.0f, 0.0f), 90.0f, c.dynamic);
        EXPECT_EQ(v->wheeledDynamics != nullptr, c.wheeled != 0) << c.what;
        EXPECT_EQ(v->HasBody(), c.wheeled) << c.what;
        EXPECT_EQ(v->wheelModelCount, 4) << c.what;
        EXPECT_EQ(v->IsFlying(), 0) << c.what;
    }
    CHLOVehicle* p = Place(plane1, FVEC3(0.0f, 3000.0f, 0.0f), 0.0f, 0);
    ASSERT_NE(p->planeDynamics, nullptr);
    EXPECT_NE(p->planeDynamics->m_Flags & PLANEFLAG_PROPELLER, 0u) << "the propeller flag survives";
    EXPECT_EQ(g_pDynamicDataManager->GetPlaneData("Plane")->hasPropeller, 1);
    EXPECT_EQ(p->IsFlying(), 1);
    EXPECT_EQ(p->crew.get(), nullptr) << "an aircraft carries no crew array";
}

// A jeep dropped onto the ground settles on its four wheels and stands
// still; driven straight at speed it is moving (a rider may not step out),
// though it turns no more than a degree a frame.
TEST_F(VehicleWorld, SettlesOnItsWheelsAndDrivingStraightIsMoving)
{
    CHLOVehicle* v = Place(jeep, FVEC3(0.0f, 80.0f, 0.0f), 90.0f, 1);
    ASSERT_NE(v->wheeledDynamics, nullptr);
    Run(150);
    EXPECT_NEAR(v->GetPosition().y, 75.0f, 3.5f);
    EXPECT_EQ(v->IsMoving(), 0) << "at rest";
    v->SetDriveInput(1.0f);
    Run(100, v);
    EXPECT_GT(v->GetBodySpeed(), VEHICLE_MOVING_SPEED);
    for (float change : {v->rotationChange.x, v->rotationChange.y, v->rotationChange.z})
        EXPECT_LT(std::fabs(change), 1.0f) << "straight";
    EXPECT_EQ(v->IsMoving(), 1) << "driving straight at speed";
}

// A jeep set down across a slight slope, heading along the slope's contour
// (north or south: there a body's small quivers while it settles once read
// as turns of degrees a frame) or up it, is not tumbling on any frame from
// the end of its first half second.
TEST_F(VehicleWorld, AJeepAtRestOnASlightSlopeIsNotMovingAtAnyHeading)
{
    struct Slope
    {
        Slope() { g_VehicleGroundSlope = 3.0f; }
        ~Slope() { g_VehicleGroundSlope = 0.0f; }
    } slope;
    // Side by side along the contour, well apart.
    float along = 0.0f;
    for (float yaw : {0.0f, 180.0f, 90.0f})
    {
        CHLOVehicle* v = Place(jeep, FVEC3(0.0f, 80.0f, along += 1000.0f), yaw, 1);
        ASSERT_NE(v->wheeledDynamics, nullptr);
        Run(25, v);
        for (int frame = 0; frame < 175; ++frame)
        {
            Run(1, v);
            ASSERT_EQ(v->IsMoving(), 0)
                << "heading " << yaw << ", frame " << frame << ", turned by (" << v->rotationChange.x << ", "
                << v->rotationChange.y << ", " << v->rotationChange.z << ")";
        }
    }
}

// The lethal hit throws a jeep's body up at 3 m/s: a push of its mass times
// 3 through its centre. A push of strength 0, or on a disabled body, does
// nothing.
TEST_F(VehicleWorld, TheLethalHitThrowsTheBodyUp)
{
    CHLOVehicle* v = Place(jeep, FVEC3(0.0f, 80.0f, 0.0f), 90.0f, 1);
    ASSERT_NE(v->wheeledDynamics, nullptr);
    MdtBody* chassis = v->wheeledDynamics->m_pChassis;
    Run(150);
    EXPECT_FLOAT_EQ(v->GetDynamicsFactor(), v->wheeledDynamics->m_Mass);
    const auto upward = [&]
    {
        float velocity[3];
        MdtBodyGetLinearVelocity(chassis, velocity);
        return velocity[1];
    };
    const float rest = v->GetPosition().y;
    v->ApplyImpulse(FVEC3(0.0f, 1.0f, 0.0f), 0.0f, nullptr);
    Run(1);
    EXPECT_NEAR(upward(), 0.0f, 0.05f) << "strength 0";
    v->wheeledDynamics->SetEnabled(0);
    v->ApplyImpulse(FVEC3(0.0f, 1.0f, 0.0f), 5000.0f, nullptr);
    v->wheeledDynamics->SetEnabled(1);
    Run(1);
    EXPECT_LT(upward(), 0.5f) << "pushed while disabled";
    v->ApplyHit(1000.0f, nullptr);
    ASSERT_EQ(v->health, 0.0f);
    Run(1);
    EXPECT_GT(upward(), 2.5f) << "3 m/s less a step of gravity and the wheels' pull";
    EXPECT_LT(upward(), 3.05f);
    Run(10);
    EXPECT_GT(v->GetPosition().y, rest + 20.0f) << "it leaves the ground";
}

// Convoy links: a chain's head or tail has no vehicle beyond it; the links
// that exist are made both ways.
TEST_F(VehicleWorld, ConvoyLinksTakeAMissingFrontOrRear)
{
    CHLOVehicle* a = Place(jeep, FVEC3(0.0f, 80.0f, 0.0f), 90.0f, 0);
    CHLOVehicle* b = Place(jeep, FVEC3(0.0f, 80.0f, 1000.0f), 90.0f, 0);
    CHLOVehicle* c = Place(jeep, FVEC3(0.0f, 80.0f, 2000.0f), 90.0f, 0);
    b->LinkInChain(nullptr, c, 500.0f);
    EXPECT_EQ(b->chainFront, nullptr);
    EXPECT_EQ(c->chainFront, b);
    a->LinkInChain(b, nullptr, 0.0f);
    EXPECT_EQ(b->chainRear, a);
    EXPECT_EQ(a->chainRear, nullptr);
    // A gap of 0 keeps no distance: the follower holds its throttle.
    a->driveMode = DRIVE_WAYPOINTS;
    a->throttle = 0.5f;
    a->FollowChain();
    EXPECT_TRUE(std::isfinite(a->throttle));
}

// Under nobody's control: an empty driver's seat answers for nobody, and an
// empty vehicle's input is blocked.
TEST_F(VehicleWorld, AnEmptyDriversSeatGivesNoPlayerControl)
{
    CHLOVehicle* v = Place(jeep, FVEC3(0.0f, 80.0f, 0.0f), 90.0f, 0);
    ASSERT_EQ(v->crewCount, 4);
    EXPECT_EQ(v->GetDriver(), nullptr);
    EXPECT_EQ(v->GetPlayerControl(), 0);
    EXPECT_EQ(v->IsDriverInputBlocked(), 1);
}

// Throttle and limit: the throttle never passes the limit; a lower limit
// drops it at once, a higher one does not raise it.
TEST_F(VehicleWorld, TheThrottleStaysUnderItsLimit)
{
    CHLOVehicle* v = Place(jeep, FVEC3(0.0f, 80.0f, 0.0f), 90.0f, 0);
    v->SetThrottle(1.0f, 0);
    EXPECT_FLOAT_EQ(v->throttle, 1.0f);
    v->SetSpeedLimit(0.4f);
    EXPECT_FLOAT_EQ(v->throttle, 0.4f);
    v->SetSpeedLimit(1.0f);
    EXPECT_FLOAT_EQ(v->throttle, 0.4f);
    v->SetSpeedLimit(0.5f);
    v->SetThrottle(0.9f, 0);
    EXPECT_FLOAT_EQ(v->throttle, 0.5f);
}

// The AI drives a jeep round a square of waypoints: it steers to each
// corner in turn and comes back to the first.
TEST_F(VehicleWorld, TheAIDrivesALapOfASquareOfWaypoints)
{
    CWaypointManager waypoints;
    char capacity[] = "4 ENDWAYPTS";
    char* cursor = capacity;
    ASSERT_EQ(waypoints.Read(&cursor, 106, 0), 1);
    const FVEC3 corners[4] = {FVEC3(1500.0f, 0.0f, 0.0f), FVEC3(1500.0f, 0.0f, 1500.0f),
                              FVEC3(0.0f, 0.0f, 1500.0f), FVEC3(0.0f, 0.0f, 0.0f)};
    for (const FVEC3& corner : corners)
        waypoints.AddWaypoint(corner, nullptr);
    for (int32_t i = 0; i < 4; ++i)
        waypoints.SetNext(i, (i + 1) % 4, -1, 0);
    CWaypointManager* saved = g_pWaypointManager;
    g_pWaypointManager = &waypoints;
    CHLOVehicle* v = Place(jeep, FVEC3(0.0f, 80.0f, 0.0f), 90.0f, 1);
    v->waypoint = 0;
    v->driveMode = DRIVE_WAYPOINTS;
    v->flags |= HLOFLAG_ACTIVE;
    std::vector<int32_t> reached;
    for (int i = 0; i < 50 * 300 && reached.size() < 5; ++i)
    {
        Run(1, v);
        if (v->lastWaypoint != -1 && (reached.empty() || reached.back() != v->lastWaypoint))
        {
            reached.push_back(v->lastWaypoint);
            // At the corner, not past it on a leg overflown.
            const FVEC3 at = v->GetPosition();
            EXPECT_LT(Length(FVEC3(at.x, 0.0f, at.z) - corners[v->lastWaypoint]), 300.0f) << v->lastWaypoint;
        }
    }
    g_pWaypointManager = saved;
    EXPECT_EQ(reached, (std::vector<int32_t>{0, 1, 2, 3, 0}));
}

// A jeep at rest given a path by a level script drives it when told to
// follow its waypoints (as a script's behaviour 0 tells it), reports each
// waypoint and the path's end, and stops where it is when told to hold.
TEST_F(VehicleWorld, AScriptsOrderToFollowItsWaypointsDrivesAJeepAtRest)
{
    CWaypointManager waypoints;
    char capacity[] = "3 ENDWAYPTS";
    char* cursor = capacity;
    ASSERT_EQ(waypoints.Read(&cursor, 106, 0), 1);
    waypoints.AddWaypoint(FVEC3(0.0f, 0.0f, 0.0f), nullptr);
    waypoints.AddWaypoint(FVEC3(1500.0f, 0.0f, 0.0f), nullptr);
    waypoints.AddWaypoint(FVEC3(3000.0f, 0.0f, 0.0f), nullptr);
    waypoints.SetNext(1, 2, -1, 0);
    waypoints.SetNext(2, -1, -1, 0);
    CWaypointManager* saved = g_pWaypointManager;
    g_pWaypointManager = &waypoints;
    for (const bool holdHalfWay : {false, true})
    {
        CHLOVehicle* v = Place(jeep, FVEC3(0.0f, 80.0f, 0.0f), 90.0f, 1);
        v->flags |= HLOFLAG_ACTIVE;
        Run(50, v);
        v->SetWaypoint(1);
        Run(100, v);
        EXPECT_LT(v->GetPosition().x, 100.0f) << "a path given alone does not start it";
        const int32_t lastBefore = v->lastWaypoint;
        v->SetRunFlag(1);
        EXPECT_EQ(v->driveMode, DRIVE_WAYPOINTS);
        for (int i = 0; i < 50 * 120 && v->driveMode == DRIVE_WAYPOINTS; ++i)
        {
            Run(1, v);
            if (holdHalfWay && v->GetPosition().x > 700.0f)
                v->SetRunFlag(0);
        }
        EXPECT_EQ(v->driveMode, DRIVE_IDLE) << holdHalfWay;
        if (holdHalfWay)
        {
            EXPECT_EQ(v->lastWaypoint, lastBefore) << "held before its first waypoint";
            EXPECT_FLOAT_EQ(v->throttle, 0.0f);
        }
        else
        {
            EXPECT_EQ(v->lastWaypoint, 2);
            EXPECT_GT(v->GetPosition().x, 2700.0f);
        }
    }
    g_pWaypointManager = saved;
}

// A goat takes fright at a vehicle of its own side close by that was hit a
// moment ago, and only then; once frightened it stays so.
TEST_F(VehicleWorld, AGoatTakesFrightAtAVehicleHitCloseBy)
{
    VehicleStats goat{};
    BaseVehicleStats goatBase{};
    PropulsionStats legs{};
    MakeRecord(goat, goatBase, legs, "Goat", PROPULSION_GOAT, 0);
    struct Case
    {
        float distance;
        int32_t hitAgo; // ms, -1 never hit
        int32_t otherSide;
        uint32_t alarmed;
    };
    const Case cases[] = {
        {50.0f, 1000, 0, VEHICLEFLAG_GOAT_ALARMED},
        {150.0f, 1000, 0, 0},
        {50.0f, 5000, 0, 0},
        {50.0f, -1, 0, 0},
        {50.0f, 1000, 1, 0},
    };
    for (const Case& c : cases)
    {
        now += 10000;
        clock.m_Time = now;
        CHLOVehicle* animal = Place(goat, FVEC3(0.0f, 0.0f, 0.0f), 0.0f, 0);
        CHLOVehicle* other = Place(jeep, FVEC3(c.distance, 0.0f, 0.0f), 0.0f, 0);
        other->side = uint8_t(animal->side + c.otherSide);
        other->lastHitTime = c.hitAgo < 0 ? 0u : now - uint32_t(c.hitAgo);
        for (CHLOVehicle* v : {animal, other})
        {
            v->flags |= HLOFLAG_ACTIVE;
            manager->Link(v);
        }
        animal->Think();
        EXPECT_EQ(animal->vehicleFlags & VEHICLEFLAG_GOAT_ALARMED, c.alarmed)
            << c.distance << " away, hit " << c.hitAgo << " ms ago, other side " << c.otherSide;
        other->lastHitTime = 0;
        animal->Think();
        EXPECT_EQ(animal->vehicleFlags & VEHICLEFLAG_GOAT_ALARMED, c.alarmed) << "kept";
        for (CHLOVehicle* v : {animal, other})
            manager->Unlink(v);
    }
}

// A helicopter's downwash stirs the enabled emitters below it within reach;
// a jeep stirs none.
TEST_F(VehicleWorld, AHelicopterStirsTheEmittersBelowIt)
{
    VehicleStats heli{};
    BaseVehicleStats heliBase{};
    PropulsionStats rotor{};
    MakeRecord(heli, heliBase, rotor, "Heli", PROPULSION_CHINOOK, 0);
    CEmitterManager emitters(4);
    CEmitterManager* savedEmitters = g_pEmitterManager;
    HLOPositionCall savedPosition = g_pfnHLOPosition;
    g_pEmitterManager = &emitters;
    g_pfnHLOPosition = [](const CHLO* owner) { return owner->GetPosition(); };
    const FVEC3 spots[3] = {FVEC3(0.0f, 0.0f, 500.0f), FVEC3(0.0f, 0.0f, 4000.0f),
                            FVEC3(0.0f, 2000.0f, 0.0f)};
    CEmitter* made[3] = {};
    for (int32_t i = 0; i < 3; ++i)
    {
        made[i] = emitters.AllocEmitter();
        ASSERT_NE(made[i], nullptr);
        made[i]->position = spots[i];
        made[i]->flags |= EMITTER_ENABLED;
    }
    CHLOVehicle* car = Place(jeep, FVEC3(0.0f, 1000.0f, 0.0f), 0.0f, 0);
    car->Think();
    EXPECT_EQ(made[0]->booster, nullptr) << "a jeep has no downwash";
    CHLOVehicle* chopper = Place(heli, FVEC3(0.0f, 1000.0f, 0.0f), 0.0f, 0);
    chopper->Think();
    EXPECT_EQ(made[0]->booster, chopper) << "below and within reach";
    EXPECT_EQ(made[1]->booster, nullptr) << "too far";
    EXPECT_EQ(made[2]->booster, nullptr) << "above it";
    g_pEmitterManager = savedEmitters;
    g_pfnHLOPosition = savedPosition;
}

// A helicopter on its way turns to face the target it engages, unless it
// ignores targets; with none it faces its way again.
TEST_F(VehicleWorld, AHelicopterFacesTheTargetItEngages)
{
    VehicleStats chopper{};
    BaseVehicleStats chopperBase{};
    PropulsionStats rotor{};
    MakeRecord(chopper, chopperBase, rotor, "Heli", PROPULSION_CHINOOK, 0);
    CHLOVehicle* heli = Place(chopper, FVEC3(0.0f, 700.0f, 0.0f), 0.0f, 0);
    ASSERT_NE(heli->heliDynamics, nullptr);
    CHLOVehicle* target = Place(jeep, FVEC3(1000.0f, 0.0f, 0.0f), 0.0f, 0);
    const FVEC3 ahead(0.0f, 700.0f, 3000.0f);
    heli->SetMoveDestination(ahead);
    struct Case
    {
        CHLO* engaged;
        uint32_t unitFlags;
        int32_t faces;
    };
    const Case cases[] = {{target, 0, 1}, {target, UNIT_TARGETS_IGNORED, 0}, {nullptr, 0, 0}};
    for (const Case& c : cases)
    {
        heli->heliDynamics->m_TargetHeadingOffset = 0.0f;
        heli->engageTarget = c.engaged;
        heli->unitFlags = (heli->unitFlags & ~UNIT_TARGETS_IGNORED) | c.unitFlags;
        heli->SteerToPoint(ahead, heli->GetPosition());
        EXPECT_EQ(heli->heliDynamics->m_TargetHeadingOffset != 0.0f ? 1 : 0, c.faces) << c.unitFlags;
    }
    heli->engageTarget = nullptr;
}

// A helicopter steers by the way it flies, not by its nose: turned to face
// a target it engages off to one side, it asks for no turn toward a waypoint
// straight ahead of its flight (steered by its nose it would fly round it).
TEST_F(VehicleWorld, AHelicopterFacingATargetAsideFliesStraightOnToItsWaypoint)
{
    VehicleStats chopper{};
    BaseVehicleStats chopperBase{};
    PropulsionStats rotor{};
    MakeRecord(chopper, chopperBase, rotor, "Heli", PROPULSION_CHINOOK, 0);
    CHLOVehicle* heli = Place(chopper, FVEC3(0.0f, 700.0f, 0.0f), 0.0f, 0);
    ASSERT_NE(heli->heliDynamics, nullptr);
    CHLOVehicle* target = Place(jeep, FVEC3(3000.0f, 0.0f, 0.0f), 0.0f, 0);
    FVEC3 way;
    DirectionFromAngles(FVEC3(0.0f, heli->heliDynamics->m_Rotation.y, 0.0f), way);
    const FVEC3 ahead = FVEC3(0.0f, 700.0f, 0.0f) + way * 3000.0f;
    heli->SetMoveDestination(ahead);
    heli->engageTarget = target;
    // Its nose a right angle off its flight.
    heli->heliDynamics->m_HeadingOffset = 90.0f;
    heli->heliDynamics->PostStep(0.0f);
    heli->SteerToPoint(ahead, heli->GetPosition());
    EXPECT_NEAR(heli->heliDynamics->m_YawInput, 0.0f, 1.0f);
    EXPECT_NE(heli->heliDynamics->m_TargetHeadingOffset, 0.0f) << "it still faces the target";
    heli->engageTarget = nullptr;
}
} // namespace

// A jeep with two doors, hinged either side of its body: the door nearest a
// point is the one on that side, it opens and closes on request, a number
// past its doors is passed over, and its door set's busy mark keeps to a bit
// of its own.
TEST_F(VehicleWorld, TheDoorNearestTheRiderOpensAndCloses)
{
    WheeledVehicleDynData* record = g_pDynamicDataManager->GetWheeledVehicleData("Jeep");
    ASSERT_NE(record, nullptr);
    record->partCount = 2;
    for (int32_t side = 0; side < 2; ++side)
    {
        WheeledPartDynData& door = record->parts[side];
        door = WheeledPartDynData{};
        door.hingePosition[0] = side == 0 ? -90.0f : 90.0f;
        door.hingePosition[1] = 80.0f;
        door.openAngle = 80.0f;
    }
    CHLOVehicle* v = Place(jeep, FVEC3(0.0f, 80.0f, 0.0f), 0.0f, 1);
    ASSERT_NE(v->wheeledDynamics, nullptr);
    Run(20);
    EXPECT_EQ(v->HasDoors(), 1);
    ASSERT_EQ(v->GetDoorCount(), 2);
    const int32_t left = v->FindNearestDoor(v->GetPosition() + FVEC3(0.0f, 80.0f, -300.0f));
    const int32_t right = v->FindNearestDoor(v->GetPosition() + FVEC3(0.0f, 80.0f, 300.0f));
    ASSERT_NE(left, right) << "each side has its own door";
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    v->RequestDoorOpen(left, 1);
    EXPECT_EQ(v->wheeledDynamics->m_Parts[left].open, 1);
    EXPECT_EQ(v->wheeledDynamics->m_Parts[right].open, 0);
    v->RequestDoorOpen(left, 0);
    EXPECT_EQ(v->wheeledDynamics->m_Parts[left].open, 0);
    v->RequestDoorOpen(2, 1);
    v->RequestDoorOpen(-1, 1);
    EXPECT_EQ(v->wheeledDynamics->m_Parts[right].open, 0);
    const uint32_t bodyFlags = v->wheeledDynamics->m_Flags;
    v->SetDoorsBusy(1);
    EXPECT_NE(v->vehicleFlags & VEHICLEFLAG_DOORS_BUSY, 0u);
    EXPECT_EQ(v->wheeledDynamics->m_Flags, bodyFlags) << "the body's wheel lock is not the doors' busy mark";
    v->SetDoorsBusy(0);
    EXPECT_EQ(v->vehicleFlags & VEHICLEFLAG_DOORS_BUSY, 0u);
    record->partCount = 0;
}

namespace
{
// The goat's four animations in their slots, 15 frames a second each.
constexpr int32_t GOAT_STANDING = 108;
constexpr int32_t GOAT_GRAZING = 109;
constexpr int32_t GOAT_WALK = 110;
constexpr int32_t GOAT_DEATH = 111;
CAnim s_GoatAnims[4];
const CAnim* GoatSlot(int32_t slot)
{
    return slot >= GOAT_STANDING && slot <= GOAT_DEATH ? &s_GoatAnims[slot - GOAT_STANDING] : nullptr;
}
} // namespace

// A goat's states play their animations on layer 0 of its animated model:
// it stands and dies once, walks and grazes for ever; its walking speed is
// per cycle of the walk, and its animation advances with its update.
TEST_F(VehicleWorld, AGoatStandsGrazesWalksAndDiesByItsStates)
{
    const int32_t frames[4] = {30, 40, 20, 10};
    for (int32_t i = 0; i < 4; ++i)
    {
        s_GoatAnims[i].m_FrameCount = frames[i];
        s_GoatAnims[i].m_FramesPerSecond = 15.0f;
    }
    const GruntAnimSlotLinks savedSlots = g_GruntAnimSlots;
    g_GruntAnimSlots.get = GoatSlot;
    VehicleStats goat{};
    BaseVehicleStats goatBase{};
    PropulsionStats legs{};
    MakeRecord(goat, goatBase, legs, "Goat", PROPULSION_GOAT, 0);
    CHLOVehicle* animal = Place(goat, FVEC3(0.0f, 0.0f, 0.0f), 0.0f, 0);
    CEnvInstance* bare = animal->instance;
    // A skeleton of joints to animate, with the one layer a goat's making gives.
    RagDollSkeleton skeleton;
    CAnimInstance model;
    ASSERT_EQ(model.Create(0, skeleton.Root(), nullptr, nullptr, FVEC3(0.0f, 0.0f, 0.0f),
                           FVEC3(0.0f, 0.0f, 0.0f), nullptr, 1),
              1);
    model.m_pOwner = animal;
    animal->instance = &model;
    const CAnimLayer* layer = model.GetLayer(0);

    struct Row
    {
        int32_t state;
        int32_t slot;
        int32_t loops;
        const char* what;
    };
    const Row rows[] = {
        {VEHSTATE_GOAT_STAND, GOAT_STANDING, 0, "stands"},
        {10, GOAT_GRAZING, ANIM_LOOP_FOREVER, "grazes"},
        {8, GOAT_WALK, ANIM_LOOP_FOREVER, "walks"},
    };
    for (const Row& r : rows)
    {
        animal->states->EnterState(r.state);
        EXPECT_EQ(layer->m_pAnim, GoatSlot(r.slot)) << r.what;
        EXPECT_EQ(layer->m_Loops, r.loops) << r.what;
    }
    // 82.5 units a cycle of 20 frames at 15 frames a second.
    EXPECT_FLOAT_EQ(animal->maxSpeed, 82.5f * 15.0f / 20.0f);

    Run(10, animal);
    const float walked = model.GetLayerFrame(0);
    EXPECT_GT(walked, 0.0f) << "the walk advances with the goat's update";
    animal->states->EnterState(8);
    EXPECT_GE(model.GetLayerFrame(0), walked) << "a walk already looping goes on";

    animal->states->EnterState(VEHSTATE_GOAT_DEATH);
    EXPECT_EQ(layer->m_pAnim, GoatSlot(GOAT_DEATH));
    EXPECT_EQ(layer->m_Loops, 0);
    EXPECT_NE(model.IsLayerPlaying(0), 0) << "the death plays once";

    animal->instance = bare;
    g_GruntAnimSlots = savedSlots;
}
