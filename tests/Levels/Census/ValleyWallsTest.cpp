// Mission 2's valley is closed by walls at the ground's edges. Each wall
// stands on a square of the ground, so a line from just inside the valley
// towards it (the player's sight line, a shot, the camera's) meets it: the
// advance marker beside a wall reads its range, not "XXX.XXm".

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

TEST(ValleyWalls, ALineFromInsideTheValleyMeetsEveryWall)
{
    if (!DemoLevelSession::PackBuilt())
        GTEST_SKIP() << "the demo data pack is not built";
    namespace fs = std::filesystem;
    const std::string plugins = GetPluginFolder();
    SetPluginFolder((BinaryDir() + "/Levels").c_str());
    const fs::path here = fs::current_path();
    fs::current_path(DemoLevelSession::PackFolder());
    DirectSoundSetOffline(1);
    PrivateFolder settings("valley-walls", "XDG_DATA_HOME");
    ASSERT_EQ(room_level::StartGameSystem("-u"), 1);
    AppState = APPSTATE_IN_LEVEL;
    ASSERT_EQ(levelInitialise("Tarvel02.dll"), 1) << GetLevelStartFailure();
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
            CollisionResult hit;
            hit.Clear();
            const int32_t met =
                g_pEnvironment->LineTest(g_pEnvironment->FindZoneAt(eye), eye, target - side.inward * 200.0f, &hit,
                                         QFLAG_ZONE_CALLER, nullptr) &&
                hit.hit;
            EXPECT_TRUE(met) << name;
            EXPECT_TRUE(!met || hit.instance == wall) << name << ": the line meets something else first";
        }
    EXPECT_EQ(walls, 40);
    room_level::StopGameSystem();
    AppState = APPSTATE_FRONT_END;
    DirectSoundSetOffline(0);
    fs::current_path(here);
    SetPluginFolder(plugins.c_str());
}
