#include "dynamics/AircraftDynamics.h"

#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
HeliDynData HeliRecord()
{
    HeliDynData r{};
    r.forwardSpeedLimit = 1500.0f;
    r.verticalSpeedLimit = 400.0f;
    r.pitchLimit = 20.0f;
    r.rollLimit = 30.0f;
    r.firstRotorAxis = 1;
    r.secondRotorAxis = 0;
    r.firstRotorName = const_cast<char*>("ROTOR_MAIN");
    r.secondRotorName = const_cast<char*>("ROTOR_TAIL");
    return r;
}

PlaneDynData PlaneRecord()
{
    PlaneDynData r{};
    r.speedLimit = 3000.0f;
    r.climbLimit = 500.0f;
    r.pitchLimit = 70.0f;
    r.bankLimit = 45.0f;
    r.hasPropeller = 1;
    r.propellerAxis = 2;
    r.propellerName = const_cast<char*>("PROPELLER");
    return r;
}

struct Heli
{
    CEnvInstance instance;
    JointOverrideList table;
    CHeliDynamics heli;

    explicit Heli(const HeliDynData& record = HeliRecord(), int32_t first = 0, int32_t second = 1)
    {
        table.count = JOINT_OVERRIDE_CAPACITY;
        heli.Init(FVEC3(0.0f, 2000.0f, 0.0f), FVEC3(0.0f, 0.0f, 0.0f), &instance, &record, &table, first,
                  second);
    }
    void Run(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.02f)
        {
            heli.PreStep(0.02f);
            heli.PostStep(0.02f);
        }
    }
};

// At its forward limit it noses down to its pitch limit, and levels at speed
// 0; turning at 90 degrees a second pitched at half its limit it banks to its
// roll limit (the formula's twice the limit is held at the limit).
TEST(HeliDynamicsTest, PitchFollowsSpeedAndBankFollowsTurnWithinLimits)
{
    struct Case
    {
        float speed;
        float yaw;
        float pitch;
        float roll;
    } cases[] = {{1.0f, 0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 10.0f, -15.0f}};
    for (const Case& c : cases)
    {
        Heli h;
        h.heli.SetSpeedInput(c.speed, 1);
        h.heli.SetYawInput(c.yaw);
        h.Run(3.0f);
        EXPECT_NEAR(h.heli.m_PitchState, c.pitch, 0.01f) << c.speed << " " << c.yaw;
        EXPECT_NEAR(h.heli.m_Rotation.x, c.pitch, 0.01f);
        // The roll shows scaled by the share of the forward limit flown.
        EXPECT_NEAR(h.heli.m_RollState, c.roll == 0.0f ? 0.0f : -30.0f, 0.01f);
        EXPECT_NEAR(h.heli.m_Rotation.z, c.roll, 0.01f);
    }
}

// It flies where its yaw faces at its speed and climbs at its vertical speed.
TEST(HeliDynamicsTest, FliesAlongItsYawAndClimbs)
{
    Heli h;
    h.heli.SetRotation(FVEC3(0.0f, 90.0f, 0.0f));
    h.heli.SetSpeedInput(1.0f, 1);
    h.heli.SetClimbInput(0.5f, 1);
    h.Run(1.0f);
    EXPECT_NEAR(h.heli.m_Position.x, 1500.0f, 40.0f);
    EXPECT_NEAR(h.heli.m_Position.z, 0.0f, 1.0f);
    EXPECT_NEAR(h.heli.m_Position.y, 2200.0f, 5.0f);
    FVEC3 shown;
    h.instance.GetPosition(shown);
    EXPECT_NEAR(shown.x, h.heli.m_Position.x, 100.0f);
}

// Hovering (mode 2) the wobble fades out within two seconds; flying, it
// comes back.
TEST(HeliDynamicsTest, HoverWobbleFadesOutOverTwoSeconds)
{
    Heli h;
    h.heli.m_Mode = HELI_MODE_HOVER;
    h.Run(1.0f);
    EXPECT_NEAR(h.heli.m_WobbleLevel, 0.5f, 0.02f);
    h.Run(1.1f);
    EXPECT_FLOAT_EQ(h.heli.m_WobbleLevel, 0.0f);
    h.heli.m_Mode = HELI_MODE_FLY;
    h.Run(2.1f);
    EXPECT_FLOAT_EQ(h.heli.m_WobbleLevel, 1.0f);
}

// The rotors turn the table's records at their indices; indices past the
// table's ten records (after five mounts) name no rotor and write nothing.
TEST(HeliDynamicsTest, RotorsTurnTheirRecordsAndNeverPastTheTable)
{
    struct Case
    {
        int32_t first;
        int32_t second;
        bool turns;
    } cases[] = {{4, 5, true}, {10, 11, false}};
    for (const Case& c : cases)
    {
        Heli h(HeliRecord(), c.first, c.second);
        h.Run(0.1f);
        for (int32_t i = 0; i < JOINT_OVERRIDE_CAPACITY; ++i)
        {
            const bool rotor = c.turns && (i == c.first || i == c.second);
            EXPECT_EQ(h.table.entries[i].active, rotor ? 1 : 0) << i;
        }
        if (c.turns)
        {
            EXPECT_NE(h.table.entries[c.first].matrix.m[0][0], 1.0f);
            EXPECT_FLOAT_EQ(h.table.entries[c.first].matrix.m[1][1], 1.0f); // about y
        }
        EXPECT_EQ(h.heli.m_Rotor[0], c.turns ? c.first : -1);
    }
}

// Records with limits of 0 give a level, unmoving aircraft, never a number
// that is none.
TEST(AircraftDynamicsTest, ZeroLimitsGiveNoNaN)
{
    HeliDynData heliRecord = HeliRecord();
    heliRecord.forwardSpeedLimit = 0.0f;
    heliRecord.pitchLimit = 0.0f;
    Heli h(heliRecord);
    h.heli.SetSpeedInput(1.0f, 1);
    h.heli.SetYawInput(1.0f);
    h.Run(1.0f);
    EXPECT_FLOAT_EQ(h.heli.m_Rotation.x, 0.0f);
    EXPECT_TRUE(std::isfinite(h.heli.m_Rotation.z));

    PlaneDynData planeRecord = PlaneRecord();
    planeRecord.climbLimit = 0.0f;
    CEnvInstance instance;
    CPlaneDynamics plane;
    plane.Init(FVEC3(0.0f, 3000.0f, 0.0f), FVEC3(0.0f, 0.0f, 0.0f), &instance, &planeRecord, nullptr, -1);
    plane.SetSpeedInput(1.0f, 1);
    plane.SetClimbInput(1.0f, 1);
    for (int i = 0; i < 50; ++i)
        plane.PreStep(0.02f);
    EXPECT_FLOAT_EQ(plane.m_Rotation.x, 0.0f);
    EXPECT_TRUE(std::isfinite(plane.m_Position.x));
}

// Climbing at its climb limit a plane noses up to its pitch limit and no
// further; diving at it, down to minus the limit; banking follows the yaw
// rate up to the bank limit; the propeller turns its record.
TEST(PlaneDynamicsTest, NoseAndBankStayWithinTheirLimits)
{
    struct Case
    {
        float climb;
        float yaw;
        float nose;
        float bank;
    } cases[] = {{1.0f, 0.0f, -70.0f, 0.0f},
                 {-1.0f, 0.0f, 70.0f, 0.0f},
                 {0.0f, 0.5f, 0.0f, -22.5f},
                 {0.0f, -2.0f, 0.0f, 45.0f}};
    for (const Case& c : cases)
    {
        CEnvInstance instance;
        JointOverrideList table;
        table.count = JOINT_OVERRIDE_CAPACITY;
        CPlaneDynamics plane;
        const PlaneDynData record = PlaneRecord();
        plane.Init(FVEC3(0.0f, 3000.0f, 0.0f), FVEC3(0.0f, 0.0f, 0.0f), &instance, &record, &table, 0);
        plane.SetSpeedInput(1.0f, 1);
        plane.SetClimbInput(c.climb, 1);
        plane.SetYawInput(c.yaw, 1);
        for (int i = 0; i < 1000; ++i)
        {
            plane.PreStep(0.02f);
            plane.PostStep(0.02f);
            ASSERT_LE(std::fabs(plane.m_Rotation.x), 70.0f) << "step " << i;
        }
        EXPECT_NEAR(plane.m_Rotation.x, c.nose, 0.01f) << c.climb;
        EXPECT_NEAR(plane.m_Rotation.z, c.bank, 0.01f) << c.yaw;
        EXPECT_EQ(table.entries[0].active, 1);
        EXPECT_NE(table.entries[0].matrix.m[0][0], 1.0f);
    }
}
} // namespace
