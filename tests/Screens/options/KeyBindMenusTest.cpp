// The key binding and mouse screens on the mapper calls: a control rebound
// from the screen by capturing an input and read back through the mapper,
// the modifier sets, the keys that cannot be bound, clearing and defaults.

#include "Screens/options/KeyBindMenus.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/options/MenuProfile.h"
#include "Tessaro3/Core/Input.h"
#include "render/text/MenuItem.h"
#include "support/demo/MenuDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
std::set<int32_t> s_Keys;
std::vector<std::string> s_Loaded;

int32_t Row(const char* name)
{
    const KeyBindRow* rows = keyBindTable();
    for (int32_t row = 0; rows[row].control; ++row)
        if (std::string(rows[row].control) == name)
            return row;
    return -1;
}

// The binding items one draw of the list showed, and the flags of the last.
struct DrawnItems
{
    int32_t count = 0;
    uint16_t lastFlags = 0;
};
DrawnItems s_Drawn;

void CountDrawn(int16_t, int32_t, int32_t, int32_t, int32_t, uint16_t flags, int32_t)
{
    ++s_Drawn.count;
    s_Drawn.lastFlags = flags;
}

class KeyBindMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedKeys = g_pfnSmallMenuKeyPressed;
        savedMapper = g_MapperCalls;
        g_MapperCalls = inMemoryMapperCalls();
        g_MapperCalls.clearPlayer(0);
        g_pfnSmallMenuKeyPressed = [](int32_t key) { return int32_t(s_Keys.count(key)); };
        s_Keys.clear();
        s_Loaded.clear();
        g_MapperCalls.loadKeyFile = [](const char* file, int32_t)
        {
            s_Loaded.push_back(file);
            return 1;
        };
    }
    void TearDown() override
    {
        ClearInput();
        g_MapperCalls.clearPlayer(0);
        g_MapperCalls = savedMapper;
        g_pfnSmallMenuKeyPressed = savedKeys;
    }
    static void ClearInput()
    {
        for (int32_t& state : g_KeyStates)
            state = 0;
        for (int32_t& state : g_MouseButtonStates)
            state = 0;
        while (IsCapturingInput())
            UpdateInputCapture();
    }
    int32_t Get(const char* control, int32_t slot) { return g_MapperCalls.getMapping(0, slot, Row(control)); }
    void Set(const char* control, int32_t slot, int32_t code)
    {
        g_MapperCalls.setMapping(0, slot, Row(control), code);
    }
    CKeyBindMenu* Open()
    {
        goToScreen(SCREEN_KEY_BINDINGS);
        menus.Settle();
        EXPECT_EQ(getCurrentScreen(), SCREEN_KEY_BINDINGS);
        return static_cast<CKeyBindMenu*>(getMenuScreen(SCREEN_KEY_BINDINGS));
    }
    // Presses a key of the game's numbering for one frame.
    void Key(int32_t key)
    {
        s_Keys = {key};
        menus.Frame();
        s_Keys.clear();
    }
    // The list's selection on the row's first binding item, or on the one
    // that many items after it.
    void SelectRow(CKeyBindMenu* screen, const char* control, int32_t after = 0)
    {
        COrvaneMenu* list = screen->GetList();
        for (int32_t i = 0; i < list->GetEntryCount(); ++i)
        {
            CMenuItem* item = list->FindItem(int16_t(4291 + i));
            if (item && (item->m_Value & 0xFFFF) == Row(control) && (item->m_Flags & 0x2000))
            {
                item = list->FindItem(int16_t(4291 + i + after));
                ASSERT_NE(item, nullptr) << control;
                list->SetSelection(i + after, item->m_Id);
                return;
            }
        }
        ADD_FAILURE() << control;
    }
    // The input layer sees the key go down and up again during a capture.
    void Capture(int32_t* states, int32_t index)
    {
        UpdateInputCapture();
        states[index] = BUTTON_HELD;
        UpdateInputCapture();
        states[index] = 0;
        UpdateInputCapture();
        menus.Frame();
    }

    MenuDriver menus;
    SmallMenuKeyTest savedKeys = nullptr;
    MapperCalls savedMapper{};
};
} // namespace

TEST_F(KeyBindMenusTest, AControlReboundFromTheScreenReadsBackThroughTheMapper)
{
    Set("FORWARD", 0, 17);
    Set("TURN_LEFT", 0, 30);
    Set("ORDER_ADVANCE", 0, 30);
    CKeyBindMenu* screen = Open();
    // Each row: its heading, then its bindings or empty items (two at least).
    EXPECT_EQ(screen->GetList()->GetEntryCount(), KEY_BIND_ROWS * 3);

    SelectRow(screen, "FORWARD");
    Key(28);
    ASSERT_EQ(screen->IsCapturing(), 1);
    EXPECT_EQ(screen->GetLeftHint(), 0u);
    Capture(g_KeyStates, 30);
    EXPECT_EQ(screen->IsCapturing(), 0);
    // The key replaced the control's key and left the other control of the
    // same (empty) modifier set; the ORDER-modified control keeps it.
    EXPECT_EQ(Get("FORWARD", 0), 30);
    EXPECT_EQ(Get("FORWARD", 1), NO_INPUT);
    EXPECT_EQ(Get("TURN_LEFT", 0), NO_INPUT);
    EXPECT_EQ(Get("ORDER_ADVANCE", 0), 30);

    // A mouse button takes a free slot beside the key.
    SelectRow(screen, "FORWARD");
    Key(28);
    Capture(g_MouseButtonStates, 1);
    EXPECT_EQ(Get("FORWARD", 0), 30);
    EXPECT_EQ(Get("FORWARD", 1), 0x40001);
}

// A key captured on a control's alternative key replaces that one and keeps
// the first; on an empty item it replaces the control's key.
TEST_F(KeyBindMenusTest, AKeyBoundOnTheAlternativeReplacesTheAlternative)
{
    Set("FORWARD", 0, 17);  // W
    Set("FORWARD", 1, 328); // the up arrow
    Set("BACKWARD", 0, 31); // S
    CKeyBindMenu* screen = Open();
    SelectRow(screen, "FORWARD", 1);
    Key(28);
    ASSERT_EQ(screen->IsCapturing(), 1);
    Capture(g_KeyStates, 37);
    EXPECT_EQ(Get("FORWARD", 0), 17);
    EXPECT_EQ(Get("FORWARD", 1), 37);

    SelectRow(screen, "BACKWARD", 1); // the row's empty item
    Key(28);
    Capture(g_KeyStates, 38);
    EXPECT_EQ(Get("BACKWARD", 0), 38);
    EXPECT_EQ(Get("BACKWARD", 1), NO_INPUT);
}

TEST_F(KeyBindMenusTest, TheBindingListUnrollsAndAKeyPressedMeanwhileCounts)
{
    Set("FORWARD", 0, 17);
    goToScreen(SCREEN_KEY_BINDINGS);
    menus.Frame();
    auto* screen = static_cast<CKeyBindMenu*>(getMenuScreen(SCREEN_KEY_BINDINGS));
    COrvaneMenu* list = screen->GetList();
    ASSERT_EQ(list->GetState(), COrvaneMenu::STATE_UNROLLING);
    // A page of 24 rows, as the interface sheet's layout gives (the test
    // runs without the sheet).
    list->SetArea(list->GetAreaX(), list->GetAreaY(), list->GetAreaWidth(),
                  int16_t(24 * list->GetRowPitch()));
    ASSERT_EQ(list->GetVisibleCount(), 24u);
    const int32_t selected = list->GetSelection();
    ASSERT_GT(list->GetEntryCount(), int32_t(list->GetVisibleCount()));
    std::vector<MenuDrawFunction> draws;
    for (int32_t i = 0; i < list->GetEntryCount(); ++i)
    {
        CMenuItem* item = list->FindItem(int16_t(4291 + i));
        ASSERT_NE(item, nullptr);
        draws.push_back(item->m_pfnDraw);
        item->m_pfnDraw = CountDrawn;
    }

    // Each draw while unrolling shows the first rows the reveal has reached,
    // the newest one marked.
    std::vector<int32_t> shown;
    int32_t frames = 0;
    while (list->GetState() == COrvaneMenu::STATE_UNROLLING && frames++ < 200)
    {
        const float reveal = list->m_RevealProgress;
        s_Drawn = {};
        if (reveal == 1.0f)
        {
            menus.Frame();
            break;
        }
        menus.Frame();
        ASSERT_EQ(s_Drawn.count, int32_t(float(list->GetVisibleCount()) * reveal)) << reveal;
        if (s_Drawn.count > 0)
        {
            EXPECT_TRUE(s_Drawn.lastFlags & CMenuItem::FLAG_REVEALING);
        }
        EXPECT_EQ(list->GetSelection(), selected);
        shown.push_back(s_Drawn.count);
    }
    // Opened over several frames from nothing, then wholly shown and active.
    ASSERT_EQ(list->GetState(), COrvaneMenu::STATE_ACTIVE) << frames;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), 0);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](int32_t n) { return n > 0 && n < int32_t(list->GetVisibleCount()); }));
    EXPECT_EQ(s_Drawn.count, int32_t(list->GetVisibleCount()));
    EXPECT_FALSE(s_Drawn.lastFlags & CMenuItem::FLAG_REVEALING);
    for (int32_t i = 0; i < list->GetEntryCount(); ++i)
        list->FindItem(int16_t(4291 + i))->m_pfnDraw = draws[size_t(i)];

    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
    menus.Frame();
    EXPECT_GT(list->GetSelection(), selected);

    // Entered again, Down pressed while it unrolls ends the unrolling and counts.
    goToScreen(SCREEN_KEY_BINDINGS);
    // Once faded in, while the list still unrolls.
    for (int32_t i = 0; i < 100 && (g_FadeInPending || g_FadeOutPending); ++i)
        menus.Frame();
    ASSERT_EQ(list->GetState(), COrvaneMenu::STATE_UNROLLING);
    const int32_t again = list->GetSelection();
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
    menus.Frame();
    EXPECT_EQ(list->GetState(), COrvaneMenu::STATE_ACTIVE);
    EXPECT_GT(list->GetSelection(), again);
}

TEST_F(KeyBindMenusTest, EscapeTabAndF1KeepTheCaptureRunning)
{
    CKeyBindMenu* screen = Open();
    SelectRow(screen, "FIRE");
    Key(28);
    for (int32_t key : {1, 15, 59})
    {
        Capture(g_KeyStates, key);
        EXPECT_EQ(screen->IsCapturing(), 1) << key;
        EXPECT_EQ(getCurrentScreen(), SCREEN_KEY_BINDINGS);
    }
    Capture(g_KeyStates, 57);
    EXPECT_EQ(screen->IsCapturing(), 0);
    EXPECT_EQ(Get("FIRE", 0), 57);
}

TEST_F(KeyBindMenusTest, BackspaceClearsABindingAndTheDefaultsReloadTheKeyFile)
{
    Set("ACTION", 0, 18);
    CKeyBindMenu* screen = Open();
    SelectRow(screen, "ACTION");
    Key(14);
    EXPECT_EQ(Get("ACTION", 0), NO_INPUT);
    // On an empty item nothing changes.
    SelectRow(screen, "ACTION");
    Key(14);
    EXPECT_EQ(Get("ACTION", 0), NO_INPUT);

    Set("GO", 2, 19);
    Key(15); // Tab: the defaults button has the focus
    EXPECT_EQ(screen->GetWidget()->GetSelectedId(), 4081);
    MenuDriver::s_Controls[0][CONTROL_MENU_FORWARD] = CONTROL_PRESSED | CONTROL_HELD;
    menus.Frame();
    EXPECT_EQ(Get("GO", 2), NO_INPUT);
    EXPECT_EQ(s_Loaded, std::vector<std::string>{"default.key"});

    menus.Back();
    EXPECT_EQ(getCurrentScreen(), 7);
}

TEST_F(KeyBindMenusTest, AClickOnTheDefaultsButtonLoadsNothing)
{
    Set("GO", 2, 19);
    CKeyBindMenu* screen = Open();
    Key(15); // Tab: the defaults button has the focus
    ASSERT_EQ(screen->GetWidget()->GetSelectedId(), 4081);
    const int32_t savedX = g_CursorX, savedY = g_CursorY;
    const ScreenRect box = screen->DefaultsBox();
    g_CursorX = (box.left + box.right) / 2;
    g_CursorY = (box.top + box.bottom) / 2;
    g_MouseButtonStates[0] = BUTTON_PRESSED;
    menus.Frame();
    g_CursorX = savedX;
    g_CursorY = savedY;
    EXPECT_EQ(Get("GO", 2), 19);
    EXPECT_TRUE(s_Loaded.empty());
    EXPECT_EQ(screen->GetWidget()->GetSelectedId(), 4081);
}

TEST_F(KeyBindMenusTest, AControllerAxisBindsItsPairAndASecondKeyReplacesTheFirst)
{
    CKeyBindMenu* screen = Open();
    screen->AssignBinding(Row("TURN_RIGHT"), 0x10005);
    EXPECT_EQ(Get("TURN_LEFT", 0), 0x10003);
    EXPECT_EQ(Get("TURN_RIGHT", 0), 0x10004);
    screen->AssignBinding(Row("WALK"), 42);
    screen->AssignBinding(Row("WALK"), 54);
    EXPECT_EQ(Get("WALK", 0), 54);
    EXPECT_EQ(Get("WALK", 1), NO_INPUT);
}

TEST_F(KeyBindMenusTest, TheMouseScreenWritesTheSensitivitiesAndSwitches)
{
    struct Row
    {
        float slider, sensitivity;
    };
    for (const Row& row : {Row{16, 100}, Row{8, 200}, Row{0, 300}})
    {
        EXPECT_EQ(mouseSensitivity(row.slider), row.sensitivity);
        EXPECT_EQ(mouseSliderValue(row.sensitivity), int32_t(row.slider));
    }
    g_pMenuProfile->SetDefaults();
    goToScreen(SCREEN_MOUSE);
    menus.Settle();
    CMenuItem* slider = menus.Widget()->FindItem(4071);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->m_SliderValue, 8.0f);
    slider->m_SliderValue = 15.0f;
    MenuDriver::s_Controls[0][CONTROL_MENU_RIGHT] = CONTROL_PRESSED | CONTROL_HELD;
    menus.Frame();
    EXPECT_EQ(g_pMenuProfile->GetMouseSensitivity(0), mouseSensitivity(slider->m_SliderValue));
    EXPECT_LT(g_pMenuProfile->GetMouseSensitivity(0), 200.0f);
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), 7);
    g_pMenuProfile->SetDefaults();
}

namespace
{
// Where the mouse screen's entries were last drawn, by id (4071-4074).
int32_t s_DrawnX[4], s_DrawnY[4];
MenuDrawFunction s_Draw[4];
void RecordDrawn(int16_t id, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t flags, int32_t user)
{
    s_DrawnX[id - 4071] = x;
    s_DrawnY[id - 4071] = y;
    s_Draw[id - 4071](id, x, y, w, h, flags, user);
}
} // namespace

TEST_F(KeyBindMenusTest, TheMouseScreensSignsAndYesNoAnswerTheMouseWhereTheyAreDrawn)
{
    g_pMenuProfile->SetDefaults();
    goToScreen(SCREEN_MOUSE);
    menus.Settle();
    COrvaneMenu* widget = menus.Widget();
    for (int16_t id = 4071; id <= 4074; ++id)
    {
        CMenuItem* item = widget->FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        s_Draw[id - 4071] = item->m_pfnDraw;
        item->m_pfnDraw = RecordDrawn;
    }
    menus.Frame();
    // A slider step is 30 units a second of the smoothed frame time.
    menus.clock.m_SmoothedFrameDelta = 0.05f;
    const int32_t savedX = g_CursorX, savedY = g_CursorY;

    // Each value box lies right of its 256-pixel label box and 12 pixels of
    // gap, 256 pixels wide: "-" at its left end, "+" at its right end, and a
    // choice of two toggles on a click anywhere on it.
    struct Click
    {
        int16_t id;
        int32_t inBox; // pixels from the value box's left edge
        float sliderChange;
        int32_t toggles;
    };
    const Click clicks[] = {
        {4071, 252, +1.5f, 0}, {4071, 4, -1.5f, 0},  {4072, 4, -1.5f, 0},
        {4073, 128, 0.0f, 1},  {4074, 128, 0.0f, 1}, {4073, 30, 0.0f, 1},
    };
    for (const Click& click : clicks)
    {
        CMenuItem* item = widget->FindItem(click.id);
        const int32_t k = click.id - 4071;
        const float sliderBefore = item->m_SliderValue;
        const int32_t switchBefore = k >= 2 ? g_pMenuProfile->GetMouseSwitch(k - 2) : 0;
        // The pointer comes over the entry (which it selects), then the
        // button goes down.
        g_CursorX = s_DrawnX[k] + 256 + 12 + click.inBox;
        g_CursorY = s_DrawnY[k] + widget->GetCellHeight() / 2;
        menus.Frame();
        ASSERT_EQ(widget->GetSelectedId(), click.id) << click.id;
        menus.Advance(200);
        g_MouseButtonStates[0] = BUTTON_PRESSED;
        menus.Frame();
        g_MouseButtonStates[0] = 0;
        if (k < 2)
        {
            EXPECT_FLOAT_EQ(item->m_SliderValue, sliderBefore + click.sliderChange)
                << click.id << " at " << click.inBox;
            EXPECT_EQ(g_pMenuProfile->GetMouseSensitivity(k), mouseSensitivity(item->m_SliderValue))
                << click.id;
        }
        else
            EXPECT_EQ(g_pMenuProfile->GetMouseSwitch(k - 2), switchBefore ? 0 : 1) << click.id;
    }
    g_CursorX = savedX;
    g_CursorY = savedY;
    for (int16_t id = 4071; id <= 4074; ++id)
        widget->FindItem(id)->m_pfnDraw = s_Draw[id - 4071];
    g_pMenuProfile->SetDefaults();
}

TEST_F(KeyBindMenusTest, TheControllerScreenIsAnEmptyPanelThatTakesNoInput)
{
    goToScreen(SCREEN_MAIN_MENU);
    goToScreen(44);
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), 44);
    CMenuScreen* screen = getMenuScreen(44);
    EXPECT_EQ(screen->GetTitleTextId(), 0xEB9A212Du);
    EXPECT_EQ(screen->GetMode(), 1);
    EXPECT_EQ(screen->hasExtraPanel, 1);
    // Its rows are fillers from 2071, none of them enabled.
    COrvaneMenu* widget = menus.Widget();
    int32_t rows = 0;
    for (int16_t id = 2071; id < 2071 + 8; ++id)
        if (CMenuItem* item = widget->FindItem(id))
        {
            ++rows;
            EXPECT_TRUE(item->m_Flags & CMenuItem::FLAG_DISABLED) << id;
        }
    EXPECT_EQ(rows, widget->GetEntryCount());
    // No control leads anywhere from it.
    for (int32_t control : {CONTROL_MENU_BACK, CONTROL_MENU_FORWARD, CONTROL_MENU_UP, CONTROL_MENU_DOWN})
    {
        MenuDriver::s_Controls[0][control] = CONTROL_PRESSED | CONTROL_HELD;
        EXPECT_EQ(menus.Frame(), SCREEN_RESULT_NONE) << control;
        menus.Settle();
        EXPECT_EQ(getCurrentScreen(), 44) << control;
    }
}
