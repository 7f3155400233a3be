// The program started as a player starts it, on a copy of the built demo
// pack: the launch dialog answered with OK, the start-up, the message loop
// and the front end's own frames. What it presents is read back from the
// front buffer: the main menu is drawn, and an arrow key pressed on the
// keyboard moves its highlighted item; the backdrop's turning globe shows
// behind the menu's panels and the description panel shows its text.

#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "app/DeviceSettings.h"
#include "app/FrameDispatcher.h"
#include "app/GameSystem.h"
#include "app/ProgramEntry.h"
#include "platform/dialog/Dialog.h"
#include "platform/win/Win.h"
#include "render/RenderDevice.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/FrontEndProgramRun.h"
#include "world/ValueAnimator.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Picture
{
    std::vector<uint32_t> px;
    int32_t width = 0;
    int32_t height = 0;

    uint32_t Lit() const
    {
        uint32_t lit = 0;
        for (uint32_t p : px)
            lit += (p & 0xFFFFFFu) != 0;
        return lit;
    }
    uint32_t At(int32_t x, int32_t y) const { return px[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu; }
    // The demo globe's sea blue and land green, as its light shows them.
    static bool Globe(uint32_t p)
    {
        const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return (b > r + 40 && b > g + 20) || (g > r + 40 && g > b + 40);
    }
    // The summed red level of a rectangle (the item boxes are red).
    uint32_t Red(int32_t left, int32_t top, int32_t right, int32_t bottom) const
    {
        uint32_t sum = 0;
        for (int32_t y = top < 0 ? 0 : top; y < bottom && y < height; ++y)
            for (int32_t x = left < 0 ? 0 : left; x < right && x < width; ++x)
                sum += (px[size_t(y) * size_t(width) + size_t(x)] >> 16) & 0xFF;
        return sum;
    }
};

// What the window shows: the last picture presented.
Picture ReadFrontBuffer()
{
    Picture picture;
    IDirect3DDevice9* device = g_pD3DDevice;
    if (!device)
        return picture;
    const uint32_t w = device->GetTargetWidth(), h = device->GetTargetHeight();
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(
            device->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr)))
        return picture;
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(device->GetFrontBufferData(0, surface)) &&
        SUCCEEDED(surface->LockRect(&locked, nullptr, 0)))
    {
        picture.width = int32_t(w);
        picture.height = int32_t(h);
        picture.px.resize(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(&picture.px[size_t(y) * w],
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch),
                        size_t(w) * 4);
        surface->UnlockRect();
    }
    surface->Release();
    return picture;
}

// Watches the front end's own screens from outside, as a player would: once
// the main menu stands still it looks at the window, presses Down, looks
// again and closes the program.
struct Watcher : FrontEndScreensRelay
{
    using FrontEndScreensRelay::FrontEndScreensRelay;

    int32_t ProcessCurrentScreen() override
    {
        ++frames;
        const int32_t result = real->ProcessCurrentScreen();
        CMenuScreen* menu = getMenuScreen(SCREEN_MAIN_MENU);
        // Still: no fade runs and the menu's opening animations have ended.
        const int32_t still = g_CurrentScreenId == SCREEN_MAIN_MENU && !g_FadeInPending &&
                              !g_FadeOutPending && g_ValueAnimator.CountBusy() == 0;
        if (!still || !menu || !menu->GetWidget())
        {
            quiet = 0;
            return frames > FRAME_LIMIT ? SCREEN_RESULT_QUIT : result;
        }
        ++quiet;
        if (quiet == 30)
        {
            before = ReadFrontBuffer();
            selectedBefore = menu->GetWidget()->GetSelectedId();
            PushProgramKey(SDL_KEYDOWN, SDL_SCANCODE_DOWN);
        }
        else if (quiet == 32)
            PushProgramKey(SDL_KEYUP, SDL_SCANCODE_DOWN);
        else if (quiet == 60)
        {
            after = ReadFrontBuffer();
            selectedAfter = menu->GetWidget()->GetSelectedId();
            listTop = menu->listTop;
            listBottom = menu->listBottom;
            picture = menu->pictureBox;
            description = menu->extraBox;
            hintLeft = menu->hintLeft;
            hintRight = menu->hintRight;
            pitch = menu->GetWidget()->GetRowPitch();
            return SCREEN_RESULT_QUIT;
        }
        return frames > FRAME_LIMIT ? SCREEN_RESULT_QUIT : result;
    }
    static constexpr int32_t FRAME_LIMIT = 3000;
    Picture before, after;
    int32_t selectedBefore = -1, selectedAfter = -1;
    int32_t listTop = 0, listBottom = 0, hintLeft = 0, hintRight = 0, pitch = 0;
    ScreenRect picture{};
    ScreenRect description{};
};

class FrontEndStartTest : public FrontEndProgramTest
{
protected:
    FrontEndStartTest() : FrontEndProgramTest("frontend") {}
};
} // namespace

TEST_F(FrontEndStartTest, TheMainMenuIsPresentedAndTheDownArrowMovesItsHighlight)
{
    Watcher watcher(g_pFrontEndScreens);
    EXPECT_EQ(RunProgram(watcher, "-fl -d"), 0);
    ASSERT_LT(watcher.frames, Watcher::FRAME_LIMIT) << "the main menu never stood still";
    // The start-up pointed the frames at the device it made, and took it
    // away again at the shut-down.
    EXPECT_EQ(g_FrameDeviceLink.Present, nullptr);

    // The window shows the menu: a good part of it is lit.
    const Picture& before = watcher.before;
    const Picture& after = watcher.after;
    ASSERT_FALSE(before.px.empty());
    ASSERT_FALSE(after.px.empty());
    const uint32_t all = uint32_t(before.px.size());
    EXPECT_GT(before.Lit(), all / 20) << before.Lit() << " of " << all;

    // Down moved the highlight from the first item to the second, and the
    // picture followed: the first row's box went darker, the second's lighter.
    EXPECT_NE(watcher.selectedBefore, watcher.selectedAfter);
    auto row = [&](const Picture& picture, int32_t n)
    {
        const int32_t top = watcher.listTop + n * watcher.pitch;
        return picture.Red(watcher.hintLeft, top + 2, watcher.hintRight, top + watcher.pitch - 2);
    };
    EXPECT_GT(row(before, 0), row(after, 0));
    EXPECT_LT(row(before, 1), row(after, 1));

    // Behind the panels the globe turns: its blue and green fill part of the
    // picture box, round a middle that lies inside it.
    int64_t count = 0, sumX = 0, sumY = 0;
    const ScreenRect& box = watcher.picture;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x)
            if (Picture::Globe(before.At(x, y)))
            {
                ++count;
                sumX += x;
                sumY += y;
            }
    ASSERT_GT(count, 2000) << "no globe behind the main menu";
    const int32_t midX = int32_t(sumX / count), midY = int32_t(sumY / count);
    EXPECT_GT(midX, box.left);
    EXPECT_LT(midX, box.right);
    EXPECT_GT(midY, box.top);
    EXPECT_LT(midY, box.bottom);

    // Under the picture the description panel has room, and the message
    // ticker has typed the highlighted item's description into it: light
    // text pixels inside the panel's frame.
    const ScreenRect& panel = watcher.description;
    ASSERT_GT(panel.bottom - panel.top, 20);
    uint32_t text = 0;
    for (int32_t y = panel.top + 3; y < panel.bottom - 3; ++y)
        for (int32_t x = panel.left + 3; x < panel.right - 3; ++x)
        {
            const uint32_t p = before.At(x, y);
            text += ((p >> 16) & 0xFF) > 0x60 && ((p >> 8) & 0xFF) > 0x60 && (p & 0xFF) > 0x60;
        }
    EXPECT_GT(text, 40u) << "no description text in the panel";
}
