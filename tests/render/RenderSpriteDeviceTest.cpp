#include "render/text/RenderSpriteDevice.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "platform/d3d9/D3D9Profile.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffectsCalls.h"
#include "render/text/FullScreenImage.h"
#include "render/text/GlyphMap.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "render/textures/TextureManager.h"
#include "support/devices/SheetBytes.h"
#include "support/files/LooseFileFolder.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

class RecordedRects : public CScreenEffectsCalls
{
public:
    void DrawRect(float x, float y, float width, float height, int32_t red, int32_t green, int32_t blue,
                  int32_t alpha, int32_t filled, int32_t additive) override
    {
        calls.push_back({x, y, width, height, float(red), float(green), float(blue), float(alpha),
                         float(filled), float(additive)});
    }
    std::vector<std::vector<float>> calls;
};

// The launch choice: the 640 x 480 mode with the most colour bits.
int32_t Choose640x480(CRenderDevice* device, HINSTANCE, HWND, void*)
{
    AdapterRecord* adapter = device->GetAdapterRecord(device->GetChosenAdapter());
    if (!adapter || adapter->chosenDevice < 0)
        return 0;
    DeviceRecord& record = adapter->devices[adapter->chosenDevice];
    int32_t chosen = -1;
    for (int32_t m = 0; m < record.modeCount; ++m)
        if (record.modes[m].width == 640 && record.modes[m].height == 480 &&
            (chosen < 0 || record.modes[m].colourBits > record.modes[chosen].colourBits))
            chosen = m;
    record.chosenMode = chosen;
    return chosen >= 0;
}

class RenderSpriteDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D9UseAdapterProfiles(nullptr, 0);
        ASSERT_EQ(device.Create(nullptr, nullptr, Choose640x480, nullptr), 1);
        d3d = device.GetD3DDevice();
        device.SetZEnable(0);
        // Sprites blend by their texels' alpha; the frame switches blending on.
        device.SetAlphaBlend(1);
        device.SetClearColour(kBackground);
        device.Clear(1);
    }
    void TearDown() override { device.UnbindAll(); }
    std::vector<uint32_t> Target()
    {
        std::vector<uint32_t> px(size_t(device.GetWidth()) * device.GetHeight());
        EXPECT_EQ(d3d->ReadRenderTarget(px.data(), device.GetWidth(), device.GetHeight()), D3D_OK);
        return px;
    }

    static constexpr uint32_t kBackground = 0xFF102030;
    CRenderDevice device;
    IDirect3DDevice9* d3d = nullptr;
    CTextureManager textures;
    RecordedRects rects;
    CRenderSpriteDevice sprites{&device, nullptr, &textures, &rects};
};

// The glyph's texels: opaque where (x + y) is even, clear elsewhere, each
// opaque texel a colour of its own.
uint32_t GlyphTexel(int32_t x, int32_t y)
{
    if ((x + y) & 1)
        return 0x00000000;
    return 0xFF000000u | uint32_t(40 + 30 * x) << 16 | uint32_t(20 + 25 * y) << 8 | 0x80;
}

TEST_F(RenderSpriteDeviceTest, AGlyphLandsTexelForTexelOnTheTarget)
{
    // A 256 x 256 font page with the glyph's 6 x 8 texels at (16, 32).
    constexpr int32_t gx = 16, gy = 32, gw = 6, gh = 8;
    uint8_t* image = nullptr;
    const int32_t size = device.CreateTextureBuffer(256, 256, D3DFMT_A8R8G8B8, &image, nullptr);
    ASSERT_GT(size, 0);
    for (int32_t y = 0; y < gh; ++y)
        for (int32_t x = 0; x < gw; ++x)
            StoreLE32(image + 128 + (size_t(gy + y) * 256 + size_t(gx + x)) * 4, GlyphTexel(x, y));
    LooseFileFolder folder("spritefont");
    std::filesystem::create_directories(folder.Path() + "/fonts");
    {
        FILE* file = std::fopen((folder.Path() + "/fonts/page0.dds").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(image, 1, size_t(size), file), size_t(size));
        std::fclose(file);
    }
    TrackedDeleteArray("RenderSpriteDeviceTest", image);

    // Every glyph of the sheet is that rectangle, standing on the baseline.
    std::vector<SheetSprite> glyphs(GLYPH_COUNT, SheetSprite{0, gx, gy, gw, gh, 0, -gh});
    const std::string bytes = MakeSheetBytes(1, {"page0"}, glyphs);
    CSpriteRender sheet(&sprites);
    const std::string sheetName = folder.Path() + "/fonts/font.img";
    ASSERT_EQ(sheet.ReadFromMemory(sheetName.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                   uint32_t(bytes.size()), 0),
              1);
    // The sheet asks for its page; the start-up's batch load fills it.
    ASSERT_EQ(textures.GetPageCount(), 2);
    CTexturePage* page = textures.GetPage(1);
    EXPECT_EQ(page->GetOptions(), 0x400u);
    EXPECT_EQ(page->GetTexture(), nullptr);
    textures.LoadPending(nullptr, 0);
    ASSERT_NE(page->GetTexture(), nullptr);
    CTextRender font(GetGlyphMapPages(), GLYPH_MAP_PAGES, GLYPH_PAGE_SIZE);
    font.SetFont(&sheet, 0, 200, 5, 0);

    constexpr int32_t px = 100, baseline = 200;
    const int32_t filter = device.GetBilinearFilter();
    font.DrawString(u"A", float(px), float(baseline));

    const std::vector<uint32_t> target = Target();
    const int32_t width = int32_t(device.GetWidth());
    for (int32_t y = baseline - gh - 2; y < baseline + 2; ++y)
        for (int32_t x = px - 2; x < px + gw + 2; ++x)
        {
            const int32_t tx = x - px, ty = y - (baseline - gh);
            const bool inside = tx >= 0 && tx < gw && ty >= 0 && ty < gh;
            const uint32_t texel = inside ? GlyphTexel(tx, ty) : 0;
            const uint32_t expected = (texel >> 24) ? texel : kBackground;
            EXPECT_EQ(target[size_t(y) * width + x] & 0xFFFFFF, expected & 0xFFFFFF)
                << "pixel " << x << ", " << y;
        }
    // The text call leaves the device as it found it.
    EXPECT_EQ(device.GetBilinearFilter(), filter);
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(device.GetFVF(), uint32_t(CRenderSpriteDevice::FVF_SCREEN));
}

// The picture's colour at a pixel, as blue, green, red bytes.
void PicturePixel(int32_t x, int32_t y, uint8_t* bgr)
{
    bgr[0] = uint8_t(x ^ y);
    bgr[1] = uint8_t(3 * y + x / 2);
    bgr[2] = uint8_t(7 * x + y);
}

TEST_F(RenderSpriteDeviceTest, A640x480PictureIsTiledOntoTheWholeScreen)
{
    ASSERT_EQ(device.GetWidth(), 640u);
    ASSERT_EQ(device.GetHeight(), 480u);
    std::vector<uint8_t> bgr(640 * 480 * 3);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
            PicturePixel(x, y, &bgr[(size_t(y) * 640 + size_t(x)) * 3]);

    CFullScreenImage picture(&sprites);
    {
        LooseFileFolder folder("spritedevice");
        const std::string path = folder.Path() + "/Loading.bmp";
        BMPHandler writer;
        ASSERT_EQ(writer.Create(640, 480, 1, bgr.data(), nullptr, 24, 0), 1);
        ASSERT_EQ(writer.WriteBMP(path.c_str()), 1);
        ASSERT_EQ(picture.LoadImageA(path.c_str()), 1);
    }
    ASSERT_EQ(picture.GetTileCount(), 6);
    ASSERT_EQ(textures.GetPageCount(), 7);
    for (int32_t i = 1; i < 7; ++i)
    {
        CTexturePage* page = textures.GetPage(i);
        EXPECT_EQ(page->GetOptions(), 0x400u);
        EXPECT_NE(page->GetTexture(), nullptr) << page->GetName();
        EXPECT_EQ(page->GetKind(), CTexturePage::KIND_DDS) << page->GetName();
    }
    int32_t w = 0, h = 0;
    ASSERT_EQ(sprites.GetTextureSize(textures.GetPage(6), &w, &h), 1);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 256);

    const int32_t filter = device.GetBilinearFilter();
    picture.Draw(255);
    EXPECT_EQ(device.GetBilinearFilter(), filter);
    EXPECT_EQ(device.GetRenderMode(), 1);

    // Every pixel is its picture pixel in 5-6-5 (the top bits of each
    // channel). The tiles' coordinates run from texel edge to texel edge, so a
    // pixel centre falls on the boundary between two texels and either may
    // be taken: the pixel above or to the left is accepted too.
    const std::vector<uint32_t> target = Target();
    auto matches = [](uint32_t got, int32_t x, int32_t y)
    {
        uint8_t p[3];
        PicturePixel(x, y, p);
        return ((got >> 19) & 0x1F) == uint32_t(p[2] >> 3) && ((got >> 10) & 0x3F) == uint32_t(p[1] >> 2) &&
               ((got >> 3) & 0x1F) == uint32_t(p[0] >> 3);
    };
    int32_t wrong = 0;
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
        {
            const uint32_t got = target[size_t(y) * 640 + size_t(x)];
            bool same = false;
            for (int32_t dy = 0; dy < 2 && !same; ++dy)
                for (int32_t dx = 0; dx < 2 && !same; ++dx)
                    same = matches(got, x > 0 ? x - dx : x, y > 0 ? y - dy : y);
            if (!same && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << " is " << std::hex << got;
        }
    EXPECT_EQ(wrong, 0);

    picture.ReleaseTextures();
    EXPECT_EQ(textures.GetPageCount(), 1); // only "Default" is left
}

// A page from memory loads from an image in the given linear buffer (a
// buffer too small for it fails the page) and gives the bytes back.
TEST_F(RenderSpriteDeviceTest, MemoryTexturesTakeTheirImageFromTheGivenLinearBuffer)
{
    std::vector<uint16_t> pixels(64 * 32, 0xF800);
    CLinearBuffer roomy(64 * 32 * 2 + 1024, "roomy");
    CTexturePage* page = sprites.AddMemoryTexture("red", 64, 32, pixels.data(), 64, &roomy);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(roomy.GetUsed(), 0);
    int32_t width = 0, height = 0;
    EXPECT_EQ(sprites.GetTextureSize(page, &width, &height), 1);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(page->GetImage(), nullptr) << "the page keeps no address into the buffer";

    CLinearBuffer tight(64 * 32, "tight");
    testing::internal::CaptureStderr();
    EXPECT_EQ(sprites.AddMemoryTexture("red2", 64, 32, pixels.data(), 64, &tight), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tight.GetUsed(), 0);
    EXPECT_NE(sprites.AddMemoryTexture("red3", 64, 32, pixels.data(), 64, nullptr), nullptr);
}

TEST_F(RenderSpriteDeviceTest, ForwardsStatesWorldQuadsAndRectangles)
{
    // Fog: the previous state comes back for the restore.
    device.SetFogEnable(1);
    EXPECT_EQ(sprites.SetFogEnable(0), 1);
    EXPECT_EQ(sprites.SetFogEnable(1), 0);
    const uint32_t before = uint32_t(device.GetRenderMode());
    EXPECT_EQ(sprites.SetRenderMode(3), before);
    EXPECT_EQ(sprites.SetRenderMode(1), 3u);

    // A world quad goes out under its matrix, with the world vertex format.
    _MATRIX world;
    world.Identity();
    world.SetTranslation(FVEC3(1.0f, 2.0f, 3.0f));
    const SpriteWorldVertex quad[4] = {{0, 0, 0, 0xFFFFFFFF, 0, 0},
                                       {1, 0, 0, 0xFFFFFFFF, 1, 0},
                                       {1, -1, 0, 0xFFFFFFFF, 1, 1},
                                       {0, -1, 0, 0xFFFFFFFF, 0, 1}};
    sprites.DrawWorldFan(quad, 4, world);
    EXPECT_EQ(device.GetFVF(), uint32_t(CRenderSpriteDevice::FVF_WORLD));
    EXPECT_FLOAT_EQ(device.GetWorldMatrix()->m[3][1], 2.0f);
    // Without a camera the billboard is the point itself.
    EXPECT_FLOAT_EQ(sprites.GetBillboardMatrix(FVEC3(4.0f, 5.0f, 6.0f)).m[3][2], 6.0f);
    EXPECT_EQ(sprites.GetCameraYaw(), 0.0f);

    // Rectangles go to the screen effects as position, size and channels.
    sprites.DrawRect(10.0f, 20.0f, 50.0f, 22.0f, 0x80FF4020);
    ASSERT_EQ(rects.calls.size(), 1u);
    const std::vector<float> expected = {10, 20, 40, 2, 255, 64, 32, 128, 1, 0};
    EXPECT_EQ(rects.calls[0], expected);
}

} // namespace
