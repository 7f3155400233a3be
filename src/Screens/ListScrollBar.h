#pragma once
// The scroll bar beside a list widget (the key bindings and the file lists):
// a track on a centre line from its top to its bottom and, while the list is
// longer than its page, a thumb as long as the page is of the list, placed as
// the page lies in it. The mouse drags the thumb or turns a page by a press on
// the track; the wheel steps the list; a selection the keys move stays on the
// page, and the page never runs past the list's ends.

#include <cstdint>

class COrvaneMenu;

class CListScrollBar
{
public:
    // The bar's half width in pixels (its hit box and thumb).
    static constexpr int32_t HALF_WIDTH = 5;
    // The shortest thumb in pixels.
    static constexpr int32_t MIN_THUMB = 12;

    void Set(COrvaneMenu* list, int32_t centreX, int32_t top, int32_t bottom);
    // One frame of the list with its bar: the bar's mouse, the list's update
    // with the wheel's turns, then the page kept within the list and on a
    // selection that moved. The list's result; 0 without a list.
    int32_t Run();
    // The bar's mouse alone (the list's own update run by the caller between
    // this and Settle).
    void HandleMouse();
    void Settle(int32_t selectionBefore);
    void Draw() const;

    // The list is longer than its page.
    bool Scrolls() const;
    // The first entry the page can start at (0 when the list fits).
    int32_t LastPageStart() const;
    int32_t ThumbTop() const;
    int32_t ThumbBottom() const;
    bool IsDragging() const { return m_Dragging; }
    int32_t GetCentreX() const { return m_CentreX; }
    int32_t GetTop() const { return m_Top; }
    int32_t GetBottom() const { return m_Bottom; }

private:
    int32_t ThumbLength() const;
    bool MouseOnBar() const;
    COrvaneMenu* m_pList = nullptr;
    int32_t m_CentreX = 0, m_Top = 0, m_Bottom = 0;
    bool m_Dragging = false;
    // Where the thumb was taken, from its top.
    int32_t m_Grab = 0;
};
