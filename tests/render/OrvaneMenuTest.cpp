// The menu widget driven by scripted input: test functions the screen would
// give, the typed-character queue and the mouse position.

#include "render/text/OrvaneMenu.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "platform/win/Win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Which scripted inputs are active this frame (by the data word).
int32_t g_Active[5];
// One function serves as all five input tests: the menu hands back the data word it was given for
// each test, and that word is the index into g_Active. It must stay within 0 to 4, as nothing here
// checks it.
int32_t Active(int32_t data)
{
    return g_Active[data];
}
// These values are both the data words passed to SetInputCallbacks and the indices into g_Active,
// so a new entry needs a larger array too.
enum
{
    IN_SELECT,
    IN_PREVIOUS,
    IN_NEXT,
    IN_LEFT,
    IN_RIGHT,
};

std::vector<int16_t> g_DrawnIds;
std::vector<uint16_t> g_DrawnFlags;
// Setup receives this as each entry's draw function. It pushes one id and one flags word per drawn
// entry, so the two vectors stay equally long and keep the drawing order.
void Record(int16_t id, int32_t, int32_t, int32_t, int32_t, uint16_t flags, int32_t)
{
    g_DrawnIds.push_back(id);
    g_DrawnFlags.push_back(flags);
}

// Sends the text through the same window-message entry that real keystrokes use. The cast to
// uint8_t keeps a byte above 127 from being sign-extended into a huge character code.
void Type(const char* text)
{
    for (const char* p = text; *p; ++p)
        InputWindowMessage(WM_CHAR, uintptr_t(uint8_t(*p)), 1);
}

class OrvaneMenuTest : public ::testing::Test
{
protected:
    // Makes room for six entries but adds five. items[5] stays free for the test that fills the
    // last place.
    void SetUp() override
    {
        std::memset(g_Active, 0, sizeof g_Active);
        g_DrawnIds.clear();
        g_DrawnFlags.clear();
        menu.SetClocks(&gameClock, &interfaceClock);
        interfaceClock.m_Time = 10000;
        ASSERT_EQ(menu.CreateMenuItems(int32_t(sizeof items / sizeof items[0])), 1);
        // Entry i gets id i + 1, data 100 + i and value i * 10. Id 3 is therefore index 2, with
        // data 102 and value 20; the tests below mix ids and indices, so keep the two apart.
        for (int16_t i = 0; i < 5; ++i)
        {
            items[i].Setup(int16_t(i + 1), 0, 100 + i, 0, 0, 0, i * 10, Record, 0, nullptr, 0);
            ASSERT_EQ(menu.AddItem(&items[i]), i);
            menu.CountEntry(&items[i]);
        }
        menu.SetLayout(COrvaneMenu::LAYOUT_COLUMN, 0);
        menu.SetArea(100, 100, 200, 300);
        menu.SetInputCallbacks(Active, Active, Active, Active, Active, IN_SELECT, IN_PREVIOUS, IN_NEXT,
                               IN_LEFT, IN_RIGHT);
        menu.SetState(COrvaneMenu::STATE_ACTIVE);
        // As the screens make their menus: open after a choice.
        menu.m_StayOpen = 1;
    }
    // The typed-character queue lives outside the menu, so characters left in it would reach the
    // next test. Popping goes on until it returns zero.
    void TearDown() override
    {
        StopTextInput();
        while (PopTextInputChar())
        {
        }
    }
    // Runs one update with at most one input active. Clearing the array first means an input lasts
    // exactly one frame, and the default of -1 gives a frame without input. The result is what
    // Update returns, such as the id of a confirmed entry or 0.
    int32_t Frame(int32_t input = -1)
    {
        std::memset(g_Active, 0, sizeof g_Active);
        if (input >= 0)
            g_Active[input] = 1;
        return menu.Update();
    }
    // Members are destroyed in reverse order, so the clocks outlive the menu that holds their
    // addresses.
    CGameClock gameClock, interfaceClock;
    COrvaneMenu menu{nullptr, nullptr, 0};
    CMenuItem items[6];
};

TEST_F(OrvaneMenuTest, EntriesBeyondTheMadeRoomAreRefused)
{
    CMenuItem extra[3];
    // The fixture took indices 0 to 4, so this entry gets the sixth and last place; the next two
    // get -1 and leave the number added at 6.
    EXPECT_EQ(menu.AddItem(&items[5]), 5);
    EXPECT_EQ(menu.AddItem(&extra[0]), -1);
    EXPECT_EQ(menu.AddItem(&extra[1]), -1);
    EXPECT_EQ(menu.GetEntriesAdded(), 6);
    // Counting more entries than were added changes nothing either.
    menu.CountEntry(&items[5]);
    menu.CountEntry(&extra[0]);
    EXPECT_EQ(menu.GetEntryCount(), 6);
    // Without a call to CreateMenuItems there is no room at all, so even the first entry is
    // refused. Asking for zero places reports 0 instead of 1.
    COrvaneMenu none(nullptr, nullptr, 0);
    EXPECT_EQ(none.AddItem(&extra[2]), -1);
    EXPECT_EQ(none.CreateMenuItems(0), 0);
}

TEST_F(OrvaneMenuTest, PopInEntriesStartTheirAnimationWithADelayByPosition)
{
    // The animator is a lambda without captures, so it can only reach a variable with static
    // storage. Static contents survive a repeated run in the same process, hence the clear.
    static std::vector<float> delays;
    delays.clear();
    COrvaneMenu::SetValueAnimator(
        [](float*, float target, float delay, float duration)
        {
            EXPECT_EQ(target, 256.0f);
            EXPECT_EQ(duration, 4.0f);
            delays.push_back(delay);
        },
        nullptr);
    COrvaneMenu popping(nullptr, nullptr, 0);
    ASSERT_EQ(popping.CreateMenuItems(3), 1);
    CMenuItem entries[3];
    entries[0].m_Flags = CMenuItem::FLAG_POP_IN;
    entries[1].m_Flags = CMenuItem::FLAG_POP_IN | CMenuItem::FLAG_POP_IN_NOW;
    entries[2].m_Flags = CMenuItem::FLAG_POP_IN;
    for (CMenuItem& entry : entries)
    {
        popping.AddItem(&entry);
        popping.CountEntry(&entry);
    }
    // The animator belongs to the class and not to one menu, so it would stay in force for later
    // tests if it were not taken out here.
    COrvaneMenu::SetValueAnimator(nullptr, nullptr);
    // The delay is 1 plus the position divided by 6: position 0 gives 1 and position 2 gives 1 +
    // 2/6. The middle entry carries FLAG_POP_IN_NOW and starts at 0 instead of 1 + 1/6.
    EXPECT_EQ(delays, (std::vector<float>{1.0f, 0.0f, 1.0f + 2.0f / 6.0f}));
}

TEST_F(OrvaneMenuTest, LayoutLookUpsAndDefaults)
{
    // Default cells of 50 x 50 at scale 1: pitches 56, five rows of 56 in 300.
    EXPECT_EQ(menu.GetRowPitch(), 56);
    EXPECT_EQ(menu.GetColumnPitch(), 56);
    EXPECT_EQ(menu.GetVisibleCount(), 5u);
    EXPECT_EQ(menu.GetItemValue(3), 20);
    EXPECT_EQ(menu.GetItemData(3), 102);
    // An unknown id gives value 0, which is also the real value of id 1. Only the data of -1 or
    // the null from FindItem tells a missing entry apart.
    EXPECT_EQ(menu.GetItemValue(99), 0);
    EXPECT_EQ(menu.GetItemData(99), -1);
    EXPECT_EQ(menu.FindItem(99), nullptr);
    // Three columns of 56 fit in the width of 200, so the middle one, counted from 0, is 1.
    EXPECT_EQ(menu.GetCentreColumn(), 1);
}

TEST_F(OrvaneMenuTest, SelectionWrapsSkipsDisabledAndStopsWithoutWrap)
{
    items[4].m_Flags = CMenuItem::FLAG_DISABLED;
    EXPECT_EQ(Frame(IN_PREVIOUS), 0);  // with a select test, moving chooses nothing
    EXPECT_EQ(menu.GetSelection(), 3); // wrapped past the disabled last entry
    // From index 3 the next entry is the disabled index 4, so the step passes over it and wraps to
    // 0.
    Frame(IN_NEXT);
    EXPECT_EQ(menu.GetSelection(), 0);
    menu.m_Wrap = 0;
    Frame(IN_PREVIOUS);
    EXPECT_EQ(menu.GetSelection(), 0);
    // Six presses are more than the three needed to get from 0 to 3, so the extra ones show that
    // the selection stays put at the end.
    for (int i = 0; i < 6; ++i)
        Frame(IN_NEXT);
    EXPECT_EQ(menu.GetSelection(), 3); // the disabled last entry is never reached

    // With nothing left to select, the search for an enabled entry has to end by itself and leave
    // the selection alone, in both directions and also in SelectFirstEnabled.
    for (CMenuItem& item : items)
        item.m_Flags = CMenuItem::FLAG_DISABLED;
    menu.m_Wrap = 1;
    Frame(IN_NEXT);
    Frame(IN_PREVIOUS);
    EXPECT_EQ(menu.GetSelection(), 3);
    menu.SelectFirstEnabled();
    EXPECT_EQ(menu.GetSelection(), 3);
}

TEST_F(OrvaneMenuTest, SelectConfirmsAndTheScrollDrawingOrderRotates)
{
    Frame(IN_NEXT);
    Frame(IN_NEXT);
    // Two steps down lead to index 2, and the confirmation returns its id, 3. The following frame
    // without input returns 0, so a choice is reported once.
    EXPECT_EQ(Frame(IN_SELECT), 3);
    EXPECT_EQ(menu.GetSelectedId(), 3);
    EXPECT_EQ(Frame(), 0);
    menu.Draw();
    // Scroll-drawing off: the selected entry first, the rest following it, wrapping.
    EXPECT_EQ(g_DrawnIds, (std::vector<int16_t>{3, 4, 5, 1, 2}));
    g_DrawnIds.clear();
    menu.SetLayout(COrvaneMenu::LAYOUT_COLUMN, 1);
    menu.Draw();
    EXPECT_EQ(g_DrawnIds, (std::vector<int16_t>{1, 2, 3, 4, 5}));
    g_DrawnIds.clear();
    // A collapsed menu still draws its selected entry and no other.
    menu.SetState(COrvaneMenu::STATE_COLLAPSED);
    menu.Draw();
    EXPECT_EQ(g_DrawnIds, (std::vector<int16_t>{3}));
    EXPECT_EQ(Frame(IN_NEXT), 0); // collapsed: no input
    EXPECT_EQ(menu.GetSelection(), 2);
}

TEST_F(OrvaneMenuTest, AConfirmationCollapsesAMenuThatDoesNotStayOpen)
{
    struct Case
    {
        int32_t stayOpen;
        int32_t stateAfter;
    };
    for (const Case& c : {Case{0, COrvaneMenu::STATE_COLLAPSED}, Case{1, COrvaneMenu::STATE_ACTIVE}})
    {
        // The first case leaves the menu collapsed and the selection moved, so state, flag and
        // selection are all set again for each case.
        menu.SetState(COrvaneMenu::STATE_ACTIVE);
        menu.m_StayOpen = c.stayOpen;
        menu.SetSelection(0, 1);
        Frame(IN_NEXT);
        EXPECT_EQ(Frame(IN_SELECT), 2) << "stay-open " << c.stayOpen;
        EXPECT_EQ(menu.GetState(), c.stateAfter) << "stay-open " << c.stayOpen;
        EXPECT_EQ(menu.m_StayOpen, c.stayOpen) << "the confirmation leaves the flag as the screen set it";
        // A collapsed menu takes no input until its screen opens it again.
        Frame(IN_NEXT);
        // The confirmed entry is index 1. Another step down reaches 2 in the menu that stayed
        // open, while the collapsed one remains at 1.
        EXPECT_EQ(menu.GetSelection(), c.stayOpen ? 2 : 1) << "stay-open " << c.stayOpen;
    }
}

TEST_F(OrvaneMenuTest, ChoicesSlidersAndSteppers)
{
    // A choice without a list of its own has two values, so each confirmation flips it: 0 to 1 and
    // back to 0.
    items[0].InitChoice();
    EXPECT_EQ(Frame(IN_SELECT), 1);
    EXPECT_EQ(items[0].m_ChoiceIndex, 1);
    Frame(IN_SELECT);
    EXPECT_EQ(items[0].m_ChoiceIndex, 0);

    // The first -1 ends the list, which gives five choices. Seven presses each way then show that
    // left and right stop at index 4 and index 0 and do not wrap.
    const int32_t five[8] = {10, 20, 30, 40, 50, -1, -1, -1};
    items[0].InitChoice();
    items[0].SetChoices(five);
    EXPECT_EQ(items[0].m_ChoiceCount, 5);
    for (int i = 0; i < 7; ++i)
        Frame(IN_RIGHT);
    EXPECT_EQ(items[0].m_ChoiceIndex, 4);
    for (int i = 0; i < 7; ++i)
        Frame(IN_LEFT);
    EXPECT_EQ(items[0].m_ChoiceIndex, 0);

    // A slider held right for one second moves by about 30 at any frame rate.
    for (int frames : {30, 100})
    {
        items[0].InitSlider();
        items[0].m_SliderMax = 100;
        interfaceClock.m_SmoothedFrameDelta = 1.0f / float(frames);
        // The step is about 30 times the smoothed frame time: 1.0 in each of 30 frames or 0.3 in
        // each of 100. Every frame that moves the slider returns the entry's id, 1. The maximum of
        // 100 is far enough away not to cut the movement short.
        for (int i = 0; i < frames; ++i)
            EXPECT_EQ(Frame(IN_RIGHT), 1);
        EXPECT_NEAR(items[0].m_SliderValue, 30.0f, 0.01f) << frames;
        EXPECT_EQ(items[0].m_MovedRight, 1);
    }
    // With a frame time of one second a single press moves about 30, so the first brings the
    // slider back to about 0 and the other four must be held at 0.
    interfaceClock.m_SmoothedFrameDelta = 1.0f;
    for (int i = 0; i < 5; ++i)
        Frame(IN_LEFT);
    EXPECT_FLOAT_EQ(items[0].m_SliderValue, 0.0f);

    // Three steps have the indices 0 to 2, so five presses to the right end at 2.
    items[0].m_Kind = CMenuItem::KIND_STEPPER;
    items[0].m_StepCount = 3;
    items[0].m_StepIndex = 0;
    for (int i = 0; i < 5; ++i)
        Frame(IN_RIGHT);
    EXPECT_EQ(items[0].m_StepIndex, 2);
    Frame(IN_LEFT);
    EXPECT_EQ(items[0].m_StepIndex, 1);
}

TEST_F(OrvaneMenuTest, EditFieldsTakeTypedTextByTheirRules)
{
    char buffer[8] = "";
    items[1].InitEdit();
    // The size counts the terminating zero, so 8 leaves room for 7 characters. A size of 256 and a
    // null buffer are both refused with 0.
    ASSERT_EQ(items[1].SetEditBuffer(buffer, 8, 0), 1);
    EXPECT_EQ(items[1].SetEditBuffer(buffer, 256, 0), 0);
    EXPECT_EQ(items[1].SetEditBuffer(nullptr, 8, 0), 0);
    Frame(IN_NEXT); // onto the edit field: the text queue starts
    // The second space is accepted because "ab" already stands before it; a space is refused only
    // as the first character.
    Type(" a|b cdefghij");
    Frame();
    // The leading space and "|" are refused; the text stops at 7 characters.
    EXPECT_STREQ(buffer, "ab cdef");
    InputWindowMessage(WM_CHAR, 8, 1); // backspace
    InputWindowMessage(WM_CHAR, 8, 1);
    Frame();
    EXPECT_STREQ(buffer, "ab cd");
    StartTextInput();
    InputWindowMessage(WM_CHAR, 'X', 1);
    Frame();
    EXPECT_STREQ(buffer, "ab cdX");
    EXPECT_EQ(items[1].m_Cursor, 6);

    // In this mode the letters of "a1b2" are dropped one by one while the digits around them are
    // kept.
    items[1].m_CharMode = CMenuItem::CHARS_DIGITS;
    items[1].ClearEdit();
    StartTextInput();
    Type("a1b2");
    Frame();
    EXPECT_STREQ(buffer, "12");
    // Home, then overwrite mode.
    StartTextInput();
    InputWindowMessage(WM_CHAR, uintptr_t(TEXT_HOME), 1);
    InputWindowMessage(WM_CHAR, uintptr_t(TEXT_INSERT), 1);
    // The cursor stands before "12". The 9 overwrites the 1, giving "92", and Delete then removes
    // the 2. Had the 9 been inserted, "912" would have become "92".
    Type("9");
    InputWindowMessage(WM_CHAR, uintptr_t(TEXT_DELETE), 1);
    Frame();
    EXPECT_STREQ(buffer, "9");
    EXPECT_EQ(items[1].IsAllowedChar('|'), 0);
    items[1].m_CharMode = CMenuItem::CHARS_NONE;
    EXPECT_EQ(items[1].IsAllowedChar('a'), 0);
    items[1].m_CharMode = CMenuItem::CHARS_LETTERS_DIGITS_SPACE;
    EXPECT_EQ(items[1].IsAllowedChar(' '), 1);
    EXPECT_EQ(items[1].IsAllowedChar('-'), 0);
}

TEST_F(OrvaneMenuTest, WipeOpensOverTheOpenTimeOnTheGameClock)
{
    // With an open time of 0 the first update already ends the opening.
    menu.SetOpenTime(0);
    menu.StartSlide();
    menu.SetState(COrvaneMenu::STATE_OPENING);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(menu.GetState(), COrvaneMenu::STATE_ACTIVE);

    menu.SetOpenTime(1000);
    menu.StartSlide();
    // The wipe starts at the full height of the area, 300, and shrinks with the game clock:
    // halfway through the 1000 ms it is 150.
    EXPECT_EQ(menu.GetWipeOffsetY(), 300);
    menu.SetState(COrvaneMenu::STATE_OPENING_2);
    gameClock.m_Time += 500;
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(menu.GetWipeOffsetY(), 150);
    menu.Draw();
    // Only rows at or below area y + offset are drawn: 100 + 150.
    EXPECT_EQ(g_DrawnIds.size(), 2u);
    // This makes 1100 ms in all, past the open time. The offset has to stop at 0 and not turn
    // negative.
    gameClock.m_Time += 600;
    Frame();
    EXPECT_EQ(menu.GetWipeOffsetY(), 0);
    EXPECT_EQ(menu.GetState(), COrvaneMenu::STATE_ACTIVE);
    EXPECT_EQ(menu.GetSelection(), 0);

    menu.SetState(COrvaneMenu::STATE_INACTIVE);
    EXPECT_EQ(Frame(IN_NEXT), 0);
    EXPECT_EQ(menu.GetSelection(), 0);
    COrvaneMenu empty(nullptr, nullptr, 0);
    empty.SetState(COrvaneMenu::STATE_ACTIVE);
    // An active menu without entries returns -1, which sets it apart from the 0 of a frame in
    // which nothing was chosen.
    EXPECT_EQ(empty.Update(), -1);
}

// Keys pressed while a menu still opens (its wipe or its entries' unrolling)
// are not lost: the first ends the opening and counts in its own frame.
TEST_F(OrvaneMenuTest, KeysPressedWhileTheMenuOpensEndTheOpeningAndCount)
{
    const int32_t states[] = {COrvaneMenu::STATE_OPENING, COrvaneMenu::STATE_OPENING_2,
                              COrvaneMenu::STATE_UNROLLING};
    for (int32_t state : states)
    {
        menu.SelectFirstEnabled();
        menu.SetOpenTime(1000);
        menu.StartSlide();
        menu.SetState(state);
        EXPECT_EQ(Frame(), 0) << state;
        EXPECT_EQ(menu.GetState(), state) << "still opening without a key";
        // The key ends the opening and also moves from index 0 to 1, so the second press reaches
        // id 3. If the first press only ended the opening, the id would be 2.
        EXPECT_EQ(Frame(IN_NEXT), 0) << state;
        EXPECT_EQ(menu.GetState(), COrvaneMenu::STATE_ACTIVE) << state;
        EXPECT_EQ(menu.GetWipeOffsetY(), 0) << state;
        EXPECT_EQ(Frame(IN_NEXT), 0) << state;
        EXPECT_EQ(menu.GetSelectedId(), 3) << "Down, Down: the third entry, state " << state;
    }
    // A choice made while the entries unroll chooses the selected entry.
    menu.SelectFirstEnabled();
    menu.SetState(COrvaneMenu::STATE_UNROLLING);
    // The confirmation counts in the frame that ends the unrolling. The menu is active afterwards
    // because SetUp set m_StayOpen; otherwise the choice would have collapsed it.
    EXPECT_EQ(Frame(IN_SELECT), 1);
    EXPECT_EQ(menu.GetState(), COrvaneMenu::STATE_ACTIVE);
    menu.SetState(COrvaneMenu::STATE_UNROLLING);
    EXPECT_EQ(Frame(IN_PREVIOUS), 0);
    EXPECT_EQ(menu.GetSelectedId(), 5) << "up from the first wraps to the last";
}

// A menu that opens under a pointer resting on one of its rows keeps its
// own selection: only a move of the pointer picks.
TEST_F(OrvaneMenuTest, AMenuOpeningUnderARestingPointerPicksNothingUntilItMoves)
{
    // The mouse tests build their own menu with 1 as the last argument, where the fixture's menu
    // has 0. It shares the fixture's items.
    COrvaneMenu mouse(nullptr, nullptr, 1);
    mouse.SetClocks(&gameClock, &interfaceClock);
    ASSERT_EQ(mouse.CreateMenuItems(6), 1);
    for (int i = 0; i < 6; ++i)
        mouse.AddItem(&items[i]);
    g_CursorX = 120;
    g_CursorY = 100 + 112 + 10; // over the third row
    // The second round repeats the opening after the menu has already seen the pointer, so laying
    // it out again must not make a resting pointer count as moved.
    for (int32_t opening = 0; opening < 2; ++opening)
    {
        // Laid out as the screens lay a menu out each time it opens.
        mouse.ResetSelection();
        for (int i = 0; i < 6; ++i)
        {
            items[i].Setup(int16_t(i + 1), 0, 0, 0, 0, 0, 0, Record, 0, nullptr, 0);
            mouse.CountEntry(&items[i]);
        }
        mouse.SetLayout(COrvaneMenu::LAYOUT_COLUMN, 1);
        mouse.SetCellWidth(200);
        mouse.SetCellHeight(50);
        mouse.SetArea(100, 100, 200, 300);
        mouse.SetInputCallbacks(Active, Active, Active, nullptr, nullptr, IN_SELECT, IN_PREVIOUS, IN_NEXT, 0,
                                0);
        mouse.SetState(COrvaneMenu::STATE_UNROLLING);
        std::memset(g_Active, 0, sizeof g_Active);
        mouse.Update();
        mouse.SetState(COrvaneMenu::STATE_ACTIVE);
        mouse.Update();
        EXPECT_EQ(mouse.GetSelection(), 0) << "opening " << opening;
        // Down counts from the menu's own selection.
        g_Active[IN_NEXT] = 1;
        // One step from the menu's own selection gives index 1. Had the resting pointer picked the
        // third row, this would be 3.
        mouse.Update();
        g_Active[IN_NEXT] = 0;
        EXPECT_EQ(mouse.GetSelection(), 1) << "opening " << opening;
    }
    g_CursorY = 100 + 56 + 20; // moved onto the second row
    mouse.Update();
    EXPECT_EQ(mouse.GetSelection(), 1);
    // y is 288 and the fourth row covers 268 to 318, so this move changes the selection from 1 to
    // 3. The move before it landed on the row already selected.
    g_CursorY = 100 + 168 + 20; // the fourth
    mouse.Update();
    EXPECT_EQ(mouse.GetSelection(), 3);
    // The cursor position is global, so it is put back for the tests that follow.
    g_CursorX = g_CursorY = 0;
}

TEST_F(OrvaneMenuTest, MousePicksEntriesAndTheWheelScrollsOncePer100ms)
{
    COrvaneMenu mouse(nullptr, nullptr, 1);
    mouse.SetClocks(&gameClock, &interfaceClock);
    ASSERT_EQ(mouse.CreateMenuItems(6), 1);
    for (int i = 0; i < 6; ++i)
    {
        mouse.AddItem(&items[i]);
        items[i].Setup(int16_t(i + 1), 0, 0, 0, 0, 0, 0, Record, 0, nullptr, 0);
        mouse.CountEntry(&items[i]);
    }
    items[2].m_Flags = CMenuItem::FLAG_DISABLED;
    mouse.SetLayout(COrvaneMenu::LAYOUT_COLUMN, 1);
    mouse.SetArea(100, 100, 200, 160); // two rows of 56 (rounded): two visible
    mouse.SetState(COrvaneMenu::STATE_ACTIVE);
    EXPECT_EQ(mouse.GetVisibleCount(), 2u);
    g_CursorX = 120;
    g_CursorY = 100 + 56 + 10; // the second row
    mouse.Update();
    EXPECT_EQ(mouse.GetSelection(), 1);
    g_CursorY = 100 + 112 + 10; // the third row: disabled, not picked
    mouse.Update();
    EXPECT_EQ(mouse.GetSelection(), 1);
    EXPECT_EQ(mouse.HasMouseMoved(), 0);

    // The delta is set once and still scrolls on later updates; only the interface clock holds it
    // back. The first row goes to 1 at once, stays there after 50 ms and becomes 2 after 100 ms.
    mouse.m_WheelDelta = -1;
    mouse.Update();
    EXPECT_EQ(mouse.GetFirstVisible(), 1);
    interfaceClock.m_Time += 50;
    mouse.Update();
    EXPECT_EQ(mouse.GetFirstVisible(), 1); // within 100 ms
    interfaceClock.m_Time += 50;
    mouse.Update();
    EXPECT_EQ(mouse.GetFirstVisible(), 2);
    // A positive delta scrolls back towards the start, from 2 to 1.
    mouse.m_WheelDelta = 1;
    interfaceClock.m_Time += 100;
    mouse.Update();
    EXPECT_EQ(mouse.GetFirstVisible(), 1);
    g_CursorX = g_CursorY = 0;
}

TEST_F(OrvaneMenuTest, ChoiceArrowBoxesAndToggleTakeMouseClicks)
{
    COrvaneMenu mouse(nullptr, nullptr, 1);
    mouse.SetClocks(&gameClock, &interfaceClock);
    ASSERT_EQ(mouse.CreateMenuItems(2), 1);
    const int32_t five[8] = {1, 2, 3, 4, 5, -1, -1, -1};
    items[0].Setup(1, 0, 0, 0, 0, 1, 0, Record, 0, nullptr, 0);
    items[0].InitChoice();
    items[0].SetChoices(five);
    // Starting at the middle value leaves room for a step by either arrow.
    items[0].m_ChoiceIndex = 2;
    items[1].Setup(2, 0, 0, 0, 0, 1, 0, Record, 0, nullptr, 0);
    items[1].InitChoice();
    for (int i = 0; i < 2; ++i)
    {
        mouse.AddItem(&items[i]);
        mouse.CountEntry(&items[i]);
    }
    mouse.SetLayout(COrvaneMenu::LAYOUT_COLUMN, 1);
    mouse.SetArea(100, 100, 200, 300);
    mouse.SetState(COrvaneMenu::STATE_ACTIVE);
    mouse.SetArrowBoxes(MenuBox{2, 5, 12, 25}, MenuBox{0, 0, 10, 10});
    // Cells of 50: centred column arrows from 100 + 25 + 2 + 12, ending at 100 + 50 - 2 + 12.
    EXPECT_EQ(items[0].m_LeftBox.left, 139);
    EXPECT_EQ(items[0].m_LeftBox.right, 149);
    EXPECT_EQ(items[0].m_RightBox.right, 160);
    EXPECT_EQ(items[0].m_LeftBox.top, 105);
    EXPECT_EQ(items[1].m_LeftBox.top, 105 + 56);
    EXPECT_EQ(items[1].m_ToggleBox.left, 137);

    g_CursorX = 140;
    g_CursorY = 110;
    // The button state is not cleared between the updates below, so each of them counts as a
    // click: left arrow 2 to 1, right arrow back to 2, then the toggle.
    g_MouseButtonStates[0] = 1; // pressed this frame
    EXPECT_EQ(mouse.IsMouseOnLeftArrow(), 1);
    EXPECT_EQ(mouse.Update(), 1);
    EXPECT_EQ(items[0].m_ChoiceIndex, 1);
    g_CursorX = 155;
    mouse.Update();
    EXPECT_EQ(items[0].m_ChoiceIndex, 2);
    // The two-value entry toggles by its toggle box.
    g_CursorX = 150;
    g_CursorY = 100 + 56 + 10;
    mouse.Update();
    EXPECT_EQ(mouse.GetSelection(), 1);
    EXPECT_EQ(items[1].m_ChoiceIndex, 1);
    g_MouseButtonStates[0] = 0;
    g_CursorX = g_CursorY = 0;
}

TEST_F(OrvaneMenuTest, CarouselStepsSmoothlyAndDrawsTheCentreSpan)
{
    menu.SetLayout(COrvaneMenu::LAYOUT_COLUMN_UP, 0);
    menu.SetInputMode(1);
    menu.SetScrollRate(4.0f);
    // 4 entries a second times 0.1 s moves 0.4 of an entry per frame. The frame with the key only
    // starts the motion, then 0.4, 0.8 and 1.2 follow, and passing 1 changes the selection.
    gameClock.m_FrameDelta = 0.1f;
    Frame(IN_NEXT); // starts moving on
    EXPECT_EQ(menu.GetSelection(), 0);
    Frame();
    Frame();
    EXPECT_EQ(menu.GetSelection(), 0);
    Frame();
    EXPECT_EQ(menu.GetSelection(), 1); // 4 a second x 0.1 s x 3 passed one entry, then it stops
    Frame();
    EXPECT_EQ(menu.GetSelection(), 1);
    Frame(IN_NEXT);
    Frame(IN_PREVIOUS); // moving on: the opposite test stops the motion
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(menu.GetSelection(), 1);
    g_DrawnIds.clear();
    menu.Draw();
    // The selection is index 1, so it is drawn with one neighbour on each side although five rows
    // would fit.
    EXPECT_EQ(g_DrawnIds, (std::vector<int16_t>{1, 2, 3}));
    menu.SetInputMode(0);
    menu.SetLayout(COrvaneMenu::LAYOUT_COLUMN, 0);
}

} // namespace
