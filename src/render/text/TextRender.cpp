/*
 * Lays out and draws text as runs of sprites. GetGlyph turns a character into a sprite index,
 * GetAdvance says how far the pen moves after it, and measuring, wrapping and drawing build on
 * such lookups. SetFont has to come before drawing, because it supplies the sheet and the glyph
 * count that guards its use. Screen text is drawn between BeginDraw and EndDraw, which save and
 * restore device settings, while colour lives in the sheet. Several 8-bit forms widen their text
 * into one shared buffer and call the wide form.
 */
#include "render/text/TextRender.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "render/text/SpriteDevice.h"
#include "render/text/SpriteRender.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr char16_t SPACE = u' ';
constexpr char16_t NEWLINE = u'\n';
constexpr char16_t CURSOR = u'_';
constexpr float TWO_PI = 6.28318530717958f;

uint32_t InterfaceTime()
{
    return g_pInterfaceClock ? g_pInterfaceClock->m_Time : 0;
}

// The one conversion buffer of the 8-bit forms: 1023 characters and the terminator.
char16_t s_NarrowBuffer[CTextRender::NARROW_TEXT_UNITS];

// The result lives in the shared buffer until the next call that widens text, so use it at once.
// Null or a text too long for the buffer gives null, which the callers here treat as no text;
// nothing is cut to fit.
const char16_t* Widen(const char* text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    if (length >= CTextRender::NARROW_TEXT_UNITS)
        return nullptr;
    // Runs to length inclusive to copy the terminator. The step through uint8_t keeps high
    // characters positive: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (size_t i = 0; i <= length; ++i)
        s_NarrowBuffer[i] = char16_t(uint8_t(text[i]));
    return s_NarrowBuffer;
}

} // namespace

// The glyph map is borrowed and must outlive this object. m_MapLimit is the number of the map's
// last cell: 256 pages of 256 give 65535, and GetStringWidth stops at characters from that value
// up.
CTextRender::CTextRender(const uint16_t* const* glyphMap, int32_t pages, int32_t pageSize)
    : m_pSheet(nullptr), m_FirstGlyph(0), m_LastGlyph(0), m_SpaceWidth(0), m_HeightLimit(0), m_FontHeight(0),
      m_TopOffset(0), m_Bottom(0), m_pGlyphMap(glyphMap), m_MapLimit(uint32_t(pages * pageSize - 1)),
      m_BlinkPeriod(CURSOR_BLINK_PERIOD), m_CursorPhase(0), m_KerningDimension(0),
      m_KerningLoaded(0), m_Excluded{}, m_Overflow(0)
{
}

CTextRender::~CTextRender() = default;

// The high byte picks a page and the low byte a cell, so 0x0416 reads cell 0x16 of page 4. The
// page is not checked against the constructor's counts, so the map needs an entry for each high
// byte that text may hold. 0xFFFF means no glyph.
uint16_t CTextRender::GetGlyph(uint32_t character) const
{
    if (!m_pGlyphMap || character > 0xFFFF)
        return 0xFFFF;
    return m_pGlyphMap[character >> 8][character & 0xFF];
}

// Takes the unscaled height and vertical extents from the characters firstCharacter to
// endCharacter - 1 that have a sprite. One glyph at offset -12 with height 12 and another at -9
// with height 13 give height 13, m_TopOffset 12 and m_Bottom 4. A heightLimit of 0 means no limit.
void CTextRender::SetFont(CSpriteRender* sheet, int32_t firstCharacter, int32_t endCharacter,
                          int32_t spaceWidth, int32_t heightLimit)
{
    m_pSheet = sheet;
    m_SpaceWidth = spaceWidth;
    m_HeightLimit = heightLimit;
    m_FirstGlyph = 0;
    // One past the last valid index. A null sheet gives 0, so tests against m_LastGlyph fail
    // before m_pSheet would be used.
    m_LastGlyph = sheet ? sheet->GetSpriteCount() : 0;
    int32_t height = 0, smallest = 0, largest = 0;
    bool any = false;
    for (int32_t c = firstCharacter; c < endCharacter; ++c)
    {
        uint16_t g = GetGlyph(uint32_t(c));
        if (g >= m_LastGlyph)
            continue;
        int32_t h = sheet->GetHeightRaw(g);
        int32_t offset = sheet->GetOffsetY(g);
        if (!any || h > height)
            height = h;
        if (!any || offset < smallest)
            smallest = offset;
        if (!any || offset + h > largest)
            largest = offset + h;
        any = true;
    }
    m_FontHeight = (heightLimit != 0 && height > heightLimit) ? heightLimit : height;
    m_TopOffset = -smallest;
    m_Bottom = largest;
}

// Returns 1 on success and 0 otherwise; a failed load leaves the earlier kerning table in use.
int32_t CTextRender::LoadKerning(const char* fileName, const char* exclusions)
{
    CFileCache2* file = fileName ? FileOpen(fileName, 0) : nullptr;
    if (!file)
        return 0;
    int32_t size = FileGetSize(file);
    TrackedArray<uint8_t> data;
    if (size > 0)
        data = TrackedNewArray<uint8_t>("CTextRender::LoadKerning", MEMCAT_DEFAULT, size_t(size));
    int32_t result = 0;
    if (data && FileRead(data.get(), 1, uint32_t(size), file) == uint32_t(size))
        result = LoadKerningFromMemory(data.get(), uint32_t(size), exclusions);
    FileClose(file);
    return result;
}

// The data is a little-endian 16-bit N, then N x N signed bytes, with a row per left glyph and a
// column per right one. N = 3 needs 2 + 9 = 11 bytes; extra bytes are ignored.
int32_t CTextRender::LoadKerningFromMemory(const uint8_t* data, uint32_t length, const char* exclusions)
{
    // The table must hold all N x N advances its dimension promises.
    if (!data || length < 2)
        return 0;
    uint16_t n = LoadLE16(data);
    uint32_t cells = uint32_t(n) * n;
    if (n == 0 || cells > length - 2)
        return 0;
    TrackedArray<int8_t> table = TrackedNewArray<int8_t>("CTextRender::LoadKerning", MEMCAT_DEFAULT, cells);
    if (!table)
        return 0;
    std::memcpy(table.get(), data + 2, cells);
    m_pKerning = std::move(table);
    m_KerningDimension = n;
    m_KerningLoaded = 1;
    std::memset(m_Excluded, 0, sizeof m_Excluded);
    for (const char* p = exclusions; p && *p; ++p)
        m_Excluded[uint8_t(*p)] = 1;
    return 1;
}

void CTextRender::SetColour(uint32_t argb)
{
    if (m_pSheet)
        m_pSheet->SetColour(argb, 0);
}

void CTextRender::SetAlpha(uint32_t alpha)
{
    if (m_pSheet)
        m_pSheet->SetAlpha(alpha);
}

void CTextRender::SetGrey(uint32_t level)
{
    SetColour(0xFF000000u | ((level & 0xFF) * 0x010101u));
}

// Moves each colour channel towards white and keeps alpha: 100 at factor 0.7 becomes 100 + 155 *
// 0.7 = 208.5, stored as 208. It starts from the current tint, so repeated calls add up unless the
// colour is reset in between.
void CTextRender::SetColourBrightened(float factor)
{
    if (!m_pSheet)
        return;
    uint32_t colour = m_pSheet->GetEffectiveColour();
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        float c = float((colour >> shift) & 0xFF);
        float v = c + (255.0f - c) * factor;
        out |= uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)) << shift;
    }
    SetColour(out);
}

float CTextRender::ScaleX() const
{
    return m_pSheet ? m_pSheet->GetScaleX() : 1.0f;
}

float CTextRender::LineAdvance() const
{
    return float(m_FontHeight) * ScaleX();
}

int32_t CTextRender::CursorPhase() const
{
    return (InterfaceTime() % m_BlinkPeriod) < m_BlinkPeriod / 2;
}

// Measures the text as one line in unscaled pixels, without pair advances. bottom and top are
// distances below and above the pen's y, so their sum is the ink height. Null outputs are skipped.
void CTextRender::MeasureText(const char16_t* text, int32_t* width, int32_t* bottom, int32_t* top) const
{
    int32_t w = 0, largest = 0, smallest = 0;
    bool any = false;
    for (const char16_t* p = text; p && *p; ++p)
    {
        if (*p == SPACE)
        {
            w += m_SpaceWidth;
            continue;
        }
        uint16_t g = GetGlyph(*p);
        if (g >= m_LastGlyph)
            continue;
        int32_t h = m_pSheet->GetHeightRaw(g);
        int32_t offset = m_pSheet->GetOffsetY(g);
        w += m_pSheet->GetWidthRaw(g);
        if (!any || offset + h > largest)
            largest = offset + h;
        if (!any || offset < smallest)
            smallest = offset;
        any = true;
    }
    if (width)
        *width = w;
    if (bottom)
        *bottom = largest;
    if (top)
        *top = -smallest;
}

void CTextRender::MeasureTextA(const char* text, int32_t* width, int32_t* bottom, int32_t* top) const
{
    MeasureText(Widen(text), width, bottom, top);
}

// Looks at the text up to the first newline. DrawTextBox can use the result as the step for the
// whole text, so the first paragraph then decides the spacing.
int32_t CTextRender::GetLineHeight(const char16_t* text) const
{
    float tallest = 0.0f;
    for (const char16_t* p = text; p && *p && *p != NEWLINE; ++p)
    {
        float h;
        if (*p == SPACE)
            h = float(m_SpaceWidth) * ScaleX();
        else
        {
            uint16_t g = GetGlyph(*p);
            h = g < m_LastGlyph ? m_pSheet->GetHeight(g) : 0.0f;
        }
        if (h > tallest)
            tallest = h;
    }
    return int32_t(tallest);
}

int32_t CTextRender::GetLineHeightA(const char* text) const
{
    return GetLineHeight(Widen(text));
}

float CTextRender::GetCharWidth(char16_t character) const
{
    if (character == SPACE)
        return float(m_SpaceWidth) * ScaleX();
    uint16_t g = GetGlyph(character);
    return g < m_LastGlyph ? m_pSheet->GetWidth(g) : 0.0f;
}

int32_t CTextRender::GetCharWidthA(char character) const
{
    return int32_t(GetCharWidth(char16_t(uint8_t(character))));
}

float CTextRender::GetCharWidthAF(char character) const
{
    return GetCharWidth(char16_t(uint8_t(character)));
}

// Gives the pen's move after c when n follows. A table value replaces the width of c instead of
// being added to it. Before a space, a newline or the end of the text, or if either character is
// excluded, c keeps its own width.
float CTextRender::GetAdvance(char16_t c, char16_t n) const
{
    if (c == SPACE)
        return float(m_SpaceWidth) * ScaleX();
    if (m_KerningLoaded && c < 256 && n < 256 && !m_Excluded[c] && !m_Excluded[n] && c != NEWLINE &&
        n != NEWLINE && n != SPACE && n != 0)
    {
        uint16_t a = GetGlyph(c);
        uint16_t b = GetGlyph(n);
        // Glyphs outside the table have no pair advance: their width serves.
        if (a < m_KerningDimension && b < m_KerningDimension)
            return float(m_pKerning[uint32_t(a) * m_KerningDimension + b]) * ScaleX();
    }
    return GetCharWidth(c);
}

// Reading p[1] stays inside the string: at the last character it is the terminator, for which
// GetAdvance gives the plain width. The sum is cut to whole pixels.
int32_t CTextRender::GetStringWidth(const char16_t* text) const
{
    float width = 0.0f;
    for (const char16_t* p = text; p && *p && *p < m_MapLimit; ++p)
        width += GetAdvance(p[0], p[1]);
    return int32_t(width);
}

// Unlike the wide form, this adds plain widths without pair advances, stops at a newline and
// rounds to the nearest pixel, so the two can differ for the same text.
int32_t CTextRender::GetStringWidthA(const char* text) const
{
    float width = 0.0f;
    for (const char* p = text; p && *p && *p != '\n'; ++p)
        width += GetCharWidthAF(*p);
    return int32_t(std::floor(width + 0.5f));
}

// Turns filtering on if the sheet is scaled and returns the former settings. Each call needs its
// EndDraw, or later drawing inherits the mode and filter.
CTextRender::DrawState CTextRender::BeginDraw(uint32_t mode)
{
    DrawState state{0, 0};
    CSpriteDevice* device = CSpriteRender::GetDevice();
    if (!m_pSheet || !device)
        return state;
    state.mode = m_pSheet->SetRenderMode(mode);
    state.filter = device->SetBilinearFilter(m_pSheet->GetScaleFlags() ? 1 : 0);
    return state;
}

void CTextRender::EndDraw(const DrawState& state)
{
    CSpriteDevice* device = CSpriteRender::GetDevice();
    if (!m_pSheet || !device)
        return;
    m_pSheet->SetRenderMode(state.mode);
    device->SetBilinearFilter(state.filter);
}

void CTextRender::DrawGlyph(char16_t character, float x, float y)
{
    uint16_t g = GetGlyph(character);
    if (!m_pSheet || g >= m_LastGlyph)
        return;
    // With kerning the sprite's own x offset is taken off, so the pen and the pair advances decide
    // where the glyph sits.
    if (m_KerningLoaded)
        x -= float(m_pSheet->GetOffsetX(g));
    m_pSheet->DrawSprite(g, float(int32_t(x)), float(int32_t(y)));
    s_QuadCount++;
}

void CTextRender::DrawString(const char16_t* text, float x, float y)
{
    if (!text || !m_pSheet)
        return;
    DrawState state = BeginDraw(3);
    float line = LineAdvance();
    float pen = x;
    for (const char16_t* p = text; *p; ++p)
    {
        if (*p == NEWLINE)
        {
            pen = x;
            y += line;
            continue;
        }
        if (*p != SPACE)
            DrawGlyph(*p, pen, y);
        pen += GetAdvance(p[0], p[1]);
    }
    EndDraw(state);
}

void CTextRender::DrawStringA(const char* text, float x, float y)
{
    DrawString(Widen(text), x, y);
}

// Fades the text by scaling the alpha of argb with |sin|. The factor 0.005 is 1/200, so 200 phase
// steps make one turn, and the absolute value makes two pulses of it: phase 50 gives full alpha,
// phase 100 gives 0.
void CTextRender::DrawStringPulsing(const char16_t* text, float x, float y, uint32_t argb)
{
    if (!m_pSheet)
        return;
    uint32_t phase = g_pInterfaceClock ? g_pInterfaceClock->GetCyclePhase(3000, 200) : 0;
    float s = std::fabs(FastSin(float(phase) * 0.005f * TWO_PI));
    uint32_t previous = m_pSheet->GetColour();
    uint32_t alpha = uint32_t(float(argb >> 24) * s + 0.5f);
    SetColour((argb & 0x00FFFFFF) | (alpha > 255 ? 255 : alpha) << 24);
    DrawString(text, x, y);
    SetColour(previous);
}

// The cursor is drawn at the pen before the character it counts to and takes no room itself.
// Values past the end put it after the last character, and negative ones show none. A renderMode
// of 0 stands for 3.
void CTextRender::DrawStringWithCursor(const char16_t* text, float x, float y, int32_t cursor,
                                       uint32_t renderMode)
{
    if (!text || !m_pSheet)
        return;
    DrawState state = BeginDraw(renderMode ? renderMode : 3);
    int32_t on = CursorPhase();
    float pen = x;
    int32_t i = 0;
    for (; text[i]; ++i)
    {
        if (i == cursor && on)
            DrawGlyph(CURSOR, pen, y);
        if (text[i] != SPACE)
            DrawGlyph(text[i], pen, y);
        // The last character is not advanced over, which is why the end cursor below adds its
        // width.
        if (text[i + 1])
            pen += GetAdvance(text[i], text[i + 1]);
    }
    if (cursor >= i && on)
        DrawGlyph(CURSOR, i > 0 ? pen + GetCharWidth(text[i - 1]) : pen, y);
    m_CursorPhase = CursorPhase();
    EndDraw(state);
}

// Each side equal to BOX_DEFAULT is replaced on its own by that edge of the screen, so a caller
// can fix one side and leave the rest open.
TextBox CTextRender::ResolveBox(const TextBox* box) const
{
    CSpriteDevice* device = CSpriteRender::GetDevice();
    int32_t screenWidth = device ? device->GetScreenWidth() : 0;
    int32_t screenHeight = device ? device->GetScreenHeight() : 0;
    TextBox out{0, 0, screenWidth, screenHeight};
    if (box)
    {
        if (box->left != BOX_DEFAULT)
            out.left = box->left;
        if (box->top != BOX_DEFAULT)
            out.top = box->top;
        if (box->right != BOX_DEFAULT)
            out.right = box->right;
        if (box->bottom != BOX_DEFAULT)
            out.bottom = box->bottom;
    }
    return out;
}

// Breaks the text into lines first, then either fills measure without drawing, or draws the lines.
// A line's y is where its glyphs are drawn, one line height below its top; the last one is
// returned, or 0 if nothing can be laid out. rest is written after the breaking, so callers should
// preset it in case of an early return.
float CTextRender::DrawTextBox(const char16_t* text, const TextBox* boxIn, uint32_t alignment,
                               uint32_t layout, int32_t render, TextBox* measure, int32_t lineHeightFromText,
                               const char16_t** rest, int32_t cursor)
{
    if (!text || !m_pSheet)
        return 0.0f;
    const float lineHeight = lineHeightFromText ? float(GetLineHeight(text)) : LineAdvance();
    const TextBox box = ResolveBox(boxIn);
    const float boxWidth = float(box.right - box.left);
    const float boxHeight = float(box.bottom - box.top);
    if (GetCharWidth(text[0]) > boxWidth)
        return 0.0f;
    int32_t maxLines = MAX_BOX_LINES;
    // A box 100 high with lines of 16 holds 6. Leaving on 0 matters because the loop below makes
    // at least one line.
    if (layout & LAYOUT_FIT_LINES)
    {
        int32_t fit = lineHeight > 0.0f ? int32_t(boxHeight / lineHeight) : 0;
        if (fit < maxLines)
            maxLines = fit;
        if (maxLines <= 0)
            return 0.0f;
    }

    // end is one past the last character. width includes spaces and ink leaves them out, which
    // justified text needs.
    struct Line
    {
        const char16_t* start;
        const char16_t* end;
        float width;
        float ink;
    };
    Line lines[MAX_BOX_LINES];
    int32_t count = 0;
    const char16_t* p = text;
    do
    {
        while (*p == SPACE)
            ++p;
        Line line{p, p, 0.0f, 0.0f};
        // The last complete word on this line; end stays null until one is finished.
        Line boundary{p, nullptr, 0.0f, 0.0f};
        float width = 0.0f, ink = 0.0f;
        const char16_t* q = p;
        const char16_t* next = nullptr;
        while (*q)
        {
            if (*q == NEWLINE)
            {
                line = {p, q, width, ink};
                next = q + 1;
                break;
            }
            float advance = GetAdvance(q[0], q[1]);
            // q > p lets a line keep its first character even if that is too wide; otherwise p
            // would not move on.
            if (width + advance > boxWidth && q > p)
            {
                if (boundary.end)
                {
                    line = boundary;
                    next = boundary.end;
                }
                else
                {
                    // One word longer than the box: cut before the character that overflowed.
                    line = {p, q, width, ink};
                    next = q;
                }
                break;
            }
            width += advance;
            if (*q != SPACE)
                ink += advance;
            ++q;
            if (q[-1] != SPACE && (*q == SPACE || *q == 0))
                boundary = {p, q, width, ink};
            // Reaching the width exactly also ends the line while text follows. In a box of 100, a
            // word that ends at 100 before a space is kept, because the boundary was just set
            // there.
            if (width >= boxWidth && boundary.end && *q)
            {
                line = boundary;
                next = boundary.end;
                break;
            }
        }
        if (!next)
        {
            line = {p, q, width, ink};
            next = q;
        }
        lines[count++] = line;
        p = next;
    } while (*p && count < maxLines);
    if (rest)
        *rest = *p ? p : nullptr;

    const uint32_t horizontal = alignment & 3;
    float y = 0.0f;
    if (measure)
    {
        // These line positions repeat those of the drawing loop, so change both together. Centred,
        // with box top 100, height 80 and two lines of 20, the lines fall at 140 and 160.
        for (int32_t l = 0; l < count; ++l)
        {
            if (alignment & ALIGN_TOP)
                y = float(box.top) + float(l + 1) * lineHeight;
            else if (alignment & ALIGN_BOTTOM)
                y = float(box.bottom) - float(count - 1 - l) * lineHeight;
            else
                y = float(box.top) + (boxHeight - float(count) * lineHeight) / 2.0f +
                    float(l + 1) * lineHeight;
        }
        measure->left = box.left;
        measure->top = box.top;
        measure->right = box.right;
        measure->bottom = int32_t(y);
        return y;
    }

    DrawState state = BeginDraw(render ? 3 : 1);
    const int32_t cursorOn = CursorPhase();
    const uint32_t colour = m_pSheet->GetEffectiveColour();
    const float space = float(m_SpaceWidth) * ScaleX();
    int32_t index = 0;
    bool cursorDrawn = cursor < 0;
    float pen = 0.0f;
    for (int32_t l = 0; l < count; ++l)
    {
        const Line& line = lines[l];
        if (alignment & ALIGN_TOP)
            y = float(box.top) + float(l + 1) * lineHeight;
        else if (alignment & ALIGN_BOTTOM)
            y = float(box.bottom) - float(count - 1 - l) * lineHeight;
        else
            y = float(box.top) + (boxHeight - float(count) * lineHeight) / 2.0f + float(l + 1) * lineHeight;

        bool justify = horizontal == ALIGN_JUSTIFY && l != count - 1;
        float x = float(box.left);
        if (horizontal == ALIGN_RIGHT)
            x = float(box.right) - line.width;
        else if (horizontal == ALIGN_CENTRE)
            x = float(box.left) + (boxWidth - line.width) / 2.0f;
        // The room left once the words are placed: a box of 200 with 140 of ink and 3 gaps gives
        // each gap 20.
        float spare = boxWidth - line.ink;
        int32_t gaps = 0;
        for (const char16_t* c = line.start; c < line.end; ++c)
            if (*c == SPACE)
                ++gaps;
        pen = x;
        for (const char16_t* c = line.start; c < line.end; ++c)
        {
            if (*c == NEWLINE)
                continue;
            if (!cursorDrawn && index >= cursor)
            {
                if (cursorOn)
                    DrawGlyph(CURSOR, pen, y);
                cursorDrawn = true;
            }
            ++index;
            if (*c == SPACE)
            {
                if (justify && gaps > 0)
                {
                    float share = spare / float(gaps);
                    pen += share;
                    spare -= share;
                    --gaps;
                }
                else
                    pen += space;
                continue;
            }
            DrawGlyph(*c, pen, y);
            // The last character gets 0 as its follower, because the next one in the text stands
            // on another line and must not pair with it.
            pen += GetAdvance(c[0], c + 1 < line.end ? c[1] : char16_t(0));
        }
        if (layout & LAYOUT_STRIKE)
            CSpriteRender::GetDevice()->DrawRect(x, y - 0.4f * lineHeight, pen, y - 0.4f * lineHeight + 2.0f,
                                                 colour);
        if (layout & LAYOUT_UNDERLINE)
            CSpriteRender::GetDevice()->DrawRect(x, y + 2.0f, pen, y + 4.0f, colour);
    }
    if (!cursorDrawn && cursorOn)
        DrawGlyph(CURSOR, pen, y);
    m_CursorPhase = cursorOn;
    EndDraw(state);
    return y;
}

float CTextRender::DrawTextBoxA(const char* text, const TextBox* box, uint32_t alignment, uint32_t layout,
                                int32_t render, TextBox* measure, int32_t lineHeightFromText)
{
    return DrawTextBox(Widen(text), box, alignment, layout, render, measure, lineHeightFromText, nullptr, -1);
}

// Draws wrapped text that types itself in. reveal sets how many characters show, spaces not
// counted, and the last two of them are brighter random letters. The layout is made from the whole
// text, so lines do not shift while it appears.
void CTextRender::DrawTextInRect(const char16_t* text, const TextBox& box, int32_t alignment, float reveal,
                                 uint32_t renderMode, int32_t endMarker)
{
    if (!text || !m_pSheet)
        return;
    int32_t revealed = reveal > 6.0f ? (int32_t(reveal) > 1 ? int32_t(reveal) : 1) : (reveal > 0.0f ? 1 : 0);

    // Measure, recording a break at the space before the word that reached
    // the box width.
    const float boxWidth = float(box.right - box.left);
    int32_t breaks[MAX_REVEAL_BREAKS];
    int32_t breakCount = 0;
    float width = 0.0f, widthAtSpace = 0.0f, widest = 0.0f;
    int32_t lastSpace = -1;
    int32_t length = 0;
    for (; text[length] && text[length] < m_MapLimit; ++length)
    {
        char16_t c = text[length];
        if (c == SPACE)
        {
            // The width is tested at a space, and the break goes to the space before it. With
            // words of 30, spaces of 5 and a box of 60, the second space sees 65: the first
            // becomes the break, and 65 - 35 = 30 is carried over to the new line.
            if (width >= boxWidth && lastSpace >= 0 && breakCount < MAX_REVEAL_BREAKS)
            {
                breaks[breakCount++] = lastSpace;
                widest = widthAtSpace > widest ? widthAtSpace : widest;
                width -= widthAtSpace + float(m_SpaceWidth);
            }
            lastSpace = length;
            widthAtSpace = width;
            width += float(m_SpaceWidth);
        }
        else
            width += GetCharWidth(c);
    }
    // A broken text is placed by its widest line, not by its last one: every
    // line starts at the same x, so placing it by a shorter last line would
    // push the longer lines past the right edge (or off centre). A text of
    // one line, as DrawTextAligned's callers give, is placed the same either way.
    if (width > widest)
        widest = width;
    if (breakCount == 0)
        widest = width;

    float x;
    if (alignment == 2 || alignment == 5)
        x = float(box.right) - widest;
    else if (alignment == 1 || alignment == 3)
        x = float(box.left) + (boxWidth - widest) / 2.0f;
    else
        x = float(box.left);
    int32_t y;
    // A box of no height gives y directly. Otherwise the font's extents are centred: from 0 to 40
    // with m_TopOffset 12 and m_Bottom 4, y is 12 + (40 - 4 - 12) / 2 = 24, and the ink spans 12
    // to 28.
    if (box.top == box.bottom)
        y = box.top;
    else
        y = box.top + m_TopOffset + (box.bottom - m_Bottom - m_TopOffset - box.top) / 2;
    y -= (breakCount * m_FontHeight) / 2;

    DrawState state = BeginDraw(renderMode);
    const uint32_t colour = m_pSheet->GetColour();
    float pen = x;
    float lineStart = x;
    float drawnEnd = x;
    int32_t drawn = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        char16_t c = text[i];
        if (c == NEWLINE)
            continue;
        SetColour(colour);
        if (c == SPACE)
        {
            bool isBreak = false;
            for (int32_t b = 0; b < breakCount; ++b)
                isBreak = isBreak || breaks[b] == i;
            if (isBreak)
            {
                pen = lineStart;
                y += m_FontHeight;
            }
            else
                pen += float(m_SpaceWidth);
            continue;
        }
        if (drawn < revealed)
        {
            char16_t shown = c;
            // Letters settle once reveal is two ahead of them: five letters are final at 7. Random
            // ones are picked anew on each call.
            if (drawn >= revealed - 2)
            {
                bool lower = c >= u'a' && c <= u'z';
                shown = char16_t((lower ? u'a' : u'A') + RandomIntBelow(26));
                SetColourBrightened(0.7f);
            }
            DrawGlyph(shown, pen, float(y));
            ++drawn;
            drawnEnd = pen + GetCharWidth(shown);
        }
        // Moves by the real character's width, not the random one's, so the letters behind it keep
        // their places.
        pen += GetCharWidth(c);
    }
    SetColour(colour);
    if (endMarker && drawn > 0 && (InterfaceTime() % CURSOR_BLINK_PERIOD) < CURSOR_BLINK_PERIOD / 2)
        DrawGlyph(CURSOR, drawnEnd, float(y));
    EndDraw(state);
}

void CTextRender::DrawTextAligned(const char16_t* text, int32_t x, int32_t y, int32_t alignment, float reveal,
                                  uint32_t renderMode, int32_t endMarker)
{
    // Top equal to bottom makes DrawTextInRect take y as it is, and the width of 8192 keeps
    // ordinary lines from breaking. x is the right edge for alignment 2 and the left edge
    // otherwise.
    TextBox box = alignment == 2 ? TextBox{x - 8192, y, x, y} : TextBox{x, y, x + 8192, y};
    DrawTextInRect(text, box, alignment, reveal, renderMode, endMarker);
}

// Returns the end of the line, one past its last character. For words of 60 and 50 with a space of
// 5 in a box of 100, that is the space, with width 60. *broke turns false for a single word that
// ran past the box; it is true also when the line ended at a newline or the end of the text.
// Callers skip leading newlines, since one at start would return start itself.
const char16_t* CTextRender::ClippedLine(const char16_t* start, float boxWidth, float* width,
                                         bool* broke) const
{
    float w = 0.0f, widthAtSpace = 0.0f;
    const char16_t* lastSpace = nullptr;
    const char16_t* q = start;
    *broke = true;
    while (*q && *q != NEWLINE)
    {
        if (*q == SPACE)
        {
            lastSpace = q;
            widthAtSpace = w;
        }
        w += GetAdvance(q[0], q[1]);
        ++q;
        if (w >= boxWidth && *q && *q != NEWLINE)
        {
            if (lastSpace)
            {
                *width = widthAtSpace;
                return lastSpace;
            }
            // A single word longer than the box stays whole on its line.
            while (*q && *q != SPACE && *q != NEWLINE)
                w += GetAdvance(q[0], q[1]), ++q;
            *broke = false;
            break;
        }
    }
    *width = w;
    return q;
}

// Draws lines down the box and returns the y of the last one. Alignments 3 to 5 centre the block
// vertically. With draw 0 it just measures, and maxCharacters limits the glyphs without changing
// the layout. m_Overflow ends as 1 if text was left over or the box has no area.
float CTextRender::DrawTextClipped(const char16_t* text, const TextBox* boxIn, int32_t alignment, int32_t,
                                   int32_t draw, int32_t maxCharacters)
{
    m_Overflow = 0;
    if (!text || !m_pSheet)
        return 0.0f;
    const float lineHeight = m_pSheet->GetScaleFlags() ? LineAdvance() : float(m_FontHeight);
    const TextBox box = ResolveBox(boxIn);
    if (box.left >= box.right || box.top >= box.bottom)
    {
        m_Overflow = 1;
        return 0.0f;
    }
    const float boxWidth = float(box.right - box.left);
    DrawState state = BeginDraw(3);
    float y = float(box.top);
    if (alignment >= 3 && alignment <= 5)
        y += float(GetCentredStartY(text, box));
    int32_t drawn = 0;
    const char16_t* p = text;
    while (*p)
    {
        if (*p == NEWLINE)
        {
            ++p;
            continue;
        }
        while (*p == SPACE)
            ++p;
        if (!*p)
            break;
        float w = 0.0f;
        bool broke = true;
        const char16_t* end = ClippedLine(p, boxWidth, &w, &broke);
        int32_t lineWidth = int32_t(w);
        float x = float(box.left);
        // An overlong word starts at the left edge whatever the alignment, so its beginning stays
        // in the box.
        if (broke)
        {
            if (alignment == 1 || alignment == 3)
                x = float(box.left + (box.right - box.left - lineWidth) / 2);
            else if (alignment == 2 || alignment == 5)
                x = float(box.right - lineWidth);
        }
        for (const char16_t* c = p; c < end; ++c)
        {
            if (draw && *c != SPACE && drawn < maxCharacters)
            {
                DrawGlyph(*c, x, y);
                ++drawn;
            }
            x += GetAdvance(c[0], c + 1 < end ? c[1] : char16_t(0));
        }
        p = end;
        y += lineHeight;
        const char16_t* more = p;
        while (*more == SPACE || *more == NEWLINE)
            ++more;
        // Trailing spaces and newlines do not count as left over. From 0 to 40 with lines of 16,
        // lines start at 0, 16 and 32; then y is 48, and further text sets the overflow.
        if (y > float(box.bottom) && *more)
        {
            m_Overflow = 1;
            break;
        }
    }
    EndDraw(state);
    return y - lineHeight;
}

// Returns the distance from box.top to the first line. The loop must break lines just as
// DrawTextClipped does, or the count would not match. A box 100 high, a W of 12 and 3 lines give
// 50 - 6 * 3 + 12 = 44.
int32_t CTextRender::GetCentredStartY(const char16_t* text, const TextBox& box) const
{
    int32_t lines = 0;
    const float boxWidth = float(box.right - box.left);
    for (const char16_t* p = text; p && *p;)
    {
        if (*p == NEWLINE || *p == SPACE)
        {
            ++p;
            continue;
        }
        float w;
        bool broke;
        p = ClippedLine(p, boxWidth, &w, &broke);
        ++lines;
    }
    int32_t bottom = 0, top = 0;
    // This overwrites the shared 8-bit buffer, so the text must not come from Widen.
    MeasureTextA("W", nullptr, &bottom, &top);
    int32_t h = bottom + top;
    return (box.bottom - box.top) / 2 - (h / 2) * lines + h;
}

// Returns the first character that no longer fits, as the start of the next page, or the
// terminator if the text fits. A line needs its full height: from 0 to 40 with lines of 16, the
// third would end at 48, so the page holds two. A box lower than one line gives back the first
// visible character, so a paging loop has to check that it moves on.
const char16_t* CTextRender::FindPageBreak(const char16_t* text, const TextBox& box) const
{
    if (!text)
        return nullptr;
    const float lineHeight = (m_pSheet && m_pSheet->GetScaleFlags()) ? LineAdvance() : float(m_FontHeight);
    const float boxWidth = float(box.right - box.left);
    float y = float(box.top);
    const char16_t* p = text;
    while (*p)
    {
        if (*p == NEWLINE || *p == SPACE)
        {
            ++p;
            continue;
        }
        if (y + lineHeight > float(box.bottom))
            return p;
        float w;
        bool broke;
        p = ClippedLine(p, boxWidth, &w, &broke);
        y += lineHeight;
    }
    return p;
}

// Starts half the text's width from point, against a direction taken from the camera's yaw: yaw 90
// becomes 270 degrees and the direction (0, 0, -1). With follow set the pen moves along that
// direction, which centres the text on point; otherwise it moves along the world's x axis.
void CTextRender::DrawString3D(const char16_t* text, const FVEC3& point, int32_t follow)
{
    CSpriteDevice* device = CSpriteRender::GetDevice();
    if (!text || !m_pSheet || !device)
        return;
    float radians = (360.0f - device->GetCameraYaw()) * (TWO_PI / 360.0f);
    FVEC3 direction(std::cos(radians), 0.0f, std::sin(radians));
    float half = float(GetStringWidth(text)) / 2.0f;
    FVEC3 pen = point - direction * half;
    FVEC3 step = follow ? direction : FVEC3(1.0f, 0.0f, 0.0f);
    int32_t filter = device->SetBilinearFilter(1);
    for (const char16_t* p = text; *p; ++p)
    {
        if (*p != SPACE)
        {
            uint16_t g = GetGlyph(*p);
            if (g < m_LastGlyph)
            {
                m_pSheet->DrawSprite3D(g, pen, 100.0f);
                s_QuadCount++;
            }
        }
        pen += step * GetCharWidth(*p);
    }
    device->SetBilinearFilter(filter);
}
