#pragma once
// Text drawn with a font whose glyphs are the sprites of a sheet: the glyph
// map turns UTF-16 characters into glyphs, widths or the kerning table
// advance the pen, and the box drawers break lines at words and align them.
// Positions are screen pixels; y is the baseline.

#include "Tessaro3/Base/MemoryTracker.h"
#include <cstdint>

class CSpriteRender;
struct FVEC3;

// A box in pixels; a field of BOX_DEFAULT stands for 0 (left, top) or the
// screen's width and height (right, bottom).
struct TextBox
{
    int32_t left, top, right, bottom;
};

class CTextRender
{
public:
    enum
    {
        CURSOR_BLINK_PERIOD = 800,
        MAX_BOX_LINES = 50,
        MAX_REVEAL_BREAKS = 16,
        NARROW_TEXT_UNITS = 1024,
    };
    static constexpr int32_t BOX_DEFAULT = 0x7FFFFFFF;
    // Text-box alignment bits.
    enum : uint32_t
    {
        ALIGN_CENTRE = 0,
        ALIGN_LEFT = 1,
        ALIGN_RIGHT = 2,
        ALIGN_JUSTIFY = 3,
        ALIGN_TOP = 16,
        ALIGN_BOTTOM = 32,
    };
    // Text-box layout bits.
    enum : uint32_t
    {
        LAYOUT_STRIKE = 1,
        LAYOUT_UNDERLINE = 2,
        LAYOUT_FIT_LINES = 8,
    };

    CTextRender(const uint16_t* const* glyphMap, int32_t pages, int32_t pageSize);
    // The number of glyph quads every font has drawn since the last reset; the
    // engine root resets it when it starts and between stages.
    static void ResetCount() { s_QuadCount = 0; }
    static int32_t GetCount() { return s_QuadCount; }
    ~CTextRender();
    CTextRender(const CTextRender&) = delete;
    CTextRender& operator=(const CTextRender&) = delete;

    void SetFont(CSpriteRender* sheet, int32_t firstCharacter, int32_t endCharacter, int32_t spaceWidth,
                 int32_t heightLimit);
    // 1 when the kerning file loaded; only then are the exclusions marked.
    int32_t LoadKerning(const char* fileName, const char* exclusions);
    int32_t LoadKerningFromMemory(const uint8_t* data, uint32_t length, const char* exclusions);

    void SetColour(uint32_t argb);
    void SetAlpha(uint32_t alpha);
    void SetGrey(uint32_t level);
    void SetColourBrightened(float factor);

    uint16_t GetGlyph(uint32_t character) const;
    int16_t GetFontHeight() const { return int16_t(m_FontHeight); }
    int16_t GetTopOffset() const { return int16_t(m_TopOffset); }
    int16_t GetBottom() const { return int16_t(m_Bottom); }
    int32_t HasKerning() const { return m_KerningLoaded; }
    int32_t GetOverflow() const { return m_Overflow; }
    CSpriteRender* GetSheet() const { return m_pSheet; }

    void MeasureText(const char16_t* text, int32_t* width, int32_t* bottom, int32_t* top) const;
    void MeasureTextA(const char* text, int32_t* width, int32_t* bottom, int32_t* top) const;
    int32_t GetLineHeight(const char16_t* text) const;
    int32_t GetLineHeightA(const char* text) const;
    float GetCharWidth(char16_t character) const;
    int32_t GetCharWidthA(char character) const;
    float GetCharWidthAF(char character) const;
    int32_t GetStringWidth(const char16_t* text) const;
    int32_t GetStringWidthA(const char* text) const;
    float GetAdvance(char16_t character, char16_t next) const;

    void DrawString(const char16_t* text, float x, float y);
    void DrawStringA(const char* text, float x, float y);
    void DrawStringPulsing(const char16_t* text, float x, float y, uint32_t argb);
    void DrawStringWithCursor(const char16_t* text, float x, float y, int32_t cursor, uint32_t renderMode);
    float DrawTextBox(const char16_t* text, const TextBox* box, uint32_t alignment, uint32_t layout,
                      int32_t render, TextBox* measure, int32_t lineHeightFromText, const char16_t** rest,
                      int32_t cursor);
    float DrawTextBoxA(const char* text, const TextBox* box, uint32_t alignment, uint32_t layout,
                       int32_t render, TextBox* measure, int32_t lineHeightFromText);
    void DrawTextInRect(const char16_t* text, const TextBox& box, int32_t alignment, float reveal,
                        uint32_t renderMode, int32_t endMarker);
    void DrawTextAligned(const char16_t* text, int32_t x, int32_t y, int32_t alignment, float reveal,
                         uint32_t renderMode, int32_t endMarker);
    float DrawTextClipped(const char16_t* text, const TextBox* box, int32_t alignment, int32_t unused,
                          int32_t draw, int32_t maxCharacters);
    void DrawString3D(const char16_t* text, const FVEC3& point, int32_t follow);

    const char16_t* FindPageBreak(const char16_t* text, const TextBox& box) const;
    int32_t GetCentredStartY(const char16_t* text, const TextBox& box) const;

private:
    static inline int32_t s_QuadCount = 0;
    struct DrawState
    {
        uint32_t mode;
        int32_t filter;
    };
    DrawState BeginDraw(uint32_t mode);
    void EndDraw(const DrawState& state);
    void DrawGlyph(char16_t character, float x, float y);
    float ScaleX() const;
    float LineAdvance() const;
    TextBox ResolveBox(const TextBox* box) const;
    // One line of the clipped layout from start: its end, its width, whether
    // it broke inside the measured part, and where the next line starts.
    const char16_t* ClippedLine(const char16_t* start, float boxWidth, float* width, bool* broke) const;
    int32_t CursorPhase() const;

    CSpriteRender* m_pSheet;
    int32_t m_FirstGlyph;
    int32_t m_LastGlyph;
    int32_t m_SpaceWidth;
    int32_t m_HeightLimit;
    int32_t m_FontHeight;
    int32_t m_TopOffset;
    int32_t m_Bottom;
    const uint16_t* const* m_pGlyphMap;
    uint32_t m_MapLimit;
    uint32_t m_BlinkPeriod;
    int32_t m_CursorPhase;
    uint16_t m_KerningDimension;
    TrackedArray<int8_t> m_pKerning;
    int32_t m_KerningLoaded;
    uint8_t m_Excluded[256];
    int32_t m_Overflow;
};
