/*
 * Checks how a picture is cut into textures of at most 256 by 256 pixels, drawn over the whole
 * screen and released again. A recording device takes the place of the real one, so the tests can
 * look at the textures, quads, filter and blend mode it was given. Tiles come either from pixels
 * in memory or from a bitmap file, and the picture must be cut before Draw has anything to show.
 * The failure cases check that an oversized picture leaves no tiles behind and that unsuitable
 * files are reported.
 */
#include "render/text/FullScreenImage.h"

#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "support/devices/RecordingSpriteDevice.h"
#include "support/files/LooseFileFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Blue holds x, green y and red x + y, each cut to 8 bits, so a pixel's colour tells where in the
// picture it came from. Rows follow each other without padding, which is why callers pass width *
// 3 as the row length.
std::vector<uint8_t> Picture(int32_t width, int32_t height)
{
    std::vector<uint8_t> bgr(size_t(width) * height * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* p = &bgr[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
        }
    return bgr;
}

TEST(FullScreenImage, CutsA640x480PictureIntoSixTiles)
{
    RecordingSpriteDevice device;
    CFullScreenImage image(&device);
    std::vector<uint8_t> bgr = Picture(640, 480);
    ASSERT_EQ(image.CutIntoTextures(bgr.data(), 640, 480, 640 * 3, nullptr), 1);
    ASSERT_EQ(image.GetTileCount(), 6);
    struct Expected
    {
        float x0, y0, x1, y1;
        int32_t textureWidth, textureHeight;
        float vExtent;
    };
    // Tiles go down each column before moving right: 640 splits into 256 + 256 + 128 and 480 into
    // 256 + 224. The lower tiles fill 224 of 256 texture rows, so v ends at 0.875. The far corners
    // are the last pixels covered, not one past them.
    const Expected expected[] = {
        {0, 0, 255, 255, 256, 256, 1.0f},   {0, 256, 255, 479, 256, 256, 224.0f / 256},
        {256, 0, 511, 255, 256, 256, 1.0f}, {256, 256, 511, 479, 256, 256, 224.0f / 256},
        {512, 0, 639, 255, 128, 256, 1.0f}, {512, 256, 639, 479, 128, 256, 224.0f / 256},
    };
    for (int32_t i = 0; i < 6; ++i)
    {
        const CFullScreenImage::Tile& t = image.GetTile(i);
        EXPECT_EQ(t.x0, expected[i].x0) << i;
        EXPECT_EQ(t.y0, expected[i].y0) << i;
        EXPECT_EQ(t.x1, expected[i].x1) << i;
        EXPECT_EQ(t.y1, expected[i].y1) << i;
        EXPECT_EQ(device.memoryTextures[i].width, expected[i].textureWidth) << i;
        EXPECT_EQ(device.memoryTextures[i].height, expected[i].textureHeight) << i;
        EXPECT_FLOAT_EQ(t.vExtent, expected[i].vExtent) << i;
        EXPECT_FLOAT_EQ(t.uExtent, 1.0f) << i;
    }
    // A pixel of the last tile: picture (600, 300) is tile 5's (88, 44).
    const auto& last = device.memoryTextures[5];
    // The last column's texture is 128 wide, so that is its row length. The casts wrap as in
    // Picture: 600 becomes 88, 300 becomes 44 and 900 becomes 132.
    EXPECT_EQ(last.pixels[44 * 128 + 88],
              CFullScreenImage::PackPixel(uint8_t(600), uint8_t(300), uint8_t(900)));
    // The arguments come in the order blue, green, red, and are packed as 5, 6 and 5 bits with
    // blue lowest.
    EXPECT_EQ(CFullScreenImage::PackPixel(0xFF, 0x00, 0x00), 0x001F);
    EXPECT_EQ(CFullScreenImage::PackPixel(0x00, 0xFF, 0x00), 0x07E0);
    EXPECT_EQ(CFullScreenImage::PackPixel(0x00, 0x00, 0xFF), 0xF800);

    // Twice the picture's size, so tile 5 starts at 512 * 2 = 1024 and its last row, 479, ends at
    // (479 + 1) * 2 = 960.
    device.screenWidth = 1280;
    device.screenHeight = 960;
    image.Draw(255);
    ASSERT_EQ(device.quads.size(), 6u);
    EXPECT_EQ(device.mode, 1u);
    EXPECT_EQ(device.quads[5].v[0].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(device.quads[5].v[0].x, 1024.0f);
    EXPECT_FLOAT_EQ(device.quads[5].v[2].y, 960.0f);
    EXPECT_FLOAT_EQ(device.quads[5].v[2].u, 1.0f);
    EXPECT_EQ(device.filter, 0); // restored after the stretched draw
    // Anything less than full alpha needs a blending mode, and 128 appears as the top byte 0x80 of
    // the vertex colour.
    image.Draw(128);
    EXPECT_EQ(device.mode, 3u);
    EXPECT_EQ(device.quads.back().v[0].colour, 0x80FFFFFFu);

    image.ReleaseTextures();
    EXPECT_EQ(device.removed.size(), 6u);
    EXPECT_EQ(image.GetTileCount(), 0);
}

TEST(FullScreenImage, PicturesNeedingMoreThanFifteenTilesAreRefused)
{
    RecordingSpriteDevice device;
    CFullScreenImage image(&device);
    // 1280 by 1024 would need 5 * 4 = 20 tiles and is refused before a texture is made; 1024 by
    // 768 needs 4 * 3 = 12.
    std::vector<uint8_t> bgr = Picture(1280, 1024);
    testing::internal::CaptureStderr();
    EXPECT_EQ(image.CutIntoTextures(bgr.data(), 1280, 1024, 1280 * 3, nullptr), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(image.GetTileCount(), 0);
    EXPECT_TRUE(device.memoryTextures.empty());

    std::vector<uint8_t> large = Picture(1024, 768);
    EXPECT_EQ(image.CutIntoTextures(large.data(), 1024, 768, 1024 * 3, nullptr), 1);
    EXPECT_EQ(image.GetTileCount(), 12);
}

// Given a linear buffer (the loading screen gives the Global Heap), every
// tile's image is taken from it and given back, so the buffer ends where it
// started; without one the heap serves.
TEST(FullScreenImage, TilesTakeTheirImagesFromTheGivenLinearBuffer)
{
    RecordingSpriteDevice device;
    CFullScreenImage image(&device);
    std::vector<uint8_t> bgr = Picture(300, 100);
    CLinearBuffer heap(1 << 20, "test heap");
    // With the buffer already partly used, the check below shows that it returns to its earlier
    // mark and is not simply emptied.
    heap.Alloc(100, 4); // something of the level's already in it
    const int32_t used = heap.GetUsed();
    ASSERT_EQ(image.CutIntoTextures(bgr.data(), 300, 100, 300 * 3, &heap), 1);
    ASSERT_EQ(device.memoryTextures.size(), 2u);
    for (const auto& t : device.memoryTextures)
        EXPECT_EQ(t.buffer, &heap) << t.name;
    EXPECT_EQ(heap.GetUsed(), used);

    // Forget the first cut's textures, so that entry 0 belongs to the cut made without a buffer.
    device.memoryTextures.clear();
    ASSERT_EQ(image.CutIntoTextures(bgr.data(), 300, 100, 300 * 3, nullptr), 1);
    EXPECT_EQ(device.memoryTextures[0].buffer, nullptr);
}

TEST(FullScreenImage, ReadsOnly24BitBitmaps)
{
    LooseFileFolder folder("fullscreen");
    const std::string& dir = folder.Path();

    std::vector<uint8_t> bgr = Picture(320, 240);
    BMPHandler writer;
    ASSERT_EQ(writer.Create(320, 240, 1, bgr.data(), nullptr, 24, 0), 1);
    ASSERT_EQ(writer.WriteBMP((dir + "/Load.bmp").c_str()), 1);
    std::vector<uint8_t> grey(320 * 240, 7);
    std::vector<uint8_t> palette(256 * 4, 0);
    BMPHandler eight;
    ASSERT_EQ(eight.Create(320, 240, 1, grey.data(), palette.data(), 8, 0), 1);
    ASSERT_EQ(eight.WriteBMP((dir + "/Grey.bmp").c_str()), 1);

    RecordingSpriteDevice device;
    CFullScreenImage image(&device);
    EXPECT_EQ(image.LoadImageA((dir + "/Load.bmp").c_str()), 1);
    EXPECT_EQ(image.GetTileCount(), 2);
    EXPECT_EQ(image.GetWidth(), 320);
    EXPECT_EQ(device.memoryTextures[0].pixels[0], CFullScreenImage::PackPixel(0, 0, 0));
    // Row 10, column 5 of the picture is found at the same place in the texture, so the rows read
    // from the file come out top first.
    EXPECT_EQ(device.memoryTextures[0].pixels[10 * 256 + 5], CFullScreenImage::PackPixel(5, 10, 15));

    testing::internal::CaptureStderr();
    // An 8-bit file and a missing file both fail, each with its own message in the log.
    EXPECT_EQ(image.LoadImageA((dir + "/Grey.bmp").c_str()), 0);
    EXPECT_EQ(image.LoadImageA((dir + "/Missing.bmp").c_str()), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("has an illegal bit depth"), std::string::npos);
    EXPECT_NE(log.find("Unable to load bmp file"), std::string::npos);
}

} // namespace
