// One front-end frame drawn on the real device and read back: the title and
// the selected item show where the layout puts them.
#include "Tessaro3/Core/ByteOrder.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "platform/d3d9/D3D9Profile.h"
#include "render/text/GlyphMap.h"
#include "render/RenderDevice.h"
#include "render/text/RenderSpriteDevice.h"
#include "render/screen/ScreenEffectsCalls.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "render/textures/TextureManager.h"
#include "support/LooseFileFolder.h"
#include "support/MenuDriver.h"
#include "support/SheetBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace
{
class NoRects : public CScreenEffectsCalls
{
public:
    void DrawRect(float, float, float, float, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override
    {
    }
};

constexpr uint32_t kBackground = 0xFF000000;
constexpr int32_t kSpriteWidth = 8, kSpriteHeight = 20;

class FrontEndFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D9UseAdapterProfiles(nullptr, 0);
        ASSERT_EQ(device.Create(nullptr, nullptr, nullptr, nullptr), 1);
        savedDevice = g_pRenderDevice;
        g_pRenderDevice = &device;
        device.SetZEnable(0);
        device.SetAlphaBlend(1);

        // One white 256 x 256 page: every sprite and glyph an 8 x 20 block of it.
        uint8_t* image = nullptr;
        const int32_t size = device.CreateTextureBuffer(256, 256, D3DFMT_A8R8G8B8, &image, nullptr);
        ASSERT_GT(size, 0);
        for (size_t i = 0; i < 256 * 256; ++i)
            StoreLE32(image + 128 + i * 4, 0xFFFFFFFFu);
        std::filesystem::create_directories(folder.Path() + "/fonts");
        FILE* file = std::fopen((folder.Path() + "/fonts/page0.dds").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(image, 1, size_t(size), file);
        std::fclose(file);
        TrackedDeleteArray("FrontEndFrameTest", image);
        std::vector<SheetSprite> sprites(
            GLYPH_COUNT, SheetSprite{0, 16, 16, kSpriteWidth, kSpriteHeight, 0, -kSpriteHeight});
        const std::string bytes = MakeSheetBytes(1, {"page0"}, sprites);
        const std::string name = folder.Path() + "/fonts/font.img";
        ASSERT_EQ(sheet.ReadFromMemory(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                       uint32_t(bytes.size()), 0),
                  1);
        textures.LoadPending(nullptr, 0);
        font.SetFont(&sheet, 0, 200, 5, 0);
        SetMenuFonts(&font, &font, &font, &sheet);
        menus = std::make_unique<MenuDriver>();
    }
    void TearDown() override
    {
        menus.reset();
        SetMenuFonts(nullptr, nullptr, nullptr, nullptr);
        measureMenuItemHeight();
        g_pRenderDevice = savedDevice;
        device.UnbindAll();
    }
    std::vector<uint32_t> Target()
    {
        std::vector<uint32_t> px(size_t(device.GetWidth()) * device.GetHeight());
        EXPECT_EQ(device.GetD3DDevice()->ReadRenderTarget(px.data(), device.GetWidth(), device.GetHeight()),
                  D3D_OK);
        return px;
    }
    // The brightest green level in a rectangle of the target.
    static uint32_t Brightest(const std::vector<uint32_t>& px, int32_t left, int32_t top, int32_t right,
                              int32_t bottom)
    {
        uint32_t best = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                best = std::max(best, (px[size_t(y) * 800 + size_t(x)] >> 8) & 0xFF);
        return best;
    }

    CRenderDevice device;
    CRenderDevice* savedDevice = nullptr;
    CTextureManager textures;
    NoRects rects;
    CRenderSpriteDevice spriteDevice{&device, nullptr, &textures, &rects};
    CSpriteRender sheet{&spriteDevice};
    CTextRender font{GetGlyphMapPages(), GLYPH_MAP_PAGES, GLYPH_PAGE_SIZE};
    LooseFileFolder folder{"frontendframe"};
    std::unique_ptr<MenuDriver> menus;
};
} // namespace

TEST_F(FrontEndFrameTest, TheTitleAndTheSelectedItemAreDrawnWhereTheLayoutPutsThem)
{
    ASSERT_EQ(device.GetWidth(), 800u);
    goToScreen(SCREEN_MAIN_MENU);
    menus->Settle();
    CMenuScreen* screen = getMenuScreen(SCREEN_MAIN_MENU);
    ASSERT_EQ(screen->panelLeft, 80);
    ASSERT_EQ(screen->panelTop, 71);
    ASSERT_EQ(screen->GetWidget()->GetSelectedId(), 1021);

    auto draw = [&]
    {
        device.SetClearColour(kBackground);
        device.Clear(1);
        device.BeginScene();
        renderCurrentScreen();
        device.EndScene();
        return Target();
    };
    const std::vector<uint32_t> px = draw();

    // The title's emblem: at the right end of the header box, in full grey;
    // a screen without a title draws no header.
    const ScreenRect header = screen->headerBox;
    EXPECT_GT(Brightest(px, header.right - kSpriteWidth - 8, header.top - 2, header.right, header.bottom + 2),
              0xF0u);
    screen->titleTextId = 0;
    const std::vector<uint32_t> untitled = draw();
    EXPECT_EQ(
        Brightest(untitled, header.right - kSpriteWidth - 8, header.top - 2, header.right, header.bottom + 2),
        0u);
    // The item list: the selected (first) item's box is drawn at full alpha,
    // the second one's at 192, the fillers' at 40.
    const int32_t top = screen->listTop;
    const uint32_t first = Brightest(px, screen->hintLeft, top, screen->hintLeft + 256, top + kSpriteHeight);
    EXPECT_GT(first, 0xF0u);
    uint32_t others = 0;
    for (int32_t y = top + kSpriteHeight + 2; y < screen->listBottom; ++y)
        others = std::max(others, Brightest(px, screen->hintLeft + 1, y, screen->hintLeft + 8, y + 1));
    EXPECT_LT(others, first);
    // Outside the panel nothing is drawn.
    EXPECT_EQ(Brightest(px, 0, 0, 60, 60), 0u);
}
