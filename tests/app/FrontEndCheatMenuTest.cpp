// The cheat menu reached as a player reaches it, on a copy of the built demo
// pack: the program started with cheat mode on ("-x"), the options' cheat
// entry, a cheat option switched with Enter, the mission list and
// the question that plays a mission, naming it, answered no. The mission list shows
// the missions' titles. Every text these screens
// draw comes from the pack's string tables.

#include "Screens/CheatMovieMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Tessaro3/Core/Options.h"
#include "app/DeviceSettings.h"
#include "app/FrameDispatcher.h"
#include "app/ProgramEntry.h"
#include "game/GameOptions.h"
#include "platform/dialog/Dialog.h"
#include "platform/win/Win.h"
#include "render/text/Locale.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/TextRender.h"
#include "support/demo/FrontEndProgramRun.h"
#include "support/demo/FrontEndSteps.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int16_t OPTIONS_CHEATS = 2034;
constexpr int16_t CHEAT_SAVES = 2061, CHEAT_MISSIONS = 2065;
constexpr int16_t FIRST_MISSION = 4100, ANSWER_NO = 5302;
constexpr int32_t QUESTION_PLAY_MISSION = 37;

// The player's steps, each acted on with Enter.
const FrontEndStep s_CheatMenuSteps[] = {
    {SCREEN_MAIN_MENU, MAIN_MENU_OPTIONS},
    {SCREEN_OPTIONS, OPTIONS_CHEATS},
    {SCREEN_CHEAT, CHEAT_SAVES},
    {SCREEN_CHEAT, CHEAT_MISSIONS},
    {SCREEN_MISSION_LIST, FIRST_MISSION},
    {QUESTION_PLAY_MISSION, ANSWER_NO},
    {SCREEN_MISSION_LIST, FRONT_END_STEPS_END},
};
constexpr int32_t CHEAT_MENU_STEP_COUNT = int32_t(std::size(s_CheatMenuSteps));

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (const char16_t* c = text; c && *c; ++c)
        out += char(*c < 0x80 ? *c : '?');
    return out;
}

// An item's text id as shown (0 and -1: none).
std::string Text(int32_t id)
{
    return id == 0 || id == -1 ? std::string() : Narrow(MenuText(uint32_t(id)));
}

// The cheat menu's items as the player sees them: the item's own text, its
// label box and its description panel.
struct ItemTexts
{
    std::string text, label, description;
};

struct CheatMenuPlayer : FrontEndStepPlayer
{
    explicit CheatMenuPlayer(CFrontEndScreens* screens) : FrontEndStepPlayer(screens, s_CheatMenuSteps) {}

    // The glyphs each drawing of the screen puts on the screen.
    void RenderCurrentScreen() override
    {
        CTextRender::ResetCount();
        real->RenderCurrentScreen();
        glyphs = CTextRender::GetCount();
    }
    // What the screen shows as the step begins.
    void StepBegins(COrvaneMenu* widget) override
    {
        if (g_CurrentScreenId == SCREEN_CHEAT && cheatItems.empty())
            for (int16_t id = 2061; id <= 2066; ++id)
                if (CMenuItem* item = widget->FindItem(id))
                    cheatItems.push_back(
                        {Text(item->m_User1), Text(item->m_CentredArrows), Text(item->m_Data)});
        if (g_CurrentScreenId == SCREEN_MISSION_LIST && current == 4)
            missionListGlyphs = glyphs;
        char16_t title[128];
        if (g_CurrentScreenId == QUESTION_PLAY_MISSION && yesNoTitleText(QUESTION_PLAY_MISSION, title, 128))
            question = Narrow(title);
        if (current == 3)
            optionAfterRight = getCheatOption1();
        missesBefore[current] = g_pLocale ? g_pLocale->GetMissCount() : 0;
    }
    int32_t optionAfterRight = -1;
    int32_t glyphs = 0, missionListGlyphs = 0;
    uint32_t missesBefore[CHEAT_MENU_STEP_COUNT] = {};
    std::vector<ItemTexts> cheatItems;
    std::string question;
};

class FrontEndCheatMenuTest : public FrontEndProgramTest
{
protected:
    FrontEndCheatMenuTest() : FrontEndProgramTest("cheatmenu") {}
    void TearDown() override
    {
        setCheatOption1(0);
        g_CheatMode = 0;
        FrontEndProgramTest::TearDown();
    }
};
} // namespace

TEST_F(FrontEndCheatMenuTest, TheCheatMenuNamesItsOptionsSwitchesThemAndLeadsToTheMissionQuestion)
{
    CheatMenuPlayer player(g_pFrontEndScreens);
    EXPECT_EQ(RunProgram(player, "-fl -d -x"), 0);
    ASSERT_EQ(player.finished, 1) << player.Stopped();
    // In the front end the menu has no skip entry: five entries.
    const ItemTexts expected[] = {
        {"", "Unlimited Saves", "Save whenever you like, as often as you like."},
        {"", "Endless Supplies", "Emptied magazines and medical kits fill up again."},
        {"", "Experience Bonus", "Raises your soldiers' experience level by this many steps."},
        {"", "Green Enemy", "Enemy soldiers fight with no experience."},
        {"Choose Mission", "Mission Select", "Mission Select"},
    };
    ASSERT_EQ(player.cheatItems.size(), std::size(expected));
    for (size_t n = 0; n < std::size(expected); ++n)
    {
        EXPECT_EQ(player.cheatItems[n].text, expected[n].text) << n;
        EXPECT_EQ(player.cheatItems[n].label, expected[n].label) << n;
        EXPECT_EQ(player.cheatItems[n].description, expected[n].description) << n;
    }
    // Enter on the first choice (a choice of two) switched its option on.
    EXPECT_EQ(player.optionAfterRight, 1);
    // The mission list names its ten missions ("Mission 1" .. "Mission 10"
    // are 81 glyphs; its title and hints fewer than 45).
    EXPECT_GE(player.missionListGlyphs, 81 + 20);
    // The question names the mission chosen.
    EXPECT_EQ(player.question, "Play Mission 1?");
    // Drawing the cheat menu, the mission list and the question looked up
    // no text the pack lacks.
    EXPECT_EQ(player.missesBefore[CHEAT_MENU_STEP_COUNT - 1], player.missesBefore[2]);
}
