// The fence round the demo level's yard holds what moves there: the player's
// jeep, driven flat out straight at each side of the yard, stops at the fence
// and stays on the yard's ground; the player's soldier walking into the
// fence stops at it; and each side of it is drawn.

#include "render/RenderDevice.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

// The yard's ground, the fence's inner faces: x 0 to 4000, z -2100 to -100.
constexpr float YARD_WEST = 0.0f;
constexpr float YARD_EAST = 4000.0f;
constexpr float YARD_SOUTH = -2100.0f;
constexpr float YARD_NORTH = -100.0f;

// A drive or a walk straight at one side of the yard: the start, the way
// (yaw, degrees: 0 faces +z, 90 faces +x) and the side's coordinate along
// that way (x for east and west, z for north and south).
struct Approach
{
    const char* side;
    FVEC3 start;
    float yaw;
    float edge;
};

// The run's way, flat and unit length.
FVEC3 Way(const Approach& run)
{
    const float yaw = run.yaw * float(M_PI) / 180.0f;
    return FVEC3(std::round(std::sin(yaw)), 0.0f, std::round(std::cos(yaw)));
}

// How far inside the side a point is, along the run's way.
float Inside(const Approach& run, const FVEC3& at)
{
    const FVEC3 way = Way(run);
    return run.edge * (way.x + way.z) - Dot(at, way);
}

class DemoYardFence : public PlayedDemoLevelTest
{
protected:
    DemoYardFence() : PlayedDemoLevelTest("demoyardfence") {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The runs are the player's own: the enemy is out of play, the
        // vehicles that drive the yard's loops standing where they are.
        std::vector<CHLO*> outOfPlay;
        g_pHLOManager->ForEachActive(1, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         if (!static_cast<CHLOGrunt*>(object)->vehicle)
                                             outOfPlay.push_back(object);
                                     });
        for (HLOID id : {ENEMY_JEEP, TANK, GOAT})
            outOfPlay.push_back(g_pHLOManager->GetHLOByID(id));
        for (CHLO* object : outOfPlay)
            if (object)
                object->SetActive(0);
        rifleman = Soldier(RIFLEMAN);
        ASSERT_NE(rifleman, nullptr);
        ASSERT_EQ(player->m_pControlledUnit, rifleman);
        // The yard's cut-scene plays the first time he enters the yard.
        rifleman->instance->SetPosition(FVEC3(1000.0f, 0.0f, -1100.0f), 1);
        Frames(120);
    }
    CHLOGrunt* rifleman = nullptr;
};

// Each side at a place clear of the rock, the barrel and the other vehicles'
// loops; the north side east of room C, where no room wall stands.
const Approach kSides[] = {
    {"west", {1900.0f, 0.0f, -1700.0f}, 270.0f, YARD_WEST},
    {"south", {1300.0f, 0.0f, -300.0f}, 180.0f, YARD_SOUTH},
    {"east", {2000.0f, 0.0f, -1650.0f}, 90.0f, YARD_EAST},
    {"north", {3500.0f, 0.0f, -1900.0f}, 0.0f, YARD_NORTH},
};
} // namespace

TEST_F(DemoYardFence, TheJeepDrivenFlatOutAtEachSideStopsAtTheFence)
{
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(PARKED_JEEP));
    ASSERT_NE(jeep, nullptr);
    ASSERT_TRUE(jeep->HasBody());
    // He takes the driver's seat where the jeep stands.
    FVEC3 exit;
    ASSERT_EQ(jeep->GetSeatPosition(&exit, CREW_SEAT_DRIVER, 1), 1);
    rifleman->instance->SetPosition(exit, 1);
    rifleman->FindZone();
    ASSERT_EQ(g_ScriptFunctionTable.GruntEmbarkVehicleAtPosition(RIFLEMAN, CREW_SEAT_DRIVER), 1);
    ASSERT_EQ(rifleman->IsVehicleDriver(), 1);
    // He climbs in before he drives.
    for (int32_t frame = 0; frame < 100 && rifleman->action == 70; ++frame)
        Frames(1);
    HeldKeys keys;
    for (const Approach& run : kSides)
    {
        jeep->SetPositionAndRotation(run.start + FVEC3(0.0f, 60.0f, 0.0f), FVEC3(0.0f, run.yaw, 0.0f));
        for (int32_t frame = 0; frame < 25; ++frame)
            keys.Frame({});
        // Its nose points at the side.
        FVEC3 origin, nose;
        jeep->instance->TransformPoint(FVEC3(0.0f, 0.0f, 0.0f), origin);
        jeep->instance->TransformPoint(FVEC3(0.0f, 0.0f, 100.0f), nose);
        ASSERT_GT(Dot(nose - origin, Way(run)), 95.0f) << run.side;
        // Forward held for eight seconds: it reaches the fence at speed and
        // keeps pushing at it.
        float nearest = Inside(run, jeep->GetPosition()), fastest = 0.0f, lowest = jeep->GetPosition().y;
        for (int32_t frame = 0; frame < 25 * 8; ++frame)
        {
            keys.Frame({KEY_W});
            const FVEC3 at = jeep->GetPosition();
            nearest = std::min(nearest, Inside(run, at));
            lowest = std::min(lowest, at.y);
            fastest = std::max(fastest, jeep->GetBodySpeed());
        }
        for (int32_t frame = 0; frame < 25; ++frame)
            keys.Frame({});
        const FVEC3 at = jeep->GetPosition();
        EXPECT_GT(fastest, 500.0f) << run.side << ": driven at speed";
        EXPECT_LT(nearest, 400.0f) << run.side << ": up to the fence";
        // Its nose, 200 ahead of its middle, stays inside the fence.
        EXPECT_GT(nearest, 150.0f) << run.side << ": stopped by the fence";
        EXPECT_GT(lowest, -20.0f) << run.side << ": on the yard's ground all the way";
        EXPECT_GT(jeep->instance->m_Matrix.m[1][1], 0.9f) << run.side << ": on its wheels";
        EXPECT_GT(at.x, YARD_WEST) << run.side;
        EXPECT_LT(at.x, YARD_EAST) << run.side;
        EXPECT_GT(at.z, YARD_SOUTH) << run.side;
        EXPECT_LT(at.z, YARD_NORTH) << run.side;
        EXPECT_EQ(rifleman->vehicle, jeep) << run.side;
    }
}

// He walks at the fence and stops at it, on the yard's ground.
TEST_F(DemoYardFence, TheSoldierWalkingIntoTheFenceStopsAtIt)
{
    for (const Approach& run : kSides)
    {
        rifleman->instance->SetPosition(run.start, 0);
        rifleman->mover.m_Position = run.start;
        rifleman->SetRotation(FVEC3(0.0f, run.yaw, 0.0f));
        rifleman->FindZone();
        Frames(2);
        float nearest = Inside(run, rifleman->GetPosition());
        Play({{KEY_W}, {}});
        for (int32_t frame = 0; frame < 25 * 20 && nearest > 30.0f; ++frame)
        {
            Play({});
            nearest = std::min(nearest, Inside(run, rifleman->GetPosition()));
        }
        Frames(25 * 2);
        Play({{}, {KEY_W}});
        const FVEC3 at = rifleman->GetPosition();
        EXPECT_LT(Inside(run, at), 100.0f) << run.side << ": up to the fence";
        EXPECT_GT(Inside(run, at), 20.0f) << run.side << ": stopped by it";
        EXPECT_NEAR(at.y, 0.0f, 30.0f) << run.side << ": on the yard's ground";
    }
}

namespace
{
using DemoYardFenceDrawn = DemoLevelIn<"demoyardfencedrawn", DemoDisplay::Full, DemoPixels::Filled>;
} // namespace

// Each side of the fence is drawn: looked at level from 4 m inside the side,
// the middle of the picture shows its brown planks, not the sky or the fog
// beyond the yard's ground.
TEST_F(DemoYardFenceDrawn, EachSideShowsItsPlanks)
{
    DemoLevelSession::PlayFrames(2);
    for (const Approach& run : kSides)
    {
        const FVEC3 eye =
            run.start + Way(run) * (Inside(run, run.start) - 400.0f) + FVEC3(0.0f, 100.0f, 0.0f);
        const std::vector<uint32_t> picture = DemoLevelSession::ViewFrom(eye, FVEC3(0.0f, run.yaw, 0.0f));
        const uint32_t width = g_pRenderDevice->GetWidth(), height = g_pRenderDevice->GetHeight();
        ASSERT_EQ(picture.size(), size_t(width) * height);
        const uint32_t middle = picture[size_t(height / 2) * width + width / 2];
        const int32_t red = int32_t((middle >> 16) & 0xFF), blue = int32_t(middle & 0xFF);
        EXPECT_GT(red, blue + 20) << run.side << ": the middle pixel " << std::hex << middle;
    }
}
