#pragma once
// How two pictures of the same view, as the render device reads them back,
// differ: in brightness at a screen point, or in how many pixels.

#include "render/RenderDevice.h"

#include <cstdint>
#include <vector>

// How many pixels of two pictures of the same view differ by more than the
// threshold (red, green and blue differences added).
inline int32_t PixelsChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                             int32_t threshold)
{
    int32_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        int32_t d = 0;
        for (int32_t shift = 0; shift < 24; shift += 8)
        {
            const int32_t c = int32_t((a[i] >> shift) & 0xFF) - int32_t((b[i] >> shift) & 0xFF);
            d += c < 0 ? -c : c;
        }
        n += d > threshold ? 1 : 0;
    }
    return n;
}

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
