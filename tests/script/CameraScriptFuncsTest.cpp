// The camera script functions reached through the script function table, as
// a level script calls them: switching the viewports' cameras, asking which
// is shown, resets and shakes.

#include "Tessaro3/Core/GameClock.h"
#include "engine/EngineRoot.h"
#include "movie/CameraManager.h"
#include "render/Camera.h"
#include "script/ScriptFunctionTable.h"
#include "support/devices/CameraBlocks.h"

#include <gtest/gtest.h>

namespace
{
class CameraScriptFuncs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.m_Time = 5000;
        clock.m_Running = 1;
        manager.SetClock(&clock);
        ASSERT_EQ(ReadTwoFreeCameras(manager), 1);
        saved = g_pCameraManager;
        g_pCameraManager = &manager;
    }
    void TearDown() override { g_pCameraManager = saved; }

    CCamera render;
    CCameraManager manager{&render};
    CGameClock clock;
    CCameraManager* saved = nullptr;
    const ScriptFunctionTable& table = g_ScriptFunctionTable;
};
} // namespace

TEST_F(CameraScriptFuncs, SlotsSwitchAndAskTheViewportsCameras)
{
    ASSERT_EQ(manager.GetViewportCamera(0), 0);
    EXPECT_EQ(table.IsNoCameraActive(), 1);
    table.ActivateCamera(1);
    EXPECT_EQ(manager.GetViewportCamera(0), 1);
    EXPECT_EQ(table.IsNoCameraActive(), 0);
    EXPECT_EQ(table.ActivateCameraEx(0, 2), 0);
    EXPECT_EQ(manager.GetViewportCamera(2), 0);
    table.ActivateCamera(0);
    EXPECT_EQ(table.IsNoCameraActive(), 1);

    // Only the cameras within the radius shake, and a shaking one is not
    // counted again.
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(table.ShakeCamerasNearPoint(origin, 1000.0f, 10.0f, 0.0f, 200.0f), 4);
    EXPECT_EQ(table.ShakeCamerasNearPoint(origin, 10000.0f, 10.0f, 0.0f, 200.0f), 1);
    EXPECT_NE(manager.GetRecord(1)->flags & CAMFLAG_SHAKING, 0u);

    // A reset brings a moved camera back to its start.
    manager.GetRecord(1)->position = FVEC3(1.0f, 2.0f, 3.0f);
    table.ResetCamera(1);
    EXPECT_EQ(*manager.GetCamera(1), FVEC3(5000.0f, 0.0f, 0.0f));
    EXPECT_EQ(table.ResetAllCameras(), manager.GetCount());
    // Without a soldier for local player 0 the pan does nothing.
    table.PanCameraToGame(1000.0f);
    EXPECT_EQ(manager.GetViewportCamera(0), 0);
}
