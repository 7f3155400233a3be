#pragma once
// The list widget of every menu screen: a row or column of entries laid out
// in an area, a selection moved by the screen's input tests and the mouse,
// the opening wipe, smooth scrolling, and entries that carry values (choices,
// sliders, steppers) or edit text. Each entry draws itself; the screen reads
// the results.

#include "render/text/MenuItem.h"

#include <cstdint>

class CTextRender;
class CSpriteRender;
class CGameClock;

class COrvaneMenuBase
{
public:
    virtual ~COrvaneMenuBase() = default;
    virtual void CountEntry(CMenuItem* item) = 0;
    virtual void Draw() = 0;
    virtual void DrawEntryCallback(CMenuItem* item, int32_t x, int32_t y, uint16_t extraFlags) = 0;
};

class COrvaneMenu : public COrvaneMenuBase
{
public:
    enum : int32_t
    {
        STATE_COLLAPSED = 0,
        STATE_ACTIVE = 1,
        STATE_OPENING = 2,
        STATE_OPENING_2 = 3,
        STATE_UNROLLING = 4,
        STATE_INACTIVE = 5,
    };
    enum : int32_t
    {
        LAYOUT_ROW = 0,
        LAYOUT_COLUMN = 1,
        LAYOUT_COLUMN_UP = 2,
    };

    COrvaneMenu(CTextRender* font, CSpriteRender* sheet, int32_t useMouse);
    ~COrvaneMenu() override;
    COrvaneMenu(const COrvaneMenu&) = delete;
    COrvaneMenu& operator=(const COrvaneMenu&) = delete;

    void CountEntry(CMenuItem* item) override;
    void Draw() override;
    void DrawEntryCallback(CMenuItem* item, int32_t x, int32_t y, uint16_t extraFlags) override;

    // The clocks (the engine's game and interface clocks unless set).
    void SetClocks(CGameClock* gameClock, CGameClock* interfaceClock);

    int32_t CreateMenuItems(int32_t n);
    // The entry's index; -1 (the entry not stored) when every slot made by
    // CreateMenuItems is taken.
    int32_t AddItem(CMenuItem* item);
    void ClearItems();
    void ResetSelection();
    void SetLayout(int32_t layout, int32_t scrollDrawing);
    void SetArea(int16_t x, int16_t y, int16_t width, int16_t height);
    void SetSprite(int32_t entrySprite, int32_t highlightSprite);
    void SetCellWidth(int16_t width);
    void SetCellHeight(int16_t height);
    void SetWideCellWidth(int16_t width) { m_WideCellWidth = width; }
    void SetInputCallbacks(MenuInputTest select, MenuInputTest previous, MenuInputTest next,
                           MenuInputTest left, MenuInputTest right, int32_t selectData, int32_t previousData,
                           int32_t nextData, int32_t leftData, int32_t rightData);
    // Only the select test replaced; the scroll tests stay as they were set.
    void SetSelectTest(MenuInputTest select, int32_t selectData)
    {
        m_pfnSelect = select;
        m_SelectData = selectData;
    }
    void SetScrollRate(float rate) { m_ScrollRate = rate; }
    void SetInputMode(int32_t mode);
    void StopScroll();
    // The smooth scroll: the layout's scroll style and how far the carousel
    // has moved toward the neighbouring entry (negative toward the previous
    // one, -1..1).
    int32_t GetScrollStyle() const { return m_ScrollDrawing; }
    float GetScrollValue() const { return m_ScrollPosition; }
    // The way the carousel moves: -1 toward the previous entry, 1 toward the
    // next, 0 standing still.
    int32_t GetScrollDirection() const { return m_ScrollSpeed < 0.0f ? -1 : m_ScrollSpeed > 0.0f ? 1 : 0; }
    void SetOpenTime(int32_t ms) { m_OpenTime = ms; }
    void SetState(int32_t state) { m_State = state; }
    // Whether the menu reads the mouse (the pick, the scroll arrows and clicks).
    void SetUseMouse(int32_t useMouse) { m_UseMouse = useMouse; }
    void StartSlide();
    void SetUserValues(int32_t a, int32_t b, int32_t c);
    int32_t GetCentreColumn() const { return (m_CentreSpan - 1) / 2; }
    CMenuItem* FindItem(int16_t id) const;
    int32_t GetItemValue(int16_t id) const;
    int32_t GetItemData(int16_t id) const;
    int32_t SelectPrevious();
    int32_t SelectNext();
    void SelectFirstEnabled();
    void KeepSelectionVisible();
    void SelectUnderMouse();
    int32_t IsMouseOverSelection() const;
    int32_t HasMouseMoved() const;
    // Per-entry mouse boxes of choices and sliders from a choice box and a
    // slider box, each an offset (left, top) and a size (right - left, bottom - top).
    void SetArrowBoxes(const MenuBox& choiceBox, const MenuBox& sliderBox);
    int32_t IsMouseOnLeftArrow() const;
    int32_t IsMouseOnRightArrow() const;
    int32_t IsMouseOverToggle() const;
    // Where the scroll arrows stand; 0 when the arrow is not shown.
    int32_t GetMoreArrowPos(int32_t* x, int32_t* y) const;
    int32_t GetBackArrowPos(int32_t* x, int32_t* y) const;
    int32_t IsMouseOverScrollArrow(int32_t more) const;
    void DrawScrollArrows();
    // The carousel drawing of input mode 1 (upward columns only): the
    // selection with the centre span around it.
    void DrawCustom();
    void DrawSprite(int32_t sprite, float x, float y);
    void SetMoveSound(void* bank, uint16_t event) { m_pMoveSoundBank = bank, m_MoveSoundId = event; }
    const void* GetMoveSoundBank() const { return m_pMoveSoundBank; }
    void PlayMoveSound();
    int32_t Update();

    int32_t GetState() const { return m_State; }
    int32_t GetSelection() const { return m_Selection; }
    int16_t GetSelectedId() const { return m_SelectedId; }
    // Sets the selection index and the selected id as given (a screen that
    // mirrors another widget's selection).
    void SetSelection(int32_t index, int16_t id)
    {
        m_Selection = index;
        m_SelectedId = id;
    }
    int32_t GetEntryCount() const { return m_EntryCount; }
    int32_t GetEntriesAdded() const { return m_EntriesAdded; }
    int32_t GetFirstVisible() const { return m_FirstVisible; }
    // Moves the window to start at the entry (a scroll bar beside the list).
    void SetFirstVisible(int32_t index) { m_FirstVisible = index; }
    uint32_t GetVisibleCount() const { return m_VisibleCount; }
    int16_t GetColumnPitch() const { return m_ColumnPitch; }
    int16_t GetRowPitch() const { return m_RowPitch; }
    int16_t GetTopMargin() const { return m_TopMargin; }
    int16_t GetWipeOffsetX() const { return m_WipeX; }
    int16_t GetWipeOffsetY() const { return m_WipeY; }
    int16_t GetAreaX() const { return m_AreaX; }
    int16_t GetAreaY() const { return m_AreaY; }
    int16_t GetAreaWidth() const { return m_AreaWidth; }
    int16_t GetAreaHeight() const { return m_AreaHeight; }
    int16_t GetCellHeight() const { return m_CellHeight; }
    int16_t GetCellWidth() const { return m_CellWidth; }
    int32_t GetUseMouse() const { return m_UseMouse; }
    CSpriteRender* GetSheet() const { return m_pSheet; }

    // Written by the screens.
    int16_t m_ArrowPoints[2][2];
    float m_RevealProgress;
    int32_t m_StayOpen;
    int32_t m_ArrowSprite;
    uint8_t m_ArrowsBeside, m_ArrowsAlways;
    int32_t m_EntryDrawUser;
    int32_t m_Wrap;
    int32_t m_CentreSpan;
    int32_t m_ArrowPlacement;
    // Wheel turns this frame (positive away from the player), given by the screen.
    int32_t m_WheelDelta;
    // The front end's value animator: starts a slot animating value to target
    // after delay seconds over duration seconds, and clears every slot.
    static void SetValueAnimator(void (*start)(float* value, float target, float delay, float duration),
                                 void (*clearAll)())
    {
        s_pfnStartAnimation = start;
        s_pfnClearAnimations = clearAll;
    }
    void ClearAnimations()
    {
        if (s_pfnClearAnimations)
            s_pfnClearAnimations();
    }
    // Called when the move sound plays (the sound manager's 2D event).
    void (*m_pfnPlaySound)(void* bank, uint16_t event) = nullptr;

private:
    void UpdateLayout();
    void UpdateVisibleCount();
    int32_t IsEnabled(int32_t index) const;
    void OperateValue(CMenuItem* item, int16_t* result);
    int32_t Test(MenuInputTest test, int32_t data) const { return test ? test(data) : 0; }
    int32_t InBox(const MenuBox& box) const;
    uint32_t InterfaceNow() const;
    uint32_t GameNow() const;
    float GameDelta() const;

    uint16_t m_PhaseNow, m_PhaseBefore;
    uint32_t m_LastAutoScroll;
    CTextRender* m_pFont;
    CSpriteRender* m_pSheet;
    CGameClock* m_pGameClock;
    CGameClock* m_pInterfaceClock;
    int32_t m_State;
    int32_t m_Layout;
    int32_t m_ScrollDrawing;
    int32_t m_EntrySprite, m_HighlightSprite;
    int32_t m_EntriesAdded;
    int32_t m_EntryCount;
    int32_t m_Selection;
    CMenuItem** m_ppItems;
    int32_t m_Capacity;
    int16_t m_SelectedId;
    int16_t m_CellWidth, m_CellHeight, m_WideCellWidth;
    int16_t m_ColumnPitch, m_RowPitch;
    int16_t m_AreaX, m_AreaY, m_AreaWidth, m_AreaHeight;
    uint32_t m_VisibleCount;
    int32_t m_FirstVisible;
    float m_ScrollPosition, m_ScrollSpeed, m_ScrollRate;
    int32_t m_InputMode;
    int32_t m_OpenTime;
    int16_t m_TopMargin;
    int16_t m_WipeX, m_WipeY;
    uint32_t m_WipeStart;
    int32_t m_UserValues[3];
    MenuInputTest m_pfnSelect, m_pfnPrevious, m_pfnNext, m_pfnLeft, m_pfnRight;
    int32_t m_SelectData, m_PreviousData, m_NextData, m_LeftData, m_RightData;
    void* m_pMoveSoundBank;
    uint16_t m_MoveSoundId;
    int32_t m_UseMouse;
    int32_t m_LastMouseX, m_LastMouseY;
    uint32_t m_LastSliderStep;

    static void (*s_pfnStartAnimation)(float* value, float target, float delay, float duration);
    static void (*s_pfnClearAnimations)();
};
