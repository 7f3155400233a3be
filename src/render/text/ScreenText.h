#pragma once
// Lines of text placed by screen fractions for one frame: filled during the
// frame, drawn and emptied by Draw.

#include <cstdint>

class CTextRender;
class CScreenEffects;

class CScreenText
{
public:
    enum
    {
        LINE_UNITS = 120, // 119 characters and the terminator
    };
    // Placement (bits 0-6); bit 7 is handed to the text drawing.
    enum : uint8_t
    {
        PLACE_AT = 0,
        PLACE_CENTRE_X = 1,
        PLACE_CENTRE_Y = 2,
    };
    struct Line
    {
        char16_t text[LINE_UNITS];
        float x, y;
        float scale;
        uint32_t colour;
        uint8_t placement;
        uint32_t background;
    };

    explicit CScreenText(int32_t lines);
    virtual ~CScreenText();
    CScreenText(const CScreenText&) = delete;
    CScreenText& operator=(const CScreenText&) = delete;

    void SetFont(CTextRender* font) { m_pFont = font; }
    void SetEffects(CScreenEffects* effects) { m_pEffects = effects; }
    void Clear() { m_LineCount = 0; }
    // 1 when the line was added, 0 when the block is full or the text is null.
    int32_t AddLine(const char16_t* text, float x, float y, int32_t placement, float scale, uint32_t colour,
                    int32_t flag, uint32_t background);
    void Draw();

    int32_t GetLineCount() const { return m_LineCount; }
    int32_t GetCapacity() const { return m_Capacity; }
    const Line& GetLine(int32_t index) const { return m_pLines[index]; }

protected:
    CTextRender* m_pFont;
    CScreenEffects* m_pEffects;
    Line* m_pLines;
    int32_t m_LineCount;
    int32_t m_Capacity;
};
