/*
 * Builds a sheet in memory: a 12-byte header, seventeen 16-byte texture names, then one record for
 * each sprite, with 16-bit fields in little-endian order.
 */
#pragma once
// Sprite-sheet (".img") bytes for tests, written field by field.

#include "Tessaro3/Core/ByteOrder.h"

#include <cstdint>
#include <string>
#include <vector>

struct SheetSprite
{
    uint16_t texture;
    uint16_t x, y, width, height;
    int16_t xOffset, yOffset;
};

// A declaredTextures of zero or more replaces the real count in the header, so the count can
// disagree with the names.
inline std::string MakeSheetBytes(uint16_t version, const std::vector<std::string>& textures,
                                  const std::vector<SheetSprite>& sprites, int32_t declaredTextures = -1)
{
    auto put16 = [](std::string& out, uint16_t v)
    {
        uint8_t b[2];
        StoreLE16(b, v);
        out.append(reinterpret_cast<char*>(b), 2);
    };
    std::string out = "IMG ";
    put16(out, version);
    put16(out, uint16_t(sprites.size()));
    put16(out, 0);
    put16(out, uint16_t(declaredTextures < 0 ? textures.size() : size_t(declaredTextures)));
    for (size_t t = 0; t < 17; ++t)
    {
        std::string name = t < textures.size() ? textures[t] : "";
        // Pads a short name with zeros and cuts a long one to 16 bytes.
        name.resize(16, '\0');
        out += name;
    }
    for (const SheetSprite& s : sprites)
    {
        put16(out, s.texture);
        // These bytes make a record 272 bytes long instead of 16.
        if (version >= 2)
            out += std::string(256, 'n');
        put16(out, 0);
        put16(out, s.x);
        put16(out, s.y);
        put16(out, s.width);
        put16(out, s.height);
        put16(out, uint16_t(s.xOffset));
        put16(out, uint16_t(s.yOffset));
    }
    return out;
}
