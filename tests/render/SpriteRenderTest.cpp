/*
 * Checks sprite sheets from raw bytes to recorded quads. Each test builds a sheet in memory, has
 * the sprite renderer read it, and compares the results with hand-computed numbers. A recording
 * device stands behind the renderer: it notes the page names and quads it receives and supplies
 * the texture width used for coordinates. A sheet has to be read successfully before its scales,
 * colours or drawing are exercised. The missing-file test instead goes through the global path
 * list and message box hook.
 */
#include "render/text/SpriteRender.h"

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/win/Win.h"

#include "support/devices/RecordingSpriteDevice.h"
#include "support/devices/SheetBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace
{

// The pointer borrows the string's storage, so the string must outlive the call and stay
// unchanged. Sheet bytes can contain zeros, which is why callers pass the length separately.
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// The hook is a plain function with no context argument, so what it receives is kept in these
// globals.
std::string s_BoxText;
std::string s_BoxCaption;
int32_t RecordBox(HWND, const char* text, const char* caption, UINT)
{
    // Building a std::string from a null pointer is undefined, so null is stored as empty text.
    s_BoxText = text ? text : "";
    s_BoxCaption = caption ? caption : "";
    return IDOK;
}

class SpriteSheet : public ::testing::Test
{
protected:
    // Declared before the sheet, which holds its address: members are destroyed in reverse order,
    // so the device outlives the sheet.
    RecordingSpriteDevice device;
    CSpriteRender sheet{&device};
};

TEST_F(SpriteSheet, ReadsBothVersionsWithPagesBesideTheSheet)
{
    const std::vector<SheetSprite> sprites = {{0, 10, 20, 30, 40, -5, -35}, {1, 0, 0, 256, 256, 0, 0}};
    for (uint16_t version : {1, 2})
    {
        SCOPED_TRACE(version);
        // Both passes share one device, and names left from version 1 would break the count of two
        // below.
        device.names.clear();
        std::string bytes = MakeSheetBytes(version, {"page0", "sixteen_letters_"}, sprites);
        ASSERT_EQ(sheet.ReadFromMemory("data\\Images\\sheet.img", Bytes(bytes), uint32_t(bytes.size()), 2),
                  1);
        ASSERT_EQ(sheet.GetSpriteCount(), 2);
        EXPECT_EQ(sheet.GetTextureCount(), 2);
        EXPECT_EQ(sheet.GetWidthRaw(0), 30);
        EXPECT_EQ(sheet.GetHeightRaw(0), 40);
        EXPECT_EQ(sheet.GetOffsetX(0), -5);
        EXPECT_EQ(sheet.GetOffsetY(0), -35);
        // A name filling all 16 bytes has no terminator and is taken whole.
        ASSERT_EQ(device.names.size(), 2u);
        EXPECT_EQ(device.names[0], "data\\Images\\page0");
        EXPECT_EQ(device.names[1], "data\\Images\\sixteen_letters_");
        EXPECT_EQ(device.flags[0], 0x402u);
        const CSpriteRender::SpriteUV* uv = sheet.GetUV(0);
        // Worked out for x = 10 on a 256-wide page: about 0.0391 plus half a texel, 1/512, gives
        // about 0.0410. The bottom edge uses y + height = 20 + 40 = 60.
        EXPECT_FLOAT_EQ(uv->uLeft, 10.0f / (256.0f + 1.0f / 256.0f) + 1.0f / 512.0f);
        EXPECT_FLOAT_EQ(uv->vBottom, 60.0f / (256.0f + 1.0f / 256.0f) + 1.0f / 512.0f);
    }
}

TEST_F(SpriteSheet, RefusesBadCountsIndexesAndShortFiles)
{
    const std::vector<SheetSprite> sprites = {{0, 0, 0, 8, 8, 0, 0}, {1, 8, 0, 8, 8, 0, 0}};
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"18 textures", MakeSheetBytes(1, {"a", "b"}, sprites, 18)},
        {"65535 textures", MakeSheetBytes(1, {"a", "b"}, sprites, 0xFFFF)},
        {"sprite on page 1 of 1", MakeSheetBytes(1, {"a"}, sprites)},
        {"sprites but no pages", MakeSheetBytes(2, {}, sprites)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(sheet.ReadFromMemory("s.img", Bytes(c.bytes), uint32_t(c.bytes.size()), 0), 0) << c.what;
        // A refused sheet must leave both counts at zero, not partly filled.
        EXPECT_EQ(sheet.GetSpriteCount(), 0) << c.what;
        EXPECT_EQ(sheet.GetTextureCount(), 0) << c.what;
    }
    const std::string good = MakeSheetBytes(2, {"a", "b"}, sprites);
    // Every proper prefix is refused, then the full length succeeds on the same object, so earlier
    // failures do not stop a later read.
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_EQ(sheet.ReadFromMemory("s.img", Bytes(good), uint32_t(length), 0), 0) << length;
    EXPECT_EQ(sheet.ReadFromMemory("s.img", Bytes(good), uint32_t(good.size()), 0), 1);

    std::mt19937 random(5);
    // The fixed seed makes the damage repeatable. Damaged bytes may still form an acceptable
    // sheet, so only the invariants are checked: each sprite names an existing page, and there are
    // at most 17 pages.
    for (int round = 0; round < 500; ++round)
    {
        std::string bad = good;
        for (int flips = 0; flips < 3; ++flips)
            bad[random() % 300] = char(random());
        if (sheet.ReadFromMemory("s.img", Bytes(bad), uint32_t(bad.size()), 0))
        {
            for (int32_t i = 0; i < sheet.GetSpriteCount(); ++i)
                EXPECT_LT(sheet.GetRecord(i)->texture, sheet.GetTextureCount());
            EXPECT_LE(sheet.GetTextureCount(), 17);
        }
    }
}

TEST_F(SpriteSheet, AMissingSheetFileIsReportedWithTheFolderSearched)
{
    InitialiseFileCachesMode(0);
    SetWorkDirectory();
    // With the path list emptied, the message is expected to name only the folder under the
    // working directory.
    FreePathList();
    SetMessageBoxHook(RecordBox);
    EXPECT_EQ(sheet.Read("Fonts\\Missing.img", 0, 0, 0, 0), 0);
    // Removed before the checks so that the global hook does not carry over into later tests.
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(s_BoxCaption, "Failed to open");
    EXPECT_EQ(s_BoxText,
              "Fonts\\Missing.img\nnot found in " + std::filesystem::current_path().string() + "/Fonts/");
    EXPECT_EQ(sheet.GetSpriteCount(), 0);
}

TEST_F(SpriteSheet, ScalesAndColours)
{
    std::string bytes = MakeSheetBytes(1, {"a"}, {{0, 0, 0, 20, 10, 4, -8}});
    ASSERT_EQ(sheet.ReadFromMemory("s.img", Bytes(bytes), uint32_t(bytes.size()), 0), 1);

    // Scales are percentages: 20 * 200 / 100 = 40 wide, 10 * 50 / 100 = 5 high, and the offset -8
    // becomes -4.
    sheet.SetScales(200, 50, 1);
    EXPECT_FLOAT_EQ(sheet.GetWidth(0), 40.0f);
    EXPECT_FLOAT_EQ(sheet.GetHeight(0), 5.0f);
    EXPECT_FLOAT_EQ(sheet.GetOffsetYScaled(0), -4.0f);
    sheet.SetScale(100);
    EXPECT_EQ(sheet.GetScaleFlags(), 0u);
    EXPECT_FLOAT_EQ(sheet.GetWidth(0), 20.0f);
    EXPECT_FLOAT_EQ(sheet.GetOffsetYScaled(0), -8.0f);

    sheet.SetColour(0x80FF8040, 1);
    sheet.SetColour(0xFF102030, 1);
    EXPECT_EQ(sheet.GetPushCount(), 2);
    // The second call saved the colour it replaced, so the first call's colour is on top.
    EXPECT_EQ(sheet.GetPushedColour(), 0x80FF8040u);
    sheet.SetColourScale(0.5f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(sheet.GetEffectiveColour(), 0xFF082030u);
    // SetAlpha stores the already scaled colour, 0x40082030; halving red once more turns 0x08 into
    // 0x04.
    sheet.SetAlpha(0x40);
    EXPECT_EQ(sheet.GetAlpha(), 0x40u);
    // The multipliers apply again to the colour SetAlpha stores.
    EXPECT_EQ(sheet.GetEffectiveColour(), 0x40042030u);
}

TEST_F(SpriteSheet, RecomputesCoordinatesForAWiderFirstPage)
{
    std::string bytes = MakeSheetBytes(1, {"a"}, {{0, 256, 0, 256, 256, 0, 0}});
    ASSERT_EQ(sheet.ReadFromMemory("s.img", Bytes(bytes), uint32_t(bytes.size()), 0), 1);
    // The width changes after the read, so the stored coordinates still assume 256 until
    // RecomputeUVs runs. The height stays 256, which keeps vBottom on the old formula.
    device.textureWidth = 512;
    sheet.RecomputeUVs();
    EXPECT_FLOAT_EQ(sheet.GetUV(0)->uLeft, 256.0f / (512.0f + 1.0f / 512.0f) + 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(sheet.GetUV(0)->vBottom, 256.0f / (256.0f + 1.0f / 256.0f) + 1.0f / 512.0f);
}

TEST_F(SpriteSheet, DrawsQuadsAtOffsetsAndFlipped)
{
    std::string bytes = MakeSheetBytes(1, {"a"}, {{0, 0, 0, 20, 10, 4, -8}});
    ASSERT_EQ(sheet.ReadFromMemory("s.img", Bytes(bytes), uint32_t(bytes.size()), 0), 1);
    sheet.SetColour(0xFF00FF00, 0);
    sheet.DrawSprite(0, 100, 50);
    ASSERT_EQ(device.quads.size(), 1u);
    const RecordingSpriteDevice::Quad& q = device.quads[0];
    // The offset (4, -8) moves (100, 50) to (104, 42); adding the size 20 by 10 puts the opposite
    // corner at (124, 52).
    EXPECT_FLOAT_EQ(q.v[0].x, 104.0f);
    EXPECT_FLOAT_EQ(q.v[0].y, 42.0f);
    EXPECT_FLOAT_EQ(q.v[2].x, 124.0f);
    EXPECT_FLOAT_EQ(q.v[2].y, 52.0f);
    EXPECT_EQ(q.v[1].colour, 0xFF00FF00u);
    EXPECT_EQ(device.PageIndex(q.page), 0);
    EXPECT_EQ(device.fog, 1); // switched off for the draw only

    // Mode 2 swaps both axes: the first corner takes the right and bottom coordinates, the
    // opposite one the left and top.
    sheet.DrawSpriteFlipped(0, 0, 0, 20, 10, 2);
    const CSpriteRender::SpriteUV* uv = sheet.GetUV(0);
    const RecordingSpriteDevice::Quad& f = device.quads[1];
    EXPECT_FLOAT_EQ(f.v[0].u, uv->uRight);
    EXPECT_FLOAT_EQ(f.v[0].v, uv->vBottom);
    EXPECT_FLOAT_EQ(f.v[2].u, uv->uLeft);
    EXPECT_FLOAT_EQ(f.v[2].v, uv->vTop);

    // Out-of-range sprites draw nothing.
    sheet.DrawSprite(1, 0, 0);
    sheet.DrawSprite(-1, 0, 0);
    // The sheet holds one sprite, so index 1 is the first past the end; the count stays at the two
    // quads drawn above.
    EXPECT_EQ(device.quads.size(), 2u);
}

} // namespace
