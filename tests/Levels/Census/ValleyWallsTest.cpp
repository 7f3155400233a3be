// The open-ground missions' sight lines. Mission 2's valley is closed by walls
// at the ground's edges: a line from just inside the valley towards each (the
// player's sight line, a shot, the camera's) meets it, so the advance marker
// beside a wall reads its range, not "XXX.XXm". And the ground of missions
// 2, 3 and 4 is laid in 20 m squares: a line starting on one square meets the
// walls, crates and ground of the squares beyond it.

#include "app/level/LevelStart.h"
#include "platform/dsound/DSound.h"
#include "platform/module/Module.h"
#include "support/demo/DemoLevelSession.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/PrivateFolder.h"
#include "support/world/RoomLevel.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A level started headless from the built pack, as the game starts it.
class OpenGround : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        m_Plugins = GetPluginFolder();
        SetPluginFolder((BinaryDir() + "/Levels").c_str());
        m_Here = fs::current_path();
        fs::current_path(DemoLevelSession::PackFolder());
        DirectSoundSetOffline(1);
    }

    void TearDown() override
    {
        if (m_Here.empty())
            return;
        Stop();
        DirectSoundSetOffline(0);
        fs::current_path(m_Here);
        SetPluginFolder(m_Plugins.c_str());
    }

    // Starts the game and the level, the one started before stopped first.
    bool Start(const char* level)
    {
        Stop();
        if (room_level::StartGameSystem("-u") != 1)
        {
            ADD_FAILURE() << level << ": the game system does not start";
            return false;
        }
        m_SystemUp = true;
        AppState = APPSTATE_IN_LEVEL;
        const std::string dll = std::string(level) + ".dll";
        const bool started = levelInitialise(dll.c_str()) == 1;
        EXPECT_TRUE(started) << level << ": " << GetLevelStartFailure();
        return started;
    }

    void Stop()
    {
        if (m_SystemUp)
            room_level::StopGameSystem();
        m_SystemUp = false;
        AppState = APPSTATE_FRONT_END;
    }

    // Whether the line from one point to the other, started in the zone
    // holding its start, meets the named instance first.
    static ::testing::AssertionResult LineMeets(const FVEC3& from, const FVEC3& to, const char* name)
    {
        const CEnvInstance* wanted = g_pEnvironment->FindInstance(name);
        if (!wanted)
            return ::testing::AssertionFailure() << "no instance " << name;
        CollisionResult hit;
        hit.Clear();
        if (!g_pEnvironment->LineTest(g_pEnvironment->FindZoneAt(from), from, to, &hit, QFLAG_ZONE_CALLER,
                                      nullptr) ||
            !hit.hit)
            return ::testing::AssertionFailure() << "the line meets nothing";
        if (hit.instance != wanted)
            return ::testing::AssertionFailure()
                   << "the line meets " << (hit.instance ? hit.instance->GetName() : "?") << " first";
        return ::testing::AssertionSuccess();
    }

private:
    std::string m_Plugins;
    fs::path m_Here;
    PrivateFolder m_Settings{"valley-walls", "XDG_DATA_HOME"};
    bool m_SystemUp = false;
};

TEST_F(OpenGround, ALineFromInsideTheValleyMeetsEveryWall)
{
    ASSERT_TRUE(Start("Tarvel02"));
    // The walls by side: their names, how many, and the way into the valley.
    struct Side
    {
        const char* name;
        int32_t count;
        FVEC3 inward;
    };
    const Side sides[] = {{"WestWall", 15, FVEC3(1.0f, 0.0f, 0.0f)},
                          {"EastWall", 15, FVEC3(-1.0f, 0.0f, 0.0f)},
                          {"SouthWall", 5, FVEC3(0.0f, 0.0f, 1.0f)},
                          {"NorthWall", 5, FVEC3(0.0f, 0.0f, -1.0f)}};
    int32_t walls = 0;
    for (const Side& side : sides)
        for (int32_t n = 0; n < side.count; ++n)
        {
            const std::string name = side.name + std::to_string(n);
            CEnvInstance* wall = g_pEnvironment->FindInstance(name.c_str());
            EXPECT_NE(wall, nullptr) << name;
            if (!wall)
                continue;
            ++walls;
            // From 200 units inside the valley, at a standing soldier's
            // eyes, straight at the wall's middle.
            FVEC3 at;
            wall->GetPosition(at);
            const FVEC3 target(at.x, 165.0f, at.z);
            const FVEC3 eye = target + side.inward * 200.0f;
            EXPECT_TRUE(LineMeets(eye, target - side.inward * 200.0f, name.c_str())) << name;
        }
    EXPECT_EQ(walls, 40);
}

TEST_F(OpenGround, ALineFromOneSquareMeetsWhatStandsOnAnother)
{
    // Lines that clear everything else on their way: level, start, end, what
    // they meet; each starts on a square other than the one where it ends.
    struct Case
    {
        const char* level;
        FVEC3 from;
        FVEC3 to;
        const char* meets;
    };
    const Case cases[] = {
        // A valley wall across one square from the next; the ground two squares on.
        {"Tarvel02", FVEC3(5000.0f, 50.0f, -8000.0f), FVEC3(8100.0f, 50.0f, -8000.0f), "EastWall4"},
        {"Tarvel02", FVEC3(5000.0f, 300.0f, -16000.0f), FVEC3(5000.0f, -100.0f, -10000.0f), "Ground_3_2"},
        // A house of the street's west row from its east side; the ground two squares on.
        {"Tarvel03", FVEC3(2800.0f, 50.0f, -8500.0f), FVEC3(0.0f, 50.0f, -8500.0f), "HouseWest1"},
        {"Tarvel03", FVEC3(5500.0f, 300.0f, -11500.0f), FVEC3(5500.0f, -100.0f, -5500.0f), "Ground_3_2"},
        // A crate on the next square west; the ground two squares on.
        {"Tarvel04", FVEC3(-1500.0f, 50.0f, 3600.0f), FVEC3(-2400.0f, 50.0f, 3600.0f), "WestCrate0"},
        {"Tarvel04", FVEC3(-3500.0f, 300.0f, -500.0f), FVEC3(-3500.0f, -100.0f, 5500.0f), "Ground_0_2"},
    };
    std::string started;
    for (const Case& c : cases)
    {
        if (started != c.level)
        {
            ASSERT_TRUE(Start(c.level));
            started = c.level;
        }
        EXPECT_TRUE(LineMeets(c.from, c.to, c.meets)) << c.level << ": towards " << c.meets;
    }
}
} // namespace
