/*
 * Keeps a list of entries supplied by its owner, one of them selected, and lays them out as a row,
 * a column, or a column built from the bottom up. Once a frame Update turns key tests, mouse and
 * wheel into a new selection, a changed entry value or a chosen id, and Draw passes each visible
 * entry's position to that entry's own draw callback. Both share the selection, the first visible
 * index and the state value, and Draw can itself end the unrolling state. Room is made first, then
 * entries are stored, and they take part once they have been counted. Positions come from the area
 * and the cell pitch, so layout, area and sprite have to be set before mouse tests or drawing mean
 * anything.
 */
#include "render/text/OrvaneMenu.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "render/text/SpriteRender.h"

#include <algorithm>

namespace
{
// The wheel and a held arrow scroll one entry per this many ms at most.
constexpr uint32_t AUTO_REPEAT_MS = 100;
} // namespace

// Stays null until something outside sets it; CountEntry then skips the pop-in animation.
void (*COrvaneMenu::s_pfnStartAnimation)(float* value, float target, float delay, float duration) = nullptr;
void (*COrvaneMenu::s_pfnClearAnimations)() = nullptr;

// A new menu starts collapsed, so Update reads no input until the state is changed. Wrapping is on
// and the arrows are not forced on, a pair for which DrawScrollArrows draws nothing. A sound id of
// 0xFFFF means no move sound.
COrvaneMenu::COrvaneMenu(CTextRender* font, CSpriteRender* sheet, int32_t useMouse)
    : m_ArrowPoints{}, m_RevealProgress(0.0f), m_StayOpen(0), m_ArrowSprite(-1), m_ArrowsBeside(0),
      m_ArrowsAlways(0), m_EntryDrawUser(0), m_Wrap(1), m_CentreSpan(3), m_ArrowPlacement(0), m_WheelDelta(0),
      m_PhaseNow(0), m_PhaseBefore(0), m_LastAutoScroll(0), m_pFont(font), m_pSheet(sheet),
      m_pGameClock(nullptr), m_pInterfaceClock(nullptr), m_State(STATE_COLLAPSED), m_Layout(LAYOUT_ROW),
      m_ScrollDrawing(0), m_EntrySprite(-1), m_HighlightSprite(-1), m_EntriesAdded(0), m_EntryCount(0),
      m_Selection(0), m_ppItems(nullptr), m_Capacity(0), m_SelectedId(0), m_CellWidth(0), m_CellHeight(0),
      m_WideCellWidth(0), m_ColumnPitch(0), m_RowPitch(0), m_AreaX(0), m_AreaY(0), m_AreaWidth(0),
      m_AreaHeight(0), m_VisibleCount(0), m_FirstVisible(0), m_ScrollPosition(0.0f), m_ScrollSpeed(0.0f),
      m_ScrollRate(1.0f), m_InputMode(0), m_OpenTime(0), m_TopMargin(0), m_WipeX(0), m_WipeY(0),
      m_WipeStart(0), m_UserValues{}, m_pfnSelect(nullptr), m_pfnPrevious(nullptr), m_pfnNext(nullptr),
      m_pfnLeft(nullptr), m_pfnRight(nullptr), m_SelectData(0), m_PreviousData(0), m_NextData(0),
      m_LeftData(0), m_RightData(0), m_pMoveSoundBank(nullptr), m_MoveSoundId(0xFFFF), m_UseMouse(useMouse),
      m_LastMouseX(-1), m_LastMouseY(-1), m_LastSliderStep(0)
{
}

COrvaneMenu::~COrvaneMenu()
{
    // Only the pointer array is released here. The entries, font, sheet and clocks are not
    // deleted, so whoever made them still has to dispose of them.
    TrackedDeleteArray("COrvaneMenu::~COrvaneMenu", m_ppItems);
}

void COrvaneMenu::SetClocks(CGameClock* gameClock, CGameClock* interfaceClock)
{
    // Either clock may be null: the time helpers then fall back to the global clock of the same
    // kind.
    m_pGameClock = gameClock;
    m_pInterfaceClock = interfaceClock;
}

uint32_t COrvaneMenu::InterfaceNow() const
{
    // With no clock at all the time reads as 0, which the repeat timers treat as "no step yet", so
    // repeats are then not held back.
    CGameClock* clock = m_pInterfaceClock ? m_pInterfaceClock : g_pInterfaceClock;
    return clock ? clock->m_Time : 0;
}

uint32_t COrvaneMenu::GameNow() const
{
    CGameClock* clock = m_pGameClock ? m_pGameClock : g_pGameClock;
    return clock ? clock->m_Time : 0;
}

float COrvaneMenu::GameDelta() const
{
    CGameClock* clock = m_pGameClock ? m_pGameClock : g_pGameClock;
    return clock ? clock->GetFrameDelta() : 0.0f;
}

int32_t COrvaneMenu::CreateMenuItems(int32_t n)
{
    // Calling this again drops the old array and every stored entry pointer. The counters go to
    // zero before the early returns, so after a failed allocation or n <= 0 AddItem refuses
    // everything and the loops over entries run zero times.
    TrackedDeleteArray("COrvaneMenu::CreateMenuItems", m_ppItems);
    m_Capacity = 0;
    m_EntriesAdded = 0;
    m_EntryCount = 0;
    if (n <= 0)
        return 0;
    m_ppItems =
        TrackedNewArray<CMenuItem*>("COrvaneMenu::CreateMenuItems", MEMCAT_DEFAULT, size_t(n)).release();
    if (!m_ppItems)
        return 0;
    // Null slots matter because FindItem, IsEnabled and the mouse tests check for them before
    // using an entry.
    std::fill(m_ppItems, m_ppItems + n, nullptr);
    m_Capacity = n;
    return 1;
}

// Stores the pointer and returns its index, or -1 when refused. The entry does not take part yet:
// CountEntry has to raise m_EntryCount to cover it.
int32_t COrvaneMenu::AddItem(CMenuItem* item)
{
    // Entries beyond the room CreateMenuItems made are refused, never written past the array.
    if (!item || m_EntriesAdded >= m_Capacity)
        return -1;
    m_ppItems[m_EntriesAdded] = item;
    return m_EntriesAdded++;
}

void COrvaneMenu::UpdateVisibleCount()
{
    // Rounds to the nearest whole cell rather than down. At a pitch of 56, a length of 300 gives
    // (300 + 28) / 56 = 5, while 320 gives 348 / 56 = 6. A pitch of zero gives no visible entries
    // instead of dividing by zero.
    if (m_Layout == LAYOUT_ROW)
        m_VisibleCount = m_ColumnPitch > 0 ? uint32_t((m_AreaWidth + m_ColumnPitch / 2) / m_ColumnPitch) : 0;
    else
        m_VisibleCount = m_RowPitch > 0 ? uint32_t((m_AreaHeight + m_RowPitch / 2) / m_RowPitch) : 0;
}

void COrvaneMenu::UpdateLayout()
{
    const float sx = m_pSheet ? m_pSheet->GetScaleX() : 1.0f;
    const float sy = m_pSheet ? m_pSheet->GetScaleY() : 1.0f;
    // The pitch is the cell plus a gap of 6 scaled units: a cell of 50 at scale 1 repeats every
    // 56.
    m_ColumnPitch = int16_t(float(m_CellWidth) + 6.0f * sx);
    m_RowPitch = int16_t(float(m_CellHeight) + 6.0f * sy);
    // Uses the entry count at the moment of the call, so entries counted later do not move this
    // margin until the layout is worked out again. It is clamped to 0 when the entries are taller
    // than the area.
    m_TopMargin = int16_t(std::max(0, (m_AreaHeight - m_EntryCount * m_RowPitch) / 2));
    UpdateVisibleCount();
}

// Brings one more stored entry into play. The item argument is used just for its pop-in flags;
// which entry becomes active depends on the order of the AddItem calls, so count entries in that
// same order.
void COrvaneMenu::CountEntry(CMenuItem* item)
{
    // Zero lets the next wheel or arrow scroll happen without waiting.
    m_LastAutoScroll = 0;
    // Entries that pop in grow to full size over 4 s, one more sixth of a
    // second later for each entry counted before them.
    if (item && (item->m_Flags & CMenuItem::FLAG_POP_IN) && s_pfnStartAnimation)
    {
        // The count is read before it is raised: the first entry waits 1 s, and the fourth, with
        // three counted before it, waits 1 + 3 / 6 = 1.5 s.
        const float delay =
            (item->m_Flags & CMenuItem::FLAG_POP_IN_NOW) ? 0.0f : 1.0f + float(m_EntryCount) / 6.0f;
        s_pfnStartAnimation(&item->m_PopIn, 256.0f, delay, 4.0f);
    }
    // The count cannot pass the number of stored entries, so indices below m_EntryCount stay
    // inside the array.
    if (m_EntryCount < m_EntriesAdded)
        ++m_EntryCount;
    // Fallback for a menu with no entry sprite and no width set: a 50 by 50 cell at the sheet's
    // scale. Once the width is non-zero, later calls leave the size alone.
    if (m_EntrySprite < 0 && m_CellWidth == 0)
    {
        const float sx = m_pSheet ? m_pSheet->GetScaleX() : 1.0f;
        const float sy = m_pSheet ? m_pSheet->GetScaleY() : 1.0f;
        m_CellWidth = int16_t(50.0f * sx);
        m_CellHeight = int16_t(50.0f * sy);
        UpdateLayout();
    }
}

void COrvaneMenu::ClearItems()
{
    // A pointer resting where the menu opens picks nothing: only a move
    // from here does.
    m_LastMouseX = g_CursorX;
    m_LastMouseY = g_CursorY;
    // The array and m_EntriesAdded are kept, so the same entries can be counted again without
    // being added again. With five stored, clearing and then counting three shows the first three.
    m_EntryCount = 0;
    m_Selection = 0;
    m_SelectedId = 0;
    m_FirstVisible = 0;
    m_LastAutoScroll = 0;
}

void COrvaneMenu::ResetSelection()
{
    // No sprite together with a zero width is the condition CountEntry checks, so the next counted
    // entry gets the fallback cell size unless a sprite or width is set first.
    m_EntrySprite = m_HighlightSprite = -1;
    m_CellWidth = m_CellHeight = 0;
    m_VisibleCount = 0;
    ClearItems();
}

// Set the layout before the area or cell size: those setters look at m_Layout to decide which
// dimension gives the visible count, and this method does not recount.
void COrvaneMenu::SetLayout(int32_t layout, int32_t scrollDrawing)
{
    m_Layout = layout;
    m_ScrollDrawing = scrollDrawing;
}

void COrvaneMenu::SetArea(int16_t x, int16_t y, int16_t width, int16_t height)
{
    m_AreaX = x;
    m_AreaY = y;
    m_AreaWidth = width;
    m_AreaHeight = height;
    if (m_Layout == LAYOUT_ROW)
    {
        // A zero pitch means no cell size is known yet; UpdateLayout works out the count once
        // there is one.
        if (m_ColumnPitch != 0)
            UpdateVisibleCount();
    }
    else if (m_RowPitch != 0)
        m_VisibleCount = uint32_t(height / m_RowPitch);
}

void COrvaneMenu::SetSprite(int32_t entrySprite, int32_t highlightSprite)
{
    // A negative sprite changes nothing, so the earlier sprites and cell size stay in force.
    if (entrySprite < 0)
        return;
    m_EntrySprite = entrySprite;
    m_HighlightSprite = highlightSprite;
    // Without a sheet the sprite cannot be measured, and the pitches are worked out from the cell
    // size already held.
    if (m_pSheet)
    {
        m_CellWidth = int16_t(m_pSheet->GetWidth(entrySprite));
        m_CellHeight = int16_t(m_pSheet->GetHeight(entrySprite));
    }
    UpdateLayout();
}

void COrvaneMenu::SetCellWidth(int16_t width)
{
    m_CellWidth = width;
    m_ColumnPitch = int16_t(float(width) + 6.0f * (m_pSheet ? m_pSheet->GetScaleX() : 1.0f));
    // Width decides how many entries fit only in a row; the column layouts depend on height.
    if (m_Layout == LAYOUT_ROW)
        UpdateVisibleCount();
}

void COrvaneMenu::SetCellHeight(int16_t height)
{
    m_CellHeight = height;
    // The gap here is 4 scaled units, against the 6 UpdateLayout uses. A later UpdateLayout
    // replaces this pitch, so call this after SetSprite if the tighter spacing is to last.
    m_RowPitch = int16_t(float(height) + 4.0f * (m_pSheet ? m_pSheet->GetScaleY() : 1.0f));
    if (m_Layout != LAYOUT_ROW)
        UpdateVisibleCount();
}

// Each test is kept with a data value that is handed to it when it runs. Leaving select null also
// changes what Update reports: it then returns the entry's id whenever the selection changes,
// rather than when the entry is chosen.
void COrvaneMenu::SetInputCallbacks(MenuInputTest select, MenuInputTest previous, MenuInputTest next,
                                    MenuInputTest left, MenuInputTest right, int32_t selectData,
                                    int32_t previousData, int32_t nextData, int32_t leftData,
                                    int32_t rightData)
{
    m_pfnSelect = select;
    m_pfnPrevious = previous;
    m_pfnNext = next;
    m_pfnLeft = left;
    m_pfnRight = right;
    m_SelectData = selectData;
    m_PreviousData = previousData;
    m_NextData = nextData;
    m_LeftData = leftData;
    m_RightData = rightData;
}

void COrvaneMenu::SetInputMode(int32_t mode)
{
    m_InputMode = mode;
    // Leaving the gliding mode drops a half-finished glide, which would otherwise still move the
    // selection by one when Update completed it.
    if (mode == 0)
        StopScroll();
}

void COrvaneMenu::StopScroll()
{
    m_ScrollPosition = 0.0f;
    m_ScrollSpeed = 0.0f;
}

void COrvaneMenu::StartSlide()
{
    // Sets the hidden distance to the full area and notes the start time. Update shrinks it over
    // m_OpenTime, but only in an opening state, which this method does not set.
    if (m_Layout == LAYOUT_ROW)
        m_WipeX = m_AreaWidth;
    else
        m_WipeY = m_AreaHeight;
    m_WipeStart = GameNow();
}

void COrvaneMenu::SetUserValues(int32_t a, int32_t b, int32_t c)
{
    m_UserValues[0] = a;
    m_UserValues[1] = b;
    m_UserValues[2] = c;
}

// Looks through counted entries only, so a stored but uncounted entry is not found. With duplicate
// ids the lowest index wins.
CMenuItem* COrvaneMenu::FindItem(int16_t id) const
{
    for (int32_t i = 0; i < m_EntryCount; ++i)
        if (m_ppItems[i] && m_ppItems[i]->m_Id == id)
            return m_ppItems[i];
    return nullptr;
}

int32_t COrvaneMenu::GetItemValue(int16_t id) const
{
    const CMenuItem* item = FindItem(id);
    // A missing id gives 0, which a caller cannot tell from an entry whose value is 0; GetItemData
    // gives -1 instead.
    return item ? item->m_Value : 0;
}

int32_t COrvaneMenu::GetItemData(int16_t id) const
{
    const CMenuItem* item = FindItem(id);
    return item ? item->m_Data : -1;
}

int32_t COrvaneMenu::IsEnabled(int32_t index) const
{
    // Doubles as the bounds and null check, which lets callers use m_ppItems[index] straight after
    // it succeeds.
    return index >= 0 && index < m_EntryCount && m_ppItems[index] &&
           !(m_ppItems[index]->m_Flags & CMenuItem::FLAG_DISABLED);
}

// Walks back to the nearest enabled entry, wrapping if allowed, and returns the resulting
// selection. The selection stays put if no other enabled entry is reached.
int32_t COrvaneMenu::SelectPrevious()
{
    if (m_EntryCount == 0 || (!m_Wrap && m_Selection == 0))
        return m_Selection;
    const int32_t start = m_Selection;
    int32_t i = m_Selection;
    for (;;)
    {
        --i;
        if (i < 0)
        {
            if (!m_Wrap)
                return m_Selection;
            i = m_EntryCount - 1;
        }
        // Coming round to the start means every other entry is disabled; without this test the
        // loop would not end.
        if (i == start)
            return m_Selection;
        if (!IsEnabled(i))
            continue;
        m_Selection = i;
        if (i < m_FirstVisible)
            m_FirstVisible = i;
        else if (uint32_t(i) >= uint32_t(m_FirstVisible) + m_VisibleCount)
        {
            // Reached when wrapping from the top to an entry below the window. With 10 entries, 5
            // visible and the window at 0, going back from 0 selects 9 and moves the window start
            // from 0 to 9. Draw then shows 9, 0, 1, 2, 3, so the list appears to move by one row
            // instead of jumping.
            if (--m_FirstVisible < 0)
                m_FirstVisible = m_EntryCount - 1;
        }
        return m_Selection;
    }
}

int32_t COrvaneMenu::SelectNext()
{
    if (m_EntryCount == 0 || (!m_Wrap && m_Selection == m_EntryCount - 1))
        return m_Selection;
    const int32_t start = m_Selection;
    int32_t i = m_Selection;
    for (;;)
    {
        ++i;
        if (i >= m_EntryCount)
        {
            if (!m_Wrap)
                return m_Selection;
            i = 0;
        }
        if (i == start)
            return m_Selection;
        if (!IsEnabled(i))
            continue;
        m_Selection = i;
        // Moves the window just far enough to make the new selection its last entry: with 5
        // visible and the window at 0, selecting 5 gives 5 - 5 + 1 = 1.
        if (uint32_t(i) >= uint32_t(m_FirstVisible) + m_VisibleCount)
            m_FirstVisible = std::max(0, i - int32_t(m_VisibleCount) + 1);
        else if (i < m_FirstVisible)
        {
            // Mirror of the wrap in SelectPrevious. With 10 entries, 5 visible and the window at
            // 5, going on from 9 selects 0 and starts the window at 6, so 6, 7, 8, 9, 0 are shown.
            if (++m_FirstVisible > m_EntryCount - 1)
                m_FirstVisible = 0;
        }
        return m_Selection;
    }
}

// If no entry is enabled, the selection, its id and the window are all left as they were.
void COrvaneMenu::SelectFirstEnabled()
{
    for (int32_t i = 0; i < m_EntryCount; ++i)
        if (IsEnabled(i))
        {
            m_Selection = i;
            m_SelectedId = m_ppItems[i]->m_Id;
            KeepSelectionVisible();
            return;
        }
}

void COrvaneMenu::KeepSelectionVisible()
{
    // Moves the window as little as possible. With 5 visible and the window at 0, a selection of 7
    // moves it to 3, and a selection already in view moves nothing.
    if (m_VisibleCount == 0)
        m_FirstVisible = 0;
    else if (m_Selection < m_FirstVisible)
        m_FirstVisible = m_Selection;
    else if (uint32_t(m_Selection) >= uint32_t(m_FirstVisible) + m_VisibleCount)
        m_FirstVisible = m_Selection - int32_t(m_VisibleCount) + 1;
}

int32_t COrvaneMenu::HasMouseMoved() const
{
    return g_CursorX != m_LastMouseX || g_CursorY != m_LastMouseY;
}

void COrvaneMenu::SelectUnderMouse()
{
    // Without this test a resting pointer would take the selection back every frame after a key
    // had moved it.
    if (!HasMouseMoved())
        return;
    m_LastMouseX = g_CursorX;
    m_LastMouseY = g_CursorY;
    const int32_t mx = g_CursorX, my = g_CursorY;
    // Has to match the starting entry Draw uses, or the pointer would pick a different entry from
    // the one under it. Without scroll drawing, the selected entry sits in the first cell.
    const int32_t base = m_ScrollDrawing ? m_FirstVisible : m_Selection;
    // Returns true once the pointer is over an entry, even a disabled one, which ends the search
    // without changing the selection. An entry's own hit test replaces the rectangle completely.
    auto pick = [&](int32_t index, int32_t x, int32_t y, int32_t width)
    {
        if (index < 0 || index >= m_EntryCount || !m_ppItems[index])
            return false;
        CMenuItem* item = m_ppItems[index];
        const bool over = item->m_pfnHitTest
                              ? item->m_pfnHitTest(this, item->m_Id) != 0
                              : mx >= x && mx <= x + width && my >= y && my <= y + m_CellHeight;
        if (!over)
            return false;
        if (index != m_Selection && !(item->m_Flags & CMenuItem::FLAG_DISABLED))
            m_Selection = index;
        return true;
    };
    if (m_Layout == LAYOUT_ROW)
    {
        if (my < m_AreaY || my > m_AreaY + m_AreaHeight)
            return;
        for (uint32_t k = 0; k < m_VisibleCount && m_EntryCount > 0; ++k)
            if (pick((base + int32_t(k)) % m_EntryCount, m_AreaX + int32_t(k) * m_ColumnPitch, m_AreaY,
                     m_CellWidth))
                return;
        return;
    }
    if (mx < m_AreaX || mx > m_AreaX + m_AreaWidth || m_EntryCount == 0)
        return;
    // Entries of the special wide cell width react over 12 more units on the right.
    const int32_t width = m_CellWidth + (m_CellWidth == m_WideCellWidth ? 12 : 0);
    if (m_Layout == LAYOUT_COLUMN)
    {
        int32_t y = m_AreaY;
        for (int32_t k = 0; k < m_EntryCount; ++k)
        {
            const int32_t index = (base + k) % m_EntryCount;
            if (pick(index, m_AreaX, y, width))
                return;
            if (!m_ppItems[index] || !m_ppItems[index]->m_pfnHitTest)
                y += m_RowPitch;
        }
        return;
    }
    // The upward column starts at the bottom: k = 0 is the cell one pitch above the lower edge,
    // and each later entry lies one pitch higher.
    const int32_t n = std::min(int32_t(m_VisibleCount), m_EntryCount);
    for (int32_t k = 0; k < n; ++k)
        if (pick((base + k) % m_EntryCount, m_AreaX, m_AreaY + m_AreaHeight - (k + 1) * m_RowPitch, width))
            return;
}

int32_t COrvaneMenu::IsMouseOverSelection() const
{
    if (m_Selection < 0 || m_Selection >= m_EntryCount || !m_ppItems[m_Selection])
        return 0;
    const CMenuItem* item = m_ppItems[m_Selection];
    // The callback takes a non-const menu, hence the cast in this const method.
    if (item->m_pfnHitTest)
        return item->m_pfnHitTest(const_cast<COrvaneMenu*>(this), item->m_Id) != 0;
    const int32_t base = m_ScrollDrawing ? m_FirstVisible : m_Selection;
    // Counts cells from the first drawn entry. Without scroll drawing this is 0, because the
    // selected entry is itself the first one drawn.
    const int32_t k = m_Selection - base;
    int32_t x = m_AreaX, y = m_AreaY;
    if (m_Layout == LAYOUT_ROW)
        x += k * m_ColumnPitch;
    else if (m_Layout == LAYOUT_COLUMN)
        y += k * m_RowPitch;
    else
        y = m_AreaY + m_AreaHeight - (k + 1) * m_RowPitch;
    return g_CursorX >= x && g_CursorX <= x + m_CellWidth && g_CursorY >= y && g_CursorY <= y + m_CellHeight;
}

int32_t COrvaneMenu::InBox(const MenuBox& box) const
{
    // Requiring a positive width keeps a cleared box from matching a cursor at 0, 0. All four
    // edges count as inside.
    return box.right > box.left && g_CursorX >= box.left && g_CursorX <= box.right && g_CursorY >= box.top &&
           g_CursorY <= box.bottom;
}

void COrvaneMenu::PlayMoveSound()
{
    if (m_pMoveSoundBank && m_MoveSoundId != 0xFFFF && m_pfnPlaySound)
        m_pfnPlaySound(m_pMoveSoundBank, m_MoveSoundId);
}

// Applies this frame's input to the selected entry's value and writes to result when something was
// operated. Update calls it after the selection has settled and after disabled entries are ruled
// out.
void COrvaneMenu::OperateValue(CMenuItem* item, int16_t* result)
{
    const int32_t mouse = m_UseMouse;
    switch (item->m_Kind)
    {
    case CMenuItem::KIND_CHOICE:
        // With two choices or fewer there is no direction to pick, so select or a click in the
        // toggle box flips between 0 and 1.
        if (item->m_ChoiceCount <= 2)
        {
            if ((mouse && MouseButtonPressed(0) && InBox(item->m_ToggleBox)) ||
                Test(m_pfnSelect, m_SelectData))
            {
                item->m_ChoiceIndex = item->m_ChoiceIndex ? 0 : 1;
                *result = item->m_Id;
            }
            break;
        }
        {
            const uint8_t before = item->m_ChoiceIndex;
            if (Test(m_pfnLeft, m_LeftData) || (mouse && MouseButtonPressed(0) && InBox(item->m_LeftBox)))
            {
                // More than two choices stop at the ends instead of wrapping: four choices stay
                // within 0 to 3. Pressing against an end still reports the entry's id, but plays
                // no sound because the index did not change.
                if (item->m_ChoiceIndex > 0)
                    --item->m_ChoiceIndex;
                *result = item->m_Id;
            }
            else if (Test(m_pfnRight, m_RightData) ||
                     (mouse && MouseButtonPressed(0) && InBox(item->m_RightBox)))
            {
                if (item->m_ChoiceIndex < item->m_ChoiceCount - 1)
                    ++item->m_ChoiceIndex;
                *result = item->m_Id;
            }
            if (item->m_ChoiceIndex != before)
                PlayMoveSound();
        }
        break;
    case CMenuItem::KIND_SLIDER:
    {
        const uint32_t now = InterfaceNow();
        // Limits the mouse to one step per 100 ms while the button is held; the left and right
        // tests are not limited here. The unsigned subtraction stays right when the millisecond
        // counter wraps round.
        const bool repeat = m_LastSliderStep == 0 || now - m_LastSliderStep >= AUTO_REPEAT_MS;
        const bool left =
            Test(m_pfnLeft, m_LeftData) || (mouse && MouseButtonDown(0) && InBox(item->m_LeftBox) && repeat);
        const bool right = !left && (Test(m_pfnRight, m_RightData) ||
                                     (mouse && MouseButtonDown(0) && InBox(item->m_RightBox) && repeat));
        if (left || right)
        {
            CGameClock* clock = m_pInterfaceClock ? m_pInterfaceClock : g_pInterfaceClock;
            // Scaling by frame time keeps the speed steady at different frame rates: a delta of
            // 0.02 gives a step of 0.6. With no clock the step is 0.
            const float step = (clock ? clock->GetSmoothedFrameDelta() : 0.0f) * 30.0f;
            const float before = item->m_SliderValue;
            *result = item->StepSlider(right ? 1 : 0, step);
            m_LastSliderStep = now;
            if (item->m_SliderValue != before)
                PlayMoveSound();
        }
        break;
    }
    case CMenuItem::KIND_STEPPER:
    {
        const int16_t before = item->m_StepIndex;
        // An entry's own step tests take the place of the menu's left and right, so the two are
        // not both read. Left wins if both directions answer.
        const bool left = item->m_pfnStepLeft ? item->m_pfnStepLeft(item->m_StepLeftData) != 0
                                              : Test(m_pfnLeft, m_LeftData) != 0;
        const bool right = !left && (item->m_pfnStepRight ? item->m_pfnStepRight(item->m_StepRightData) != 0
                                                          : Test(m_pfnRight, m_RightData) != 0);
        if (left || right)
        {
            *result = item->StepChoice(right ? 1 : 0);
            if (item->m_StepIndex != before)
                PlayMoveSound();
        }
        break;
    }
    default:
        break;
    }
}

// Returns 0 when there is nothing to report, -1 when an open menu has no entries, and otherwise
// the id of the entry that was operated, chosen or, without a select test, newly selected. The
// order matters: finish a glide, then opening, mouse, keys, the entry's value, window scrolling
// and last the choice.
int32_t COrvaneMenu::Update()
{
    if (m_State == STATE_INACTIVE)
        return 0;
    int16_t result = 0;
    const int32_t before = m_Selection;
    int32_t changed = 0;

    if (m_ScrollSpeed != 0.0f)
    {
        // A glide builds up a fraction of a cell and changes the selection once it reaches a whole
        // one. At a speed of 4 and deltas of 0.1 it goes 0.4, 0.8, 1.2, and the third frame steps;
        // the extra 0.2 is dropped.
        m_ScrollPosition += GameDelta() * m_ScrollSpeed;
        if (m_ScrollPosition <= -1.0f)
        {
            StopScroll();
            SelectPrevious();
        }
        else if (m_ScrollPosition >= 1.0f)
        {
            StopScroll();
            SelectNext();
        }
        changed = m_Selection != before;
    }

    // Every return below goes through here, so the phase pair advances once per call even when
    // there is no input to handle. The remainder stays below 60000 to fit 16 bits and starts again
    // each minute, so m_PhaseNow can be smaller than m_PhaseBefore.
    auto finish = [&](int32_t value)
    {
        m_PhaseBefore = m_PhaseNow;
        m_PhaseNow = uint16_t(InterfaceNow() % 60000u);
        return value;
    };

    // A menu still opening (its wipe running or its entries unrolling) reads
    // its keys too: a key pressed then ends the opening at once and counts in
    // this frame, so presses made while the labels type in are not lost.
    // Each input test runs once a frame (they keep repeat times), so their
    // answers are kept for the steps below.
    const bool opening = m_State == STATE_OPENING || m_State == STATE_OPENING_2 || m_State == STATE_UNROLLING;
    int32_t early = 0; // -1 previous, 1 next
    int32_t earlySelect = 0;
    const bool earlyRead = opening && m_InputMode != 1 && m_EntryCount > 0;
    if (earlyRead)
    {
        early = Test(m_pfnPrevious, m_PreviousData) ? -1 : Test(m_pfnNext, m_NextData) ? 1 : 0;
        earlySelect = Test(m_pfnSelect, m_SelectData);
    }
    if (early || earlySelect)
    {
        // Ends the wipe and goes on into the normal handling below, where the saved answers are
        // used. Text entry is started here because the usual end of the opening is skipped.
        m_WipeX = m_WipeY = 0;
        m_State = STATE_ACTIVE;
        if (IsEnabled(m_Selection) && m_ppItems[m_Selection]->m_Kind == CMenuItem::KIND_EDIT)
            StartTextInput();
    }
    else if (m_State == STATE_OPENING || m_State == STATE_OPENING_2)
    {
        if (m_OpenTime <= 0)
            m_WipeX = m_WipeY = 0;
        else
        {
            // Progress follows the game clock. With a width of 640 and an open time of 1000, after
            // 250 the wipe is 640 - 640 * 250 / 1000 = 480. The clamp stops a late frame from
            // making it negative.
            const int32_t elapsed = int32_t(GameNow() - m_WipeStart);
            if (m_WipeX > 0)
                m_WipeX = int16_t(std::max(0, m_AreaWidth - m_AreaWidth * elapsed / m_OpenTime));
            if (m_WipeY > 0)
                m_WipeY = int16_t(std::max(0, m_AreaHeight - m_AreaHeight * elapsed / m_OpenTime));
        }
        if (m_WipeX == 0 && m_WipeY == 0)
        {
            m_State = STATE_ACTIVE;
            if (IsEnabled(m_Selection) && m_ppItems[m_Selection]->m_Kind == CMenuItem::KIND_EDIT)
                StartTextInput();
        }
        // Even the frame that finishes the wipe returns here, so ordinary input starts on the next
        // call.
        return finish(0);
    }
    // Unrolling is not ended here unless a key cut it short above; Draw switches to active once
    // the reveal is complete.
    if (m_State == STATE_COLLAPSED || m_State == STATE_UNROLLING)
        return finish(0);
    if (m_EntryCount == 0)
        return finish(-1);

    if (m_UseMouse)
    {
        // The mouse goes first, so a key pressed in the same frame moves on from the entry under
        // the pointer.
        SelectUnderMouse();
        if (m_Selection != before && !changed)
        {
            changed = 1;
            PlayMoveSound();
        }
    }
    if (m_InputMode != 1)
    {
        const int32_t from = m_Selection;
        // Uses the saved answer when the tests already ran during opening; asking again could
        // disturb their repeat times.
        if (earlyRead ? early < 0 : Test(m_pfnPrevious, m_PreviousData) != 0)
            SelectPrevious();
        else if (earlyRead ? early > 0 : Test(m_pfnNext, m_NextData) != 0)
            SelectNext();
        if (m_Selection != from)
        {
            changed = 1;
            PlayMoveSound();
        }
    }
    else
    {
        if (Test(m_pfnPrevious, m_PreviousData))
        {
            // Pressing against a running glide cancels it and leaves the selection where it was,
            // rather than turning it round.
            if (m_ScrollSpeed > 0.0f)
            {
                StopScroll();
                return finish(0);
            }
            int32_t stepped = 0;
            // Pressing again in the same direction completes the pending step at once and keeps
            // the fraction, so the movement does not jump back. With selection 5 at -0.6, the
            // selection becomes 4 and the next glide goes on from -0.6.
            if (m_ScrollSpeed < 0.0f)
            {
                SelectPrevious();
                stepped = 1;
            }
            // No new glide starts from the first entry, so this mode does not wrap from it even
            // when m_Wrap is set.
            if (m_Selection != 0)
            {
                if (!stepped)
                    m_ScrollPosition = 0.0f;
                m_ScrollSpeed = -m_ScrollRate;
                PlayMoveSound();
            }
            else
                StopScroll();
        }
        else if (Test(m_pfnNext, m_NextData))
        {
            if (m_ScrollSpeed < 0.0f)
            {
                StopScroll();
                return finish(0);
            }
            int32_t stepped = 0;
            if (m_ScrollSpeed > 0.0f)
            {
                SelectNext();
                stepped = 1;
            }
            // The last entry is the matching limit in this direction.
            if (m_Selection != m_EntryCount - 1)
            {
                if (!stepped)
                    m_ScrollPosition = 0.0f;
                m_ScrollSpeed = m_ScrollRate;
                PlayMoveSound();
            }
            else
                StopScroll();
        }
        changed = changed || m_Selection != before;
    }

    if (changed)
    {
        // Text input follows the selection: it starts on an enabled edit entry and stops on
        // anything else, so typing does not continue after the selection has left the field.
        if (IsEnabled(m_Selection) && m_ppItems[m_Selection]->m_Kind == CMenuItem::KIND_EDIT)
            StartTextInput();
        else
            StopTextInput();
    }
    CMenuItem* item = m_Selection < m_EntryCount ? m_ppItems[m_Selection] : nullptr;
    if (!item)
        return finish(0);
    // The id is recorded for a disabled entry too, but the return below keeps such an entry from
    // being operated or chosen.
    m_SelectedId = item->m_Id;
    if (item->m_Flags & CMenuItem::FLAG_DISABLED)
        return finish(0);

    OperateValue(item, &result);
    if (item->m_Kind == CMenuItem::KIND_EDIT)
        item->HandleTyping(m_pFont);

    // Scrolls the window without touching the selection, which may therefore end up out of view.
    // The wheel and a held arrow share one timer, so together they move at most one entry per
    // interval.
    if (m_UseMouse && (MouseButtonDown(0) || m_WheelDelta != 0))
    {
        const uint32_t now = InterfaceNow();
        if (m_LastAutoScroll == 0 || now - m_LastAutoScroll >= AUTO_REPEAT_MS)
        {
            // True while at least one entry lies past the window: a start of 3 with 5 visible out
            // of 9 allows one more step, to 4.
            const bool follow = uint32_t(m_FirstVisible) + m_VisibleCount < uint32_t(m_EntryCount);
            const bool held = MouseButtonDown(0) != 0;
            if (((held && IsMouseOverScrollArrow(1)) || m_WheelDelta < 0) && follow)
            {
                ++m_FirstVisible;
                m_LastAutoScroll = now;
            }
            else if (((held && IsMouseOverScrollArrow(0)) || m_WheelDelta > 0) && m_FirstVisible > 0)
            {
                --m_FirstVisible;
                m_LastAutoScroll = now;
            }
        }
    }

    if (m_pfnSelect)
    {
        // SelectUnderMouse has already run, so a click on an entry the pointer has just reached
        // chooses it in the same frame. The chosen id replaces whatever OperateValue reported.
        if ((earlyRead ? earlySelect : Test(m_pfnSelect, m_SelectData)) ||
            (m_UseMouse && MouseButtonPressed(0) && IsMouseOverSelection()))
        {
            // A menu that does not stay open collapses onto its choice.
            result = m_SelectedId;
            m_State = m_StayOpen ? STATE_ACTIVE : STATE_COLLAPSED;
        }
    }
    else if (changed)
        result = m_SelectedId;
    return finish(result);
}

// The callback receives the size of the whole area, not of one cell, and the entry's flags
// combined with those for this draw. An entry without a callback is not drawn.
void COrvaneMenu::DrawEntryCallback(CMenuItem* item, int32_t x, int32_t y, uint16_t extraFlags)
{
    if (item && item->m_pfnDraw)
        item->m_pfnDraw(item->m_Id, x, y, m_AreaWidth, m_AreaHeight, uint16_t(item->m_Flags | extraFlags),
                        m_EntryDrawUser);
}

// Draws the gliding mode, with a span of entries around the centre one. Other layouts draw nothing
// in this mode.
void COrvaneMenu::DrawCustom()
{
    if (m_Layout != LAYOUT_COLUMN_UP || m_EntryCount == 0)
        return;
    const int32_t c = (m_CentreSpan - 1) / 2;
    const bool active = m_State != STATE_COLLAPSED && m_State != STATE_INACTIVE;
    const int32_t s =
        std::clamp(m_ScrollDrawing && active ? m_FirstVisible : m_Selection, 0, m_EntryCount - 1);
    // The span is cut at the ends of the list. With 10 entries and a span of 3, centre 5 gives 4
    // to 6, centre 0 gives 0 and 1, and centre 9 gives 8 and 9.
    int32_t start = s - c, count = m_CentreSpan;
    if (s < c)
    {
        start = std::max(0, 2 * s - c);
        count = m_CentreSpan + s - c;
    }
    else if (s + c > m_EntryCount - 1)
        count = m_EntryCount + m_CentreSpan - c - s - 1;
    // A glide needs one more entry on the side it is moving towards, since that one is coming into
    // view.
    if (m_ScrollSpeed < 0.0f && start > 0)
    {
        --start;
        ++count;
    }
    else if (m_ScrollSpeed > 0.0f)
        ++count;
    if (m_State == STATE_COLLAPSED)
    {
        start = s;
        count = 1;
    }
    // Puts the selected entry in the lowest cell of the area and works upwards. With the lower
    // edge at 300, a pitch of 50 and 5 selected, entry 4 is at 300, entry 5 at 250 and entry 6 at
    // 200.
    int32_t y = m_AreaY + m_AreaHeight + m_RowPitch * (m_Selection - start - 1);
    for (int32_t k = 0; k < count; ++k, y -= m_RowPitch)
    {
        const int32_t index = start + k;
        // The extra entry for a glide can lie past the end of the list, so the range is checked
        // for each one.
        if (index < 0 || index >= m_EntryCount)
            continue;
        DrawEntryCallback(m_ppItems[index], m_AreaX, y, 0);
    }
}

void COrvaneMenu::Draw()
{
    if (m_EntryCount == 0)
        return;
    if (m_InputMode == 1)
    {
        DrawCustom();
        return;
    }
    // A collapsed menu shows its choice alone, whatever the window position is.
    int32_t index =
        m_State == STATE_COLLAPSED ? m_Selection : (m_ScrollDrawing ? m_FirstVisible : m_Selection);
    if (index < 0 || index >= m_EntryCount)
        index = 0;
    int32_t n = std::min(m_EntryCount, int32_t(m_VisibleCount));
    if (n == 0)
        return;
    if (m_State == STATE_COLLAPSED)
        n = 1;
    int32_t reveal = n;
    if (m_State == STATE_UNROLLING)
    {
        // The reveal is a share of the visible entries: 6 entries at 0.5 give 3, so a downward
        // column draws the first three and the third carries the revealing flag. The other layouts
        // show all their cells at once.
        reveal = std::min(int32_t(float(n) * m_RevealProgress), m_EntryCount);
        // Drawing is what ends the unrolling, and it needs the progress to be exactly 1.0, so
        // whatever drives that value has to land on it.
        if (m_RevealProgress == 1.0f)
            m_State = STATE_ACTIVE;
    }
    // The index wraps, which lets a window that starts near the end continue with the first
    // entries, as SelectNext and SelectPrevious rely on.
    for (int32_t k = 0; k < n; ++k, index = (index + 1) % m_EntryCount)
    {
        CMenuItem* item = m_ppItems[index];
        int32_t x = m_AreaX, y = m_AreaY;
        if (m_Layout == LAYOUT_ROW)
        {
            x = m_AreaX + k * m_ColumnPitch;
            // A cell is drawn only if it fits entirely in the part already uncovered. With the
            // area at 0, a width of 400, a wipe of 100 and a cell of 50, x has to be below 250.
            if (!(x >= m_AreaX && x < m_AreaX + m_AreaWidth - m_WipeX - m_CellWidth))
                continue;
        }
        else
        {
            y = m_Layout == LAYOUT_COLUMN ? m_AreaY + k * m_RowPitch
                                          : m_AreaY + m_AreaHeight - (k + 1) * m_RowPitch;
            // In a column the wipe covers the top, so the lower rows appear first.
            if (!(y >= m_AreaY + m_WipeY && y < m_AreaY + m_AreaHeight - m_CellHeight))
                continue;
            if (m_State == STATE_UNROLLING && m_Layout == LAYOUT_COLUMN && k >= reveal)
                continue;
        }
        const uint16_t extra = m_State == STATE_UNROLLING && m_Layout == LAYOUT_COLUMN && k == reveal - 1
                                   ? CMenuItem::FLAG_REVEALING
                                   : 0;
        DrawEntryCallback(item, x, y, extra);
    }
    const int16_t wipe = m_Layout == LAYOUT_ROW ? m_WipeX : m_WipeY;
    if (m_ArrowSprite > 0 && wipe == 0)
        DrawScrollArrows();
}

// Works out the clickable boxes once, from the present area, cell size, pitch and count; call it
// again after changing any of them. The boxes passed in are templates: left and top are offsets,
// and the differences give the size.
void COrvaneMenu::SetArrowBoxes(const MenuBox& choiceBox, const MenuBox& sliderBox)
{
    const int32_t cw = m_CellWidth;
    const int32_t column = m_Layout == LAYOUT_ROW ? 0 : 12;
    for (int32_t i = 0; i < m_EntryCount; ++i)
    {
        CMenuItem* item = m_ppItems[i];
        if (!item || (item->m_Kind != CMenuItem::KIND_CHOICE && item->m_Kind != CMenuItem::KIND_SLIDER))
            continue;
        const MenuBox& from = item->m_Kind == CMenuItem::KIND_CHOICE ? choiceBox : sliderBox;
        const int32_t ox = from.left, oy = from.top, w = from.right - from.left, h = from.bottom - from.top;
        // Rows follow the layout; a row layout keeps every entry's boxes at the first cell.
        int32_t rowTop = m_AreaY;
        if (m_Layout == LAYOUT_COLUMN)
            rowTop = m_AreaY + i * m_RowPitch;
        else if (m_Layout == LAYOUT_COLUMN_UP)
            rowTop = m_AreaY + m_AreaHeight - (i + 1) * m_RowPitch;
        int32_t leftStart, rightEnd;
        // The right box mirrors the left one. Centred in a column, with the area at 100, a cell of
        // 200, an offset of 10 and a box width of 16, the left box runs from 222 to 238 and the
        // right one from 286 to 302.
        if (item->m_CentredArrows)
        {
            leftStart = m_AreaX + cw / 2 + ox + column;
            rightEnd = m_AreaX + cw - ox + column;
        }
        else if (item->m_Kind == CMenuItem::KIND_CHOICE)
        {
            leftStart = m_AreaX + cw / 2 + 12 - cw / 4 + ox;
            rightEnd = m_AreaX + cw + 12 - cw / 4 - ox;
        }
        else
        {
            leftStart = m_AreaX + ox;
            rightEnd = m_AreaX + cw / 2 - ox;
        }
        item->m_LeftBox = MenuBox{leftStart, rowTop + oy, leftStart + w, rowTop + oy + h};
        item->m_RightBox = MenuBox{rightEnd - w, rowTop + oy, rightEnd, rowTop + oy + h};
        // Only centred choices in a column get a toggle box, covering the right half of the cell.
        // An empty box makes InBox fail, so other choices cannot be toggled by a click.
        if (item->m_Kind == CMenuItem::KIND_CHOICE && item->m_CentredArrows && column)
            item->m_ToggleBox =
                MenuBox{m_AreaX + cw / 2 + 12, rowTop, m_AreaX + cw + 12, rowTop + m_CellHeight};
        else
            item->m_ToggleBox = MenuBox{};
    }
}

// True only for the kinds that SetArrowBoxes gives boxes to. An empty menu gives a null entry and
// so false.
int32_t COrvaneMenu::IsMouseOnLeftArrow() const
{
    const CMenuItem* item = m_Selection < m_EntryCount ? m_ppItems[m_Selection] : nullptr;
    return item && (item->m_Kind == CMenuItem::KIND_CHOICE || item->m_Kind == CMenuItem::KIND_SLIDER) &&
           InBox(item->m_LeftBox);
}

int32_t COrvaneMenu::IsMouseOnRightArrow() const
{
    const CMenuItem* item = m_Selection < m_EntryCount ? m_ppItems[m_Selection] : nullptr;
    return item && (item->m_Kind == CMenuItem::KIND_CHOICE || item->m_Kind == CMenuItem::KIND_SLIDER) &&
           InBox(item->m_RightBox);
}

int32_t COrvaneMenu::IsMouseOverToggle() const
{
    const CMenuItem* item = m_Selection < m_EntryCount ? m_ppItems[m_Selection] : nullptr;
    return item && item->m_Kind == CMenuItem::KIND_CHOICE && InBox(item->m_ToggleBox);
}

// Gives the place of the arrow towards later entries and returns 1. On 0 the outputs are not
// written, so callers must test the result before using them.
int32_t COrvaneMenu::GetMoreArrowPos(int32_t* x, int32_t* y) const
{
    const int32_t aw = m_pSheet && m_ArrowSprite >= 0 ? int32_t(m_pSheet->GetWidth(m_ArrowSprite)) : 0;
    const int32_t ah = m_pSheet && m_ArrowSprite >= 0 ? int32_t(m_pSheet->GetHeight(m_ArrowSprite)) : 0;
    const int32_t ax = m_AreaX, ay = m_AreaY, w = m_AreaWidth, h = m_AreaHeight;
    if (m_ArrowPlacement == 1)
    {
        *x = m_ArrowPoints[0][0];
        *y = m_ArrowPoints[0][1] - ah - 6;
        return 1;
    }
    // When everything fits there is nowhere to scroll, so the arrow has no place unless arrows are
    // forced on. Fixed placement returns earlier and skips this test.
    if (!m_ArrowsAlways && uint32_t(m_EntryCount) <= m_VisibleCount)
        return 0;
    const bool row = m_Layout == LAYOUT_ROW;
    if (m_ArrowsBeside)
    {
        *x = row ? ax - aw : ax + w + aw;
        *y = row ? ay + h / 2 : ay + 3 * h / 4;
    }
    else
    {
        *x = row ? ax + w / 4 : ax + w / 2;
        *y = ay + h + ah;
    }
    return 1;
}

int32_t COrvaneMenu::GetBackArrowPos(int32_t* x, int32_t* y) const
{
    const int32_t aw = m_pSheet && m_ArrowSprite >= 0 ? int32_t(m_pSheet->GetWidth(m_ArrowSprite)) : 0;
    const int32_t ah = m_pSheet && m_ArrowSprite >= 0 ? int32_t(m_pSheet->GetHeight(m_ArrowSprite)) : 0;
    const int32_t ax = m_AreaX, ay = m_AreaY, w = m_AreaWidth, h = m_AreaHeight;
    if (m_ArrowPlacement == 1)
    {
        *x = m_ArrowPoints[1][0];
        *y = m_ArrowPoints[1][1] + ah + 6;
        return 1;
    }
    if (!m_ArrowsAlways && uint32_t(m_EntryCount) <= m_VisibleCount)
        return 0;
    const bool row = m_Layout == LAYOUT_ROW;
    // For a column with arrows beside it, the position comes from m_ArrowPoints[1] even without
    // fixed placement; those points start at zero.
    if (m_ArrowsBeside)
    {
        *x = row ? ax + w + aw : m_ArrowPoints[1][0];
        *y = row ? ay + h / 2 : m_ArrowPoints[1][1];
    }
    else
    {
        *x = row ? ax + 3 * w / 4 : ax + w / 2;
        *y = row ? ay + h + ah : ay - ah;
    }
    return 1;
}

int32_t COrvaneMenu::IsMouseOverScrollArrow(int32_t more) const
{
    if (!m_UseMouse || m_ArrowSprite < 0 || !m_pSheet)
        return 0;
    int32_t x, y;
    if (!(more ? GetMoreArrowPos(&x, &y) : GetBackArrowPos(&x, &y)))
        return 0;
    const int32_t w = int32_t(m_pSheet->GetWidth(m_ArrowSprite));
    const int32_t h = int32_t(m_pSheet->GetHeight(m_ArrowSprite));
    // The back arrow is drawn turned by 180 degrees, so its box is taken above its point: a point
    // at y = 100 with a height of 20 covers 80 to 100 before the sprite offset.
    if (!more)
        y -= h;
    x += int32_t(m_pSheet->GetOffsetXScaled(m_ArrowSprite));
    y += int32_t(m_pSheet->GetOffsetYScaled(m_ArrowSprite));
    return g_CursorX >= x && g_CursorX <= x + w && g_CursorY >= y && g_CursorY <= y + h;
}

void COrvaneMenu::DrawScrollArrows()
{
    if (!m_pSheet)
        return;
    // The alpha belongs to the sheet, which other drawing uses as well, so it is put back at the
    // end.
    const uint32_t alpha = m_pSheet->GetAlpha();
    int32_t x, y;
    if ((m_ArrowsAlways || (!m_Wrap && m_FirstVisible > 0)) && GetBackArrowPos(&x, &y))
    {
        // Arrows that are forced on stay visible at half strength when there is nothing to scroll
        // to in their direction.
        m_pSheet->SetAlpha(m_FirstVisible > 0 ? 255 : 127);
        m_pSheet->DrawSpriteRotated(m_ArrowSprite, float(x), float(y), 180.0f);
    }
    const bool follow = uint32_t(m_FirstVisible) + m_VisibleCount < uint32_t(m_EntryCount);
    if ((m_ArrowsAlways || (!m_Wrap && follow)) && GetMoreArrowPos(&x, &y))
    {
        m_pSheet->SetAlpha(follow ? 255 : 127);
        m_pSheet->DrawSpriteRotated(m_ArrowSprite, float(x), float(y), 0.0f);
    }
    m_pSheet->SetAlpha(alpha);
}

// Draws the entry sprite as a backing, if there is one, and centres the given sprite on the cell:
// 40 wide in a cell of 64 starts 12 in. A sprite larger than the cell sticks out equally on both
// sides.
void COrvaneMenu::DrawSprite(int32_t sprite, float x, float y)
{
    if (!m_pSheet)
        return;
    if (m_EntrySprite >= 0)
        m_pSheet->DrawSprite(m_EntrySprite, x, y);
    m_pSheet->DrawSprite(sprite, x + (float(m_CellWidth) - m_pSheet->GetWidth(sprite)) / 2.0f,
                         y + (float(m_CellHeight) - m_pSheet->GetHeight(sprite)) / 2.0f);
}
