// The scroll bar beside a list: where the page and the thumb stand after the
// keys, the wheel, a drag of the thumb and presses on the track, by list
// length; the bars of the profile and key binding screens; and the edited
// name of the save list scrolled within its field.

#include "Screens/ListScrollBar.h"
#include "Screens/FlowMenus.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/options/FileListMenus.h"
#include "Screens/options/KeyBindMenus.h"
#include "Screens/options/MenuProfile.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "app/GameSystem.h"
#include "app/ProfileSettings.h"
#include "app/links/MenuProfileLink.h"
#include "game/Game.h"
#include "game/UserFolder.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/MenuDriver.h"
#include "support/demo/MenuFrameFixture.h"
#include "support/demo/MenuProfileGame.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// The list: 10 rows of 16 pixels (20 with the gap) in a 200-pixel column at
// x 100..400; the bar on x 420 from 100 to 300.
constexpr int32_t AREA_X = 100, AREA_Y = 100, AREA_WIDTH = 300, AREA_HEIGHT = 200;
constexpr int32_t BAR_X = 420, BAR_TOP = 100, BAR_BOTTOM = 300;
constexpr int32_t PAGE = 10;

int32_t s_Up = 0, s_Down = 0;

void DrawNothing(int16_t, int32_t, int32_t, int32_t, int32_t, uint16_t, int32_t) {}

class ListScrollBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Up = s_Down = 0;
        clock.m_Time = 1000;
        ResetMouse();
    }
    void TearDown() override
    {
        ResetMouse();
        g_MouseWheelDelta = 0;
    }
    static void ResetMouse()
    {
        for (int32_t& state : g_MouseButtonStates)
            state = BUTTON_UP;
        g_CursorX = g_CursorY = 0;
    }
    // A list of count entries with its bar.
    void Make(int32_t count)
    {
        list = std::make_unique<COrvaneMenu>(nullptr, nullptr, 1);
        list->SetClocks(&clock, &clock);
        ASSERT_NE(list->CreateMenuItems(count), 0);
        items.assign(size_t(count), CMenuItem());
        list->SetLayout(COrvaneMenu::LAYOUT_COLUMN, 1);
        list->SetCellWidth(int16_t(AREA_WIDTH));
        list->SetCellHeight(16);
        list->SetArea(AREA_X, AREA_Y, AREA_WIDTH, AREA_HEIGHT);
        list->SetState(COrvaneMenu::STATE_ACTIVE);
        list->m_StayOpen = 1;
        list->SetInputCallbacks(
            nullptr, [](int32_t) { return s_Up; }, [](int32_t) { return s_Down; }, nullptr, nullptr, 0, 0, 0,
            0, 0);
        for (int32_t i = 0; i < count; ++i)
        {
            items[size_t(i)].Setup(int16_t(5000 + i), -1, 0, 0, 0, 0, i, DrawNothing, 0, nullptr, 15);
            list->AddItem(&items[size_t(i)]);
            list->CountEntry(&items[size_t(i)]);
        }
        list->SelectFirstEnabled();
        bar.Set(list.get(), BAR_X, BAR_TOP, BAR_BOTTOM);
        ASSERT_EQ(list->GetVisibleCount(), uint32_t(PAGE));
    }
    // One frame: the interface clock on by 100 ms (the list's repeat), then
    // the list with its bar.
    void Frame()
    {
        clock.m_Time += 100;
        bar.Run();
        g_MouseWheelDelta = 0;
        for (int32_t& state : g_MouseButtonStates)
            if (state == BUTTON_PRESSED)
                state = BUTTON_HELD;
    }
    void Keys(int32_t down, int32_t up)
    {
        for (int32_t n = 0; n < down; ++n)
        {
            s_Down = 1;
            Frame();
            s_Down = 0;
        }
        for (int32_t n = 0; n < up; ++n)
        {
            s_Up = 1;
            Frame();
            s_Up = 0;
        }
    }
    void Press(int32_t y)
    {
        g_CursorX = BAR_X;
        g_CursorY = y;
        g_MouseButtonStates[0] = BUTTON_PRESSED;
        Frame();
    }
    void MoveTo(int32_t y)
    {
        g_CursorY = y;
        Frame();
    }
    void Release()
    {
        g_MouseButtonStates[0] = BUTTON_UP;
        Frame();
    }

    CGameClock clock;
    std::unique_ptr<COrvaneMenu> list;
    std::vector<CMenuItem> items;
    CListScrollBar bar;
};

// A fixed-width font: 10 pixels a character.
float TenPixels(const char16_t*, int32_t count, const void*)
{
    return float(count) * 10.0f;
}
} // namespace

TEST_F(ListScrollBarTest, TheKeysKeepTheSelectionOnAPageThatStaysWithinTheList)
{
    struct Case
    {
        int32_t count, down, up;
        int32_t selection, first;
    };
    const Case cases[] = {
        {25, 0, 0, 0, 0},                       // the first page
        {25, 9, 0, 9, 0},                       // the page's last row
        {25, 12, 0, 12, 3},                     // past it: the page follows one row at a time
        {25, 12, 2, 10, 3},                     // back up within the page
        {25, 12, 10, 2, 2},                     // above it: the page starts at the selection
        {25, 0, 1, 24, 15},                     // up from the first wraps to the last, on the last page
        {25, 24, 0, 24, 15}, {25, 25, 0, 0, 0}, // down from the last wraps to the first page
        {16, 0, 1, 15, 6},                      // a profile list at its limit
        {6, 0, 1, 5, 0},                        // a list that fits keeps its one page
        {10, 11, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        Make(c.count);
        Keys(c.down, c.up);
        EXPECT_EQ(list->GetSelection(), c.selection) << c.count << " " << c.down << " " << c.up;
        EXPECT_EQ(list->GetFirstVisible(), c.first) << c.count << " " << c.down << " " << c.up;
        EXPECT_EQ(bar.Scrolls(), c.count > PAGE) << c.count;
    }
}

TEST_F(ListScrollBarTest, TheThumbIsAsLongAsThePageAndStandsWhereThePageLies)
{
    struct Case
    {
        int32_t count, first;
        int32_t top, bottom;
    };
    const Case cases[] = {
        {25, 0, 100, 180},  // 10 of 25 rows: 80 of 200 pixels
        {25, 15, 220, 300}, // the last page at the bottom
        {25, 5, 140, 220},  // a third of the way: 5 of 15 starts
        {20, 10, 200, 300}, // half the list, on its second half
        {44, 0, 100, 145},  // a full saved-game list
        {400, 0, 100, 112}, // never shorter than the least thumb
        {8, 0, 100, 300},   // a list that fits: the whole track
    };
    for (const Case& c : cases)
    {
        Make(c.count);
        list->SetFirstVisible(c.first);
        EXPECT_EQ(bar.ThumbTop(), c.top) << c.count << " " << c.first;
        EXPECT_EQ(bar.ThumbBottom(), c.bottom) << c.count << " " << c.first;
    }
}

TEST_F(ListScrollBarTest, TheWheelStepsThePageAndStopsAtTheEnds)
{
    struct Case
    {
        int32_t count, notches; // towards the player (down the list) when positive
        int32_t first;
    };
    const Case cases[] = {
        {25, 3, 3}, {25, 20, 15}, {25, -2, 0}, {44, 40, 34}, {6, 5, 0}, {11, 5, 1},
    };
    for (const Case& c : cases)
    {
        Make(c.count);
        const int32_t step = c.notches > 0 ? -1 : 1;
        for (int32_t n = 0; n < (c.notches > 0 ? c.notches : -c.notches); ++n)
        {
            g_MouseWheelDelta = step;
            Frame();
        }
        EXPECT_EQ(list->GetFirstVisible(), c.first) << c.count << " " << c.notches;
        // The wheel moves the page, not the selection.
        EXPECT_EQ(list->GetSelection(), 0) << c.count;
    }
    // Two notches within the list's 100 ms repeat step once.
    Make(25);
    g_MouseWheelDelta = -1;
    Frame();
    g_MouseWheelDelta = -1;
    clock.m_Time -= 50;
    Frame();
    EXPECT_EQ(list->GetFirstVisible(), 1);
}

TEST_F(ListScrollBarTest, DraggingTheThumbMovesThePageItPointsAt)
{
    // 25 rows: an 80-pixel thumb travels 120 pixels over 15 page starts.
    struct Step
    {
        int32_t y; // the mouse, the thumb taken 10 pixels below its top
        int32_t first;
    };
    const Step steps[] = {
        {110, 0}, {118, 1}, {170, 8}, {230, 15}, {400, 15}, {150, 5}, {0, 0},
    };
    Make(25);
    Press(110);
    EXPECT_TRUE(bar.IsDragging());
    for (const Step& s : steps)
    {
        MoveTo(s.y);
        EXPECT_EQ(list->GetFirstVisible(), s.first) << s.y;
        EXPECT_EQ(bar.ThumbTop(), BAR_TOP + 120 * s.first / 15) << s.y;
    }
    MoveTo(230);
    Release();
    EXPECT_FALSE(bar.IsDragging());
    // Released, the mouse moves nothing; the selection stayed on the first row.
    MoveTo(110);
    EXPECT_EQ(list->GetFirstVisible(), 15);
    EXPECT_EQ(list->GetSelection(), 0);
    // The next key brings the page back to the selection.
    Keys(1, 0);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(list->GetFirstVisible(), 1);
}

TEST_F(ListScrollBarTest, PressesOnTheTrackTurnAPageAndOffTheBarDoNothing)
{
    struct Case
    {
        int32_t count, startFirst, x, y;
        int32_t first;
    };
    const Case cases[] = {
        {25, 0, BAR_X, 250, 10},        // below the thumb: a page on
        {25, 10, BAR_X, 290, 15},       // stops at the last page
        {25, 15, BAR_X, 105, 5},        // above the thumb: a page back
        {25, 5, BAR_X, 101, 0},         // stops at the first
        {25, 0, BAR_X + 6, 250, 0},     // beside the bar
        {25, 0, BAR_X, BAR_TOP - 1, 0}, // above the track
        {8, 0, BAR_X, 250, 0},          // a list that fits has no pages
    };
    for (const Case& c : cases)
    {
        Make(c.count);
        list->SetFirstVisible(c.startFirst);
        g_CursorX = c.x;
        g_CursorY = c.y;
        g_MouseButtonStates[0] = BUTTON_PRESSED;
        Frame();
        EXPECT_EQ(list->GetFirstVisible(), c.first) << c.count << " " << c.startFirst << " " << c.y;
        EXPECT_FALSE(bar.IsDragging());
        Release();
        ResetMouse();
    }
}

TEST(ListScrollBarEditTextTest, ALongNameScrollsSoThatTheCursorStaysInItsField)
{
    // A field of 100 pixels holds 10 characters.
    struct Case
    {
        const char16_t* text;
        int32_t cursor;
        const char16_t* shown;
        int32_t shownCursor;
    };
    const Case cases[] = {
        {u"", 0, u"", 0},
        {u"Short", 5, u"Short", 5},
        {u"Short", 2, u"Short", 2},
        {u"0123456789", 10, u"0123456789", 10},           // exactly the field
        {u"0123456789A", 11, u"123456789A", 10},          // one more: the first goes
        {u"0123456789ABCDEFGHIJ", 20, u"ABCDEFGHIJ", 10}, // the end in view
        {u"0123456789ABCDEFGHIJ", 14, u"ABCDEFGHIJ", 4},  // the cursor within the end's view
        {u"0123456789ABCDEFGHIJ", 3, u"3456789ABC", 0},   // before it: the view starts at the cursor
        {u"0123456789ABCDEFGHIJ", 0, u"0123456789", 0},
        {u"0123456789ABCDEFGHIJ", 99, u"ABCDEFGHIJ", 10}, // a cursor past the end stands at it
    };
    for (const Case& c : cases)
    {
        const EditTextView view = ScrollEditText(c.text, c.cursor, 100.0f, TenPixels, nullptr);
        EXPECT_EQ(std::u16string(c.text + view.first, size_t(view.count)), std::u16string(c.shown))
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << " " << c.cursor;
        EXPECT_EQ(view.cursor, c.shownCursor) << c.cursor;
    }
}

namespace
{
int32_t ProfilesInFrontEnd()
{
    return 1;
}
std::set<int32_t> s_ScreenKeys;

// The key binding and profile screens with their bars, laid out on an
// 800 x 600 device with sheet sprites 20 pixels high, on a private user
// folder.
class ListScrollBarScreensTest : public MenuFrameFixture
{
protected:
    void SetUp() override
    {
        MenuFrameFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(initUserFolder(), 1);
        savedKeys = g_pfnSmallMenuKeyPressed;
        g_pfnSmallMenuKeyPressed = [](int32_t key) { return int32_t(s_ScreenKeys.count(key)); };
        s_ScreenKeys.clear();
        menuProfile.Install(ProfilesInFrontEnd);
        for (int32_t& state : g_MouseButtonStates)
            state = BUTTON_UP;
        g_CursorX = g_CursorY = 0;
    }
    void TearDown() override
    {
        g_CursorX = g_CursorY = 0;
        // The profile list keeps the user folder current until it is left.
        leaveUserFolder();
        g_pfnSmallMenuKeyPressed = savedKeys;
        menuProfile.Remove();
        MenuFrameFixture::TearDown();
    }
    // The screen made current and settled; null when it did not become current.
    template <class Screen> Screen* Open(int32_t id)
    {
        goToScreen(id);
        menus->Settle();
        return getCurrentScreen() == id ? static_cast<Screen*>(getMenuScreen(id)) : nullptr;
    }
    static void ExpectBar(const CListScrollBar& bar, int32_t x, int32_t top, int32_t bottom)
    {
        EXPECT_EQ(bar.GetCentreX(), x);
        EXPECT_EQ(bar.GetTop(), top);
        EXPECT_EQ(bar.GetBottom(), bottom);
    }
    void Down(int32_t times)
    {
        for (int32_t n = 0; n < times; ++n)
        {
            MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_HELD | CONTROL_PRESSED;
            menus->Frame();
            menus->Frame();
        }
    }

    PrivateFolder data{"listscrollbar", "XDG_DATA_HOME"};
    MenuProfileGame menuProfile;
    SmallMenuKeyTest savedKeys = nullptr;
};
} // namespace

TEST_F(ListScrollBarScreensTest, TheProfileListsBarFollowsTheKeysDownAFullList)
{
    for (int32_t n = 0; n < PROFILE_LIST_LIMIT + 2; ++n)
        std::ofstream(std::filesystem::path(GetUserFolder()) / ("Player" + std::to_string(n) + ".qpf"))
            << "x";
    auto* screen = Open<CProfileMenu>(SCREEN_PROFILE);
    ASSERT_NE(screen, nullptr);
    COrvaneMenu* list = screen->GetWidget();
    const CListScrollBar& bar = screen->GetScrollBar();
    ExpectBar(bar, screen->hintRight - 20, screen->listTop + 43, screen->listBottom);
    ASSERT_EQ(list->GetEntryCount(), PROFILE_LIST_LIMIT);
    const int32_t page = int32_t(list->GetVisibleCount());
    ASSERT_GT(page, 0);
    ASSERT_LT(page, PROFILE_LIST_LIMIT) << "the list must be longer than its page";
    EXPECT_TRUE(bar.Scrolls());
    EXPECT_EQ(bar.ThumbTop(), bar.GetTop());
    // Drawn: the thumb in the list's colour on its track, the track below it bare.
    const std::vector<uint32_t> picture = Draw([] { renderCurrentScreen(); });
    const int32_t x = bar.GetCentreX();
    EXPECT_EQ(Pixel(picture, x - 3, (bar.ThumbTop() + bar.ThumbBottom()) / 2), 0x8CB48Cu);
    EXPECT_NE(Pixel(picture, x - 3, bar.ThumbBottom() + 4), 0x8CB48Cu);
    EXPECT_NE(Pixel(picture, x + CListScrollBar::HALF_WIDTH + 2, bar.ThumbTop() + 4), 0x8CB48Cu);

    Down(PROFILE_LIST_LIMIT - 1);
    EXPECT_EQ(list->GetSelection(), PROFILE_LIST_LIMIT - 1);
    EXPECT_EQ(list->GetFirstVisible(), PROFILE_LIST_LIMIT - page);
    EXPECT_EQ(bar.ThumbBottom(), bar.GetBottom());
    // On past the last: the first page again.
    Down(1);
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_EQ(list->GetFirstVisible(), 0);
}

TEST_F(ListScrollBarScreensTest, TheKeyBindingListScrollsAndTheMouseInItTakesTheFocus)
{
    auto* screen = Open<CKeyBindMenu>(SCREEN_KEY_BINDINGS);
    ASSERT_NE(screen, nullptr);
    COrvaneMenu* list = screen->GetList();
    const CListScrollBar& bar = screen->GetScrollBar();
    ExpectBar(bar, screen->hintRight - 20, screen->listTop, screen->listBottom - 37);
    // 32 headings with two empty items each.
    ASSERT_EQ(list->GetEntryCount(), 96);
    EXPECT_TRUE(bar.Scrolls());

    // The thumb dragged to the bottom shows the last page.
    g_CursorX = bar.GetCentreX();
    g_CursorY = bar.ThumbTop() + 1;
    g_MouseButtonStates[0] = BUTTON_PRESSED;
    menus->Frame();
    g_MouseButtonStates[0] = BUTTON_HELD;
    g_CursorY = bar.GetBottom() + 50;
    menus->Frame();
    EXPECT_EQ(list->GetFirstVisible(), bar.LastPageStart());
    EXPECT_EQ(bar.ThumbBottom(), bar.GetBottom());
    g_MouseButtonStates[0] = BUTTON_UP;
    menus->Frame();

    // A rebinding rebuilds the list on the same page, around the same item.
    list->SetFirstVisible(40);
    CMenuItem* item = list->FindItem(int16_t(4291 + 46));
    ASSERT_NE(item, nullptr);
    list->SetSelection(46, item->m_Id);
    screen->AssignBinding(item->m_Value & 0xFFFF, 30);
    screen->RebuildList(true);
    EXPECT_EQ(list->GetSelection(), 46);
    EXPECT_EQ(list->GetFirstVisible(), 40);
    // Near the end the page is pulled back within the list.
    list->SetSelection(94, int16_t(4291 + 94));
    list->SetFirstVisible(95);
    screen->RebuildList(true);
    EXPECT_EQ(list->GetFirstVisible(), bar.LastPageStart());

    // Tab gives the defaults button the focus; the mouse moving in the list
    // box gives it back to the list.
    s_ScreenKeys = {15};
    menus->Frame();
    s_ScreenKeys.clear();
    EXPECT_EQ(screen->GetWidget()->GetSelectedId(), 4081);
    menus->Frame();
    EXPECT_EQ(screen->GetWidget()->GetSelectedId(), 4081);
    g_CursorX = screen->hintLeft + 40;
    g_CursorY = screen->listTop + 40;
    menus->Frame();
    EXPECT_EQ(screen->GetWidget()->GetSelectedId(), 4082);
}
