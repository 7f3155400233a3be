#include "dynamics/WheeledDynObject.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "dynamics/DynamicsManager.h"
#include "support/files/VehicleRecords.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// One jeep on the test ground, stepped at 50 frames a second. Rotation y 90
// faces the jeep along the kit's x axis (its forward), on the ground's slope.
// Every damage a test's instances were dealt: {instance, amount, other}.
struct Damage
{
    CEnvInstance* instance;
    float amount;
    CEnvInstance* other;
};
std::vector<Damage> s_Damage;

int32_t RecordDamage(CEnvInstance* instance, float amount, CEnvInstance* other)
{
    s_Damage.push_back({instance, amount, other});
    return 1;
}

struct JeepWorld
{
    CGameClock clock;
    CEnvInstance instance;
    CEnvInstance wheels[4];
    TrackedPtr<CWheeledDynObject> jeep;
    uint32_t now = 1000;

    explicit JeepWorld(float slope = 0.0f, float facing = 90.0f, float wheelbase = 240.0f,
                       float travel = 20.0f, void (*edit)(WheeledVehicleDynData&) = nullptr)
    {
        clock.m_Time = now;
        g_pGameClock = &clock;
        s_Damage.clear();
        instance.SetDamageCallback(RecordDamage);
        g_VehicleGroundSlope = slope;
        g_pDynamicsManager = TrackedNew<CDynamicsManager>("test", MEMCAT_DEFAULT).release();
        RegisterBodyMaterials();
        SetEnvTriangleSource(&kVehicleGround);
        WheeledVehicleDynData record = JeepRecord();
        record.wheelbase = wheelbase;
        record.suspensionTravel = travel;
        // The centre of mass 10 cm ahead of the middle.
        record.centreOfMass[2] = 10.0f;
        for (int i = 0; i < 4; ++i)
            record.wheels[i].instance = &wheels[i];
        if (edit)
            edit(record);
        const FVEC3 start(0.0f, 80.0f, 0.0f);
        instance.SetPosition(start, 0);
        jeep = TrackedNew<CWheeledDynObject>("test", MEMCAT_DEFAULT);
        EXPECT_EQ(jeep->Init(start, FVEC3(0.0f, facing, slope), &instance, &record, 1), 1);
        g_pDynamicsManager->AddObject(jeep.get());
    }
    ~JeepWorld()
    {
        g_pDynamicsManager->RemoveObject(jeep.get());
        jeep.reset();
        TrackedDelete("test", g_pDynamicsManager);
        ForgetVehicleMaterials();
        SetEnvTriangleSource(nullptr);
        g_VehicleGroundSlope = 0.0f;
        g_pVehicleWall = nullptr;
        g_pGameClock = nullptr;
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            now += 20;
            clock.m_Time = now;
            g_pDynamicsManager->UpdateAt(now);
        }
    }
    // The damage dealt to the instance so far.
    static float DamageTo(const CEnvInstance* which)
    {
        float sum = 0.0f;
        for (const Damage& d : s_Damage)
            if (d.instance == which)
                sum += d.amount;
        return sum;
    }
    FVEC3 Position() const
    {
        FVEC3 p;
        instance.GetPosition(p);
        return p;
    }
    // Kit metres per second along the chassis's forward (x) axis.
    float ForwardSpeed() const
    {
        float m[4][4], v[3];
        MdtBodyGetTransform(jeep->m_pChassis, m);
        MdtBodyGetLinearVelocity(jeep->m_pChassis, v);
        return v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2];
    }
    float Yaw() const
    {
        FVEC3 angles;
        jeep->GetAngles(angles);
        return angles.y;
    }
};

// Dropped from 5 cm above its ride, the jeep settles on its four springs with
// its chassis level at the height its springs were made for, then sleeps.
TEST(WheeledDynObjectTest, SettlesLevelOnItsSprungWheels)
{
    JeepWorld w;
    w.Run(150);
    EXPECT_NEAR(w.Position().y, 75.0f, 3.5f);
    FVEC3 angles;
    w.jeep->GetAngles(angles);
    EXPECT_NEAR(angles.x, 0.0f, 1.0f);
    EXPECT_NEAR(angles.z, 0.0f, 1.0f);
    EXPECT_NEAR(w.ForwardSpeed(), 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(w.jeep->GetRoughness(), 0.0f);
}

// Roughness: one wheel lifted against its spring beyond the others by more
// than 30 cm (the joints read metres) makes the ride rough, 0.3; by 10 cm it
// is not; a disabled jeep is never rough.
TEST(WheeledDynObjectTest, RoughnessComparesTheWheelsTravelInMetres)
{
    struct Case
    {
        float lift;
        int32_t enabled;
        float roughness;
    } cases[] = {{0.6f, 1, 0.3f}, {0.1f, 1, 0.0f}, {0.6f, 0, 0.0f}};
    for (const Case& c : cases)
    {
        JeepWorld w;
        float p[3];
        MdtBodyGetPosition(w.jeep->m_Wheels[0].body, p);
        MdtBodySetPosition(w.jeep->m_Wheels[0].body, p[0], p[1] + c.lift, p[2]);
        if (!c.enabled)
            w.jeep->SetEnabled(0);
        EXPECT_FLOAT_EQ(w.jeep->GetRoughness(), c.roughness) << c.lift << " " << c.enabled;
    }
}

// Rear wheels that follow the front ones (neither driven nor steered) spin
// as their masters do, scaled by the radii (off the ground, where nothing
// else turns them).
TEST(WheeledDynObjectTest, FollowingWheelsSpinWithTheirMasters)
{
    JeepWorld w(0.0f, 90.0f, 240.0f, 20.0f,
                [](WheeledVehicleDynData& r)
                {
                    for (int i = 2; i < 4; ++i)
                    {
                        r.wheels[i].flags = 0x10;
                        r.wheels[i].masterWheel = i - 2;
                        r.wheels[i].radius = 70.0f;
                    }
                });
    w.jeep->Place(FVEC3(0.0f, 10000.0f, 0.0f), FVEC3(0.0f, 90.0f, 0.0f));
    w.jeep->SetDriveInput(1.0f);
    w.Run(25);
    float front[3], rear[3];
    MdtBodyGetAngularVelocity(w.jeep->m_Wheels[0].body, front);
    MdtBodyGetAngularVelocity(w.jeep->m_Wheels[2].body, rear);
    EXPECT_GT(std::fabs(front[2]), 5.0f);
    EXPECT_NEAR(rear[2], front[2] * 0.5f, std::fabs(front[2]) * 0.1f);
}

// Full drive accelerates it forward, reverse backward; letting go, the
// rolling damping and the hold brake bring it to rest.
TEST(WheeledDynObjectTest, AcceleratesBothWaysThenBrakesToRest)
{
    for (const float input : {1.0f, -1.0f})
    {
        SCOPED_TRACE(input);
        JeepWorld w;
        w.Run(50);
        w.jeep->SetDriveInput(input);
        w.Run(100);
        const float speed = w.ForwardSpeed();
        EXPECT_GT(speed * input, 2.0f);
        w.jeep->SetDriveInput(0.0f);
        w.Run(1500);
        EXPECT_NEAR(w.ForwardSpeed(), 0.0f, 0.1f);
        EXPECT_FLOAT_EQ(w.jeep->m_HoldBrake, 10.0f);
    }
}

// Driving off with the wheel turned, the steered wheels settle near the
// commanded angle, input x maximum x factor x 0.5, either way (the parallel
// front wheels scrub against the motor's 100 N m while turning); the rear
// wheels stay straight, and the jeep turns toward that side.
TEST(WheeledDynObjectTest, SteersToTheCommandedAngle)
{
    for (const float input : {0.5f, -0.5f})
    {
        SCOPED_TRACE(input);
        JeepWorld w;
        w.Run(50);
        const float yaw = w.Yaw();
        w.jeep->SetSteerInput(input);
        w.jeep->SetDriveInput(1.0f);
        w.Run(100);
        EXPECT_NEAR(w.jeep->GetSteeringAngle(0), input * 0.5f, 0.05f);
        EXPECT_NEAR(w.jeep->GetSteeringAngle(1), input * 0.5f, 0.05f);
        EXPECT_NEAR(w.jeep->GetSteeringAngle(2), 0.0f, 0.02f);
        // Turning toward +z from +x is a turn about -y: the second angle falls.
        EXPECT_LT((w.Yaw() - yaw) * input, -12.0f);
    }
}

// Set down on a 10 degree slope, nose uphill, it comes to rest and holds
// there, reporting the slope as its third angle; those angles, given back to
// Place, turn it as it stood (the third angle is negated on the way in and on
// the way out).
TEST(WheeledDynObjectTest, HoldsOnASlopeAndKeepsItsRollThroughARoundTrip)
{
    JeepWorld w(10.0f, 90.0f);
    w.Run(100);
    const FVEC3 parked = w.Position();
    w.Run(200);
    EXPECT_LT(Length(w.Position() - parked), 5.0f);
    FVEC3 angles;
    w.jeep->GetAngles(angles);
    EXPECT_NEAR(angles.y, 90.0f, 2.0f);
    EXPECT_NEAR(angles.z, 10.0f, 2.0f);

    // The angles it reports place it where it stands.
    w.jeep->Place(w.Position(), angles);
    FVEC3 again;
    w.jeep->GetAngles(again);
    EXPECT_NEAR(again.x, angles.x, 0.01f);
    EXPECT_NEAR(again.y, angles.y, 0.01f);
    EXPECT_NEAR(again.z, angles.z, 0.01f);
}

// The chassis turned to the heading (degrees, 0 facing +z, 90 facing +x),
// its nose raised by the pitch and then rolled to its right about its own
// length by the roll, told by the world's directions alone.
void TurnChassis(CWheeledDynObject& jeep, float heading, float pitch, float roll)
{
    constexpr float k = float(M_PI) / 180.0f;
    const float h = heading * k, p = pitch * k, r = roll * k;
    const FVEC3 forward(std::sin(h) * std::cos(p), std::sin(p), std::cos(h) * std::cos(p));
    const FVEC3 level(std::cos(h), 0.0f, -std::sin(h));
    const FVEC3 over = Cross(forward, level);
    const FVEC3 right = level * std::cos(r) - over * std::sin(r);
    const FVEC3 up = over * std::cos(r) + level * std::sin(r);
    // The kit's body axes: x along the vehicle, y up, z to its left.
    _MATRIX m;
    m.Identity();
    const FVEC3 rows[3] = {forward, up, right * -1.0f};
    for (int i = 0; i < 3; ++i)
    {
        m.m[i][0] = rows[i].x;
        m.m[i][1] = rows[i].y;
        m.m[i][2] = rows[i].z;
    }
    float q[4];
    MeQuaternionFromMatrix(m.m, q);
    MdtBodySetQuaternion(jeep.m_pChassis, q);
}

// Tilted a little at any heading, north and south included, the body's
// angles stay near the untilted ones: the roll and pitch as small as the
// tilt, the heading its own.
TEST(WheeledDynObjectTest, ASmallTiltAtAnyHeadingReadsAsSmallAngles)
{
    JeepWorld w;
    struct Case
    {
        float heading, pitch, roll;
    } cases[] = {{0.0f, 2.0f, 0.0f},    {0.0f, -2.0f, 0.0f},   {0.0f, 0.0f, 2.0f},    {0.0f, 1.5f, -1.5f},
                 {180.0f, 2.0f, 0.0f},  {180.0f, 0.0f, -2.0f}, {180.0f, -1.0f, 1.0f}, {90.0f, 2.0f, 2.0f},
                 {270.0f, -2.0f, 1.0f}, {30.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        TurnChassis(*w.jeep, c.heading, c.pitch, c.roll);
        FVEC3 angles;
        w.jeep->GetAngles(angles);
        const float tilt = std::fabs(c.pitch) + std::fabs(c.roll) + 0.01f;
        EXPECT_LE(std::fabs(angles.x), tilt) << c.heading << " " << c.pitch << " " << c.roll;
        EXPECT_LE(std::fabs(angles.z), tilt) << c.heading << " " << c.pitch << " " << c.roll;
        EXPECT_NEAR(AngleDifference(c.heading, angles.y), 0.0f, 0.05f)
            << c.heading << " " << c.pitch << " " << c.roll;
    }
}

// Turning a tilted body slowly through north and south, no angle jumps
// between one step and the next.
TEST(WheeledDynObjectTest, TurningThroughNorthAndSouthTheAnglesRunOnSmoothly)
{
    JeepWorld w;
    for (float centre : {0.0f, 180.0f})
        for (const FVEC3 tilt : {FVEC3(2.0f, 0.0f, 0.0f), FVEC3(0.0f, 0.0f, 2.0f), FVEC3(0.5f, 0.0f, -1.0f)})
        {
            FVEC3 last;
            TurnChassis(*w.jeep, centre - 2.0f, tilt.x, tilt.z);
            w.jeep->GetAngles(last);
            for (float heading = centre - 1.9f; heading <= centre + 2.0f; heading += 0.1f)
            {
                TurnChassis(*w.jeep, heading, tilt.x, tilt.z);
                FVEC3 now;
                w.jeep->GetAngles(now);
                for (float step : {AngleDifference(last.x, now.x), AngleDifference(last.y, now.y),
                                   AngleDifference(last.z, now.z)})
                    ASSERT_LT(std::fabs(step), 0.2f)
                        << "at heading " << heading << ", pitch " << tilt.x << ", roll " << tilt.z;
                last = now;
            }
        }
}

TEST(WheeledDynObjectTest, ImpactDamageAndDriveModes)
{
    JeepWorld w;
    struct Case
    {
        float speed;
        float damage;
    } cases[] = {{1.9f, 0.0f}, {2.0f, 50.0f}, {0.0f, 0.0f}, {2.5f, 50.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(w.jeep->GetImpactDamage(c.speed), c.damage) << c.speed;
    EXPECT_EQ(w.jeep->SetDriveMode(1), 0);
    EXPECT_FLOAT_EQ(w.jeep->m_DriveTorque, 20.0f);
    EXPECT_EQ(w.jeep->SetDriveMode(1), 0);
    EXPECT_EQ(w.jeep->SetDriveMode(0), 1);
    EXPECT_FLOAT_EQ(w.jeep->m_DriveTorque, 15.0f);
}

// A record with no wheelbase or no suspension travel still makes a jeep that
// stands on its wheels.
TEST(WheeledDynObjectTest, ZeroWheelbaseOrTravelStillStands)
{
    struct Case
    {
        float wheelbase;
        float travel;
    } cases[] = {{0.0f, 20.0f}, {240.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wheelbase);
        JeepWorld w(0.0f, 90.0f, c.wheelbase, c.travel);
        w.Run(100);
        EXPECT_TRUE(std::isfinite(w.Position().y));
        EXPECT_NEAR(w.Position().y, 75.0f, 12.0f);
    }
}
// A wreck weighs 1000 kg on locked wheels: a shove that rolls the jeep
// away hardly moves it.
TEST(WheeledDynObjectTest, AWreckStandsOnLockedWheels)
{
    struct Case
    {
        bool wreck;
        float least;
        float most;
    } cases[] = {{false, 30.0f, 10000.0f}, {true, 0.0f, 5.0f}};
    for (const Case& c : cases)
    {
        JeepWorld w;
        w.Run(50);
        if (c.wreck)
            w.jeep->MakeWreck();
        const FVEC3 before = w.Position();
        MdtBodyEnable(w.jeep->m_pChassis);
        MdtBodyAddImpulse(w.jeep->m_pChassis, 100.0f, 0.0f, 0.0f);
        w.Run(50);
        const float moved = w.Position().x - before.x;
        EXPECT_GE(moved, c.least) << (c.wreck ? "wreck" : "jeep");
        EXPECT_LE(moved, c.most) << (c.wreck ? "wreck" : "jeep");
    }
}

// Dropped from high enough to fall faster than 4 m/s for over a second, the
// jeep takes 200 damage as it lands (on its wheels), and deals the ground the
// impact of its mass at its speed, at most 50; set down from a little above
// its ride it takes none.
TEST(WheeledDynObjectTest, ALongFallDamagesTheJeepAsItLands)
{
    struct Case
    {
        float height;
        float jeepDamage;
    } cases[] = {{2000.0f, 200.0f}, {100.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        CEnvInstance ground;
        ground.SetDamageCallback(RecordDamage);
        g_pVehicleGroundInstance = &ground;
        JeepWorld w;
        w.jeep->Place(FVEC3(0.0f, c.height, 0.0f), FVEC3(0.0f, 90.0f, 0.0f));
        w.Run(150);
        g_pVehicleGroundInstance = nullptr;
        EXPECT_FLOAT_EQ(JeepWorld::DamageTo(&w.instance), c.jeepDamage);
        if (c.jeepDamage > 0.0f)
        {
            EXPECT_GT(JeepWorld::DamageTo(&ground), 50.0f) << "each wheel strikes it anew";
        }
    }
}

// Driving slowly into a wall with full drive deals it the drive input, 1, as
// it first touches it (its speed under 2 m/s gives no impact), and the wall
// stops it.
TEST(WheeledDynObjectTest, ASlowPushIntoAWallDealsItTheDriveInput)
{
    CEnvInstance wall;
    wall.SetDamageCallback(RecordDamage);
    g_pVehicleWall = &wall;
    g_VehicleWallX = 190.0f;
    JeepWorld w;
    w.Run(50);
    w.jeep->SetDriveInput(1.0f);
    w.Run(100);
    ASSERT_FALSE(s_Damage.empty());
    EXPECT_FLOAT_EQ(s_Damage.front().amount, 1.0f);
    EXPECT_EQ(s_Damage.front().instance, &wall);
    EXPECT_EQ(s_Damage.front().other, &w.instance);
    EXPECT_LT(w.Position().x, 190.0f);
}
} // namespace
