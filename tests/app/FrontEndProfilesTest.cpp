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
#include "Screens/ScreenSwitch.h"
#include "Screens/options/OptionsMenus.h"
#include "Screens/options/VirtualKeyboardMenu.h"
#include "app/DeviceSettings.h"
#include "app/FrameDispatcher.h"
#include "app/ProgramEntry.h"
#include "platform/dialog/Dialog.h"
#include "platform/win/Win.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/FrontEndProgramRun.h"
#include "support/demo/FrontEndSteps.h"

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

constexpr int16_t CHOOSE_PROFILE = 2032, DELETE_PROFILE = 2033;
constexpr int16_t RENAME = 2031, SAVE_PROFILE = 2034;
constexpr int16_t FIRST_PROFILE = 5401;
constexpr int16_t FIRST_ANSWER = 2001;

// The player's steps: each item acted on with Enter, the text typed on the
// on-screen keyboard after the backspaces.
const FrontEndStep s_ProfileSteps[] = {
    {SCREEN_MAIN_MENU, MAIN_MENU_OPTIONS}, {SCREEN_OPTIONS, NEW_PROFILE},
    {SCREEN_KEYBOARD, 0, "Alice", 0},      {SCREEN_PROFILE_OPTIONS, SAVE_PROFILE},
    {SCREEN_MESSAGE, FIRST_ANSWER},        {SCREEN_OPTIONS, CHOOSE_PROFILE},
    {SCREEN_PROFILE, FIRST_PROFILE},       {SCREEN_PROFILE_OPTIONS, RENAME},
    {SCREEN_KEYBOARD, 0, "../Bob", 5},     {SCREEN_PROFILE_OPTIONS, SAVE_PROFILE},
    {SCREEN_MESSAGE, FIRST_ANSWER},        {SCREEN_OPTIONS, DELETE_PROFILE},
    {SCREEN_PROFILE, FIRST_PROFILE},       {SCREEN_MESSAGE, FIRST_ANSWER},
    {SCREEN_OPTIONS, FRONT_END_STEPS_END},
};
constexpr int32_t PROFILE_STEP_COUNT = int32_t(std::size(s_ProfileSteps));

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

// Plays the steps, and notes the user folder's files as each step begins and
// the keyboard's text as its Enter is pressed.
struct ProfilesPlayer : FrontEndStepPlayer
{
    ProfilesPlayer(CFrontEndScreens* screens, fs::path folder)
        : FrontEndStepPlayer(screens, s_ProfileSteps), folder(std::move(folder))
    {
    }

    void StepBegins(COrvaneMenu*) override { seen.push_back(Listing(folder)); }
    void BeforeEnter(const FrontEndStep& step) override
    {
        if (step.text)
            shownText = static_cast<CVirtualKeyboardMenu*>(getMenuScreen(g_CurrentScreenId))->GetText();
    }
    fs::path folder;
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
    ProfilesPlayer player(g_pFrontEndScreens, folder);
    EXPECT_EQ(RunProgram(player, "-fl -d"), 0);
    ASSERT_EQ(player.finished, 1) << player.Stopped();
    ASSERT_EQ(int32_t(player.seen.size()), PROFILE_STEP_COUNT);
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
