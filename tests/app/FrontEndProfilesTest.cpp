// Player profiles handled from the front end as a player does it, on a copy
// of the built demo pack with a private user folder: keys and typed text
// reach the program as SDL events. A profile is made on the on-screen
// keyboard and saved, chosen from the list, renamed (Backspace clears the old
// name; the new one tries to climb out of the folder) and saved, then
// deleted; every file lands inside the user folder and the old name's files
// go with the rename.

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/options/OptionsMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/options/VirtualKeyboardMenu.h"
#include "app/DeviceSettings.h"
#include "app/FrameDispatcher.h"
#include "app/ProgramEntry.h"
#include "platform/dialog/Dialog.h"
#include "platform/win/Win.h"
#include "render/text/OrvaneMenu.h"
#include "support/FrontEndProgramRun.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int16_t MAIN_MENU_OPTIONS = 1024;
constexpr int16_t NEW_PROFILE = 2031, CHOOSE_PROFILE = 2032, DELETE_PROFILE = 2033;
constexpr int16_t RENAME = 2031, SAVE_PROFILE = 2034;
constexpr int16_t FIRST_PROFILE = 5401;
constexpr int16_t FIRST_ANSWER = 2001;

// One step of the player: on the screen, the item to choose (0: type the
// text after the backspaces, then Enter; -1: the end).
struct Step
{
    int32_t screen;
    int16_t item;
    const char* text;
    int32_t backspaces;
};
const Step s_Steps[] = {
    {SCREEN_MAIN_MENU, MAIN_MENU_OPTIONS, nullptr, 0},
    {SCREEN_OPTIONS, NEW_PROFILE, nullptr, 0},
    {SCREEN_KEYBOARD, 0, "Alice", 0},
    {SCREEN_PROFILE_OPTIONS, SAVE_PROFILE, nullptr, 0},
    {SCREEN_MESSAGE, FIRST_ANSWER, nullptr, 0},
    {SCREEN_OPTIONS, CHOOSE_PROFILE, nullptr, 0},
    {SCREEN_PROFILE, FIRST_PROFILE, nullptr, 0},
    {SCREEN_PROFILE_OPTIONS, RENAME, nullptr, 0},
    {SCREEN_KEYBOARD, 0, "../Bob", 5},
    {SCREEN_PROFILE_OPTIONS, SAVE_PROFILE, nullptr, 0},
    {SCREEN_MESSAGE, FIRST_ANSWER, nullptr, 0},
    {SCREEN_OPTIONS, DELETE_PROFILE, nullptr, 0},
    {SCREEN_PROFILE, FIRST_PROFILE, nullptr, 0},
    {SCREEN_MESSAGE, FIRST_ANSWER, nullptr, 0},
    {SCREEN_OPTIONS, -1, nullptr, 0},
};
constexpr int32_t STEP_COUNT = int32_t(sizeof s_Steps / sizeof *s_Steps);

void PressOk(HDLG dialog, void*)
{
    if (GetDialogResource(dialog) == LAUNCH_DIALOG)
        DialogPress(dialog, IDOK);
}

void TypeText(const char* text)
{
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
}

// The files of a folder, by name.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Plays the steps once each screen stands still, and notes the user folder's
// files as each step begins.
struct Player : FrontEndScreensRelay
{
    Player(CFrontEndScreens* screens, fs::path folder)
        : FrontEndScreensRelay(screens), folder(std::move(folder))
    {
    }

    int32_t ProcessCurrentScreen() override
    {
        ++frames;
        const int32_t result = real->ProcessCurrentScreen();
        if (frames > FRAME_LIMIT)
            return SCREEN_RESULT_QUIT;
        const Step& step = s_Steps[current];
        COrvaneMenu* widget = StillWidget(step.screen);
        if (!widget)
            return result;
        if (!begun)
        {
            begun = 1;
            seen.push_back(Listing(folder));
        }
        if (step.item < 0)
        {
            finished = 1;
            return SCREEN_RESULT_QUIT;
        }
        if (step.item == 0 && !typed)
        {
            for (int32_t n = 0; n < step.backspaces; ++n)
                TapProgramKey(SDL_SCANCODE_BACKSPACE);
            TypeText(step.text);
            typed = 1;
            return result;
        }
        if (step.item != 0 && widget->GetSelectedId() != step.item)
        {
            TapProgramKey(SDL_SCANCODE_DOWN);
            return result;
        }
        if (step.item == 0)
            shownText = static_cast<CVirtualKeyboardMenu*>(getMenuScreen(g_CurrentScreenId))->GetText();
        TapProgramKey(SDL_SCANCODE_RETURN);
        ++current;
        begun = typed = 0;
        return result;
    }
    static constexpr int32_t FRAME_LIMIT = 6000;
    fs::path folder;
    int32_t current = 0, begun = 0, typed = 0, finished = 0;
    std::string shownText;
    std::vector<std::vector<std::string>> seen;
};

class FrontEndProfilesTest : public FrontEndProgramTest
{
protected:
    FrontEndProfilesTest() : FrontEndProgramTest("profiles") {}
};
} // namespace

TEST_F(FrontEndProfilesTest, AProfileIsMadeChosenRenamedAndDeletedWithTheKeyboard)
{
    const fs::path folder = user.Path() / "Hollinby" / "QuillonII";
    Player player(g_pFrontEndScreens, folder);
    g_pFrontEndScreens = &player;
    SetDialogDriver(PressOk, nullptr);
    const int32_t exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, "-fl -d", SW_SHOWNORMAL);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(player.finished, 1) << "stopped at step " << player.current << " on screen "
                                  << g_CurrentScreenId << " after " << player.frames << " frames";
    ASSERT_EQ(int32_t(player.seen.size()), STEP_COUNT);
    using Names = std::vector<std::string>;
    // Saved under the typed name: its profile and key files.
    EXPECT_EQ(player.seen[5], (Names{"Alice.key", "Alice.qpf"}));
    // Renamed: Backspace cleared the old name from the keyboard, the new
    // name's files replace the old ones, inside the user folder.
    EXPECT_EQ(player.shownText, "../Bob");
    const Names renamed = player.seen[11];
    ASSERT_EQ(renamed.size(), 2u);
    for (const std::string& name : renamed)
    {
        EXPECT_NE(name.find("Bob"), std::string::npos) << name;
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
    }
    EXPECT_EQ(Listing(user.Path() / "Hollinby"), (Names{"QuillonII"}));
    // Deleted: no profile is left.
    EXPECT_EQ(player.seen[14], Names{});
}
