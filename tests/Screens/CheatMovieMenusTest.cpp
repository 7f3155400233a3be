// The cheat menu's items and what choosing them does, in the front end and in
// a level; the movie selection's list, its scrolling window and the movie it
// starts.

#include "Screens/CheatMovieMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/ingame/InGameMenus.h"
#include "game/GameOptions.h"
#include "game/GameServices.h"
#include "render/text/MenuItem.h"
#include "support/demo/MenuDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// The answer that InFrontEnd gives the menus. SetUp puts it back to 1, and a test sets it to 0
// before opening a screen to see that screen as it is in a level.
int32_t s_InFrontEnd = 1;
int32_t InFrontEnd()
{
    return s_InFrontEnd;
}
int32_t s_MoviesStarted = 0;
std::string s_StartedEntry;
int32_t s_StartedKind = 0;
// Takes the place of the real movie start through g_pfnEnterMovie. It reads the mission sequence
// at the moment of the call, so the entry must already be selected when the menu calls the hook.
void RecordMovieStage()
{
    ++s_MoviesStarted;
    s_StartedEntry = g_pMissionSequence->GetEntryName();
    s_StartedKind = g_pMissionSequence->GetEntryKind();
}

class CheatMovieMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The front-end test is a global hook that outlives the test, so TearDown needs the old
        // pointer to put it back.
        savedFrontEnd = g_pfnMenusInFrontEnd;
        g_pfnMenusInFrontEnd = InFrontEnd;
        g_pfnEnterMovie = RecordMovieStage;
        s_InFrontEnd = 1;
        s_MoviesStarted = 0;
        // The cheat options are global too. Starting from 0 lets a test tell a stored 1 from a
        // value left by an earlier test.
        setCheatOption1(0);
        setCheatOption2(0);
        setCheatOption4(0);
        setCheatLevelBonus(0);
    }
    void TearDown() override
    {
        g_pfnMenusInFrontEnd = savedFrontEnd;
        // Choosing a movie changes the uniform variant, the movie flag and the selected entry, so
        // all three are put back for the next test.
        g_UniformVariant = 0;
        g_pMissionSequence->m_MovieFlag = 0;
        g_pMissionSequence->SelectFrontEnd();
        setCheatLevelBonus(0);
    }
    void Open(int32_t id)
    {
        goToScreen(id);
        menus.Settle();
    }
    // The counted entries: id and whether it is enabled.
    std::vector<std::pair<int16_t, bool>> Entries()
    {
        std::vector<std::pair<int16_t, bool>> out;
        // Reads whichever screen is current, so call Open first. The pairs keep the order of the
        // items, so comparing them checks the order as well as the ids.
        CMenuScreen* screen = getMenuScreen(g_CurrentScreenId);
        for (int32_t i = 0; i < screen->GetWidget()->GetEntryCount(); ++i)
            out.emplace_back(screen->GetOwnedItem(i)->m_Id,
                             (screen->GetOwnedItem(i)->m_Flags & CMenuItem::FLAG_DISABLED) == 0);
        return out;
    }
    void Press(int32_t control)
    {
        // A fresh key press on the first controller. Although two frames run, one call moves the
        // selection by one row, and the tests count rows on that basis.
        MenuDriver::s_Controls[0][control] = CONTROL_PRESSED | CONTROL_HELD;
        menus.Frame();
        menus.Frame();
    }

    MenuDriver menus;
    FrontEndTest savedFrontEnd = nullptr;
};

TEST_F(CheatMovieMenusTest, CheatItemsInTheFrontEndAndInALevel)
{
    using Entries_t = std::vector<std::pair<int16_t, bool>>;
    // Both lists have eight entries: 2066 appears only in a level and 2069 only in the front end.
    const struct
    {
        int32_t inFrontEnd;
        Entries_t entries;
    } cases[] = {
        {1,
         {{2061, true},
          {2062, true},
          {2063, true},
          {2064, true},
          {2065, true},
          {2067, false},
          {2068, false},
          {2069, false}}},
        {0,
         {{2061, true},
          {2062, true},
          {2063, true},
          {2064, true},
          {2065, true},
          {2066, true},
          {2067, false},
          {2068, false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.inFrontEnd);
        s_InFrontEnd = c.inFrontEnd;
        // Set before the screen opens, because the items take their starting values from the
        // options: 1 shows as choice index 1 on 2062, and 4 as 4.0 on the slider.
        setCheatOption2(1);
        setCheatLevelBonus(4);
        // In the second case the cheat screen is still current, so going by way of the main menu
        // makes this a real change of screen.
        Open(SCREEN_MAIN_MENU);
        Open(SCREEN_CHEAT);
        EXPECT_EQ(Entries(), c.entries);
        CMenuScreen* screen = getMenuScreen(SCREEN_CHEAT);
        EXPECT_EQ(screen->GetTitleTextId(), 0xEE1A0D13u);
        COrvaneMenu* widget = menus.Widget();
        EXPECT_EQ(widget->FindItem(2061)->m_Kind, CMenuItem::KIND_CHOICE);
        EXPECT_EQ(widget->FindItem(2061)->m_ChoiceIndex, 0);
        EXPECT_EQ(widget->FindItem(2062)->m_ChoiceIndex, 1); // the option's current value
        EXPECT_EQ(widget->FindItem(2063)->m_Kind, CMenuItem::KIND_SLIDER);
        EXPECT_EQ(widget->FindItem(2063)->m_SliderValue, 4.0f);
        EXPECT_EQ(widget->FindItem(2063)->m_SliderMax, 9);
        EXPECT_EQ(widget->FindItem(2065)->m_CentredArrows, int32_t(0x90F21D08));
        // The right hint only on the items that lead on.
        EXPECT_EQ(screen->GetRightHint(), 0u);
        // The selection starts on 2061, so four steps pass 2062, 2063 and 2064 and end on 2065.
        for (int32_t i = 0; i < 4; ++i)
            Press(CONTROL_MENU_DOWN);
        EXPECT_EQ(widget->GetSelectedId(), 2065);
        EXPECT_EQ(screen->GetRightHint(), g_MenuHintRight);
    }
}

TEST_F(CheatMovieMenusTest, ChoosingCheatItemsSetsTheOptionsAndLeadsOn)
{
    Open(SCREEN_CHEAT);
    // Right on a choice turns it to yes; choosing it stores the option.
    const struct
    {
        int16_t id;
        // The getter is called only after the choice is made, so it reads the stored option and
        // not the item.
        int32_t (*read)();
    } choices[] = {{2061, getCheatOption1}, {2062, getCheatOption2}, {2064, getCheatOption4}};
    for (const auto& c : choices)
    {
        SCOPED_TRACE(c.id);
        // Ends only if the item can be reached by moving down, so each id listed must be an
        // enabled entry. On the way from 2062 to 2064 it passes the slider.
        while (menus.Widget()->GetSelectedId() != c.id)
            Press(CONTROL_MENU_DOWN);
        Press(CONTROL_MENU_RIGHT);
        EXPECT_EQ(menus.Choose(c.id), 0);
        EXPECT_EQ(c.read(), 1);
    }
    // The slider: three steps right, chosen, is a bonus of 3.
    menus.Widget()->FindItem(2063)->m_SliderValue = 3.0f;
    // The value was written straight into the slider, so it is the choosing that turns 3.0 into
    // the whole number 3.
    EXPECT_EQ(menus.Choose(2063), 0);
    EXPECT_EQ(getCheatLevelBonus(), 3);

    // Back: the options in the front end, the game options in a level.
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_OPTIONS);
    s_InFrontEnd = 0;
    Open(SCREEN_CHEAT);
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), 6);

    // Each choice leaves the cheat menu, so it is opened again before the next one. The level
    // setting from above still holds, and 2066 needs it.
    Open(SCREEN_CHEAT);
    menus.Choose(2065);
    EXPECT_EQ(getCurrentScreen(), 13);
    Open(SCREEN_CHEAT);
    menus.Choose(2066);
    EXPECT_EQ(getCurrentScreen(), 36);
}

TEST_F(CheatMovieMenusTest, TheMovieMenuListsTheCampaignsMoviesAndStartsTheChosenOne)
{
    Open(SCREEN_MOVIE_SELECTION);
    auto* menu = static_cast<CMovieSelectionMenu*>(getMenuScreen(SCREEN_MOVIE_SELECTION));
    EXPECT_EQ(menu->GetTitleTextId(), 0x6E0F325Fu);
    // The campaign's nine briefing movies once and six story movies in two
    // variants each, in table order: the opening story movie first.
    const char* labels[] = {"FINPALUK", "FINPALUS", "B01PAL", "B02PAL", "B03PAL"};
    // Nine briefing movies plus six story movies times two variants gives 9 + 12 = 21 rows.
    ASSERT_EQ(menu->GetMovieCount(), 21);
    for (int32_t row = 0; row < 5; ++row)
    {
        char label[64];
        menu->GetRowLabel(row, label, sizeof(label));
        EXPECT_STREQ(label, labels[row]) << row;
    }
    const struct
    {
        // A row's id is 21020 plus its place in the window, so 21021 is row 1, the FIN movie in
        // variant 1.
        int16_t row;
        const char* entry;
        int32_t kind, variant;
    } plays[] = {{21021, "FIN", ENTRY_KIND_STORY_MOVIE, 1},
                 {21020, "FIN", ENTRY_KIND_STORY_MOVIE, 0},
                 {21022, "B01", ENTRY_KIND_BRIEFING_MOVIE, 0}};
    // The recorder's count runs on through the loop, so comparing it with this one shows that each
    // choice starts exactly one movie.
    int32_t started = 0;
    for (const auto& p : plays)
    {
        SCOPED_TRACE(p.row);
        // Starts from the opposite variant, so the check below passes only if the choice itself
        // wrote the variant. The briefing movie has to set it to 0 as well.
        g_UniformVariant = 1 - p.variant;
        Open(SCREEN_MOVIE_SELECTION);
        menus.Choose(p.row);
        EXPECT_EQ(s_MoviesStarted, ++started);
        EXPECT_EQ(s_StartedEntry, p.entry);
        EXPECT_EQ(s_StartedKind, p.kind);
        EXPECT_EQ(g_UniformVariant, p.variant);
        EXPECT_EQ(g_pMissionSequence->m_MovieFlag, 1);
    }
    // Back leads to the cheat menu.
    Open(SCREEN_MOVIE_SELECTION);
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_CHEAT);
}

// A campaign of twelve briefing movies, M00 to M11.
class TwelveMovies final : public CMissionSequence
{
public:
    // Returns 1 and fills in the name and kind for indices 0 to 11. Otherwise it returns 0 and
    // leaves both outputs alone, which is how the list finds its end.
    int32_t FindLevel(int32_t index, const char** name, int32_t* kind) override
    {
        static const char* names[] = {"M00", "M01", "M02", "M03", "M04", "M05",
                                      "M06", "M07", "M08", "M09", "M10", "M11"};
        if (index < 0 || index >= 12)
            return 0;
        *name = names[index];
        *kind = ENTRY_KIND_BRIEFING_MOVIE;
        return 1;
    }
};

TEST_F(CheatMovieMenusTest, WrappingTheSelectionScrollsALongListByOneRow)
{
    TwelveMovies twelve;
    CMissionSequence* saved = g_pMissionSequence;
    // Must come before the screen opens, since the list is built from the current sequence.
    g_pMissionSequence = &twelve;
    Open(SCREEN_MOVIE_SELECTION);
    auto* menu = static_cast<CMovieSelectionMenu*>(getMenuScreen(SCREEN_MOVIE_SELECTION));
    ASSERT_EQ(menu->GetMovieCount(), 12);
    // Seven steps from row 0 reach row 7, the last of the eight visible rows, whose id is 21020 +
    // 7.
    for (int32_t i = 0; i < 7; ++i)
        Press(CONTROL_MENU_DOWN);
    EXPECT_EQ(menus.Widget()->GetSelectedId(), 21027);
    // Down on the last row: the window moves down until M11 is on row 7.
    const int32_t expected[] = {1, 2, 3, 4, 4};
    // With twelve movies and eight rows the window can start no lower than 12 - 8 = 4, so the
    // fifth press changes nothing. The selection stays on row 7 while the movies move under it.
    for (int32_t first : expected)
    {
        Press(CONTROL_MENU_DOWN);
        EXPECT_EQ(menu->GetFirstVisible(), first);
        EXPECT_EQ(menus.Widget()->GetSelectedId(), 21027);
    }
    char label[16];
    // Rows count from the top of the window: first visible 4 plus row 7 is movie 11.
    menu->GetRowLabel(7, label, sizeof(label));
    EXPECT_STREQ(label, "M11PAL");
    // Up from row 0 moves it back up.
    for (int32_t i = 0; i < 7; ++i)
        Press(CONTROL_MENU_UP);
    // The seven presses before this only bring the selection up to row 0. This one moves the
    // window from 4 to 3.
    Press(CONTROL_MENU_UP);
    EXPECT_EQ(menu->GetFirstVisible(), 3);
    EXPECT_EQ(menus.Widget()->GetSelectedId(), 21020);
    // The sequence is a local of this test and TearDown still uses the global pointer, so the old
    // one must be back before the body ends.
    g_pMissionSequence = saved;
}

// A campaign of one briefing movie and a story movie.
class TwoMovies final : public CMissionSequence
{
public:
    int32_t FindLevel(int32_t index, const char** name, int32_t* kind) override
    {
        if (index < 0 || index >= 2)
            return 0;
        *name = index ? "FIN" : "B01";
        *kind = index ? ENTRY_KIND_STORY_MOVIE : ENTRY_KIND_BRIEFING_MOVIE;
        return 1;
    }
};

TEST_F(CheatMovieMenusTest, AShortListStaysAtTheTopWhenTheSelectionWraps)
{
    TwoMovies two;
    CMissionSequence* saved = g_pMissionSequence;
    g_pMissionSequence = &two;
    Open(SCREEN_MOVIE_SELECTION);
    auto* menu = static_cast<CMovieSelectionMenu*>(getMenuScreen(SCREEN_MOVIE_SELECTION));
    // The list is shorter than the eight-row window, so there is nothing to scroll: the first
    // visible movie stays 0 and the selection stays on row 0.
    Press(CONTROL_MENU_UP);
    EXPECT_EQ(menu->GetFirstVisible(), 0);
    EXPECT_EQ(menus.Widget()->GetSelectedId(), 21020);
    // Eight presses are more than the list has rows, so the selection meets the bottom edge at
    // least once.
    for (int32_t i = 0; i < 8; ++i)
        Press(CONTROL_MENU_DOWN);
    EXPECT_EQ(menu->GetFirstVisible(), 0);
    g_pMissionSequence = saved;
}
} // namespace
