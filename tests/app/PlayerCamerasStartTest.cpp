// The demo level started through the level start's own reader: with no
// soldier for the player, viewport 0 looks from the level's start view (its
// PLAYERVIEW camera) and the first frame shows the lit room, not fog.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/Hashes.h"
#include "app/FrameDispatcher.h"
#include "app/GameSystem.h"
#include "app/LevelFrame.h"
#include "app/LevelStart.h"
#include "app/LevelStop.h"
#include "app/Shell.h"
#include "game/PlayerCamera.h"
#include "game/PlayerManager.h"
#include "movie/CameraManager.h"
#include "platform/d3d9/D3D9.h"
#include "render/RenderDevice.h"
#include "support/PrivateFolder.h"
#include "support/RoomLevel.h"
#include "world/EngineRoot.h"
#include "world/Environment.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class PlayerCamerasStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(room_level::StartGameSystem(), 1);
        // The level's files in a folder of the test's own (the level start
        // writes beside them); the pack's other folders as they are.
        for (const auto& entry : fs::directory_iterator(room_level::kData + "Levels/Demo"))
            fs::copy_file(entry.path(), data.Path() / entry.path().filename());
        SetWorkDirectoryTo((data.Path().string() + "/").c_str());
        std::ofstream list(data.Path() / "PathList.ini");
        list << "\"" << data.Path().string() << "\"\n";
        for (const char* folder : {"", "data/Images", "data/Sound", "shaders", "data/Objects"})
            list << "\"" << room_level::kData << folder << "\"\n";
        list << "END\n";
        list.close();
        LoadPathList((data.Path() / "PathList.ini").c_str());
        AppState = APPSTATE_IN_LEVEL;
    }
    void TearDown() override
    {
        room_level::StopGameSystem();
        AppState = APPSTATE_FRONT_END;
    }

    PrivateFolder settings{"startview-settings", "XDG_DATA_HOME"};
    PrivateFolder data{"startview", "Q2_START_VIEW_FOLDER"};
};
} // namespace

TEST_F(PlayerCamerasStartTest, WithNoSoldierTheLevelsStartViewShowsTheRoom)
{
    g_pPlayerManager->RemoveAll();
    g_pPlayerManager->AddPlayer();
    ASSERT_EQ(levelInitialise("Demo.env"), 1) << GetLevelStartFailure();
    goToScreen(SCREEN_IN_GAME);

    const int32_t shown = g_pCameraManager->GetViewportCamera(0);
    ASSERT_GE(shown, 0);
    EXPECT_EQ(shown, g_pCameraManager->FindCamera(HashStringNoCase("PLAYERVIEW")));
    const FVEC3* position = g_pCameraManager->GetCamera(shown);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(*position, FVEC3(60.0f, 180.0f, 60.0f));
    EXPECT_EQ(g_pCameraManager->GetZone(shown), g_pEnvironment->FindInstance("ZoneA"));
    // The player controls no one, and his camera was handed the shown camera.
    ASSERT_NE(GetViewportCamera(0), nullptr);
    EXPECT_EQ(GetViewportCamera(0)->m_CameraId, shown);
    EXPECT_EQ(GetViewportCamera(0)->m_Mode, PLAYER_CAMERA_NONE);
    EXPECT_EQ(g_pPlayerManager->m_Players[0].m_pControlledUnit, nullptr);

    LevelFrame();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    EXPECT_EQ(g_pEnvironment->m_pCurrentRoot, g_pEnvironment->FindInstance("ZoneA"));
    IDirect3DDevice9* d3d = g_pRenderDevice->GetD3DDevice();
    const uint32_t width = g_pRenderDevice->GetWidth();
    const uint32_t height = g_pRenderDevice->GetHeight();
    std::vector<uint32_t> pixels(size_t(width) * height);
    ASSERT_EQ(d3d->ReadRenderTarget(pixels.data(), width, height), D3D_OK);
    const uint32_t fog = g_pSky->GetFogColour() & 0xFFFFFFu;
    int32_t room = 0;
    int32_t samples = 0;
    for (uint32_t y = 0; y < height; y += 8)
        for (uint32_t x = 0; x < width; x += 8, samples++)
            room += (pixels[size_t(y) * width + x] & 0xFFFFFFu) != fog;
    EXPECT_GT(room, samples * 3 / 4);
}
