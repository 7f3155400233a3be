// The ground under a soldier's body on the course world with the world's own
// mover: a lying soldier follows the ramp's slope and the platform instance
// carries his body's pose for the step; a kneeling soldier whose head probe
// meets a surface is laid on it and set back on the floor after the step;
// the ground search keeps its floor contact.

#include "units/GruntTestWorld.h"
#include "world/CourseWorld.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float RAMP_DEGREES = 5.7105932f; // atan(100 / 1000)

class GruntGroundCourse : public GruntWorldOn<course_world::CourseWorld>
{
protected:
    void SetUp() override
    {
        GruntWorldOn::SetUp();
        g_pfnGruntMoverStep = savedStep;
    }
    CHLOGrunt* Soldier(const FVEC3& at, float yaw, int32_t placedStance)
    {
        CHLOGrunt* soldier = Place("Enemy_Soldier", 1, placedStance);
        if (!soldier)
            return nullptr;
        soldier->instance->SetPosition(at, 0);
        soldier->SetRotation(FVEC3(0, yaw, 0));
        // Holding his position he keeps this facing.
        soldier->baseRotation = FVEC3(0, yaw, 0);
        soldier->SetActive(1);
        return soldier;
    }
    void Step()
    {
        Tick();
        Frame();
    }
    // The ramp's height at x (it falls 100 from x 500 to x 1500).
    static float RampHeight(float x) { return -(x - 500.0f) * 0.1f; }
};

float Signed(float degrees)
{
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

TEST_F(GruntGroundCourse, ALyingSoldierTakesTheSlopeOfTheGroundUnderHisBody)
{
    struct Case
    {
        float x, yaw, slope, side;
    };
    // Facing east he lies head uphill; facing north the ramp falls across him.
    const Case cases[] = {
        {1000.0f, 90.0f, -RAMP_DEGREES, 0.0f},
        {1000.0f, 270.0f, RAMP_DEGREES, 0.0f},
        {1000.0f, 0.0f, 0.0f, RAMP_DEGREES},
        {0.0f, 90.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* soldier = Soldier(FVEC3(c.x, RampHeight(std::max(c.x, 500.0f)), 0), c.yaw, 1);
        ASSERT_NE(soldier, nullptr);
        ASSERT_EQ(GruntActionTable[soldier->action].posture, POSTURE_LYING);
        for (int32_t frame = 0; frame < 5; ++frame)
            Step();
        EXPECT_NEAR(soldier->groundSlope, c.slope, 0.2f) << "x " << c.x << " yaw " << c.yaw;
        EXPECT_NEAR(soldier->groundSlopeSide, c.side, 0.2f) << "x " << c.x << " yaw " << c.yaw;
        // His body takes the slope as its pitch and roll.
        FVEC3 rotation;
        soldier->GetRotation(rotation);
        EXPECT_NEAR(Signed(rotation.x), c.slope, 0.2f);
        EXPECT_NEAR(Signed(rotation.z), c.side, 0.2f);
        // The platform carried him for the step at the body's centre, turned
        // as his body lies; afterwards he is back in his zone.
        const CEnvInstance* platform = m_World->m_pPlatform;
        EXPECT_NEAR(Signed(platform->m_Rotation.x), -c.slope, 0.2f);
        EXPECT_NEAR(platform->m_Rotation.y, c.yaw, 0.01f);
        EXPECT_NEAR(Signed(platform->m_Rotation.z), -c.side, 0.2f);
        FVEC3 centre;
        platform->GetPosition(centre);
        EXPECT_NEAR(centre.y, RampHeight(std::max(centre.x, 500.0f)), 1.0f);
        EXPECT_FALSE(soldier->instance->IsOnPlatform());
        EXPECT_EQ(soldier->instance->m_pParent, m_Zone);
        EXPECT_EQ(platform->m_pFirstChild, nullptr);
        soldier->SetActive(0);
    }
}

TEST_F(GruntGroundCourse, AKneelingSoldierWhoseHeadMeetsASurfaceIsLaidOnItAndSetOnTheFloor)
{
    // Both sunk 5 into the floor; the one whose head probe found a surface 10
    // away hangs under the platform for the step and is lifted onto the floor
    // after it, the other stays where the mover left him this frame.
    CHLOGrunt* probed = Soldier(FVEC3(0, -5, 0), 0, 2);
    CHLOGrunt* other = Soldier(FVEC3(0, -5, 250), 0, 2);
    // A body in a rag doll's hands is not the ground step's.
    CHLOGrunt* ragDoll = Soldier(FVEC3(200, -5, 250), 0, 2);
    ASSERT_TRUE(probed && other && ragDoll);
    ASSERT_EQ(GruntActionTable[probed->action].posture, POSTURE_KNEELING);
    for (CHLOGrunt* s : {probed, ragDoll})
    {
        s->probes[0].distance = 10.0f;
        s->probes[0].normal = FVEC3(1, 0, 0);
    }
    ragDoll->flags3 |= GRUNT3_RAG_DOLL;
    Step();
    EXPECT_FLOAT_EQ(probed->GetPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(other->GetPosition().y, -5.0f);
    EXPECT_FLOAT_EQ(ragDoll->GetPosition().y, -5.0f);
    EXPECT_EQ(probed->groundSlope, 0.0f);
    // The platform: the probe's direction with its first angle upright, at his
    // position + the first sphere's offset - (radius - (15 - distance)) along it.
    const CEnvInstance* platform = m_World->m_pPlatform;
    EXPECT_NEAR(platform->m_Rotation.x, 90.0f, 1e-3f);
    EXPECT_NEAR(platform->m_Rotation.y, 90.0f, 1e-3f);
    FVEC3 at;
    platform->GetPosition(at);
    EXPECT_NEAR(at.x, -30.0f, 1e-3f);
    EXPECT_NEAR(at.y, -5.0f + 55.0f, 1e-3f);
    EXPECT_NEAR(at.z, 0.0f, 1e-3f);
    EXPECT_FALSE(probed->instance->IsOnPlatform());
    EXPECT_GT(probed->mover.m_FloorCount, 0) << "the floor found after the step is in his floor list";
    EXPECT_EQ(probed->mover.m_pZone, m_Zone);
}

TEST_F(GruntGroundCourse, TheGroundSearchFindsTheRampAndKeepsItsContact)
{
    CHLOGrunt* soldier = Soldier(FVEC3(800, RampHeight(800), 0), 0, 3);
    ASSERT_NE(soldier, nullptr);
    Step();
    ASSERT_EQ(soldier->instance->GetRoot(), m_Zone);
    CFloorContact contact;
    FVEC3 point(1200, 0, 100);
    ASSERT_EQ(GetGruntGroundPos(soldier->instance, point, -500.0f, &contact), 1);
    EXPECT_NEAR(point.y, RampHeight(1200), 0.01f);
    EXPECT_NE(contact.m_pPolygon, nullptr);
    // Over the same polygon the contact answers; a floor below the lowest
    // height allowed does not count.
    FVEC3 again(1250, 0, 100);
    EXPECT_EQ(GetGruntGroundPos(soldier->instance, again, -500.0f, &contact), 1);
    EXPECT_NEAR(again.y, RampHeight(1250), 0.01f);
    FVEC3 tooLow(1250, 0, 100);
    EXPECT_EQ(GetGruntGroundPos(soldier->instance, tooLow, -50.0f, &contact), 0);
    // Off the world's ground nothing is found and the contact is let go.
    CFloorContact fresh;
    FVEC3 nowhere(9000, 0, 9000);
    EXPECT_EQ(GetGruntGroundPos(soldier->instance, nowhere, -100.0f, &fresh), 0);
    EXPECT_EQ(fresh.m_pPolygon, nullptr);
    // Without a zone of his own there is nothing to search.
    CEnvInstance loose;
    FVEC3 anywhere(0, 0, 0);
    EXPECT_EQ(GetGruntGroundPos(&loose, anywhere, -100.0f, nullptr), 0);
}
} // namespace
