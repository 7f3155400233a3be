/*
 * Maps characters to glyph indexes of the font sheets and back. One table object is built on the
 * first request and then shared by the lookups: pages chosen by a character's high byte, and a
 * reverse list filled by walking those pages. Characters without a glyph get the question mark, in
 * both directions of the map.
 */
#include "render/text/GlyphMap.h"

namespace
{

// Codes first to last, inclusive, take consecutive glyphs from glyph on.
struct LatinRun
{
    uint16_t first;
    uint16_t last;
    uint16_t glyph;
};

// Latin-1 letters and signs the fonts carry, glyphs 27 to 90.
constexpr LatinRun s_Latin1[] = {
    {0xA1, 0xA1, 27}, {0xA3, 0xA3, 28}, {0xA9, 0xA9, 29}, {0xAE, 0xAE, 30},
    {0xB0, 0xB0, 31}, {0xBF, 0xC6, 32}, {0xC7, 0xD6, 40}, {0xD8, 0xDD, 56},
    {0xDF, 0xEF, 62}, {0xF1, 0xF6, 79}, {0xF8, 0xFD, 85},
};

// The Latin Extended-A letters Polish needs, glyphs 205 to 222.
constexpr uint16_t s_LatinExtended[] = {0x104, 0x105, 0x106, 0x107, 0x118, 0x119, 0x141, 0x142, 0x143,
                                        0x144, 0x15A, 0x15B, 0x179, 0x17A, 0x17B, 0x17C, 0x152, 0x153};

// Controller-button codes: runs of codes onto runs of button glyphs.
constexpr LatinRun s_Buttons[] = {
    {0xFF41, 0xFF4E, 185}, // PS2
    {0xFF61, 0xFF73, 248}, // XB, up to the right stick's combined glyph
    {0xFF74, 0xFF79, 199}, // the rest of XB
    {0xFF8C, 0xFF96, 174}, // NGC
    {0xFF97, 0xFF99, 159},
};

// The page pointers lead into this same object, so a copy would still point at the original's
// arrays.
struct GlyphTables
{
    uint16_t missing[GLYPH_PAGE_SIZE];
    uint16_t page0[GLYPH_PAGE_SIZE];
    uint16_t page1[GLYPH_PAGE_SIZE];
    uint16_t page4E[GLYPH_PAGE_SIZE];
    uint16_t pageFF[GLYPH_PAGE_SIZE];
    const uint16_t* pages[GLYPH_MAP_PAGES];
    uint32_t characters[GLYPH_COUNT];

    GlyphTables()
    {
        for (int i = 0; i < GLYPH_PAGE_SIZE; ++i)
        {
            missing[i] = GLYPH_MISSING;
            page0[i] = GLYPH_MISSING;
            // The whole of page 0x4E shows one glyph, 132, which is also the glyph of 'J' (91 +
            // 0x4A - 0x21).
            page4E[i] = 132;
            pageFF[i] = GLYPH_MISSING;
        }
        // '?' is 0x3F and gets 91 + 30 = 121, which is GLYPH_MISSING; the space lies outside the
        // runs and keeps that glyph too.
        for (int c = 0x21; c <= 0x63; ++c)
            page0[c] = uint16_t(91 + (c - 0x21));
        for (int c = 0x64; c <= 0x7E; ++c)
            page0[c] = uint16_t(c - 0x64);
        for (const LatinRun& run : s_Latin1)
            for (int c = run.first; c <= run.last; ++c)
                page0[c] = uint16_t(run.glyph + (c - run.first));
        // Page 1 starts as a copy of page 0, so a code without a letter of its own shows the one
        // with the same low byte: 0x145 shows 'E'. This must come before the extended letters are
        // set, as 0x141 then takes 205 + 6 = 211.
        for (int i = 0; i < GLYPH_PAGE_SIZE; ++i)
            page1[i] = page0[i];
        for (int i = 0; i < int(sizeof s_LatinExtended / sizeof *s_LatinExtended); ++i)
            page1[s_LatinExtended[i] & 0xFF] = uint16_t(205 + i);
        for (const LatinRun& run : s_Buttons)
            for (int c = run.first; c <= run.last; ++c)
                pageFF[c & 0xFF] = uint16_t(run.glyph + (c - run.first));
        for (int p = 0; p < GLYPH_MAP_PAGES; ++p)
            pages[p] = missing;
        pages[0] = page0;
        pages[1] = page1;
        pages[0x4E] = page4E;
        pages[0xFF] = pageFF;

        for (uint32_t& c : characters)
            c = 0;
        // Walks down so that the lowest code is written last and stays: glyph 127 gets 0x145 first
        // and then 0x45.
        for (uint32_t c = 0x10000; c-- > 0;)
        {
            uint16_t g = pages[c >> 8][c & 0xFF];
            if (g < GLYPH_COUNT)
                characters[g] = c;
        }
        // The missing glyph is a question mark of its own.
        characters[GLYPH_MISSING] = '?';
    }
};

const GlyphTables& Tables()
{
    // A local static is built once, on the first call, even when threads arrive together.
    static const GlyphTables tables;
    return tables;
}

} // namespace

const uint16_t* const* GetGlyphMapPages()
{
    return Tables().pages;
}

uint16_t GlyphForCharacter(uint32_t character)
{
    if (character > 0xFFFF)
        return GLYPH_MISSING;
    return Tables().pages[character >> 8][character & 0xFF];
}

uint32_t CharacterForGlyph(uint16_t glyph)
{
    return glyph < GLYPH_COUNT ? Tables().characters[glyph] : 0;
}
