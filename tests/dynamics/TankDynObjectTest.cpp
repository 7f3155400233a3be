#include "dynamics/TankDynObject.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "dynamics/DynamicsManager.h"
#include "support/files/VehicleRecords.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One tank on flat ground, its road wheels and tracks with instances of
// their own, stepped at 50 frames a second; rotation y 90 faces it along the
// kit's x axis.
float s_TankDamage = 0.0f;

int32_t RecordTankDamage(CEnvInstance*, float amount, CEnvInstance*)
{
    s_TankDamage += amount;
    return 1;
}

struct TankWorld
{
    CGameClock clock;
    CEnvInstance instance;
    CEnvInstance wheels[10];
    CEnvInstance tracks[2];
    TrackedPtr<CTankDynObject> tank;
    uint32_t now = 1000;

    explicit TankWorld(const FVEC3& rotation = FVEC3(0.0f, 90.0f, 0.0f), float driveFactor = 3.0f,
                       float firstWheelRadius = 30.0f)
    {
        clock.m_Time = now;
        g_pGameClock = &clock;
        s_TankDamage = 0.0f;
        instance.SetDamageCallback(RecordTankDamage);
        g_pDynamicsManager = TrackedNew<CDynamicsManager>("test", MEMCAT_DEFAULT).release();
        RegisterBodyMaterials();
        SetEnvTriangleSource(&kVehicleGround);
        TrackedVehicleDynData record = TankRecord();
        record.driveFactor = driveFactor;
        record.roadWheels[0].radius = firstWheelRadius;
        for (int i = 0; i < 10; ++i)
            record.roadWheels[i].instance = &wheels[i];
        record.leftTrack = &tracks[0];
        record.rightTrack = &tracks[1];
        const FVEC3 start(0.0f, 75.0f, 0.0f);
        instance.SetPosition(start, 0);
        tank = TrackedNew<CTankDynObject>("test", MEMCAT_DEFAULT);
        EXPECT_EQ(tank->Init(start, rotation, &instance, &record), 1);
        g_pDynamicsManager->AddObject(tank.get());
    }
    ~TankWorld()
    {
        g_pDynamicsManager->RemoveObject(tank.get());
        tank.reset();
        TrackedDelete("test", g_pDynamicsManager);
        SetEnvTriangleSource(nullptr);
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
    FVEC3 Position() const
    {
        FVEC3 p;
        instance.GetPosition(p);
        return p;
    }
    float Yaw() const
    {
        FVEC3 angles;
        tank->GetAngles(angles);
        return angles.y;
    }
};

// Both tracks forward drive it along its facing; opposite tracks pivot it on
// the spot, turning it through a right angle while it moves less than half
// its length; the tracks scroll and the road wheels turn with their side.
TEST(TankDynObjectTest, DrivesForwardAndPivotsWithScrollingTracks)
{
    TankWorld w;
    w.Run(50);
    const FVEC3 rest = w.Position();
    EXPECT_NEAR(rest.y, 70.0f, 3.0f);
    w.tank->SetTrackInputs(1.0f, 1.0f);
    w.Run(100);
    EXPECT_GT(w.Position().x - rest.x, 200.0f);
    EXPECT_LT(std::fabs(w.Position().z - rest.z), 30.0f);
    EXPECT_GT(w.tracks[0].m_AnimFrameTime + w.tracks[1].m_AnimFrameTime, 0.0f);

    w.tank->SetTrackInputs(0.0f, 0.0f);
    w.Run(100);
    const FVEC3 before = w.Position();
    const float yaw = w.Yaw();
    const float leftSpin = w.tank->m_pWheels[0].spin;
    const float rightSpin = w.tank->m_pWheels[5].spin;
    w.tank->SetTrackInputs(1.0f, -1.0f);
    float turned = 0.0f;
    for (int i = 0; i < 200 && turned < 90.0f; ++i)
    {
        const float last = w.Yaw();
        w.Run(1);
        turned += std::fabs(std::remainder(w.Yaw() - last, 360.0f));
    }
    EXPECT_GE(turned, 90.0f) << "from " << yaw;
    EXPECT_LT(Length(w.Position() - before), 300.0f);
    EXPECT_LT(w.tank->m_pWheels[0].spin, leftSpin);
    EXPECT_GT(w.tank->m_pWheels[5].spin, rightSpin);
}

// The angles a hull reports place it as it stood, whatever its facing.
TEST(TankDynObjectTest, AnglesComeBackThroughPlace)
{
    const FVEC3 rotations[] = {
        {0.0f, 90.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {5.0f, 30.0f, -8.0f}, {-3.0f, 200.0f, 4.0f}};
    for (const FVEC3& r : rotations)
    {
        TankWorld w(r);
        FVEC3 angles;
        w.tank->GetAngles(angles);
        EXPECT_NEAR(angles.x, r.x, 0.01f);
        EXPECT_NEAR(std::remainder(angles.y - r.y, 360.0f), 0.0f, 0.01f);
        EXPECT_NEAR(angles.z, r.z, 0.01f);
    }
}

// Input steps are followed at 3 per second and snap within 0.01; the pivot
// slow-down needs a drive factor and a road wheel's turn its radius: 0 gives
// none rather than no number.
TEST(TankDynObjectTest, TrackSpeedsFollowTheirInputsAndTheScrollWraps)
{
    for (const float factor : {3.0f, 0.0f})
    {
        SCOPED_TRACE(factor);
        TankWorld w(FVEC3(0.0f, 90.0f, 0.0f), factor, factor == 0.0f ? 0.0f : 30.0f);
        w.tank->SetTrackInputs(1.0f, -1.0f);
        w.Run(1);
        const float first = w.tank->m_LeftSpeed;
        w.Run(1);
        EXPECT_NEAR(w.tank->m_LeftSpeed, first + (factor - first) * 3.0f * 0.02f, 1e-4f);
        w.Run(200);
        EXPECT_FLOAT_EQ(w.tank->m_LeftSpeed, factor);
        EXPECT_TRUE(std::isfinite(w.Position().x));
        EXPECT_TRUE(std::isfinite(w.tank->m_pWheels[0].spin));
        FVEC3 wheel;
        w.wheels[0].GetPosition(wheel);
        EXPECT_TRUE(std::isfinite(wheel.x));
    }
    TankWorld w;
    struct Case
    {
        float scroll;
        float speed;
        float expected;
    } cases[] = {{0.0f, 1.0f, 0.01f / 14.0f},
                 {0.5f, -100.0f, 0.5f - 1.0f / 14.0f},
                 {0.05f, -100.0f, 1.05f - 1.0f / 14.0f}};
    // A track without vertex animation has one frame: the scroll stays in [0, 1).
    for (const Case& c : cases)
        EXPECT_NEAR(w.tank->ScrollTrack(c.scroll, c.speed, 0.01f, &w.tracks[0]), c.expected, 1e-4f);
}
// A tank that falls faster than 2.5 m/s for more than a second takes 500
// damage as it strikes the ground; one set down from just above does not.
TEST(TankDynObjectTest, ALongFallDamagesTheTankAsItLands)
{
    struct Case
    {
        float height;
        float damage;
    } cases[] = {{1500.0f, 500.0f}, {80.0f, 0.0f}};
    for (const Case& c : cases)
    {
        CEnvInstance ground;
        g_pVehicleGroundInstance = &ground;
        TankWorld w;
        w.tank->Place(FVEC3(0.0f, c.height, 0.0f), FVEC3(0.0f, 90.0f, 0.0f));
        w.Run(150);
        g_pVehicleGroundInstance = nullptr;
        EXPECT_FLOAT_EQ(s_TankDamage, c.damage) << c.height;
    }
}
} // namespace
