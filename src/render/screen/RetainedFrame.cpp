#include "render/screen/RetainedFrame.h"

#include "render/RenderDevice.h"

#include <algorithm>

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
    return Empty(inner) ||
           (inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2);
}

D3DRECT Grown(const D3DRECT& box, int32_t by)
{
    return Empty(box) ? box : D3DRECT{box.x1 - by, box.y1 - by, box.x2 + by, box.y2 + by};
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
    if (!device)
        return false;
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
    m_Clip = Grown(m_Moving, MOVING_MARGIN);
    D3DRECT boxes[2] = {m_Clip, m_Overlay};
    uint32_t count = 0;
    if (Overlap(boxes[0], boxes[1]))
        boxes[count++] = Union(boxes[0], boxes[1]);
    else
        for (const D3DRECT& box : {m_Clip, m_Overlay})
            if (!Empty(box))
                boxes[count++] = box;
    if (count == 0)
    {
        // Nothing moves and nothing was drawn over: a box outside the target
        // keeps every pixel.
        boxes[0] = D3DRECT{-2, -2, -1, -1};
        count = 1;
    }
    device->SetRedrawClip(boxes, count);
    return true;
}

void CRetainedFrame::BeginMoving()
{
    if (m_pDevice)
        m_pDevice->BeginDrawBox();
}

void CRetainedFrame::EndMoving()
{
    if (!m_pDevice)
        return;
    const D3DRECT box = m_pDevice->EndDrawBox();
    if (!m_Part)
    {
        m_Moving = box;
        return;
    }
    if (!Inside(m_Clip, box))
    {
        // Drawn only in part: the next frame puts it right.
        ++m_Counters.missedFrames;
        m_Key = 0;
    }
    m_Moving = Union(m_Moving, box);
}

void CRetainedFrame::BeginOverlay()
{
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
    if (!m_pDevice || g_pRenderDevice == nullptr || g_pRenderDevice->GetD3DDevice() != m_pDevice)
    {
        m_Valid = false;
        return;
    }
    // Kept only when this frame reached the window and nothing else drew.
    m_Valid = m_Key != 0 && m_pDevice->GetCounters().presents == m_Presents + 1;
    m_Serial = m_pDevice->GetTargetSerial();
}
