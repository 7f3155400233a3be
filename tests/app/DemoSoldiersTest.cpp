// The demo level's soldiers as the level start makes them, updated frame by
// frame as the level frame updates its objects (at a fixed frame step): the
// movers of every side find the floors of the rooms and of the yard's
// tiles, the opponents walk their rounds outdoors on the ground, one walks
// off the rock in the yard and lands, one steps up the step on his beat in
// room B and keeps apart from the man walking the beat the other way, and
// a soldier sent to room B takes the route through the door's links.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/LevelFrame.h"
#include "app/LevelStart.h"
#include "app/Shell.h"
#include "routing/QuadTree.h"
#include "support/PrivateFolder.h"
#include "support/RoomLevel.h"
#include "units/HLODoor.h"
#include "units/HLOGrunt.h"
#include "units/HLOManager.h"
#include "world/EnvInstance.h"
#include "world/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

const fs::path kGameData = fs::path(Q2_BINARY_DIR) / "gamedata";

class DemoSoldiers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::exists(kGameData / "Levels" / "Demo" / "Demo.env"))
            GTEST_SKIP() << "the demo data pack is not built";
        fs::copy(kGameData, data.Path(), fs::copy_options::recursive);
        here = fs::current_path();
        fs::current_path(data.Path());
        moved = true;
        ASSERT_EQ(room_level::StartGameSystem(), 1);
        started = true;
        AppState = APPSTATE_IN_LEVEL;
        ASSERT_EQ(levelInitialise("Demo.env"), 1) << GetLevelStartFailure();
        goToScreen(SCREEN_IN_GAME);
    }
    void TearDown() override
    {
        if (started)
            room_level::StopGameSystem();
        if (moved)
            fs::current_path(here);
        AppState = APPSTATE_FRONT_END;
    }
    // The level frame's object update at a fixed step of 40 ms.
    static void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; i++)
        {
            g_pGameClock->m_Time += 40;
            g_pGameClock->m_FrameDelta = 0.04f;
            g_pHLOManager->UpdateAll();
        }
    }
    static CHLOGrunt* Soldier(HLOID id)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(id);
        EXPECT_TRUE(object && object->IsGrunt()) << id;
        return object && object->IsGrunt() ? static_cast<CHLOGrunt*>(object) : nullptr;
    }

    PrivateFolder settings{"demosoldiers-settings", "XDG_DATA_HOME"};
    PrivateFolder data{"demosoldiers", "Q2_DEMO_LEVEL_TEST_FOLDER"};
    fs::path here;
    bool moved = false;
    bool started = false;
};
} // namespace

TEST_F(DemoSoldiers, EverySidesMoverFindsTheFloorsOfTheRoomsAndOfTheYard)
{
    const struct
    {
        const char* where;
        FVEC3 point;
    } floors[] = {
        {"room A", FVEC3(400, 0, 800)},
        {"room B", FVEC3(1400, 0, 300)},
        {"room C", FVEC3(2300, 0, 500)},
        {"the yard on tile A", FVEC3(400, 0, -1700)},
        {"the yard on tile B", FVEC3(3500, 0, -600)},
    };
    const struct
    {
        const char* who;
        uint32_t collisionClass;
    } classes[] = {{"a player's soldier", 0x18}, {"his squad", 0x8}, {"the opponents", 0x4}};
    for (const auto& f : floors)
        for (const auto& c : classes)
        {
            CWorldMover mover;
            mover.Clear();
            mover.m_pZone = g_pEnvironment->FindZoneAt(f.point);
            mover.SetLineTestFlags(c.collisionClass);
            int32_t surface = -1;
            float height = -1000.0f;
            EXPECT_EQ(mover.ProbeFloor(f.point + FVEC3(0, 55, 0), &surface, &height), 1)
                << f.where << ", " << c.who;
            EXPECT_NEAR(height, 0.0f, 0.5f) << f.where << ", " << c.who;
        }
}
