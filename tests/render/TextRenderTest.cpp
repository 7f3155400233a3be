/*
 * Checks glyph placement, kerning and box layout by drawing text into a recording device and
 * comparing the quads it collects. The fixture builds a sprite sheet in memory with known glyph
 * sizes and binds it as the font, so expected coordinates are plain sums of glyph widths, the
 * 5-pixel space and the x offset of 1. Helpers read left edges, baselines and glyph numbers back
 * from the device's quad list. That list grows through a test, so leftover quads are cleared
 * before a further drawing is checked.
 */
#include "render/text/TextRender.h"

#include "render/text/GlyphMap.h"
#include "render/text/SpriteRender.h"
#include "support/devices/RecordingSpriteDevice.h"
#include "support/devices/SheetBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The exclusions every font is given: digits one and four, punctuation, brackets.
const char kExclusions[] = "14!\"'#$&`()*,.-/:;<=>?[]+~_`";

// A sheet in glyph-map order: every glyph 10 wide and 12 high standing on the
// baseline with x offset 1; "i" is 4 wide and "1" 6 wide.
class Text : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<SheetSprite> sprites;
        for (uint16_t g = 0; g < GLYPH_COUNT; ++g)
        {
            uint16_t width = 10;
            if (g == GlyphForCharacter('i'))
                width = 4;
            if (g == GlyphForCharacter('1'))
                width = 6;
            // Glyph g sits in its own 16-pixel cell, 16 cells to a row, so glyph 18 lies at (32,
            // 16). The separate corners let GlyphOfQuad tell glyphs apart by their texture
            // coordinates.
            sprites.push_back({0, uint16_t((g % 16) * 16), uint16_t((g / 16) * 16), width, 12, 1, -12});
        }
        bytes = MakeSheetBytes(1, {"font0", "font1"}, sprites);
        ASSERT_EQ(sheet.ReadFromMemory("font.img", reinterpret_cast<const uint8_t*>(bytes.data()),
                                       uint32_t(bytes.size()), 0),
                  1);
        text.SetFont(&sheet, 0, 200, 5, 0);
    }
    // A kerning table of dimension n, every advance 8 but (A, V) 7.
    std::string Kerning(uint16_t n)
    {
        // The table is a two-byte dimension, low byte first, then n rows of n one-byte advances;
        // the left glyph picks the row and the right one the column.
        std::string k(2 + size_t(n) * n, char(8));
        k[0] = char(n & 0xFF);
        k[1] = char(n >> 8);
        uint32_t a = GlyphForCharacter('A'), v = GlyphForCharacter('V');
        // In a table too small for A and V the index would hit a wrong cell or run past the end,
        // so such tables hold 8 throughout.
        if (a < n && v < n)
            k[2 + a * n + v] = 7;
        return k;
    }
    int32_t LoadKerning(const std::string& k)
    {
        return text.LoadKerningFromMemory(reinterpret_cast<const uint8_t*>(k.data()), uint32_t(k.size()),
                                          kExclusions);
    }
    // Left edges of the glyph quads drawn, and their baselines (bottom - 0).
    std::vector<float> Lefts() const
    {
        std::vector<float> xs;
        for (const auto& q : device.quads)
            xs.push_back(q.v[0].x);
        return xs;
    }
    std::vector<float> Baselines() const
    {
        // Vertex 2 lies on the quad's bottom edge, which is the baseline because the glyphs reach
        // no lower.
        std::vector<float> ys;
        for (const auto& q : device.quads)
            ys.push_back(q.v[2].y);
        return ys;
    }
    // Finds the sprite whose left and top texture coordinates equal those of the quad's first
    // vertex, or gives -1. The floats are compared exactly, so the quad must carry the sheet's
    // coordinates unchanged. The index must be below the quad count, hence the size assertions
    // before the calls.
    int32_t GlyphOfQuad(size_t i) const
    {
        for (int32_t g = 0; g < sheet.GetSpriteCount(); ++g)
            if (sheet.GetUV(g)->uLeft == device.quads[i].v[0].u &&
                sheet.GetUV(g)->vTop == device.quads[i].v[0].v)
                return g;
        return -1;
    }

    RecordingSpriteDevice device;
    CSpriteRender sheet{&device};
    CTextRender text{GetGlyphMapPages(), GLYPH_MAP_PAGES, GLYPH_PAGE_SIZE};
    std::string bytes;
};

TEST_F(Text, BindsTheFontAndMeasures)
{
    EXPECT_EQ(text.GetFontHeight(), 12);
    EXPECT_EQ(text.GetTopOffset(), 12);
    EXPECT_EQ(text.GetBottom(), 0);
    EXPECT_EQ(text.GetStringWidth(u"ab i"), 10 + 10 + 5 + 4);
    EXPECT_FLOAT_EQ(text.GetCharWidth(u' '), 5.0f);
    EXPECT_FLOAT_EQ(text.GetCharWidth(u'\u4E00'), 10.0f); // page 0x4E: one glyph for all
    EXPECT_EQ(text.GetStringWidth(nullptr), 0);
    int32_t width = 0, bottom = 0, top = 0;
    text.MeasureTextA("W W", &width, &bottom, &top);
    EXPECT_EQ(width, 25);
    EXPECT_EQ(bottom, 0);
    EXPECT_EQ(top, 12);
    // A scale of 200 doubles the widths, 10 to 20 for "a". Setting it on the sheet reaches the
    // renderer without binding the font again.
    sheet.SetScale(200);
    EXPECT_FLOAT_EQ(text.GetCharWidth(u'a'), 20.0f);
    EXPECT_EQ(text.GetStringWidthA("ab"), 40);
}

TEST_F(Text, KerningPairsAndExcludedCharacters)
{
    text.DrawString(u"AV", 0, 20);
    EXPECT_EQ(Lefts(), (std::vector<float>{1, 11}));
    device.quads.clear();

    ASSERT_EQ(LoadKerning(Kerning(GLYPH_KERNING_DIMENSION)), 1);
    EXPECT_FLOAT_EQ(text.GetAdvance(u'A', u'V'), 7.0f);
    EXPECT_FLOAT_EQ(text.GetAdvance(u'1', u'V'), 6.0f); // "1" is excluded: its width
    // A space or the end of the text forms no kerning pair, so "A" advances by its width.
    EXPECT_FLOAT_EQ(text.GetAdvance(u'A', u' '), 10.0f);
    EXPECT_FLOAT_EQ(text.GetAdvance(u'A', 0), 10.0f);
    // Kerned glyphs sit exactly at the pen: their x offset is taken back.
    text.DrawString(u"AVA", 0, 20);
    EXPECT_EQ(Lefts(), (std::vector<float>{0, 7, 15}));
}

TEST_F(Text, QuadCountGrowsWithEveryGlyphDrawnUntilReset)
{
    CTextRender::ResetCount();
    text.DrawString(u"AV", 0, 20);
    EXPECT_EQ(CTextRender::GetCount(), int32_t(device.quads.size()));
    TextBox box{0, 10, 200, 400};
    TextBox measure{};
    // The final 0 together with a measure box makes this a measuring pass, so the count stays at
    // the two quads of "AV".
    text.DrawTextBox(u"aa bb", &box, CTextRender::ALIGN_TOP, 0, 1, &measure, 0, nullptr, 0);
    EXPECT_EQ(CTextRender::GetCount(), 2) << "measuring draws nothing";
    CTextRender::ResetCount();
    EXPECT_EQ(CTextRender::GetCount(), 0);
}

TEST_F(Text, KerningTablesThatDoNotHoldNxNAreRefused)
{
    // Refused in turn: a table one byte short, one too short for its dimension, a dimension of 0,
    // and 65535 with 1000 bytes behind it. The last would need 65535 x 65535 + 2 = 4294836227
    // bytes, more than a signed 32-bit size can hold.
    std::string full = Kerning(GLYPH_KERNING_DIMENSION);
    EXPECT_EQ(LoadKerning(full.substr(0, full.size() - 1)), 0);
    EXPECT_EQ(LoadKerning(full.substr(0, 1)), 0);
    EXPECT_EQ(LoadKerning(std::string("\0\0", 2)), 0);
    EXPECT_EQ(LoadKerning(std::string("\xFF\xFF", 2) + std::string(1000, '\0')), 0);
    EXPECT_EQ(text.HasKerning(), 0);
    EXPECT_FLOAT_EQ(text.GetAdvance(u'A', u'V'), 10.0f);

    // A small table: pairs whose glyphs lie outside it advance by width.
    ASSERT_EQ(LoadKerning(Kerning(10)), 1);
    EXPECT_FLOAT_EQ(text.GetAdvance(u'A', u'V'), 10.0f);
    EXPECT_FLOAT_EQ(text.GetAdvance(u'd', u'e'), 8.0f); // glyphs 0 and 1
}

TEST_F(Text, BoxWrapsAtWordsAndCutsOverlongWords)
{
    struct Case
    {
        const char16_t* text;
        int32_t width;
        std::vector<float> lefts;
        std::vector<float> baselines;
    };
    // At width 50, "aa bb" takes 20 + 5 + 20 = 45 and "cc" would make it 70, so it moves down. At
    // width 35 an unbroken word gets three glyphs a line, as a fourth would need 40.
    const Case cases[] = {
        {u"aa bb cc", 50, {1, 11, 26, 36, 1, 11}, {12, 12, 12, 12, 24, 24}},
        {u"abcdefgh", 35, {1, 11, 21, 1, 11, 21, 1, 11}, {12, 12, 12, 24, 24, 24, 36, 36}},
        {u"ab\ncd", 100, {1, 11, 1, 11}, {12, 12, 24, 24}},
    };
    for (const Case& c : cases)
    {
        device.quads.clear();
        TextBox box{0, 0, c.width, 400};
        // Starts as a real string, so the null expected below must have been written by the call.
        const char16_t* rest = u"unset";
        float last = text.DrawTextBox(c.text, &box, CTextRender::ALIGN_LEFT | CTextRender::ALIGN_TOP, 0, 1,
                                      nullptr, 0, &rest, -1);
        EXPECT_EQ(Lefts(), c.lefts);
        EXPECT_EQ(Baselines(), c.baselines);
        EXPECT_FLOAT_EQ(last, c.baselines.back());
        EXPECT_EQ(rest, nullptr);
    }
}

TEST_F(Text, BoxAlignsAndJustifies)
{
    TextBox box{100, 0, 160, 400};
    text.DrawTextBox(u"aa bb cc dd", &box, CTextRender::ALIGN_JUSTIFY | CTextRender::ALIGN_TOP, 0, 1, nullptr,
                     0, nullptr, -1);
    // The first line shares the spare 20 pixels in its one gap; the last is left-aligned.
    EXPECT_EQ(Lefts(), (std::vector<float>{101, 111, 141, 151, 101, 111, 126, 136}));

    device.quads.clear();
    text.DrawTextBox(u"ab", &box, CTextRender::ALIGN_RIGHT | CTextRender::ALIGN_BOTTOM, 0, 1, nullptr, 0,
                     nullptr, -1);
    EXPECT_EQ(Lefts(), (std::vector<float>{141, 151}));
    EXPECT_EQ(Baselines(), (std::vector<float>{400, 400}));

    device.quads.clear();
    text.DrawTextBox(u"ab", &box, CTextRender::ALIGN_CENTRE, 0, 1, nullptr, 0, nullptr, -1);
    // ALIGN_CENTRE alone centres both ways: the text starts at 130 - 10 = 120, and the 12-pixel
    // line spans 194 to 206 around the middle at 200.
    EXPECT_EQ(Lefts(), (std::vector<float>{121, 131}));
    EXPECT_EQ(Baselines(), (std::vector<float>{206, 206}));
}

TEST_F(Text, MeasuringDrawsNothingAndSpacesFormOneLine)
{
    TextBox box{0, 10, 200, 400};
    TextBox measure{};
    float last = text.DrawTextBox(u"aa bb", &box, CTextRender::ALIGN_TOP, CTextRender::LAYOUT_UNDERLINE, 1,
                                  &measure, 0, nullptr, 0);
    EXPECT_TRUE(device.quads.empty());
    EXPECT_TRUE(device.rects.empty());
    // The baseline is the box top plus the 12 pixels above it, 10 + 12. The measured right edge is
    // the box's 200, not the 45 pixels of the text.
    EXPECT_FLOAT_EQ(last, 22.0f);
    EXPECT_EQ(measure.bottom, 22);
    EXPECT_EQ(measure.right, 200);

    EXPECT_FLOAT_EQ(text.DrawTextBox(u"   ", &box, CTextRender::ALIGN_TOP, 0, 1, &measure, 0, nullptr, -1),
                    22.0f);
    EXPECT_FLOAT_EQ(text.DrawTextBox(nullptr, &box, 0, 0, 1, nullptr, 0, nullptr, -1), 0.0f);
    // The first character wider than the box: nothing.
    TextBox narrow{0, 0, 5, 100};
    EXPECT_FLOAT_EQ(text.DrawTextBox(u"a", &narrow, 0, 0, 1, nullptr, 0, nullptr, -1), 0.0f);
}

TEST_F(Text, CursorBeforeTheFirstCharacterOrAfterTheLast)
{
    const int32_t cursorGlyph = GlyphForCharacter('_');
    text.DrawStringWithCursor(u"ab", 50, 20, 0, 0);
    ASSERT_EQ(device.quads.size(), 3u);
    EXPECT_EQ(GlyphOfQuad(0), cursorGlyph);
    EXPECT_FLOAT_EQ(device.quads[0].v[0].x, device.quads[1].v[0].x);

    device.quads.clear();
    // Position 5 lies past the two characters and counts as the end: 50 + 10 + 10 for the pen plus
    // the x offset gives 71.
    text.DrawStringWithCursor(u"ab", 50, 20, 5, 0);
    ASSERT_EQ(device.quads.size(), 3u);
    EXPECT_EQ(GlyphOfQuad(2), cursorGlyph);
    EXPECT_FLOAT_EQ(device.quads[2].v[0].x, 71.0f);
    EXPECT_EQ(device.mode, 0u); // the mode is restored
}

TEST_F(Text, TypewriterRevealsARandomLetterInTheBrightenedColour)
{
    text.SetColour(0xFF000000);
    TextBox box{0, 50, 400, 50};
    text.DrawTextInRect(u"Hello", box, 0, 3.5f, 3, 0);
    ASSERT_EQ(device.quads.size(), 1u);
    int32_t g = GlyphOfQuad(0);
    uint32_t c = CharacterForGlyph(uint16_t(g));
    EXPECT_TRUE(c >= 'A' && c <= 'Z') << c;
    EXPECT_EQ(device.quads[0].v[0].colour, 0xFFB2B2B2u);
    EXPECT_EQ(sheet.GetColour(), 0xFF000000u);
}

TEST_F(Text, EightBitFormsTakeLatin1AndRefuseLongTexts)
{
    // 0xE9 is negative where char is signed, so it has to be widened as an unsigned byte to find
    // its glyph.
    text.DrawStringA("\xE9", 0, 20);
    ASSERT_EQ(device.quads.size(), 1u);
    EXPECT_EQ(GlyphOfQuad(0), GlyphForCharacter(0xE9));
    device.quads.clear();
    // One character over the limit of 1023 drops the whole text instead of cutting it.
    text.DrawStringA(std::string(1024, 'a').c_str(), 0, 20);
    EXPECT_TRUE(device.quads.empty());
    text.DrawStringA(std::string(1023, 'a').c_str(), 0, 20);
    EXPECT_EQ(device.quads.size(), 1023u);
}

TEST_F(Text, ClippedTextFlagsOverflow)
{
    TextBox box{0, 12, 30, 30};
    // Only one word fits the width of 30, starting at (30 - 20) / 2 = 5 plus the x offset. Two of
    // the four words are drawn, and the undrawn rest sets the overflow flag.
    float y = text.DrawTextClipped(u"aa bb cc dd", &box, 1, 1, 1, 32767);
    EXPECT_EQ(text.GetOverflow(), 1);
    EXPECT_FLOAT_EQ(y, 24.0f);
    EXPECT_EQ(Lefts(), (std::vector<float>{6, 16, 6, 16}));
    TextBox inverted{10, 10, 5, 20};
    EXPECT_FLOAT_EQ(text.DrawTextClipped(u"a", &inverted, 0, 0, 1, 10), 0.0f);
    EXPECT_EQ(text.GetOverflow(), 1);
}

TEST_F(Text, PageBreakFallsOnTheFirstLineBelowTheBox)
{
    const char16_t* t = u"aa bb cc dd";
    TextBox box{0, 0, 30, 26};
    const char16_t* brk = text.FindPageBreak(t, box);
    // Lines of one word end at 12, 24 and 36. The third passes the bottom at 26, so the break
    // falls on the "c" after the six characters "aa bb ".
    EXPECT_EQ(brk - t, 6);
}

} // namespace
