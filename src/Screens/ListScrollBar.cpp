/*
 * Maps a list's page to a thumb on a track and mouse movement on that track back to a page. The
 * first visible entry lives in the list, so the thumb is worked out afresh from the list's counts
 * on each call; the bar itself keeps only its geometry and the drag. In a frame the mouse acts
 * first, then the list updates, then Settle clamps the page. Run does all three; a caller that
 * updates the list itself calls HandleMouse before and Settle after.
 */
#include "Screens/ListScrollBar.h"

#include "Tessaro3/Core/Input.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/OrvaneMenu.h"

#include <algorithm>

namespace
{
// The list widgets' colours: the track in the disabled colour, the thumb in
// the normal one and in the highlighted one under the mouse or while dragged.
constexpr uint32_t TRACK_COLOUR = 0x8060B460u;
constexpr uint32_t THUMB_COLOUR = 0xFF8CB48Cu;
constexpr uint32_t THUMB_ACTIVE_COLOUR = 0xFFC0E6C0u;
} // namespace

// A bottom above the top gives an empty track, never a negative length. A drag under way ends
// here, since its grab offset belongs to the old placement.
void CListScrollBar::Set(COrvaneMenu* list, int32_t centreX, int32_t top, int32_t bottom)
{
    m_pList = list;
    m_CentreX = centreX;
    m_Top = top;
    m_Bottom = std::max(top, bottom);
    m_Dragging = false;
    m_Grab = 0;
}

bool CListScrollBar::Scrolls() const
{
    return m_pList && m_pList->GetVisibleCount() > 0 &&
           uint32_t(m_pList->GetEntryCount()) > m_pList->GetVisibleCount();
}

// With 40 entries and 10 visible the last page starts at entry 30.
int32_t CListScrollBar::LastPageStart() const
{
    return Scrolls() ? m_pList->GetEntryCount() - int32_t(m_pList->GetVisibleCount()) : 0;
}

int32_t CListScrollBar::ThumbLength() const
{
    const int32_t track = m_Bottom - m_Top;
    if (!Scrolls())
        return track;
    // A 200 pixel track with 10 of 40 entries visible gives a thumb of 50. Scrolls has already
    // ruled out a zero entry count, and the track caps the minimum length when it is shorter than
    // that.
    const int32_t length = int32_t(int64_t(track) * m_pList->GetVisibleCount() / m_pList->GetEntryCount());
    return std::min(track, std::max(length, MIN_THUMB));
}

int32_t CListScrollBar::ThumbTop() const
{
    const int32_t last = LastPageStart();
    if (last <= 0)
        return m_Top;
    const int32_t first = std::clamp(m_pList->GetFirstVisible(), 0, last);
    // The thumb travels only the track less its own length, so the last page puts its bottom on
    // the track's end. With 150 pixels of travel and 30 as the last start, entry 6 stands 30
    // pixels down.
    return m_Top + int32_t(int64_t(m_Bottom - m_Top - ThumbLength()) * first / last);
}

int32_t CListScrollBar::ThumbBottom() const
{
    return ThumbTop() + ThumbLength();
}

bool CListScrollBar::MouseOnBar() const
{
    return g_CursorX >= m_CentreX - HALF_WIDTH && g_CursorX <= m_CentreX + HALF_WIDTH && g_CursorY >= m_Top &&
           g_CursorY <= m_Bottom;
}

void CListScrollBar::HandleMouse()
{
    if (!Scrolls())
    {
        m_Dragging = false;
        return;
    }
    const int32_t last = LastPageStart();
    // The release is tested before a new press, so the page stays where the last held frame left
    // it.
    if (m_Dragging && !MouseButtonDown(0))
        m_Dragging = false;
    if (!m_Dragging && MouseButtonPressed(0) && MouseOnBar())
    {
        const int32_t thumbTop = ThumbTop();
        const int32_t page = int32_t(m_pList->GetVisibleCount());
        const int32_t first = std::clamp(m_pList->GetFirstVisible(), 0, last);
        if (g_CursorY < thumbTop)
            m_pList->SetFirstVisible(std::max(0, first - page));
        else if (g_CursorY > ThumbBottom())
            m_pList->SetFirstVisible(std::min(last, first + page));
        else
        {
            m_Dragging = true;
            // Keeping the distance from the thumb's top stops the thumb jumping to the mouse when
            // the drag begins.
            m_Grab = g_CursorY - thumbTop;
        }
        return;
    }
    if (!m_Dragging)
        return;
    // The thumb follows the mouse; the page is the nearest to where it stands.
    const int32_t travel = m_Bottom - m_Top - ThumbLength();
    const int32_t offset = std::clamp(g_CursorY - m_Grab - m_Top, 0, std::max(travel, 0));
    // The inverse of ThumbTop, with half the divisor added to round to nearest: at 150 pixels of
    // travel and a last start of 30, an offset of 32 gives 6 and 33 gives 7.
    const int32_t first =
        travel > 0 ? int32_t((int64_t(offset) * last * 2 + travel) / (int64_t(travel) * 2)) : 0;
    m_pList->SetFirstVisible(std::clamp(first, 0, last));
}

void CListScrollBar::Settle(int32_t selectionBefore)
{
    if (!m_pList)
        return;
    m_pList->m_WheelDelta = 0;
    const int32_t last = LastPageStart();
    m_pList->SetFirstVisible(std::clamp(m_pList->GetFirstVisible(), 0, last));
    // Only a changed selection pulls the page to it; otherwise the wheel or the thumb could never
    // scroll the selection out of view.
    if (m_pList->GetSelection() != selectionBefore)
    {
        m_pList->KeepSelectionVisible();
        m_pList->SetFirstVisible(std::clamp(m_pList->GetFirstVisible(), 0, last));
    }
}

int32_t CListScrollBar::Run()
{
    if (!m_pList)
        return 0;
    // Taken before the mouse and the update, so that Settle sees any change either makes.
    const int32_t before = m_pList->GetSelection();
    HandleMouse();
    // The wheel steps the list while the thumb is not held.
    m_pList->m_WheelDelta = m_Dragging ? 0 : g_MouseWheelDelta;
    const int32_t result = m_pList->Update();
    Settle(before);
    return result;
}

void CListScrollBar::Draw() const
{
    if (!g_pScreenEffects || !m_pList)
        return;
    g_pScreenEffects->DrawRectFromRect(m_CentreX - 1, m_Top, m_CentreX + 1, m_Bottom, TRACK_COLOUR, 1, 0);
    if (!Scrolls())
        return;
    // A held thumb stays highlighted even when the mouse has strayed off the bar.
    const bool active = m_Dragging || (MouseOnBar() && g_CursorY >= ThumbTop() && g_CursorY <= ThumbBottom());
    g_pScreenEffects->DrawRectFromRect(m_CentreX - HALF_WIDTH, ThumbTop(), m_CentreX + HALF_WIDTH,
                                       ThumbBottom(), active ? THUMB_ACTIVE_COLOUR : THUMB_COLOUR, 1, 0);
}
