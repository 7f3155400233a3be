// The screens that take typed names or a mission choice switch the debug key
// mappings off when entered: a key held on entry fires nothing, nor does a
// key pressed while they show.

#include "Screens/FlowMenus.h"
#include "Screens/options/FileListMenus.h"
#include "Screens/options/VirtualKeyboardMenu.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "game/UserFolder.h"
#include "game/controls/KeyMappings.h"
#include "support/demo/MenuDriver.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

namespace
{
int32_t s_Fired = 0;
constexpr int32_t SCREEN_MISSION_LIST_ID = 13;
constexpr int32_t KEY_F2 = 60;

class MenuDebugKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(initUserFolder(), 1);
        s_Fired = 0;
        ClearKeyStates();
        keyRemoveAllMappings();
        keySetMappingsEnabled(1);
        SetOption('M', 1);
        ASSERT_NE(keyAddMapping(
                      1, KEY_NONE, KEY_F2, KEYMAP_PRESSED, [] { ++s_Fired; }, nullptr, "count"),
                  nullptr);
    }
    void TearDown() override
    {
        keyRemoveAllMappings();
        keySetMappingsEnabled(1);
        ClearOption('M');
        ClearKeyStates();
    }

    PrivateFolder data{"menudebugkeys", "XDG_DATA_HOME"};
    MenuDriver menus;
};
} // namespace

TEST_F(MenuDebugKeysTest, NameAndMissionScreensSwitchTheDebugKeysOff)
{
    for (int32_t screen : {SCREEN_KEYBOARD, SCREEN_SAVE_LIST, SCREEN_PROFILE, SCREEN_MISSION_LIST_ID})
    {
        keySetMappingsEnabled(1);
        g_KeyStates[KEY_F2] = BUTTON_PRESSED;
        goToScreen(screen);
        menus.Settle();
        ASSERT_EQ(getCurrentScreen(), screen);
        keyProcessMappings(0);
        EXPECT_EQ(s_Fired, 0) << screen;
        g_KeyStates[KEY_F2] = BUTTON_UP;
    }
}
