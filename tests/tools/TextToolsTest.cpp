// The text tools run on the demo data pack's sources; the game's readers
// then read what they wrote.
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/text/GlyphMap.h"
#include "render/text/Locale.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "support/devices/RecordingSpriteDevice.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LooseFileFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

class TextTools : public ::testing::Test
{
protected:
    int Run(const std::string& tool, const std::string& arguments)
    {
        std::string command = BinaryDir() + "/tools/" + tool + " " + arguments + " 2>" + dir + "/err";
        return std::system(command.c_str());
    }
    LooseFileFolder folder{"texttools"};
    const std::string dir = folder.Path();
    const std::string source = SourceDir() + "/data/text/";
};

TEST_F(TextTools, StringTablesReadInEveryLanguage)
{
    const char* tables[] = {"GenStrs", "PCStrs", "InvStrs", "TitleStrs"};
    for (const char* t : tables)
        ASSERT_EQ(Run("strtable", source + t + ".strtab " + dir + "/" + t + ".loc"), 0) << t;
    CLocale locale;
    locale.SetLocaleFile((dir + "/GenStrs.loc").c_str(), 0);
    for (const char* t : tables)
        locale.SetLocaleFile((dir + "/" + t + ".loc").c_str(), 1);
    ASSERT_EQ(locale.GetLanguageCount(), 8);
    EXPECT_STREQ(locale.GetLanguageName(7), "Polish");
    EXPECT_EQ(std::u16string(locale.GetString(0x689008B8)), u"OK");
    EXPECT_EQ(std::u16string(locale.GetString(CLocale::GetTextId("GEN_SELECT"))),
              u"Press \uFF68 to select, \uFF66 to go back");
    EXPECT_EQ(std::u16string(locale.GetString(0x2A5CC3A8)), u"Press any key to continue");
    ASSERT_EQ(locale.SaveCompiledBinary((dir + "/Default").c_str()), 1);

    CLocale polish;
    polish.m_CurrentLanguage = 7;
    ASSERT_EQ(polish.LoadCompiledBinary((dir + "/Default").c_str(), 1), 1);
    EXPECT_EQ(std::u16string(polish.GetString(0xAF57DD82)), u"Anuluj");
    // A language left empty in the table takes the English text.
    EXPECT_EQ(std::u16string(polish.GetString(CLocale::GetTextId("TITLE_GAME"))), u"Quillon II");

    std::ofstream(dir + "/bad.strtab") << "id\tkey\tEnglish\n0xZZ\tK\tText\n";
    EXPECT_NE(Run("strtable", dir + "/bad.strtab " + dir + "/bad.loc"), 0);
}

TEST_F(TextTools, FontSheetAndKerningFollowTheGlyphMap)
{
    const char* face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(face))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    ASSERT_EQ(Run("fontbuild", std::string(face) + " 16 " + dir + "/font_m.img"), 0);
    RecordingSpriteDevice device;
    CSpriteRender sheet(&device);
    ASSERT_EQ(sheet.Read((dir + "/font_m.img").c_str(), 0), 1);
    EXPECT_EQ(sheet.GetSpriteCount(), GLYPH_COUNT);
    EXPECT_TRUE(fs::exists(dir + "/font_m0.dds"));
    CTextRender font(GetGlyphMapPages(), GLYPH_MAP_PAGES, GLYPH_PAGE_SIZE);
    font.SetFont(&sheet, 0, 200, 5, 0);
    ASSERT_EQ(font.LoadKerning((dir + "/font_m.krn").c_str(), "14"), 1);
    EXPECT_GT(font.GetFontHeight(), 10);
    EXPECT_LE(font.GetFontHeight(), 20);
    // "i" is narrower than "W", and the pair "AV" closes up against "AA".
    EXPECT_LT(font.GetCharWidth(u'i'), font.GetCharWidth(u'W'));
    EXPECT_LT(font.GetAdvance(u'A', u'V'), font.GetAdvance(u'A', u'A'));
    // A button picture is a sprite of its own, as wide as it is high.
    EXPECT_GT(font.GetCharWidth(u'\uFF68'), 8.0f);
}

TEST_F(TextTools, InterfaceSheetHoldsTheMenusSprites)
{
    ASSERT_EQ(Run("spritesheet", source + "zeb_int.sheet " + dir + "/zeb_int.img"), 0);
    RecordingSpriteDevice device;
    CSpriteRender sheet(&device);
    ASSERT_EQ(sheet.Read((dir + "/zeb_int.img").c_str(), 2), 1);
    EXPECT_GE(sheet.GetSpriteCount(), 156);
    ASSERT_GE(device.names.size(), 1u);
    EXPECT_EQ(device.names[0], dir + "/zeb_int0");
}

TEST_F(TextTools, SheetDescriptionsWithBadLinesAreRefused)
{
    const char* lines[] = {
        "repeat 0 int 14 14",
        "repeat 3 int 14",
        "box a 12 12 E5E5",
        "box a 12 12 nothex00",
        "box a 100000 100000 E5E5E5FF",
        "disc d 0 FFFFFFFF",
        "disc d 32",
        "flame f 28 FF6020E0",        // no height
        "flame f 28 64 FF6020E0 1.5", // bent further than its half width
        "version 3",
        "circle c 8 FFFFFFFF",
        "png p missing.png",
        "repeat 2 int 14 14 -1",
        "repeat 2 int 14 14 65535",
    };
    for (const char* line : lines)
    {
        std::ofstream(dir + "/bad.sheet") << "box ok 4 4 FFFFFFFF\n" << line << "\n";
        EXPECT_NE(Run("spritesheet", dir + "/bad.sheet " + dir + "/bad.img"), 0) << line;
    }
    std::ofstream(dir + "/good.sheet")
        << "repeat 2 int 14 34\nrepeat 3 int 14 14 2\nbox a 254 254 E5E5E5FF 1 2\n";
    EXPECT_EQ(Run("spritesheet", dir + "/good.sheet " + dir + "/good.img"), 0);
}

TEST_F(TextTools, DrawnIconsTakeTheirSizeFromTheirRowsAndRefuseBadRows)
{
    const char* bad[] = {
        "art a 2 FFFFFFFF\nXX\nXXX\nend\n",            // uneven rows
        "art a 2 FFFFFFFF\nXq\nend\n",                 // a character outside the palette
        "art a 2 FFFFFFFF\nXX\n",                      // no end
        "art a 0 FFFFFFFF\nXX\nend\n",                 // no scale
        "art a 2 FFFFFFFF\nend\n",                     // no rows
        "art a 16 FFFFFFFF\nXXXXXXXXXXXXXXXXX\nend\n", // wider than a page
        "same b nosuch\n",                             // a copy of no earlier sprite
    };
    for (const char* text : bad)
    {
        std::ofstream(dir + "/art.sheet") << "box ok 4 4 FFFFFFFF\n" << text;
        EXPECT_NE(Run("spritesheet", dir + "/art.sheet " + dir + "/art.img"), 0) << text;
    }
    std::ofstream(dir + "/art.sheet")
        << "box ok 4 4 FFFFFFFF\nart icon 2 C0C0C0FF 1 -3\n.XX.\nXo+X\nrwgy\nend\n"
        << "box after 5 7 FFFFFFFF\nsame again icon\n";
    ASSERT_EQ(Run("spritesheet", dir + "/art.sheet " + dir + "/art.img"), 0);
    RecordingSpriteDevice device;
    CSpriteRender sheet(&device);
    ASSERT_EQ(sheet.Read((dir + "/art.img").c_str(), 2), 1);
    ASSERT_EQ(sheet.GetSpriteCount(), 4);
    EXPECT_EQ(sheet.GetWidthRaw(1), 8);
    EXPECT_EQ(sheet.GetWidthRaw(2), 5);
    // A copy of an earlier sprite, by its name.
    EXPECT_EQ(sheet.GetWidthRaw(3), 8);
}

// A flame stands on the point it is drawn at, its foot there and the rest of
// it above (a disc is centred on the point); drawn in the world, the sprite's
// top lies its height above the point and its bottom on it.
TEST_F(TextTools, FlamesStandOnTheirPointAndDiscsCentreOnIt)
{
    std::ofstream(dir + "/fire.sheet") << "flame tongue 28 64 FF6020E0 -0.3\ndisc blob 28 FF6020E0\n";
    ASSERT_EQ(Run("spritesheet", dir + "/fire.sheet " + dir + "/fire.img"), 0);
    RecordingSpriteDevice device;
    CSpriteRender sheet(&device);
    ASSERT_EQ(sheet.Read((dir + "/fire.img").c_str(), 2), 1);
    ASSERT_EQ(sheet.GetSpriteCount(), 2);
    struct Case
    {
        const char* name;
        int32_t width, height, xOffset, yOffset;
    };
    const Case cases[] = {{"flame", 28, 64, -14, -64}, {"disc", 28, 28, -14, -14}};
    for (int32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(sheet.GetWidthRaw(i), cases[i].width);
        EXPECT_EQ(sheet.GetHeightRaw(i), cases[i].height);
        EXPECT_EQ(sheet.GetOffsetX(i), cases[i].xOffset);
        EXPECT_EQ(sheet.GetOffsetY(i), cases[i].yOffset);
    }
}

} // namespace
