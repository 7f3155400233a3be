// A list longer than its page as the player sees it: the program run on a
// copy of the demo pack with more profiles in its user folder than the
// profile list shows at once. The list opens with the thumb of its scroll bar
// at the top; Down walks the selection to the last profile, the page follows
// and the thumb, drawn in the list's colour, stands at the bottom of the bar.

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/options/FileListMenus.h"
#include "app/DeviceSettings.h"
#include "app/ProgramEntry.h"
#include "platform/dialog/Dialog.h"
#include "platform/win/Win.h"
#include "render/RenderDevice.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/FrontEndProgramRun.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int16_t MAIN_MENU_PLAY = 1021;
constexpr uint32_t THUMB_COLOUR = 0x8CB48Cu;

// What the list showed: on opening and on the last profile.
struct ListState
{
    int32_t count = 0, page = 0, first = 0, selection = 0;
    int32_t thumbTop = 0, thumbBottom = 0;
    bool scrolls = false;
};

struct ListWalker : FrontEndScreensRelay
{
    using FrontEndScreensRelay::FrontEndScreensRelay;

    static ListState Read(CProfileMenu* screen)
    {
        const COrvaneMenu* list = screen->GetWidget();
        const CListScrollBar& bar = screen->GetScrollBar();
        return ListState{list->GetEntryCount(),
                         int32_t(list->GetVisibleCount()),
                         list->GetFirstVisible(),
                         list->GetSelection(),
                         bar.ThumbTop(),
                         bar.ThumbBottom(),
                         bar.Scrolls()};
    }
    void RenderCurrentScreen() override
    {
        real->RenderCurrentScreen();
        if (stage != 2)
            return;
        // The frame as drawn, bar included.
        const uint32_t width = g_pRenderDevice->GetWidth(), height = g_pRenderDevice->GetHeight();
        pixels.assign(size_t(width) * height, 0);
        if (g_pRenderDevice->GetD3DDevice()->ReadRenderTarget(pixels.data(), width, height) == D3D_OK)
            pictureWidth = int32_t(width);
        stage = 3;
    }
    int32_t ProcessCurrentScreen() override
    {
        ++frames;
        const int32_t result = real->ProcessCurrentScreen();
        if (frames > FRAME_LIMIT || stage == 3)
            return SCREEN_RESULT_QUIT;
        const int32_t wanted = stage == 0 ? SCREEN_MAIN_MENU : SCREEN_PROFILE;
        CMenuScreen* screen = getMenuScreen(g_CurrentScreenId);
        COrvaneMenu* widget = screen ? screen->GetWidget() : nullptr;
        const bool still = AppState == APPSTATE_FRONT_END && g_CurrentScreenId == wanted &&
                           !g_FadeInPending && !g_FadeOutPending && widget &&
                           widget->GetState() != COrvaneMenu::STATE_UNROLLING;
        if (!still || ++quiet % 8 != 0 || stage == 2)
            return result;
        if (stage == 0)
        {
            if (widget->GetSelectedId() != MAIN_MENU_PLAY)
                TapProgramKey(SDL_SCANCODE_DOWN);
            else
            {
                TapProgramKey(SDL_SCANCODE_RETURN);
                stage = 1;
            }
            return result;
        }
        auto* profiles = static_cast<CProfileMenu*>(screen);
        if (!opened.count)
            opened = Read(profiles);
        if (widget->GetSelection() + 1 < widget->GetEntryCount())
        {
            TapProgramKey(SDL_SCANCODE_DOWN);
            return result;
        }
        last = Read(profiles);
        barX = profiles->GetScrollBar().GetCentreX();
        stage = 2;
        return result;
    }
    uint32_t At(int32_t x, int32_t y) const
    {
        return pixels[size_t(y) * size_t(pictureWidth) + size_t(x)] & 0xFFFFFFu;
    }

    static constexpr int32_t FRAME_LIMIT = 4000;
    int32_t stage = 0;
    ListState opened, last;
    int32_t barX = 0;
    std::vector<uint32_t> pixels;
    int32_t pictureWidth = 0;
};

bool Near(uint32_t pixel, uint32_t colour)
{
    for (int32_t shift : {0, 8, 16})
    {
        const int32_t a = int32_t((pixel >> shift) & 0xFF), b = int32_t((colour >> shift) & 0xFF);
        if (a - b > 8 || b - a > 8)
            return false;
    }
    return true;
}

class FrontEndListScrollTest : public FrontEndProgramTest
{
protected:
    FrontEndListScrollTest() : FrontEndProgramTest("listscroll") {}
};
} // namespace

TEST_F(FrontEndListScrollTest, AProfileListLongerThanItsPageShowsAndMovesItsScrollBar)
{
    const fs::path folder = user.Path() / "Hollinby" / "QuillonII";
    fs::create_directories(folder);
    for (int32_t n = 0; n < PROFILE_LIST_LIMIT; ++n)
        std::ofstream(folder / ("Player" + std::to_string(10 + n) + ".qpf")) << "x";
    ListWalker walker(g_pFrontEndScreens);
    EXPECT_EQ(RunProgram(walker, "-fl -d"), 0);
    ASSERT_EQ(walker.stage, 3) << "stopped on screen " << g_CurrentScreenId << " after " << walker.frames
                               << " frames";
    // Opened: more profiles than rows, the thumb at the top of the bar.
    EXPECT_EQ(walker.opened.count, PROFILE_LIST_LIMIT);
    EXPECT_TRUE(walker.opened.scrolls);
    EXPECT_LT(walker.opened.page, PROFILE_LIST_LIMIT);
    EXPECT_EQ(walker.opened.first, 0);
    // On the last profile: the last page, the thumb at the bottom.
    EXPECT_EQ(walker.last.selection, PROFILE_LIST_LIMIT - 1);
    EXPECT_EQ(walker.last.first, PROFILE_LIST_LIMIT - walker.last.page);
    EXPECT_GT(walker.last.thumbTop, walker.opened.thumbTop);
    EXPECT_EQ(walker.last.thumbBottom - walker.last.thumbTop,
              walker.opened.thumbBottom - walker.opened.thumbTop);

    // The picture: the thumb where the bar says, the track above it bare.
    ASSERT_GT(walker.pictureWidth, 0);
    const int32_t middle = (walker.last.thumbTop + walker.last.thumbBottom) / 2;
    EXPECT_TRUE(Near(walker.At(walker.barX, middle), THUMB_COLOUR))
        << std::hex << walker.At(walker.barX, middle);
    EXPECT_TRUE(Near(walker.At(walker.barX - 3, middle), THUMB_COLOUR));
    EXPECT_FALSE(Near(walker.At(walker.barX - 3, walker.opened.thumbTop + 2), THUMB_COLOUR));
}
