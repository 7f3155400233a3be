#include "render/screen/RetainedFrame.h"

#include "render/RenderDevice.h"

#include <algorithm>

CRetainedFrame* g_pRetainedFrame = nullptr;

namespace
{
bool Empty(const D3DRECT& box)
{
    return box.x2 <= box.x1 || box.y2 <= box.y1;
}

D3DRECT Union(const D3DRECT& a, const D3DRECT& b)
{
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return D3DRECT{std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

bool Overlap(const D3DRECT& a, const D3DRECT& b)
{
    return !Empty(a) && !Empty(b) && a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

bool Inside(const D3DRECT& outer, const D3DRECT& inner)
{
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

D3DRECT Grown(const D3DRECT& box, int32_t by)
{
    return D3DRECT{box.x1 - by, box.y1 - by, box.x2 + by, box.y2 + by};
}

// Adds a box to a list of boxes that do not overlap: a box that overlaps
// another is joined with it (and the join with any it then overlaps).
void AddApart(D3DRECT* boxes, int32_t& count, D3DRECT box)
{
    if (Empty(box))
        return;
    for (int32_t i = 0; i < count;)
        if (Overlap(boxes[i], box))
        {
            box = Union(box, boxes[i]);
            boxes[i] = boxes[--count];
            i = 0;
        }
        else
            ++i;
    boxes[count++] = box;
}
} // namespace

bool CRetainedFrame::Begin(uint64_t key)
{
    CRenderDevice* renderDevice = g_pRenderDevice;
    IDirect3DDevice9* device = renderDevice ? renderDevice->GetD3DDevice() : nullptr;
    m_Part = key != 0 && m_Valid && device && device == m_pDevice && key == m_Key &&
             device->GetTargetSerial() == m_Serial && device->GetTargetWidth() == m_Width &&
             device->GetTargetHeight() == m_Height;
    m_pDevice = device;
    m_Key = key;
    m_Valid = false;
    m_NewMovingCount = 0;
    if (!device)
        return false;
    g_pRetainedFrame = this;
    m_Width = device->GetTargetWidth();
    m_Height = device->GetTargetHeight();
    m_Presents = device->GetCounters().presents;
    if (!m_Part)
    {
        ++m_Counters.wholeFrames;
        device->SetRedrawClip(nullptr, 0);
        return false;
    }
    ++m_Counters.partFrames;
    m_ClipCount = 0;
    for (int32_t i = 0; i < m_MovingCount; ++i)
        AddApart(m_Clip, m_ClipCount, Grown(m_Moving[i], MOVING_MARGIN));
    D3DRECT boxes[MAX_MOVING + 1];
    int32_t count = m_ClipCount;
    std::copy(m_Clip, m_Clip + m_ClipCount, boxes);
    AddApart(boxes, count, m_Overlay);
    if (count == 0)
    {
        // Nothing moves and nothing was drawn over: a box outside the target
        // keeps every pixel.
        boxes[0] = D3DRECT{-2, -2, -1, -1};
        count = 1;
    }
    device->SetRedrawClip(boxes, uint32_t(count));
    return true;
}

void CRetainedFrame::BeginMoving()
{
    if (m_pDevice && !m_InMoving)
    {
        m_InMoving = true;
        m_pDevice->BeginDrawBox();
    }
}

void CRetainedFrame::AddMoving(const D3DRECT& box)
{
    if (Empty(box))
        return;
    if (m_NewMovingCount < MAX_MOVING)
        m_NewMoving[m_NewMovingCount++] = box;
    else
        m_NewMoving[MAX_MOVING - 1] = Union(m_NewMoving[MAX_MOVING - 1], box);
}

void CRetainedFrame::EndMoving()
{
    if (!m_pDevice || !m_InMoving)
        return;
    m_InMoving = false;
    const D3DRECT box = m_pDevice->EndDrawBox();
    AddMoving(box);
    if (!m_Part || Empty(box))
        return;
    bool inside = false;
    for (int32_t i = 0; i < m_ClipCount && !inside; ++i)
        inside = Inside(m_Clip[i], box);
    if (!inside)
    {
        // Drawn only in part: the next frame puts it right.
        ++m_Counters.missedFrames;
        m_Key = 0;
    }
}

void CRetainedFrame::BeginOverlay()
{
    EndMoving();
    g_pRetainedFrame = nullptr;
    if (!m_pDevice)
        return;
    m_pDevice->SetRedrawClip(nullptr, 0);
    m_pDevice->BeginDrawBox();
}

void CRetainedFrame::EndOverlay()
{
    if (m_pDevice)
        m_Overlay = m_pDevice->EndDrawBox();
}

void CRetainedFrame::End()
{
    g_pRetainedFrame = nullptr;
    if (!m_pDevice || g_pRenderDevice == nullptr || g_pRenderDevice->GetD3DDevice() != m_pDevice)
    {
        m_Valid = false;
        return;
    }
    // A part-drawn frame keeps the boxes it drew in, which hold this frame's
    // moving parts too (so a part that wavers a pixel does not miss).
    if (m_Part && m_Key != 0 && m_NewMovingCount == m_MovingCount)
        for (int32_t i = 0; i < m_MovingCount; ++i)
            m_Moving[i] = Union(m_Moving[i], m_NewMoving[i]);
    else
    {
        std::copy(m_NewMoving, m_NewMoving + m_NewMovingCount, m_Moving);
        m_MovingCount = m_NewMovingCount;
    }
    // Kept only when this frame reached the window and nothing else drew.
    m_Valid = m_Key != 0 && m_pDevice->GetCounters().presents == m_Presents + 1;
    m_Serial = m_pDevice->GetTargetSerial();
}
