#pragma once
// The glyph map shared by the three fonts: 256 pages of 256 glyph indexes, a
// character c taking page c >> 8, slot c & 0xFF. The font sheets are built in
// this order by our font builder, so the map and the sheets always agree.

#include <cstdint>

constexpr int32_t GLYPH_MAP_PAGES = 256;
constexpr int32_t GLYPH_PAGE_SIZE = 256;
// The glyph of characters the fonts lack (a question mark).
constexpr uint16_t GLYPH_MISSING = 121;
// Glyphs on a font sheet: letters and signs, then the controller buttons.
constexpr uint16_t GLYPH_COUNT = 267;
constexpr uint16_t GLYPH_FIRST_BUTTON = 159;
// Kerning applies to characters below 256 only, whose glyphs lie below this.
constexpr uint16_t GLYPH_KERNING_DIMENSION = 159;

// The 256 page pointers (every page has GLYPH_PAGE_SIZE entries).
const uint16_t* const* GetGlyphMapPages();
uint16_t GlyphForCharacter(uint32_t character);
// The character a glyph is drawn from: the lowest code that maps to it and
// for which the glyph is that character's own (0 when none: spare glyphs).
uint32_t CharacterForGlyph(uint16_t glyph);
