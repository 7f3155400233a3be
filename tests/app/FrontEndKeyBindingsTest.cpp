// The key binding screen opened as a player opens it: the program run on a
// copy of the demo pack, a new profile made on the on-screen keyboard, then
// the profile options' key bindings entry. The binding list unrolls as its
// reveal grows (the screen's own keys work meanwhile) and takes the arrow
// keys once it is wholly shown.

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/options/KeyBindMenus.h"
#include "Screens/options/OptionsMenus.h"
#include "Screens/options/VirtualKeyboardMenu.h"
#include "Tessaro3/Core/Input.h"
#include "app/DeviceSettings.h"
#include "app/ProgramEntry.h"
#include "platform/dialog/Dialog.h"
#include "platform/win/Win.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "support/demo/FrontEndProgramRun.h"
#include "support/demo/FrontEndSteps.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int16_t KEY_BINDINGS = 2032;
constexpr int16_t DEFAULTS_BUTTON = 4081, LIST_FOCUS = 4082;

// What one frame of the key binding screen showed of its list.
struct ListFrame
{
    int32_t state;
    float reveal;
    int32_t selection;
    int16_t focus;
};

// Walks to the key binding screen, then watches its list open: a press of
// Down and Tab while it unrolls, one of Down once the screen stands still.
struct BindingsWalker : FrontEndScreensRelay
{
    using FrontEndScreensRelay::FrontEndScreensRelay;

    int32_t ProcessCurrentScreen() override
    {
        ++frames;
        const int32_t result = real->ProcessCurrentScreen();
        if (frames > FRAME_LIMIT)
            return SCREEN_RESULT_QUIT;
        if (stage == 4)
            return Bindings(result);
        static const int32_t screens[4] = {SCREEN_MAIN_MENU, SCREEN_OPTIONS, SCREEN_KEYBOARD,
                                           SCREEN_PROFILE_OPTIONS};
        static const int16_t wanted[4] = {MAIN_MENU_OPTIONS, NEW_PROFILE, 0, KEY_BINDINGS};
        COrvaneMenu* widget = StillWidget(screens[stage]);
        if (!widget)
            return result;
        if (wanted[stage] == 0)
        {
            if (!typed)
            {
                TypeProgramText("Kay");
                typed = 1;
                return result;
            }
        }
        else if (widget->GetSelectedId() != wanted[stage])
        {
            TapProgramKey(SDL_SCANCODE_DOWN);
            return result;
        }
        TapProgramKey(SDL_SCANCODE_RETURN);
        ++stage;
        return result;
    }

    int32_t Bindings(int32_t result)
    {
        if (g_CurrentScreenId != SCREEN_KEY_BINDINGS || AppState != APPSTATE_FRONT_END)
            return result;
        auto* screen = static_cast<CKeyBindMenu*>(getMenuScreen(SCREEN_KEY_BINDINGS));
        COrvaneMenu* list = screen->GetList();
        // The screen is entered once the last one has faded out.
        if (seen.empty() && list->GetState() == COrvaneMenu::STATE_COLLAPSED)
            return result;
        if (seen.empty())
        {
            g_MapperCalls.inputName(NO_INPUT, noInputName, 64);
            g_MapperCalls.inputName(0x40000, mouseButtonName, 64);
            MeasureDefaultsButton(screen);
        }
        seen.push_back(ListFrame{list->GetState(), list->m_RevealProgress, list->GetSelection(),
                                 screen->GetWidget()->GetSelectedId()});
        const bool fading = g_FadeInPending || g_FadeOutPending;
        if (!pressedWhileUnrolling && !fading && list->GetState() == COrvaneMenu::STATE_UNROLLING &&
            list->m_RevealProgress > 0.0f && list->m_RevealProgress < 0.5f)
        {
            pressedWhileUnrolling = int32_t(seen.size());
            TapProgramKey(SDL_SCANCODE_TAB);
            return result;
        }
        if (!pressedWhileUnrolling || !StillWidget(SCREEN_KEY_BINDINGS))
            return result;
        if (!pressedOpen)
        {
            pressedOpen = int32_t(seen.size());
            TapProgramKey(SDL_SCANCODE_DOWN);
            return result;
        }
        return SCREEN_RESULT_QUIT;
    }

    // The rows the defaults button takes the mouse on, down the middle of
    // the screen, and the boxes it must stay within.
    void MeasureDefaultsButton(CKeyBindMenu* screen)
    {
        CMenuItem* button = screen->GetWidget()->FindItem(DEFAULTS_BUTTON);
        if (!button || !button->m_pfnHitTest)
            return;
        const int32_t savedX = g_CursorX, savedY = g_CursorY;
        g_CursorX = (screen->hintLeft + screen->hintRight) / 2;
        for (g_CursorY = screen->panelTop; g_CursorY < screen->panelBottom; ++g_CursorY)
            if (button->m_pfnHitTest(screen->GetWidget(), DEFAULTS_BUTTON))
            {
                buttonTop = buttonTop < 0 ? g_CursorY : buttonTop;
                buttonBottom = g_CursorY;
            }
        g_CursorX = savedX;
        g_CursorY = savedY;
        listBoxBottom = screen->listBottom - 37;
        bodyBottom = screen->bodyBox.bottom;
        boxHeight = int32_t(g_MenuContext.sheet->GetHeight(SPRITE_BOX_LEFT));
    }

    static constexpr int32_t FRAME_LIMIT = 6000;
    int32_t buttonTop = -1, buttonBottom = -1, listBoxBottom = 0, bodyBottom = 0, boxHeight = 0;
    int32_t stage = 0, typed = 0;
    // The frames (counted in seen, from 1) the keys were pressed on.
    int32_t pressedWhileUnrolling = 0, pressedOpen = 0;
    std::vector<ListFrame> seen;
    // How the list names an empty binding and the first mouse button.
    char16_t noInputName[64] = {}, mouseButtonName[64] = {};
};

class FrontEndKeyBindingsTest : public FrontEndProgramTest
{
protected:
    FrontEndKeyBindingsTest() : FrontEndProgramTest("keybindings") {}
};
} // namespace

TEST_F(FrontEndKeyBindingsTest, TheBindingListUnrollsAndTakesTheArrowKeys)
{
    BindingsWalker walker(g_pFrontEndScreens);
    const int32_t exitCode = RunProgram(walker, "-fl -d");

    EXPECT_EQ(exitCode, 0);
    ASSERT_GT(walker.pressedOpen, 0) << "stopped at stage " << walker.stage << " on screen "
                                     << g_CurrentScreenId << " after " << walker.frames << " frames";
    const std::vector<ListFrame>& seen = walker.seen;
    // Entered unrolling with nothing revealed; the reveal only grows, partly
    // shown on some frames, and the list turns active once wholly revealed.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().state, COrvaneMenu::STATE_UNROLLING);
    EXPECT_EQ(seen.front().reveal, 0.0f);
    size_t opened = 0;
    while (opened < seen.size() && seen[opened].state == COrvaneMenu::STATE_UNROLLING)
        ++opened;
    ASSERT_LT(opened, seen.size());
    ASSERT_GT(opened, 2u);
    for (size_t i = 1; i < opened; ++i)
        EXPECT_GE(seen[i].reveal, seen[i - 1].reveal);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.begin() + std::ptrdiff_t(opened),
                            [](const ListFrame& frame)
                            { return frame.reveal > 0.0f && frame.reveal < 1.0f; }));
    EXPECT_EQ(seen[opened].reveal, 1.0f);
    for (size_t i = opened; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].state, COrvaneMenu::STATE_ACTIVE) << i;

    // Tab while unrolling: the screen moved the focus to the defaults
    // button, the list's selection stayed and it went on unrolling.
    const size_t before = size_t(walker.pressedWhileUnrolling) - 1;
    ASSERT_LT(before + 2, opened);
    EXPECT_EQ(seen[before].focus, LIST_FOCUS);
    EXPECT_TRUE(std::any_of(seen.begin() + std::ptrdiff_t(before), seen.begin() + std::ptrdiff_t(opened),
                            [](const ListFrame& frame) { return frame.focus == DEFAULTS_BUTTON; }));
    for (size_t i = before; i < opened; ++i)
        EXPECT_EQ(seen[i].selection, seen[before].selection) << i;

    // The defaults button, as tall as the item box it is drawn as, lies
    // between the list's box and the bottom of the body's frame.
    EXPECT_EQ(walker.buttonBottom - walker.buttonTop, walker.boxHeight);
    EXPECT_GE(walker.buttonTop, walker.listBoxBottom);
    EXPECT_LE(walker.buttonBottom, walker.bodyBottom);

    // The list names inputs in the pack's words.
    EXPECT_EQ(std::u16string(walker.noInputName), u"Not assigned");
    EXPECT_EQ(std::u16string(walker.mouseButtonName), u"Mouse button 1");

    // Down once open: the list has the focus again and its selection moved.
    const ListFrame& last = seen.back();
    const ListFrame& pressed = seen[size_t(walker.pressedOpen) - 1];
    EXPECT_EQ(last.focus, LIST_FOCUS);
    EXPECT_GT(last.selection, pressed.selection);
}
