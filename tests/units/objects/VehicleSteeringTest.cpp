#include "units/objects/VehicleSteering.h"

#include "dynamics/AircraftDynamics.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kDegrees = float(M_PI) / 180.0f;

// A vehicle at the origin facing +z, and a target at the given bearing
// (degrees, positive toward +x) 1000 away.
SteerAim AimAtBearing(float degrees)
{
    const FVEC3 target(std::sin(degrees * kDegrees) * 1000.0f, 50.0f, std::cos(degrees * kDegrees) * 1000.0f);
    return AimAt(FVEC3(0.0f, 0.0f, 1.0f), FVEC3(0.0f, 0.0f, 0.0f), target);
}

TEST(VehicleSteeringTest, WheeledSteeringBySineOfTheError)
{
    const float most = 45.0f * kDegrees;
    struct Case
    {
        float bearing;
        float steering;
    } cases[] = {{0.0f, 0.0f}, {5.0f, 0.0f}, {22.5f, 0.70710677f}, {90.0f, 1.0f}, {-22.5f, -0.70710677f}};
    const float right = WheeledSteering(AimAtBearing(90.0f), most);
    for (const Case& c : cases)
    {
        // One side steers negative and the other positive; which is the
        // plane's, so the cases are compared by side.
        const float s = WheeledSteering(AimAtBearing(c.bearing), most);
        EXPECT_NEAR(s * right, c.steering, 1e-4f) << c.bearing;
    }
}

// 90 degrees off, a tank turns on the spot until within 3 degrees, then
// drives with its tracks; beyond 80 degrees it stops and aligns again.
TEST(VehicleSteeringTest, TrackedSteeringPivotsThenDrives)
{
    int32_t pivoting = 0;
    TrackInputs in = TrackedSteering(AimAtBearing(90.0f), 1.0f, pivoting);
    EXPECT_EQ(pivoting, 0);
    EXPECT_FLOAT_EQ(in.left, -in.right);
    EXPECT_FLOAT_EQ(std::fabs(in.left), 1.0f);
    in = TrackedSteering(AimAtBearing(2.0f), 1.0f, pivoting);
    EXPECT_EQ(pivoting, 1);
    EXPECT_FLOAT_EQ(in.left, 0.0f);
    in = TrackedSteering(AimAtBearing(5.0f), 1.0f, pivoting);
    EXPECT_NEAR(in.left + in.right, 2.0f, 1e-5f) << "full drive within 10 degrees";
    in = TrackedSteering(AimAtBearing(45.0f), 1.0f, pivoting);
    EXPECT_NEAR(in.left + in.right, 2.0f * (1.0f - 35.0f * kDegrees * 0.8185111f), 1e-4f);
    in = TrackedSteering(AimAtBearing(85.0f), 1.0f, pivoting);
    EXPECT_EQ(pivoting, 0);
    EXPECT_FLOAT_EQ(in.left, 0.0f);
    EXPECT_FLOAT_EQ(in.right, 0.0f);
}

TEST(VehicleSteeringTest, PlaneClimbFollowsTheHeightUnclamped)
{
    struct Case
    {
        float dy;
        float horizontal;
        float forward;
        float climb;
    } cases[] = {{-5000.0f, 5000.0f, 1.0f, -5.0f},
                 {500.0f, 5000.0f, 1.0f, 0.5f},
                 {3000.0f, 5000.0f, 1.0f, 1.0f},
                 {3000.0f, 1000.0f, 0.5f, 1.0f},
                 {3000.0f, 300.0f, 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        const FlightInputs in = PlaneSteering(AimAtBearing(0.0f), c.dy, c.horizontal);
        EXPECT_FLOAT_EQ(in.forward, c.forward) << c.dy << " " << c.horizontal;
        EXPECT_FLOAT_EQ(in.climb, c.climb) << c.dy << " " << c.horizontal;
    }
}

// A follower far behind speeds up by 0.1 a call to its limit; at half the gap
// it takes half throttle and damping 1; a front vehicle that stopped stops it.
// A chain gap of 0 holds the follower rather than dividing by it.
TEST(VehicleSteeringTest, ConvoyFollowerKeepsItsGap)
{
    struct Case
    {
        float gap;
        float chainGap;
        float throttle;
        int32_t front;
        int32_t tracked;
        ConvoyStep expected;
    } cases[] = {
        {1000.0f, 600.0f, 0.5f, 1, 0, {0.6f, -1.0f, 0}}, {1000.0f, 600.0f, 0.95f, 1, 0, {1.0f, -1.0f, 0}},
        {300.0f, 600.0f, 1.0f, 1, 0, {0.5f, 1.0f, 0}},   {300.0f, 600.0f, 1.0f, 0, 0, {0.0f, -1.0f, 1}},
        {300.0f, 600.0f, 1.0f, 2, 0, {0.0f, -1.0f, 0}},  {300.0f, 600.0f, 1.0f, 1, 1, {0.125f, -1.0f, 0}},
        {-10.0f, 0.0f, 1.0f, 1, 0, {0.0f, 2.0f, 0}},
    };
    for (const Case& c : cases)
    {
        const ConvoyStep step = FollowChainStep(c.gap, c.chainGap, c.throttle, 1.0f, c.front, c.tracked);
        EXPECT_FLOAT_EQ(step.throttle, c.expected.throttle) << c.gap << " of " << c.chainGap;
        EXPECT_FLOAT_EQ(step.damping, c.expected.damping) << c.gap << " of " << c.chainGap;
        EXPECT_EQ(step.stop, c.expected.stop) << c.gap << " of " << c.chainGap;
    }
}

// A helicopter steered by these inputs flies a loop of four waypoints 15 m up
// and back, reaching each in turn, never pitched or banked past its limits.
TEST(VehicleSteeringTest, HelicopterFollowsWaypointsWithinItsLimits)
{
    HeliDynData record{};
    record.forwardSpeedLimit = 1500.0f;
    record.verticalSpeedLimit = 400.0f;
    record.pitchLimit = 20.0f;
    record.rollLimit = 30.0f;
    CEnvInstance instance;
    CHeliDynamics heli;
    heli.Init(FVEC3(0.0f, 1500.0f, 0.0f), FVEC3(0.0f, 0.0f, 0.0f), &instance, &record, nullptr, -1, -1);
    const FVEC3 loop[] = {{4000.0f, 1500.0f, 4000.0f},
                          {-4000.0f, 2500.0f, 4000.0f},
                          {-4000.0f, 1500.0f, -4000.0f},
                          {4000.0f, 1500.0f, -4000.0f}};
    int32_t next = 0;
    int32_t reached = 0;
    for (int step = 0; step < 50 * 120 && reached < 4; ++step)
    {
        const FVEC3 target = loop[next];
        FVEC3 forward;
        DirectionFromAngles(FVEC3(0.0f, heli.m_Rotation.y, 0.0f), forward);
        const FVEC3 d = target - heli.m_Position;
        const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
        const HeliSteer s = HeliSteering(AimAt(forward, heli.m_Position, target), d.y, horizontal, 0, 0);
        heli.m_Mode = s.mode;
        // The turn input is the helicopter's yaw input as it stands.
        heli.SetYawInput(s.inputs.turn);
        heli.SetSpeedInput(s.inputs.forward, 0);
        heli.SetClimbInput(s.inputs.climb, 0);
        heli.PreStep(0.02f);
        heli.PostStep(0.02f);
        ASSERT_LE(std::fabs(heli.m_PitchState), 20.0f);
        ASSERT_LE(std::fabs(heli.m_Rotation.z), 30.0f);
        if (LengthSquared(target - heli.m_Position) < 300.0f * 300.0f)
        {
            ++reached;
            next = (next + 1) % 4;
        }
    }
    EXPECT_EQ(reached, 4);
}
} // namespace
