// A control rebound on the key binding screen over the start-up's mapper
// calls: the mapper holds the new key, and a local player's control state
// follows that key in play.

#include "Screens/MessageMenus.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/options/KeyBindMenus.h"
#include "Tessaro3/Core/Input.h"
#include "app/Shell.h"
#include "game/controls/ControlIds.h"
#include "game/controls/ControlMapper.h"
#include "game/player/LocalPlayer.h"
#include "render/text/MenuItem.h"
#include "support/demo/MenuDriver.h"

#include <gtest/gtest.h>

namespace
{
int32_t s_Key = 0;

class KeyBindingPlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedMapper = g_pControlMapper;
        savedCalls = g_MapperCalls;
        savedQuestions = g_QuestionCalls;
        savedMission = g_MissionCalls;
        savedKeys = g_pfnSmallMenuKeyPressed;
        ASSERT_EQ(mapper.Create(1, 3, 81), 1);
        g_pControlMapper = &mapper;
        InstallQuestionCalls();
        g_pfnSmallMenuKeyPressed = [](int32_t key) { return int32_t(key == s_Key); };
    }
    void TearDown() override
    {
        for (int32_t& state : g_KeyStates)
            state = 0;
        while (IsCapturingInput())
            UpdateInputCapture();
        g_pControlMapper = savedMapper;
        g_MapperCalls = savedCalls;
        g_QuestionCalls = savedQuestions;
        g_MissionCalls = savedMission;
        g_pfnSmallMenuKeyPressed = savedKeys;
    }

    MenuDriver menus;
    CControlMapper mapper;
    CControlMapper* savedMapper = nullptr;
    MapperCalls savedCalls{};
    QuestionCalls savedQuestions{};
    MissionCalls savedMission{};
    SmallMenuKeyTest savedKeys = nullptr;
};
} // namespace

TEST_F(KeyBindingPlayTest, ARebindingReachesTheMapperAndThePlayersControls)
{
    const int32_t forward = CControlMapper::ControlFromName("FORWARD");
    ASSERT_GE(forward, 0);
    mapper.SetMapping(0, 0, forward, 17);
    goToScreen(SCREEN_KEY_BINDINGS);
    menus.Settle();
    auto* screen = static_cast<CKeyBindMenu*>(getMenuScreen(SCREEN_KEY_BINDINGS));
    COrvaneMenu* list = screen->GetList();
    for (int32_t i = 0; i < list->GetEntryCount(); ++i)
        if (CMenuItem* item = list->FindItem(int16_t(4291 + i)); item && item->m_Value == 0)
        {
            list->SetSelection(i, item->m_Id);
            break;
        }

    // Enter, then the key goes down and up while the screen captures.
    s_Key = 28;
    menus.Frame();
    s_Key = 0;
    ASSERT_EQ(screen->IsCapturing(), 1);
    UpdateInputCapture();
    g_KeyStates[30] = BUTTON_HELD;
    UpdateInputCapture();
    g_KeyStates[30] = 0;
    UpdateInputCapture();
    menus.Frame();
    EXPECT_EQ(mapper.GetMapping(0, 0, forward), 30);

    // In play the new key drives the control and the old one no longer does.
    CLocalPlayer player;
    player.m_DeviceIndex = 0;
    g_KeyStates[30] = BUTTON_HELD;
    EXPECT_EQ(player.TestControl(forward, CONTROL_STATE_DOWN), 1);
    g_KeyStates[30] = 0;
    g_KeyStates[17] = BUTTON_HELD;
    EXPECT_EQ(player.TestControl(forward, CONTROL_STATE_DOWN), 0);
    g_KeyStates[17] = 0;
}
