/*
 * Lays out a 12-byte header, 17 name slots of 16 bytes and then the sprite records, which
 * therefore start at byte 284. A record takes 16 bytes, or 272 from version 2 on.
 */
#pragma once
// Sprite-sheet (".img") bytes for tests, written field by field.

#include "tools/common/ByteAppend.h"

#include <cstdint>
#include <string>
#include <vector>

struct SheetSprite
{
    uint16_t texture;
    uint16_t x, y, width, height;
    int16_t xOffset, yOffset;
};

inline std::string MakeSheetBytes(uint16_t version, const std::vector<std::string>& textures,
                                  const std::vector<SheetSprite>& sprites, int32_t declaredTextures = -1)
{
    std::string out = "IMG ";
    AppendLE16(out, version);
    AppendLE16(out, uint16_t(sprites.size()));
    AppendLE16(out, 0);
    // A non-negative declaredTextures replaces the true count, so the header can disagree with the
    // names.
    AppendLE16(out, uint16_t(declaredTextures < 0 ? textures.size() : size_t(declaredTextures)));
    for (size_t t = 0; t < 17; ++t)
    {
        std::string name = t < textures.size() ? textures[t] : "";
        // Longer names are cut, and one of exactly 16 characters has no terminating zero.
        name.resize(16, '\0');
        out += name;
    }
    for (const SheetSprite& s : sprites)
    {
        AppendLE16(out, s.texture);
        if (version >= 2)
            out += std::string(256, 'n');
        AppendLE16(out, 0);
        AppendLE16(out, s.x);
        AppendLE16(out, s.y);
        AppendLE16(out, s.width);
        AppendLE16(out, s.height);
        AppendLE16(out, uint16_t(s.xOffset));
        AppendLE16(out, uint16_t(s.yOffset));
    }
    return out;
}
