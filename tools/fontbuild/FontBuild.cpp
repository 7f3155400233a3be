// fontbuild: rasterises a TrueType font into a font sheet (".img" with DDS
// pages) in the glyph-map order of the game's fonts, with the controller-button
// pictures, and writes its kerning table (".krn").
//
//     fontbuild <font.ttf> <pixel height> <output.img>
//
// Every glyph is a sprite whose width is the character's advance, drawn with
// its top-left corner at (0, top of ink) from the pen on the baseline. The
// kerning table holds, for each pair of characters below 256, the pen advance
// of the first with the font's own kerning against the second.

#include "render/text/GlyphMap.h"
#include "tools/common/SheetWriter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Turns a TrueType font into glyph sprites and a matrix of pen advances. main loads the font and
// fixes one scale, then walks the glyph numbers in order: a code with a button label becomes a
// drawn disc, any other a rasterised character. DrawCharacter does the inking for both kinds. The
// sheet is written before the kerning table, which takes its fallback advances from the finished
// sprites, so a sprite's position must stay equal to its glyph number.
struct ButtonRun
{
    uint32_t first;
    std::vector<std::u16string> labels;
};

// What each controller-button picture shows, by code.
const ButtonRun s_ButtonLabels[] = {
    {0xFF41,
     {u"\u2191", u"\u2192", u"\u2193", u"\u2190", u"\u25A1", u"\u25CB", u"\u25B3", u"\u00D7", u"SE", u"ST",
      u"R1", u"L1", u"L2", u"R2"}},
    {0xFF61, {u"\u2191", u"\u2192", u"\u2193", u"\u2190", u"X",  u"B",  u"Y",  u"A",  u"W",
              u"K",      u"L",      u"R",      u"ST",     u"BK", u"LF", u"LS", u"LI", u"RS",
              u"LF",     u"LS",     u"LI",     u"RS",     u"LA", u"RA", u"LR"}},
    {0xFF8C,
     {u"CS", u"C", u"\u2191", u"\u2193", u"\u2190", u"\u2192", u"A", u"B", u"X", u"Y", u"Z", u"L", u"R",
      u"ST"}},
};

// Labels are found by offset into a run: 0xFF4A is 9 past 0xFF41 and gives "ST". The result points
// into the static table, so callers must not free it; null means the code is an ordinary
// character.
const std::u16string* ButtonLabel(uint32_t code)
{
    for (const ButtonRun& run : s_ButtonLabels)
        if (code >= run.first && code < run.first + run.labels.size())
            return &run.labels[code - run.first];
    return nullptr;
}

struct Font
{
    // stb_truetype keeps a pointer to the font bytes rather than a copy, so the loaded file must
    // outlive this struct.
    stbtt_fontinfo info;
    float scale;
    // Ascent and descent stay in unscaled font units; descent is normally negative, below the
    // baseline.
    int ascent;
    int descent;
};

// Rounds the scaled advance to whole pixels, with a minimum of 1 so that a zero-advance character
// still gets an image with a column.
int Advance(const Font& font, uint32_t c)
{
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font.info, int(c), &advance, &bearing);
    return std::max(1, int(std::lround(advance * font.scale)));
}

// Draws character c white into image with its pen at (penX, baseline).
void DrawCharacter(const Font& font, float scale, uint32_t c, sheet::Image& image, int penX, int baseline)
{
    int x0, y0, x1, y1;
    // The box is relative to the pen with y growing downwards, so ink above the baseline has a
    // negative y0.
    stbtt_GetCodepointBitmapBox(&font.info, int(c), scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0)
        return;
    std::vector<uint8_t> coverage(size_t(w) * size_t(h));
    stbtt_MakeCodepointBitmap(&font.info, coverage.data(), w, h, w, scale, scale, int(c));
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            uint8_t a = coverage[size_t(y) * size_t(w) + size_t(x)];
            int px = penX + x0 + x, py = baseline + y0 + y;
            // Ink that overhangs the image, such as a negative left bearing, is clipped here.
            if (a && px >= 0 && py >= 0 && px < image.width && py < image.height)
            {
                uint8_t* p = image.At(px, py);
                p[0] = p[1] = p[2] = 255;
                // Taking the maximum keeps a faint edge from lowering the alpha of a pixel already
                // drawn.
                p[3] = std::max(p[3], a);
            }
        }
    }
}

sheet::Sprite MakeGlyph(const Font& font, uint32_t c)
{
    sheet::Sprite s;
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&font.info, int(c), font.scale, font.scale, &x0, &y0, &x1, &y1);
    int width = Advance(font, c);
    // A character without ink, such as a space, gets a zero offset and an image one row high.
    if (y1 <= y0)
        y0 = y1 = 0;
    s.image = sheet::Image(width, std::max(1, y1 - y0));
    // With y0 = -12 and y1 = 3 the image is 15 rows high and its baseline is row 12, which puts
    // the topmost ink on row 0.
    DrawCharacter(font, font.scale, c, s.image, 0, -y0);
    s.xOffset = 0;
    s.yOffset = int16_t(y0);
    return s;
}

// A round button with its label, sitting on the baseline.
sheet::Sprite MakeButton(const Font& font, const std::u16string& label)
{
    // The low bit forces an odd diameter, so the disc has a centre pixel: a scaled height of 24
    // gives 25.
    int d = int(std::lround((font.ascent - font.descent) * font.scale)) | 1;
    sheet::Sprite s;
    // The extra column lies outside the disc and separates it from the next glyph.
    s.image = sheet::Image(d + 1, d);
    float r = d * 0.5f;
    for (int y = 0; y < d; ++y)
    {
        for (int x = 0; x < d; ++x)
        {
            float dist = std::hypot(x + 0.5f - r, y + 0.5f - r);
            if (dist > r)
                continue;
            // The outer 1.5 pixels form a white ring round a dark grey face.
            s.image.Set(x, y, dist > r - 1.5f ? 0xFFFFFFFF : 0xFF303030);
        }
    }
    float labelScale = font.scale * (label.size() > 1 ? 0.5f : 0.7f);
    // Each advance is rounded separately, exactly as in the drawing loop below, so the measured
    // width matches the pen's travel and the label is centred.
    int total = 0;
    for (char16_t c : label)
    {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font.info, c, &advance, &bearing);
        total += int(std::lround(advance * labelScale));
    }
    int pen = (d - total) / 2;
    int baseline = int(r + font.ascent * labelScale * 0.35f);
    for (char16_t c : label)
    {
        DrawCharacter(font, labelScale, c, s.image, pen, baseline);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font.info, c, &advance, &bearing);
        pen += int(std::lround(advance * labelScale));
    }
    s.xOffset = 0;
    // The disc's top is at the font's ascent, so its bottom reaches about the descent line.
    s.yOffset = int16_t(-(int(std::lround(font.ascent * font.scale))));
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: fontbuild <font.ttf> <pixel height> <output.img>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string ttf((std::istreambuf_iterator<char>(in)), {});
    Font font;
    if (ttf.empty() ||
        !stbtt_InitFont(&font.info, reinterpret_cast<const unsigned char*>(ttf.data()),
                        stbtt_GetFontOffsetForIndex(reinterpret_cast<const unsigned char*>(ttf.data()), 0)))
    {
        std::fprintf(stderr, "fontbuild: cannot read font %s\n", argv[1]);
        return 1;
    }
    // atoi gives 0 for text that is not a number, which the range check then rejects.
    int pixels = std::atoi(argv[2]);
    if (pixels < 6 || pixels > 64)
    {
        std::fprintf(stderr, "fontbuild: pixel height %s out of 6..64\n", argv[2]);
        return 1;
    }
    font.scale = stbtt_ScaleForPixelHeight(&font.info, float(pixels));
    int lineGap = 0;
    stbtt_GetFontVMetrics(&font.info, &font.ascent, &font.descent, &lineGap);

    std::vector<sheet::Sprite> sprites;
    for (uint16_t g = 0; g < GLYPH_COUNT; ++g)
    {
        uint32_t c = CharacterForGlyph(g);
        const std::u16string* label = ButtonLabel(c);
        // The label is tested first, so button codes are never looked up in the font.
        if (label)
            sprites.push_back(MakeButton(font, *label));
        else if (c)
            sprites.push_back(MakeGlyph(font, c));
        else
            sprites.push_back(MakeGlyph(font, '?')); // a spare glyph no character reaches
    }
    std::string img = argv[3];
    if (!sheet::WriteSheet(img, sprites, 1))
        return 1;

    std::string krn;
    const uint16_t n = GLYPH_KERNING_DIMENSION;
    AppendLE16(krn, n);
    for (uint16_t a = 0; a < n; ++a)
    {
        uint32_t ca = CharacterForGlyph(a);
        for (uint16_t b = 0; b < n; ++b)
        {
            uint32_t cb = CharacterForGlyph(b);
            // Sprite width stands in when either glyph has no character.
            int advance = int(sprites[a].image.width);
            if (ca && cb)
            {
                int raw = 0, bearing = 0;
                stbtt_GetCodepointHMetrics(&font.info, int(ca), &raw, &bearing);
                // Kerning is added in font units and rounded once: (1139 - 76) * 0.01 = 10.63
                // gives 11, where rounding each part would give 10.
                raw += stbtt_GetCodepointKernAdvance(&font.info, int(ca), int(cb));
                advance = int(std::lround(raw * font.scale));
            }
            // Each entry is one signed byte, so an advance of 130 is stored as 127.
            krn.push_back(char(int8_t(std::clamp(advance, -128, 127))));
        }
    }
    std::string krnPath = img.substr(0, img.find_last_of('.')) + ".krn";
    return sheet::WriteFile(krnPath, krn) ? 0 : 1;
}
