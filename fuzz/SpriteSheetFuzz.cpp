// Sprite sheets (".img") and kerning tables (".krn"): the input is read as
// both from memory; what is accepted is used end to end (every record, page
// and coordinate; every advance between the glyphs of page 0).

#include "render/text/GlyphMap.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSpriteRender sheet(nullptr);
    volatile float sum = 0.0f;
    if (sheet.ReadFromMemory("fuzz.img", data, uint32_t(size), 0))
    {
        for (int32_t i = 0; i < sheet.GetSpriteCount(); ++i)
        {
            const CSpriteRender::SpriteRecord* r = sheet.GetRecord(i);
            sum = sum + float(r->width) + sheet.GetUV(i)->uRight;
            sum = sum + float(reinterpret_cast<uintptr_t>(sheet.GetTexturePage(r->texture)) & 1);
        }
    }
    CTextRender text(GetGlyphMapPages(), GLYPH_MAP_PAGES, GLYPH_PAGE_SIZE);
    text.SetFont(&sheet, 0, 256, 5, 0);
    if (text.LoadKerningFromMemory(data, uint32_t(size), "14"))
        for (char16_t a = 0; a < 256; ++a)
            for (char16_t b = 1; b < 256; ++b)
                sum = sum + text.GetAdvance(a, b);
    return 0;
}
