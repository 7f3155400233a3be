/*
 * Draws menus and text into an offscreen target and hands the pixels back, so that a test can
 * check what reached the screen. SetUp swaps the global device and screen effects for the
 * fixture's own, writes a texture page to a temporary folder, reads a sheet that refers to it, and
 * starts the menus last. A test then passes its drawing to Draw and looks into the returned pixels
 * with Pixel or Brightest. TearDown undoes the setup from the menus back to the device.
 */
#pragma once
// The real device at 800 x 600 on llvmpipe with a white texture page, one
// font sheet whose sprites and glyphs are 8 x 20 blocks of it (drawn above
// their point), the menu fonts set to it, the full-screen effects drawing on
// the device, and the front end's screens driven by MenuDriver.

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/d3d9/D3D9Profile.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/screen/ScreenEffectsCalls.h"
#include "render/text/GlyphMap.h"
#include "render/text/RenderSpriteDevice.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "render/textures/TextureManager.h"
#include "support/demo/MenuDriver.h"
#include "support/devices/SheetBytes.h"
#include "support/files/LooseFileFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class MenuFrameFixture : public ::testing::Test
{
protected:
    // Swallows the rectangles the sprite device passes on, so they leave no pixels in the
    // read-back.
    class NoRects : public CScreenEffectsCalls
    {
    public:
        void DrawRect(float, float, float, float, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override
        {
        }
    };

    static constexpr uint32_t kBackground = 0xFF000000;
    static constexpr int32_t kSpriteWidth = 8, kSpriteHeight = 20;

    void SetUp() override
    {
        D3D9UseAdapterProfiles(nullptr, 0);
        ASSERT_EQ(device.Create(nullptr, nullptr, nullptr, nullptr), 1);
        savedDevice = g_pRenderDevice;
        g_pRenderDevice = &device;
        savedEffects = g_pScreenEffects;
        effects.SetDevice(&device);
        g_pScreenEffects = &effects;
        // With depth testing off, what is drawn later lands over what was drawn before, and
        // blending lets fades show in the pixels.
        device.SetZEnable(0);
        device.SetAlphaBlend(1);

        // One white 256 x 256 page.
        uint8_t* image = nullptr;
        const int32_t size = device.CreateTextureBuffer(256, 256, D3DFMT_A8R8G8B8, &image, nullptr);
        ASSERT_GT(size, 0);
        // The pixels start after the 128 bytes of DDS magic and header; each is four bytes, so
        // pixel 2 is at 136.
        for (size_t i = 0; i < 256 * 256; ++i)
            StoreLE32(image + 128 + i * 4, 0xFFFFFFFFu);
        std::filesystem::create_directories(folder.Path() + "/fonts");
        FILE* file = std::fopen((folder.Path() + "/fonts/page0.dds").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(image, 1, size_t(size), file);
        std::fclose(file);
        TrackedDeleteArray("MenuFrameFixture", image);
        // One identical sprite for each glyph. The negative height as the last value lifts the
        // block above its point: drawn at y 100 it covers 80 to 100.
        ReadSheet(sheet,
                  std::vector<SheetSprite>(
                      GLYPH_COUNT, SheetSprite{0, 16, 16, kSpriteWidth, kSpriteHeight, 0, -kSpriteHeight}));
        font.SetFont(&sheet, 0, 200, 5, 0);
        SetMenuFonts(&font, &font, &font, &sheet);
        menus = std::make_unique<MenuDriver>();
    }
    void TearDown() override
    {
        // The driver's destructor shuts the menus down, so it runs while the fonts, effects and
        // device are still in place.
        menus.reset();
        SetMenuFonts(nullptr, nullptr, nullptr, nullptr);
        // Measured again once the fonts are cleared, so the result no longer comes from this
        // fixture's font.
        measureMenuItemHeight();
        g_pScreenEffects = savedEffects;
        g_pRenderDevice = savedDevice;
        device.UnbindAll();
    }
    // Reads a sheet of the given sprites on the white page.
    void ReadSheet(CSpriteRender& target, const std::vector<SheetSprite>& sprites)
    {
        // The sheet itself comes from memory; its name only places it in the folder where
        // page0.dds was written.
        const std::string bytes = MakeSheetBytes(1, {"page0"}, sprites);
        const std::string name = folder.Path() + "/fonts/font.img";
        ASSERT_EQ(target.ReadFromMemory(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                        uint32_t(bytes.size()), 0),
                  1);
        textures.LoadPending(nullptr, 0);
    }
    // Clears the target, runs the drawing inside a scene and reads it back.
    template <class F> std::vector<uint32_t> Draw(F&& drawing)
    {
        device.SetClearColour(kBackground);
        device.Clear(1);
        device.BeginScene();
        drawing();
        device.EndScene();
        return Target();
    }
    std::vector<uint32_t> Target()
    {
        std::vector<uint32_t> px(size_t(device.GetWidth()) * device.GetHeight());
        EXPECT_EQ(device.GetD3DDevice()->ReadRenderTarget(px.data(), device.GetWidth(), device.GetHeight()),
                  D3D_OK);
        return px;
    }
    // Alpha is masked off, so compare with 0xRRGGBB: the cleared background reads as 0, not
    // kBackground. The row length is fixed at 800.
    static uint32_t Pixel(const std::vector<uint32_t>& px, int32_t x, int32_t y)
    {
        return px[size_t(y) * 800 + size_t(x)] & 0xFFFFFFu;
    }
    // The brightest level of one channel (shift 16 red, 8 green, 0 blue) in a rectangle.
    static uint32_t Brightest(const std::vector<uint32_t>& px, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, int32_t shift = 8)
    {
        // Right and bottom are exclusive, and an empty rectangle gives 0. For 0xFF204080, shift 16
        // yields 0x20 and the default 8 yields 0x40.
        uint32_t best = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                best = std::max(best, (px[size_t(y) * 800 + size_t(x)] >> shift) & 0xFF);
        return best;
    }

    // Members are built in this order and destroyed in reverse: the sprite device points at the
    // device, textures and rects above it, and the sheet at the sprite device.
    CRenderDevice device;
    CRenderDevice* savedDevice = nullptr;
    CScreenEffects effects{-1};
    CScreenEffects* savedEffects = nullptr;
    CTextureManager textures;
    NoRects rects;
    CRenderSpriteDevice spriteDevice{&device, nullptr, &textures, &rects};
    CSpriteRender sheet{&spriteDevice};
    CTextRender font{GetGlyphMapPages(), GLYPH_MAP_PAGES, GLYPH_PAGE_SIZE};
    LooseFileFolder folder{"menuframe"};
    std::unique_ptr<MenuDriver> menus;
};
