// The front end of the demo pack on the real device: the main menu standing
// still is drawn only round its turning globe and the pointer, over the last
// frame's pixels. Every frame is also drawn whole into a second target (the
// device's check), and the two must match pixel for pixel: while the menu
// stands still, after a key moves its highlight, after a screen change and
// after a device reset.

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "app/FrameDispatcher.h"
#include "app/Shell.h"
#include "game/mission/MissionSequence.h"
#include "render/RenderDevice.h"
#include "render/screen/RetainedFrame.h"
#include "render/text/OrvaneMenu.h"
#include "support/TestFrameClock.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/RecordedInput.h"
#include "support/files/LinkedDataPack.h"
#include "support/files/PrivateFolder.h"
#include "support/world/RoomLevel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace
{
using recorded_input::KEY_DOWNARROW;

class DemoMenuRedraw : public ::testing::Test
{
protected:
    DemoMenuRedraw()
        : settings("demomenuredraw-settings", "XDG_DATA_HOME"),
          data("demomenuredraw", "Q2_DEMO_LEVEL_TEST_FOLDER")
    {
    }

    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        pack.emplace(DemoLevelSession::PackFolder(), data.Path());
        here = std::filesystem::current_path();
        std::filesystem::current_path(data.Path());
        moved = true;
        ASSERT_EQ(room_level::StartGameSystem(), 1);
        started = true;
        clock.Take();
        // A player at the menu (the unattended option sends the main menu
        // straight on).
        wasUnattended = IsOptionSet('u');
        ClearOption('u');
        g_pMissionSequence->SelectFrontEnd();
        ShellAdvance();
        goToScreen(SCREEN_MAIN_MENU);
        Device()->SetRedrawCheck(true);
    }
    void TearDown() override
    {
        if (started)
        {
            Device()->SetRedrawCheck(false);
            room_level::StopGameSystem();
        }
        if (wasUnattended)
            SetOption('u', 0);
        clock.Release();
        if (moved)
            std::filesystem::current_path(here);
        if (pack)
        {
            EXPECT_EQ(pack->Writes(), "") << "the game wrote into its data folder";
        }
    }

    static IDirect3DDevice9* Device() { return g_pRenderDevice->GetD3DDevice(); }
    static const CRetainedFrame& Keeper() { return GetFrontEndFrameKeeper(); }

    // One front-end frame of 20 ms, then the end of the input frame, as the
    // main loop runs them; answers the pixels of the frame that differ from
    // the same frame drawn whole.
    int32_t Frame()
    {
        TestFrameClock::Advance(20);
        FrontEndFrame();
        InputEndFrame();
        const uint32_t w = Device()->GetTargetWidth(), h = Device()->GetTargetHeight();
        shown.assign(size_t(w) * h, 0);
        whole.assign(size_t(w) * h, 0);
        EXPECT_EQ(Device()->ReadRenderTarget(shown.data(), w, h), D3D_OK);
        EXPECT_EQ(Device()->ReadRedrawCheck(whole.data(), w, h), D3D_OK);
        int32_t differing = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            differing += (shown[i] & 0xFFFFFFu) != (whole[i] & 0xFFFFFFu);
        return differing;
    }
    // Frames until one is drawn in part (at most limit); every one must
    // match its whole drawing.
    int32_t FramesUntilPart(int32_t limit = 1500)
    {
        for (int32_t i = 1; i <= limit; ++i)
        {
            EXPECT_EQ(Frame(), 0) << "frame " << i;
            if (Keeper().IsPart())
                return i;
        }
        return -1;
    }
    // Frames drawn in part, each matching its whole drawing.
    void StillFrames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            ASSERT_EQ(Frame(), 0) << "still frame " << i;
            ASSERT_TRUE(Keeper().IsPart()) << "still frame " << i;
        }
    }
    static COrvaneMenu* Widget()
    {
        CMenuScreen* screen = getMenuScreen(SCREEN_MAIN_MENU);
        return screen ? screen->GetWidget() : nullptr;
    }

    PrivateFolder settings, data;
    std::optional<LinkedDataPack> pack;
    std::filesystem::path here;
    bool moved = false, started = false;
    int32_t wasUnattended = 0;
    TestFrameClock clock;
    std::vector<uint32_t> shown, whole;
};
} // namespace

TEST_F(DemoMenuRedraw, TheStillMainMenuIsDrawnInPartAndMatchesItsWholeDrawing)
{
    const uint32_t missed = Keeper().GetCounters().missedFrames;
    ASSERT_GT(FramesUntilPart(), 0) << "the main menu never stood still";
    ASSERT_EQ(g_CurrentScreenId, SCREEN_MAIN_MENU);
    const std::vector<uint32_t> first = shown;
    ASSERT_NO_FATAL_FAILURE(StillFrames(100));
    // Two seconds on, the globe has turned in the kept picture too.
    int32_t changed = 0;
    for (size_t i = 0; i < first.size(); ++i)
        changed += (first[i] & 0xFFFFFFu) != (shown[i] & 0xFFFFFFu);
    EXPECT_GT(changed, 500);
    EXPECT_EQ(Keeper().GetCounters().missedFrames, missed);
}

TEST_F(DemoMenuRedraw, AKeyPressAScreenChangeAndADeviceResetAreDrawnWhole)
{
    ASSERT_GT(FramesUntilPart(), 0) << "the main menu never stood still";
    COrvaneMenu* widget = Widget();
    ASSERT_NE(widget, nullptr);

    // Down moves the highlight: the frames of the key are drawn whole, the
    // menu with its new highlight is kept again once it stands still.
    const int32_t selected = widget->GetSelection();
    InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(KEY_DOWNARROW) << 16));
    EXPECT_EQ(Frame(), 0);
    EXPECT_FALSE(Keeper().IsPart());
    InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(KEY_DOWNARROW) << 16));
    EXPECT_EQ(Frame(), 0);
    EXPECT_FALSE(Keeper().IsPart());
    EXPECT_NE(widget->GetSelection(), selected);
    ASSERT_GT(FramesUntilPart(), 0) << "the menu did not stand still after the key";
    ASSERT_NO_FATAL_FAILURE(StillFrames(20));

    // Another screen and back: its frames are whole, and so is the main
    // menu's return until it stands still again.
    goToScreen(SCREEN_OPTIONS);
    for (int32_t i = 0; i < 60; ++i)
    {
        ASSERT_EQ(Frame(), 0) << "options frame " << i;
        EXPECT_FALSE(Keeper().IsPart());
    }
    goToScreen(SCREEN_MAIN_MENU);
    ASSERT_GT(FramesUntilPart(), 0) << "the main menu never stood still again";
    ASSERT_NO_FATAL_FAILURE(StillFrames(20));

    // A device reset makes a new, empty back buffer: the next frame is whole.
    Device()->SetLossState(D3DERR_DEVICENOTRESET);
    ASSERT_EQ(g_pRenderDevice->HandleLostDevice(), 1);
    EXPECT_EQ(Frame(), 0);
    EXPECT_FALSE(Keeper().IsPart());
    ASSERT_GT(FramesUntilPart(), 0);
    ASSERT_NO_FATAL_FAILURE(StillFrames(20));
}
