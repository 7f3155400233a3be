// spritesheet: builds a sprite sheet (".img") and its DDS pages from a short
// description.
//
//     spritesheet <description.sheet> <output.img>
//
// Each line of the description, "#" starting a comment:
//   version <1|2>                        sprite names are stored from version 2 (the default)
//   png <name> <file.png> [xoff yoff]    a picture; the file is relative to the description
//   box <name> <w> <h> <RRGGBBAA> [xoff yoff]   a filled box with a lighter frame
//   disc <name> <diameter> <RRGGBBAA>    a round blob fading out to its rim, centred on the point
//   flame <name> <w> <h> <RRGGBBAA> [lean]  a tongue of fire standing on the point: round at its
//                                        foot, pointed at its tip (bent sideways by lean, -1 to 1,
//                                        a fraction of its half width), hot and pale at its core
//   repeat <count> <name> <w> <h> [first]  count boxes "<name>_<n>" in turning colours (placeholders),
//                                        n counting from first (0 by default), so that one run of
//                                        placeholders can go on after a few of another size
//   rect <x> <y> <w> <h> <RRGGBBAA>      paints a filled rectangle onto the sprite before it (a map's rooms)
//   art <name> <scale> <RRGGBBAA> [xoff yoff]   a drawn icon: the rows that follow, up to a line
//                                        "end", all of one width, each character a square of
//                                        scale pixels: '.' clear, 'X' the colour, '+' the colour
//                                        darkened, 'o' black, 'w' white, 'r' red, 'g' green,
//                                        'y' yellow, 'b' blue
//   same <name> <earlier name>           a copy of an earlier sprite (its picture and offsets)
// Offsets place the sprite's top-left corner relative to the point it is drawn at.

#include "tools/common/SheetWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// "RRGGBBAA" as ARGB; false when the text is not eight hexadecimal digits.
bool ParseColour(const std::string& text, uint32_t* argb)
{
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    uint32_t rgba = uint32_t(std::strtoul(text.c_str(), nullptr, 16));
    *argb = (rgba & 0xFF) << 24 | rgba >> 8;
    return true;
}

// A drawn sprite must fit on one page (a pixel of margin each side); checking
// here names the line and keeps a mistyped size from a huge allocation.
bool Fits(int w, int h)
{
    return w > 0 && h > 0 && w <= sheet::PAGE_SIZE - 2 && h <= sheet::PAGE_SIZE - 2;
}

uint32_t Lighter(uint32_t argb)
{
    uint32_t out = argb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        uint32_t c = (argb >> shift) & 0xFF;
        out |= ((c + 255) / 2) << shift;
    }
    return out;
}

sheet::Image MakeBox(int w, int h, uint32_t argb)
{
    sheet::Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Set(x, y, (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? Lighter(argb) : argb);
    return image;
}

sheet::Image MakeDisc(int d, uint32_t argb)
{
    sheet::Image image(d, d);
    float r = d * 0.5f;
    for (int y = 0; y < d; ++y)
    {
        for (int x = 0; x < d; ++x)
        {
            float dx = x + 0.5f - r;
            float dy = y + 0.5f - r;
            float f = 1.0f - std::sqrt(dx * dx + dy * dy) / r;
            if (f <= 0)
                continue;
            uint32_t alpha = uint32_t(float(argb >> 24) * f);
            image.Set(x, y, (argb & 0xFFFFFF) | alpha << 24);
        }
    }
    return image;
}

// A tongue of fire w wide and h tall: its widest part a third of the way up,
// its foot rounded, its tip pointed and bent sideways by lean half widths;
// it fades out to its edge and is paler toward its core and its foot.
sheet::Image MakeFlame(int w, int h, uint32_t argb, float lean)
{
    constexpr float WIDEST = 0.3f;
    constexpr float HALF_PI = 1.5707964f;
    sheet::Image image(w, h);
    const float half = w * 0.5f;
    for (int y = 0; y < h; ++y)
    {
        const float up = 1.0f - (y + 0.5f) / h;
        float reach = 0.0f;
        if (up < WIDEST)
        {
            const float below = (WIDEST - up) / WIDEST;
            reach = half * std::sqrt(1.0f - below * below);
        }
        else
            reach = half * std::cos((up - WIDEST) / (1.0f - WIDEST) * HALF_PI);
        const float centre = half + lean * half * up * up;
        for (int x = 0; x < w; ++x)
        {
            const float f = reach > 0.0f ? 1.0f - std::fabs(x + 0.5f - centre) / reach : 0.0f;
            if (f <= 0.0f)
                continue;
            const float core = f * f * (1.0f - up) * 0.7f;
            uint32_t out = uint32_t(float(argb >> 24) * std::sqrt(f)) << 24;
            for (int shift = 0; shift < 24; shift += 8)
            {
                const float c = float((argb >> shift) & 0xFF);
                out |= uint32_t(c + (255.0f - c) * core) << shift;
            }
            image.Set(x, y, out);
        }
    }
    return image;
}

// The colour of one character of a drawn icon; false for a character that
// is not in the palette.
bool ArtColour(char c, uint32_t ink, uint32_t* argb)
{
    switch (c)
    {
    case '.':
        *argb = 0;
        return true;
    case 'X':
        *argb = ink;
        return true;
    case '+':
        *argb = (ink & 0xFF000000u) | ((ink >> 1) & 0x7F7F7Fu);
        return true;
    case 'o':
        *argb = 0xFF141414u;
        return true;
    case 'w':
        *argb = 0xFFF0F0ECu;
        return true;
    case 'r':
        *argb = 0xFFD02828u;
        return true;
    case 'g':
        *argb = 0xFF3CA03Cu;
        return true;
    case 'y':
        *argb = 0xFFE8C840u;
        return true;
    case 'b':
        *argb = 0xFF4074C8u;
        return true;
    default:
        return false;
    }
}

// A drawn icon from its rows; an empty image when the rows are uneven, hold a
// character outside the palette or do not fit a page.
sheet::Image MakeArt(const std::vector<std::string>& rows, int scale, uint32_t ink)
{
    const int w = rows.empty() ? 0 : int(rows[0].size()) * scale;
    const int h = int(rows.size()) * scale;
    if (!Fits(w, h))
        return {};
    sheet::Image image(w, h);
    for (size_t y = 0; y < rows.size(); ++y)
    {
        if (int(rows[y].size()) * scale != w)
            return {};
        for (size_t x = 0; x < rows[y].size(); ++x)
        {
            uint32_t argb = 0;
            if (!ArtColour(rows[y][x], ink, &argb))
                return {};
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    image.Set(int(x) * scale + dx, int(y) * scale + dy, argb);
        }
    }
    return image;
}

// A colour wheel for placeholders, so that neighbours differ.
uint32_t TurningColour(int n)
{
    static const uint32_t colours[] = {0xFF9A3C32, 0xFF3C8A3C, 0xFF3C5A9A, 0xFF9A8A3C,
                                       0xFF7A3C8A, 0xFF3C8A8A, 0xFF8A6A4A, 0xFF5A5A5A};
    return colours[n % 8];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: spritesheet <description.sheet> <output.img>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::fprintf(stderr, "spritesheet: cannot open %s\n", argv[1]);
        return 1;
    }
    std::string base = argv[1];
    base = base.substr(0, base.find_last_of('/') + 1);

    int version = 2;
    std::vector<sheet::Sprite> sprites;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        sheet::Sprite s;
        bool ok = true;
        int xoff = 0, yoff = 0;
        if (command == "version")
            ok = bool(words >> version) && version >= 1 && version <= 2;
        else if (command == "box")
        {
            int w = 0, h = 0;
            std::string colour;
            uint32_t argb = 0;
            ok = bool(words >> s.name >> w >> h >> colour) && Fits(w, h) && ParseColour(colour, &argb);
            words >> xoff >> yoff;
            if (ok)
                s.image = MakeBox(w, h, argb);
        }
        else if (command == "disc")
        {
            int d = 0;
            std::string colour;
            uint32_t argb = 0;
            ok = bool(words >> s.name >> d >> colour) && Fits(d, d) && ParseColour(colour, &argb);
            xoff = yoff = -d / 2;
            if (ok)
                s.image = MakeDisc(d, argb);
        }
        else if (command == "flame")
        {
            int w = 0, h = 0;
            float lean = 0.0f;
            std::string colour;
            uint32_t argb = 0;
            ok = bool(words >> s.name >> w >> h >> colour) && Fits(w, h) && ParseColour(colour, &argb);
            if (ok && !(words >> lean))
                lean = 0.0f;
            ok = ok && lean >= -1.0f && lean <= 1.0f;
            // Its foot stands on the point.
            xoff = -w / 2;
            yoff = -h;
            if (ok)
                s.image = MakeFlame(w, h, argb, lean);
        }
        else if (command == "png")
        {
            std::string file;
            ok = bool(words >> s.name >> file);
            words >> xoff >> yoff;
            std::ifstream png(base + file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(png)), {});
            uint32_t w = 0, h = 0;
            uint8_t* rgba = nullptr;
            if (ok && ImageDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()),
                                      &w, &h, &rgba))
            {
                s.image = sheet::Image(int(w), int(h));
                std::memcpy(s.image.rgba.data(), rgba, size_t(w) * h * 4);
                ImageDecodeFree(rgba);
            }
            else
            {
                std::fprintf(stderr, "%s:%d: cannot read %s\n", argv[1], lineNumber, (base + file).c_str());
                return 1;
            }
        }
        else if (command == "art")
        {
            int scale = 0;
            std::string colour;
            uint32_t argb = 0;
            ok = bool(words >> s.name >> scale >> colour) && scale >= 1 && scale <= 16 &&
                 ParseColour(colour, &argb);
            words >> xoff >> yoff;
            std::vector<std::string> rows;
            std::string row;
            bool ended = false;
            while (std::getline(in, row))
            {
                ++lineNumber;
                if (!row.empty() && row.back() == '\r')
                    row.pop_back();
                if (row == "end")
                {
                    ended = true;
                    break;
                }
                rows.push_back(row);
            }
            if (ok)
                s.image = MakeArt(rows, scale, argb);
            ok = ok && ended && s.image.width > 0;
        }
        else if (command == "same")
        {
            std::string earlier;
            ok = bool(words >> s.name >> earlier);
            const sheet::Sprite* found = nullptr;
            for (const sheet::Sprite& sprite : sprites)
                if (ok && sprite.name == earlier)
                    found = &sprite;
            ok = ok && found;
            if (ok)
            {
                s.image = found->image;
                xoff = found->xOffset;
                yoff = found->yOffset;
            }
        }
        else if (command == "rect")
        {
            int x = 0, y = 0, w = 0, h = 0;
            std::string colour;
            uint32_t argb = 0;
            ok = !sprites.empty() && bool(words >> x >> y >> w >> h >> colour) &&
                 ParseColour(colour, &argb) && x >= 0 && y >= 0 && w > 0 && h > 0;
            if (ok)
            {
                sheet::Image& image = sprites.back().image;
                ok = x + w <= image.width && y + h <= image.height;
                for (int row = y; ok && row < y + h; ++row)
                    for (int col = x; col < x + w; ++col)
                        image.Set(col, row, argb);
            }
            if (ok)
                continue;
        }
        else if (command == "repeat")
        {
            int count = 0, w = 0, h = 0, first = 0;
            std::string name;
            ok = bool(words >> count >> name >> w >> h) && count > 0 && count <= 0xFFFF && Fits(w, h);
            if (ok && !(words >> first))
                first = 0;
            ok = ok && first >= 0 && first <= 0xFFFF - count;
            for (int n = first; ok && n < first + count; ++n)
            {
                sheet::Sprite r;
                r.name = name + "_" + std::to_string(n);
                r.image = MakeBox(w, h, TurningColour(n));
                sprites.push_back(r);
            }
            if (ok)
                continue;
        }
        else
            ok = false;
        if (!ok)
        {
            std::fprintf(stderr, "%s:%d: cannot read \"%s\"\n", argv[1], lineNumber, line.c_str());
            return 1;
        }
        if (command == "version")
            continue;
        s.xOffset = int16_t(xoff);
        s.yOffset = int16_t(yoff);
        sprites.push_back(s);
    }
    return sheet::WriteSheet(argv[2], sprites, version) ? 0 : 1;
}
