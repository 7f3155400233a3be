#pragma once
// Shared by the sprite-sheet and font builders: packing sprites onto texture
// pages, writing the pages as DDS (DXT5) and the sheet as ".img". Header-only,
// so that each tool stays one folder with its own program.

#include "platform/d3dx/ImageDecode.h"
#include "tools/common/ByteAppend.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace sheet
{

constexpr int PAGE_SIZE = 256;
constexpr int MAX_TEXTURES = 17;
constexpr int NAME_BYTES = 16;
constexpr int SPRITE_NAME_BYTES = 256;
constexpr int HEADER_BYTES = 284;
static_assert(12 + MAX_TEXTURES * NAME_BYTES == HEADER_BYTES);

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // row 0 at the top

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    void Set(int x, int y, uint32_t argb)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = At(x, y);
        p[0] = uint8_t(argb >> 16);
        p[1] = uint8_t(argb >> 8);
        p[2] = uint8_t(argb);
        p[3] = uint8_t(argb >> 24);
    }
};

struct Sprite
{
    std::string name;
    Image image;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    // Placed by Pack.
    int page = 0;
    int x = 0;
    int y = 0;
};

// Shelf packing in the order given, one pixel apart so that filtering never
// bleeds a neighbour in. Returns the page count, or 0 when a sprite is larger
// than a page.
inline int Pack(std::vector<Sprite>& sprites)
{
    int page = 0;
    int x = 1;
    int y = 1;
    int shelf = 0;
    for (Sprite& s : sprites)
    {
        if (s.image.width > PAGE_SIZE - 2 || s.image.height > PAGE_SIZE - 2)
            return 0;
        if (x + s.image.width + 1 > PAGE_SIZE)
        {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        if (y + s.image.height + 1 > PAGE_SIZE)
        {
            ++page;
            x = 1;
            y = 1;
            shelf = 0;
        }
        s.page = page;
        s.x = x;
        s.y = y;
        x += s.image.width + 1;
        shelf = std::max(shelf, s.image.height);
    }
    return page + 1;
}

inline bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
    {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

// One page as a DXT5 DDS file without mip levels.
inline std::string MakeDDS(Image& page)
{
    std::string out = "DDS ";
    AppendLE32(out, 124);
    AppendLE32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    AppendLE32(out, uint32_t(page.height));
    AppendLE32(out, uint32_t(page.width));
    AppendLE32(out, uint32_t((page.width / 4) * (page.height / 4) * 16));
    AppendLE32(out, 0); // depth
    AppendLE32(out, 0); // mip levels
    for (int i = 0; i < 11; ++i)
        AppendLE32(out, 0);
    AppendLE32(out, 32);  // pixel format size
    AppendLE32(out, 0x4); // four-character code
    out += "DXT5";
    for (int i = 0; i < 5; ++i)
        AppendLE32(out, 0);
    AppendLE32(out, 0x1000); // texture
    for (int i = 0; i < 4; ++i)
        AppendLE32(out, 0);
    for (int by = 0; by < page.height; by += 4)
    {
        for (int bx = 0; bx < page.width; bx += 4)
        {
            uint8_t block[64];
            for (int row = 0; row < 4; ++row)
                std::memcpy(block + row * 16, page.At(bx, by + row), 16);
            uint8_t encoded[16];
            ImageEncodeDXTBlock(encoded, block, 1);
            out.append(reinterpret_cast<char*>(encoded), 16);
        }
    }
    return out;
}

// The sheet: its texture names are title + page number, its pages written
// beside it as "<title><n>.dds". Version 2 stores each sprite's name.
inline bool WriteSheet(const std::string& imgPath, std::vector<Sprite>& sprites, int version)
{
    if (sprites.empty() || sprites.size() > 0xFFFF)
    {
        std::fprintf(stderr, "%s: %zu sprites\n", imgPath.c_str(), sprites.size());
        return false;
    }
    int pages = Pack(sprites);
    if (pages == 0 || pages > MAX_TEXTURES)
    {
        std::fprintf(stderr, "%s: sprites need %d pages (at most %d)\n", imgPath.c_str(), pages,
                     MAX_TEXTURES);
        return false;
    }
    size_t slash = imgPath.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : imgPath.substr(0, slash + 1);
    std::string file = imgPath.substr(folder.size());
    std::string title = file.substr(0, file.find_last_of('.'));

    std::string out = "IMG ";
    AppendLE16(out, uint16_t(version));
    AppendLE16(out, uint16_t(sprites.size()));
    AppendLE16(out, 0);
    AppendLE16(out, uint16_t(pages));
    for (int t = 0; t < MAX_TEXTURES; ++t)
    {
        std::string name = t < pages ? title + std::to_string(t) : "";
        if (name.size() > NAME_BYTES)
        {
            std::fprintf(stderr, "%s: texture name %s is longer than %d\n", imgPath.c_str(), name.c_str(),
                         NAME_BYTES);
            return false;
        }
        name.resize(NAME_BYTES, '\0');
        out += name;
    }
    for (const Sprite& s : sprites)
    {
        AppendLE16(out, uint16_t(s.page));
        if (version >= 2)
        {
            std::string name = s.name.substr(0, SPRITE_NAME_BYTES - 1);
            name.resize(SPRITE_NAME_BYTES, '\0');
            out += name;
        }
        AppendLE16(out, 0);
        AppendLE16(out, uint16_t(s.x));
        AppendLE16(out, uint16_t(s.y));
        AppendLE16(out, uint16_t(s.image.width));
        AppendLE16(out, uint16_t(s.image.height));
        AppendLE16(out, uint16_t(s.xOffset));
        AppendLE16(out, uint16_t(s.yOffset));
    }
    if (!WriteFile(imgPath, out))
        return false;

    for (int p = 0; p < pages; ++p)
    {
        Image page(PAGE_SIZE, PAGE_SIZE);
        for (Sprite& s : sprites)
        {
            if (s.page != p)
                continue;
            for (int y = 0; y < s.image.height; ++y)
                std::memcpy(page.At(s.x, s.y + y), s.image.At(0, y), size_t(s.image.width) * 4);
        }
        if (!WriteFile(folder + title + std::to_string(p) + ".dds", MakeDDS(page)))
            return false;
    }
    return true;
}

} // namespace sheet
