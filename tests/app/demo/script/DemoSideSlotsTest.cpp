// The side script functions over the demo level's soldiers: the squad is
// side 0, the opponents side 1. Experience steps are signed bytes and stay
// within 0 to 9; the average of a side is capped at 9.

#include "Tessaro3/Base/Random.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace demo_ids;

using DemoSideSlots = DemoLevelIn<"demosideslots">;

// The cast is unchecked, so the id must name a grunt that exists in the demo level; callers use
// the result without a null test.
CHLOGrunt* Soldier(HLOID id)
{
    return static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id));
}
} // namespace

// One yard guard stands for the whole of side 1. Only the low byte of the step counts, read with
// its sign: 0xFF is -1, so 5 becomes 4, and 0x103 is 3, so 5 becomes 8. The sum is then held
// within the levels: 5 + 20 gives 9 and 0 - 3 gives 0.
TEST_F(DemoSideSlots, ExperienceStepsAreSignedBytesWithinTheLevels)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    const struct
    {
        int32_t start, step, level;
    } cases[] = {{5, -1, 4}, {5, 0xFF, 4}, {5, 0x103, 8}, {5, 20, 9}, {0, -3, 0}, {9, 1, 9}};
    for (const auto& c : cases)
    {
        t.SetSideExperienceLevel(1, c.start);
        t.AddSideExperience(1, c.step);
        EXPECT_EQ(Soldier(YARD_GUARD)->GetExpLevel(), c.level) << c.start << " + " << c.step;
    }
    // With the side set to one level the average comes out half a level higher: 4 gives 4.5, while
    // 9 would give 9.5 and is cut to 9.
    t.SetSideExperienceLevel(1, 9);
    EXPECT_EQ(t.GetSideAverageExperience(1), 9.0f) << "9.5 is capped";
    t.SetSideExperienceLevel(1, 4);
    EXPECT_EQ(t.GetSideAverageExperience(1), 4.5f);
}

TEST_F(DemoSideSlots, WholeSidesAnswerForTheirActiveSoldiers)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    EXPECT_EQ(t.SideHasUnits(0), 1);
    EXPECT_EQ(t.AreAllSideUnitsAlive(0), 1);
    const FVEC3 at = Soldier(RIFLEMAN)->GetPosition();
    // The point lies 50 along x from the rifleman at his own height, so a range of 60 takes him in
    // and a range of exactly 50 does not.
    const float point[3] = {at.x + 50.0f, at.y, at.z};
    EXPECT_EQ(t.IsSideUnitNearPoint(point, 0, 60.0f), 1);
    EXPECT_EQ(t.IsSideUnitNearPoint(point, 0, 50.0f), 0) << "the range test is strict";
    t.SetSideAlertnessLevel(1, 3);
    EXPECT_EQ(Soldier(YARD_GUARD)->alertness, 3);
    // One fallen soldier is enough to turn the answer for the whole side.
    Soldier(RIFLEMAN)->health = 0.0f;
    EXPECT_EQ(t.AreAllSideUnitsAlive(0), 0);
}

TEST_F(DemoSideSlots, TwoUnitsTurnToFaceEachOther)
{
    g_ScriptFunctionTable.UnitsFaceEachOther(RIFLEMAN, YARD_GUARD);
    const FVEC3 from = Soldier(RIFLEMAN)->GetPosition();
    const FVEC3 to = Soldier(YARD_GUARD)->GetPosition();
    // Yaw is measured from +z towards +x, hence x comes first in atan2.
    const float yaw = std::atan2(to.x - from.x, to.z - from.z) * (180.0f / float(M_PI));
    EXPECT_NEAR(Soldier(RIFLEMAN)->baseRotation.y, yaw, 0.01f);
    // The guard looks back along the same line, half a turn away; the absolute value accepts the
    // difference as either 180 or -180.
    EXPECT_NEAR(std::fabs(AngleDifference(Soldier(YARD_GUARD)->baseRotation.y, yaw)), 180.0f, 0.01f);
}

TEST_F(DemoSideSlots, TheViewEffectsFlagTakesTheLowByte)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    t.SetEnvironmentFlag8(1);
    EXPECT_NE(g_pEnvironment->m_EnvFlags & 0x8u, 0u);
    // 0x100 is not zero but its low byte is, so the flag set just before is cleared.
    t.SetEnvironmentFlag8(0x100);
    EXPECT_EQ(g_pEnvironment->m_EnvFlags & 0x8u, 0u);
    // The squad's soldier is listed in no guard area of the demo.
    EXPECT_EQ(t.GetGuardAreaIndex(reinterpret_cast<ScriptObject*>(Soldier(RIFLEMAN))), -1);
    EXPECT_EQ(t.IsPlayerInHeadCam(), 0);
}
