#pragma once
// How two pictures of the same view, as the render device reads them back,
// differ in brightness at a screen point.

#include "render/RenderDevice.h"

#include <cstdint>
#include <vector>

// How much brighter (red + green + blue) the first picture is than the
// second at the screen point.
inline int32_t PictureBrighter(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, float x,
                               float y)
{
    const size_t i = size_t(int32_t(y)) * g_pRenderDevice->GetWidth() + size_t(int32_t(x));
    auto sum = [](uint32_t p)
    { return int32_t((p >> 16) & 0xFF) + int32_t((p >> 8) & 0xFF) + int32_t(p & 0xFF); };
    return sum(a[i]) - sum(b[i]);
}
