#include "dynamics/VehicleDynamics.h"

#include "dynamics/TankDynObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A part asked to open while closing turns around at once and lands exactly
// on its open angle; a part at rest does not move; steps smaller than what is
// left keep it moving.
TEST(VehicleDynamicsTest, PartsSwingToTheirTargetAndStopOnIt)
{
    VehiclePart part{};
    part.openAngle = 1.0f;
    part.closedAngle = 0.0f;
    part.speed = 1.5f;
    part.angle = 0.3f;
    part.moving = 1;
    part.open = 0;
    EXPECT_EQ(UpdateVehicleParts(&part, 1, 0.1f), 1);
    EXPECT_NEAR(part.angle, 0.15f, 1e-6f);
    part.open = 1;
    EXPECT_EQ(UpdateVehicleParts(&part, 1, 0.1f), 1);
    EXPECT_NEAR(part.angle, 0.3f, 1e-6f);
    for (int i = 0; i < 10; ++i)
        UpdateVehicleParts(&part, 1, 0.1f);
    EXPECT_FLOAT_EQ(part.angle, 1.0f);
    EXPECT_EQ(part.moving, 0);
    EXPECT_EQ(UpdateVehicleParts(&part, 1, 0.1f), 0);
}

// The impact rules of the two bodies: none under 2 m/s, none under 1, capped.
TEST(VehicleDynamicsTest, ImpactDamageOfWheeledAndTrackedBodies)
{
    struct Case
    {
        float mass;
        float speed;
        float wheeled;
        float tracked;
    } cases[] = {{10.0f, 1.9f, 0.0f, 0.0f},
                 {10.0f, 2.0f, 20.0f, 60.0f},
                 {10.0f, 6.0f, 50.0f, 100.0f},
                 {0.1f, 3.0f, 0.0f, 0.0f},
                 {0.2f, 3.0f, 0.0f, 1.8f}};
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(VehicleImpactDamage(c.mass, c.speed, 1.0f, 50.0f), c.wheeled)
            << c.mass << " " << c.speed;
        EXPECT_FLOAT_EQ(TrackedImpactDamage(c.mass, c.speed), c.tracked) << c.mass << " " << c.speed;
    }
}

// The three-angle decomposition gives back the angles a rotation was made of.
TEST(VehicleDynamicsTest, ThreeAnglesComeBackOutOfTheirRotation)
{
    const FVEC3 angles[] = {{0.0f, 0.0f, 0.0f}, {10.0f, -30.0f, 5.0f}, {-40.0f, 60.0f, 80.0f}};
    for (const FVEC3& a : angles)
    {
        _MATRIX m;
        constexpr float k = float(M_PI) / 180.0f;
        MeMatrixFromEulerAngles(a.x * k, a.y * k, a.z * k, m.m);
        const FVEC3 back = ThreeAnglesOf(m);
        EXPECT_NEAR(back.x, a.x, 1e-3f);
        EXPECT_NEAR(back.y, a.y, 1e-3f);
        EXPECT_NEAR(back.z, a.z, 1e-3f);
    }
}
} // namespace
