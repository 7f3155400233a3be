#include "render/RenderDevice.h"

namespace
{
// One player view as fractions of the back buffer: left, top, right, bottom
// in halves.
struct SplitCell
{
    uint32_t left, top, right, bottom;
};

// Per player count, the views in player order.
constexpr SplitCell SPLIT_LAYOUTS[4][4] = {
    {{0, 0, 2, 2}},
    {{0, 0, 2, 1}, {0, 1, 2, 2}},
    {{0, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}},
    {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}},
};

// A cell edge in pixels: the half falls on the integer half, so the views
// of a layout meet without a gap on an odd size.
uint32_t Edge(uint32_t halves, uint32_t size)
{
    return halves == 0 ? 0u : (halves == 1 ? size / 2 : size);
}
} // namespace

void CRenderDevice::SetSplitViewports(int32_t count)
{
    count = count < 1 ? 1 : (count > MAX_VIEWPORTS ? MAX_VIEWPORTS : count);
    const uint32_t width = m_BackBufferDesc.Width;
    const uint32_t height = m_BackBufferDesc.Height;
    for (int32_t i = 0; i < count; ++i)
    {
        const SplitCell& cell = SPLIT_LAYOUTS[count - 1][i];
        const uint32_t x = Edge(cell.left, width);
        const uint32_t y = Edge(cell.top, height);
        m_Viewports[i] =
            D3DVIEWPORT9{x, y, Edge(cell.right, width) - x, Edge(cell.bottom, height) - y, 0.0f, 1.0f};
    }
    m_ViewportCount = count;
}
