/*
 * Checks the conversion of planar YUV 4:2:0 pictures to BGRA in three ways: the vector form
 * against the pixel form, the pixel form against the colour formula, and the pixel form against
 * FFmpeg's scaler. The pixel form is the link, because the vector form must equal it exactly and
 * so inherits the two looser checks. Random input is seeded from the picture size, so a failure
 * repeats on the next run.
 */
#include "platform/video/PictureConvert.h"
#include "platform/video/FFmpegLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{

// Random planes with rows wider than the picture, as decoders pad them.
struct Planes
{
    std::vector<uint8_t> bytes[3];
    // Points into bytes, so a Planes must not be copied, nor its vectors resized, while the
    // picture is in use.
    PlanarPicture picture{};

    Planes(uint32_t width, uint32_t height, uint32_t seed)
    {
        std::mt19937 rng(seed);
        // Chroma has half the size, rounded up so that an odd last column or row still has a
        // sample: 33 x 5 gives 17 x 3, with pitches of 73 and 41.
        const uint32_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
        const uint32_t pitches[3] = {width + 40, chromaWidth + 24, chromaWidth + 24};
        const uint32_t heights[3] = {height, chromaHeight, chromaHeight};
        for (int i = 0; i < 3; ++i)
        {
            // Resized before its address is taken below, since growing a vector can move its
            // storage.
            bytes[i].resize(size_t(pitches[i]) * heights[i]);
            for (uint8_t& b : bytes[i])
                b = uint8_t(rng());
            picture.planes[i] = bytes[i].data();
            picture.pitches[i] = int32_t(pitches[i]);
        }
        picture.width = width;
        picture.height = height;
    }
};

struct Size
{
    uint32_t width;
    uint32_t height;
};

class PictureConvert : public ::testing::TestWithParam<Size>
{
};

// The vector form writes what the pixel form writes, byte for byte (rows of a
// pair, blocks of 64 pixels, tails of fewer, a last row alone), and nothing
// past each row's pixels.
TEST_P(PictureConvert, VectorsMatchThePixelFormExactly)
{
    const Size size = GetParam();
    const Planes planes(size.width, size.height, size.width * 131 + size.height);
    // Leaves 12 spare bytes after each row to show writes that run past the pixels.
    const uint32_t pitch = size.width * 4 + 12;
    // Both buffers start with the same filler, so the comparison can cover the row ends as well.
    std::vector<uint8_t> fast(size_t(pitch) * size.height, 0xA5), slow(fast.size(), 0xA5);
    if (!ConvertYuv420ToBgra(planes.picture, fast.data(), pitch))
        GTEST_SKIP() << "this processor has no 512-bit integer vectors";
    ConvertYuv420ToBgraByPixel(planes.picture, slow.data(), pitch);
    ASSERT_EQ(fast, slow);
    // Equal buffers could still both have overrun their rows, so the filler is checked by itself.
    for (uint32_t row = 0; row < size.height; ++row)
        for (uint32_t i = size.width * 4; i < pitch; ++i)
            ASSERT_EQ(fast[size_t(row) * pitch + i], 0xA5) << row;
}

// 640 is ten whole blocks, 33 a tail alone, 95 a block and a tail of 31, and 130 two blocks and a
// tail of 2. The odd heights leave a last row without a partner.
INSTANTIATE_TEST_SUITE_P(Sizes, PictureConvert,
                         ::testing::Values(Size{640, 480}, Size{64, 2}, Size{33, 5}, Size{1, 1}, Size{95, 7},
                                           Size{64, 3}, Size{100, 4}, Size{130, 3}));

// One pixel's colour against the video-range BT.601 formula, within one step:
// black, white, grey, the saturated primaries and values past the range.
TEST(PictureConvertColour, FollowsTheVideoRangeFormula)
{
    struct Case
    {
        uint8_t y, u, v;
    };
    const Case cases[] = {{16, 128, 128}, {235, 128, 128}, {126, 128, 128}, {82, 90, 240}, {145, 54, 34},
                          {41, 240, 110}, {0, 0, 0},       {255, 255, 255}, {255, 0, 255}, {0, 255, 0}};
    for (const Case& c : cases)
    {
        // A 1 x 1 picture needs one sample per plane, so the planes can point straight at the
        // fields of the case.
        const PlanarPicture picture{{&c.y, &c.u, &c.v}, {1, 1, 1}, 1, 1};
        uint8_t got[4] = {};
        ConvertYuv420ToBgraByPixel(picture, got, 4);
        const double y = 1.164 * (c.y - 16), u = c.u - 128.0, v = c.v - 128.0;
        // In the order blue, green, red. For {82, 90, 240}, y is 76.8, u is -38 and v is 112,
        // which gives about 0.1, 0.6 and 255.6: red.
        const double want[3] = {y + 2.018 * u, y - 0.391 * u - 0.813 * v, y + 1.596 * v};
        // The formula leaves the byte range for some cases, such as blue at about -277 for {0, 0,
        // 0}, so the expected value is clamped first.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], std::clamp(want[i], 0.0, 255.0), 1.0)
                << int(c.y) << "," << int(c.u) << "," << int(c.v) << " channel " << i;
        EXPECT_EQ(got[3], 255);
    }
}

// Even sizes, where FFmpeg's scaler converts directly: its colours are ours
// within the rounding of its own vector code.
class PictureConvertScaler : public ::testing::TestWithParam<Size>
{
};

TEST_P(PictureConvertScaler, ColoursAreTheScalersWithinRounding)
{
    const Size size = GetParam();
    const Planes planes(size.width, size.height, size.height * 17 + size.width);
    // No spare bytes here, so every byte compared below belongs to a pixel.
    const uint32_t pitch = size.width * 4;
    std::vector<uint8_t> ours(size_t(pitch) * size.height), scaler(ours.size());
    ConvertYuv420ToBgraByPixel(planes.picture, ours.data(), pitch);
    const FFmpegFunctions* ff = FFmpegLoad();
    ASSERT_NE(ff, nullptr);
    // Input and output have the same size and sampling is by nearest point, so no smoothing enters
    // the comparison.
    SwsContext* context =
        ff->sws_getContext(int(size.width), int(size.height), AV_PIX_FMT_YUV420P, int(size.width),
                           int(size.height), AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    // BGRA is packed into one plane, so the other three entries stay empty.
    uint8_t* out[4] = {scaler.data(), nullptr, nullptr, nullptr};
    const int outPitch[4] = {int(pitch), 0, 0, 0};
    ff->sws_scale(context, planes.picture.planes, planes.picture.pitches, 0, int(size.height), out, outPitch);
    ff->sws_freeContext(context);
    // Keeps the largest difference, so a failure shows how far off the colours are.
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(ours[i]) - int(scaler[i])));
    EXPECT_LE(worst, 3);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureConvertScaler,
                         ::testing::Values(Size{640, 480}, Size{64, 2}, Size{96, 6}));

} // namespace
