#include "platform/d3d9/D3D9Formats.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A level whose sides are no multiple of four (a small mip level) keeps only
// the texels inside it: each block's texels land at their place in the rows
// and nothing is written past the level.
TEST(D3D9FormatsTest, ALevelOfBlocksDecodesInPlaceAndStopsAtItsEdges)
{
    // 6 x 5 texels: two blocks by two, each DXT5 block opaque and of one colour
    // of its own (c0 = c1, every index 0).
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<uint8_t> blocks(4 * 16, 0);
    for (int b = 0; b < 4; ++b)
    {
        uint8_t* block = &blocks[size_t(b) * 16];
        block[0] = block[1] = 0xFF; // alpha 255 at every index
        block[8] = block[10] = uint8_t(colours[b]);
        block[9] = block[11] = uint8_t(colours[b] >> 8);
    }
    const uint32_t expected[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    constexpr uint32_t W = 6, H = 5, PITCH = 2 * 16;
    std::vector<uint32_t> argb(W * H + 1, 0x12345678u);
    D3D9DecodeBlockLevel(D3DFMT_DXT5, blocks.data(), PITCH, W, H, argb.data());
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            EXPECT_EQ(argb[y * W + x], expected[(y / 4) * 2 + x / 4]) << x << "," << y;
    EXPECT_EQ(argb[W * H], 0x12345678u);
}

} // namespace
