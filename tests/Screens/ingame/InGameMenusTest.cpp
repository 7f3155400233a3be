// The two small in-game menus and the play-start screen, driven through the
// screen switch by scripted input: Tab hands the selection across without a
// fade, choices and MENU_BACK open the options of the front end or the
// level, screen 49 tells the level script that play starts; and one frame of
// the menus drawn on the real device.
#include "Screens/ingame/InGameMenus.h"

#include "Screens/FlowMenus.h"
#include "render/text/MenuItem.h"
#include "support/demo/MenuFrameFixture.h"

namespace
{
int32_t s_TabDown = 0;
int32_t s_FrontEndAnswer = 0;
// Keeps the argument pointer as it was passed, so a test can tell a null from an array.
std::vector<std::pair<int32_t, int32_t*>> s_LevelEvents;

int32_t TabTest(int32_t key)
{
    // Reports a level, not a press: the key counts as down in each frame until the test clears
    // s_TabDown. Other keys read as up.
    return key == SMALL_MENU_SWITCH_KEY && s_TabDown;
}
int32_t RecordEvent(int32_t code, int32_t* args)
{
    s_LevelEvents.emplace_back(code, args);
    return 0;
}
int32_t FrontEndAnswer()
{
    return s_FrontEndAnswer;
}

// Installs the hooks for one test and puts the previous ones back.
struct Hooks
{
    Hooks()
    {
        s_TabDown = 0;
        s_FrontEndAnswer = 0;
        s_LevelEvents.clear();
        g_pfnSmallMenuKeyPressed = TabTest;
        g_pfnSendLevelEvent = RecordEvent;
        g_pfnMenusInFrontEnd = FrontEndAnswer;
    }
    ~Hooks()
    {
        g_pfnSmallMenuKeyPressed = savedKey;
        g_pfnSendLevelEvent = savedSender;
        g_pfnMenusInFrontEnd = savedFrontEnd;
    }
    // These initialisers run before the constructor's body, so they catch the previous hooks and
    // not the test's own.
    SmallMenuKeyTest savedKey = g_pfnSmallMenuKeyPressed;
    LevelEventSender savedSender = g_pfnSendLevelEvent;
    FrontEndTest savedFrontEnd = g_pfnMenusInFrontEnd;
};

class InGameMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        goToScreen(SCREEN_IN_GAME);
        menus.Settle();
    }
    // Declared before the driver, so the hooks are in place when it is built and are put back only
    // after it is destroyed.
    Hooks hooks;
    MenuDriver menus;
};

// The counted entries' ids.
std::vector<int16_t> Ids(COrvaneMenu* widget)
{
    std::vector<int16_t> ids;
    for (int16_t id = 3000; id < 3100; ++id)
        if (widget->FindItem(id))
            ids.push_back(id);
    // The scan covers ids 3000 to 3099 only; an entry with an id outside that range would make the
    // widget's count larger than the list and fail here.
    EXPECT_EQ(widget->GetEntryCount(), int32_t(ids.size()));
    return ids;
}
} // namespace

TEST_F(InGameMenusTest, TheRegistryOwnsTwoWidgetsOfFourEntriesAndNoScreenObjects)
{
    // These ids are valid screens for goToScreen, yet they have no screen object; the two widgets
    // are reached through getSmallMenu instead.
    for (int32_t id : {SCREEN_SMALL_MENU_A, SCREEN_SMALL_MENU_B, SCREEN_PLAY_STARTS})
        EXPECT_EQ(getMenuScreen(id), nullptr) << id;
    ASSERT_NE(getSmallMenu(0), nullptr);
    ASSERT_NE(getSmallMenu(1), nullptr);
    EXPECT_EQ(getSmallMenu(2), nullptr);
    EXPECT_EQ(Ids(getSmallMenu(0)), (std::vector<int16_t>{3071, 3072, 3073, 3074}));
    EXPECT_EQ(Ids(getSmallMenu(1)), (std::vector<int16_t>{3081, 3082, 3083, 3084}));
    for (int32_t which = 0; which < 2; ++which)
        for (int32_t i = 0; i < SMALL_MENU_ENTRIES; ++i)
            EXPECT_EQ(getSmallMenu(which)->FindItem(int16_t((which ? 3081 : 3071) + i))->m_User1,
                      int32_t(g_SmallMenuTexts[which][i]));
}

TEST_F(InGameMenusTest, TabHandsTheSelectionAcrossWithoutAFadeAndBackAgain)
{
    goToScreen(SCREEN_SMALL_MENU_A);
    EXPECT_TRUE(g_FadeInPending); // entered from play: fades in
    menus.Settle();
    ASSERT_EQ(getSmallMenu(0)->GetSelectedId(), 3071);
    // Two presses down take the selection from 3071 to 3073, which is row 2.
    for (int32_t i = 0; i < 2; ++i)
    {
        MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
        menus.Frame();
        menus.Frame();
    }
    ASSERT_EQ(getSmallMenu(0)->GetSelectedId(), 3073);

    // Held for a single frame, because both menus react to the key and a second frame with it down
    // could switch straight back.
    s_TabDown = 1;
    EXPECT_EQ(menus.Frame(), SCREEN_RESULT_NONE);
    s_TabDown = 0;
    EXPECT_EQ(g_CurrentScreenId, SCREEN_SMALL_MENU_B);
    EXPECT_FALSE(g_FadeInPending || g_FadeOutPending);
    // What crosses over is the row, not the id: row 2 is 3073 in the first menu and 3081 + 2 =
    // 3083 in the second.
    EXPECT_EQ(getSmallMenu(1)->GetSelection(), 2);
    EXPECT_EQ(getSmallMenu(1)->GetSelectedId(), 3083);

    MenuDriver::s_Controls[0][CONTROL_MENU_UP] = CONTROL_PRESSED | CONTROL_HELD;
    menus.Frame();
    s_TabDown = 1;
    menus.Frame();
    s_TabDown = 0;
    EXPECT_EQ(g_CurrentScreenId, SCREEN_SMALL_MENU_A);
    EXPECT_FALSE(g_FadeInPending || g_FadeOutPending);
    // The press up moved the second menu from row 2 to row 1, so the first menu comes back on 3071
    // + 1 = 3072 and not on its own earlier row.
    EXPECT_EQ(getSmallMenu(0)->GetSelectedId(), 3072);
}

TEST_F(InGameMenusTest, ChoicesAndBackOpenTheOptionsOfTheLevelOrOfTheFrontEnd)
{
    const struct
    {
        // The expected screen depends on inFrontEnd alone: 5 when the hook answers 1, 6 when it
        // answers 0. The menu, and whether it was left by a choice or by going back, makes no
        // difference.
        int32_t screen, inFrontEnd, back, expected;
    } cases[] = {
        {SCREEN_SMALL_MENU_A, 0, 0, 6}, {SCREEN_SMALL_MENU_A, 1, 0, 5}, {SCREEN_SMALL_MENU_A, 0, 1, 6},
        {SCREEN_SMALL_MENU_B, 0, 0, 6}, {SCREEN_SMALL_MENU_B, 1, 1, 5},
    };
    for (const auto& c : cases)
    {
        s_FrontEndAnswer = c.inFrontEnd;
        goToScreen(c.screen);
        menus.Settle();
        ASSERT_EQ(g_CurrentScreenId, c.screen);
        if (c.back)
            EXPECT_EQ(menus.Back(), SCREEN_RESULT_NONE);
        else
        {
            MenuDriver::s_Controls[0][CONTROL_MENU_FORWARD] = CONTROL_PRESSED | CONTROL_HELD;
            EXPECT_EQ(menus.Frame(), SCREEN_RESULT_NONE);
        }
        EXPECT_EQ(g_CurrentScreenId, c.expected) << c.screen << " " << c.inFrontEnd << " " << c.back;
        // Each case must enter its menu from play with no fade left over from the case before.
        goToScreen(SCREEN_IN_GAME);
        menus.Settle();
    }
}

TEST_F(InGameMenusTest, PlayStartScreenTellsTheScriptOnceAndGoesToPlay)
{
    goToScreen(SCREEN_PLAY_STARTS);
    EXPECT_FALSE(g_FadeInPending || g_FadeOutPending); // neither 19 nor 49 fades
    EXPECT_TRUE(s_LevelEvents.empty());
    // Entering the screen sends nothing; the event goes out in its first frame, which also
    // switches to play.
    EXPECT_EQ(menus.Frame(), SCREEN_RESULT_NONE);
    ASSERT_EQ(s_LevelEvents.size(), 1u);
    EXPECT_EQ(s_LevelEvents[0].first, 50);
    EXPECT_EQ(s_LevelEvents[0].second, nullptr);
    EXPECT_EQ(g_CurrentScreenId, SCREEN_IN_GAME);
    menus.Frame();
    EXPECT_EQ(s_LevelEvents.size(), 1u);
}

namespace
{
class InGameMenusFrameTest : public MenuFrameFixture
{
protected:
    // googletest calls SetUp after construction and TearDown before destruction, so the hooks
    // cover both of the base fixture's steps.
    Hooks hooks;
};
} // namespace

TEST_F(InGameMenusFrameTest, BothMenusAreDrawnAndOnlyTheCurrentOnesSelectionIsHighlighted)
{
    goToScreen(SCREEN_IN_GAME);
    menus->Settle();
    goToScreen(SCREEN_SMALL_MENU_A);
    menus->Settle();
    startFrontEndScreens();
    EXPECT_EQ(getSmallMenu(0)->GetCellHeight(), kSpriteHeight); // the menu line height
    const auto px = Draw([] { renderCurrentScreen(); });
    // Each entry's box is drawn above its point (the sprites hang up from it).
    auto level = [&](int32_t which, int32_t row)
    {
        COrvaneMenu* widget = getSmallMenu(which);
        const int32_t x = widget->GetAreaX() + 2;
        // Row points start at 260 and lie one pitch apart; half a sprite height above the point is
        // the middle of the entry's box.
        const int32_t y = 260 + row * widget->GetRowPitch() - kSpriteHeight / 2;
        // One colour channel is enough to tell the lit level, about 192, from the unlit one, about
        // 96.
        return int32_t(Pixel(px, x, y) & 0xFF);
    };
    EXPECT_NEAR(level(0, 0), 192, 3); // the current menu's selection
    EXPECT_NEAR(level(0, 1), 96, 3);
    EXPECT_NEAR(level(1, 0), 96, 3); // the other menu's selection is not lit
    EXPECT_NEAR(level(1, 3), 96, 3);
    // The corner away from both menus stays black, so the brightness read above comes from the
    // entries and not from a background.
    EXPECT_EQ(Brightest(px, 0, 0, 100, 100), 0u);
}
