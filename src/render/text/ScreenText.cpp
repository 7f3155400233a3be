/*
 * Collects text lines in a fixed array and draws them all in one pass, which also empties the
 * array. Callers add lines each frame; Draw turns their screen fractions into pixels, measures the
 * text with the font and puts an optional rectangle behind it. The font's sheet is shared, so its
 * colour and scale are saved before the loop and restored after it.
 */
#include "render/text/ScreenText.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/SpriteDevice.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"

CScreenText::CScreenText(int32_t lines)
    : m_pFont(nullptr), m_pEffects(nullptr), m_pLines(nullptr), m_LineCount(0), m_Capacity(0)
{
    // With no lines asked for or no memory, the capacity stays 0 and AddLine refuses every line.
    if (lines > 0)
    {
        m_pLines = TrackedNewArray<Line>("CScreenText::CScreenText", MEMCAT_DEFAULT, size_t(lines)).release();
        if (m_pLines)
            m_Capacity = lines;
    }
}

CScreenText::~CScreenText()
{
    TrackedDeleteArray("CScreenText::~CScreenText", m_pLines);
}

int32_t CScreenText::AddLine(const char16_t* text, float x, float y, int32_t placement, float scale,
                             uint32_t colour, int32_t flag, uint32_t background)
{
    if (!text || m_LineCount >= m_Capacity)
        return 0;
    Line& line = m_pLines[m_LineCount++];
    int32_t i = 0;
    // Longer text is cut at 119 units, leaving room for the terminator.
    for (; i < LINE_UNITS - 1 && text[i]; ++i)
        line.text[i] = text[i];
    line.text[i] = 0;
    line.x = x;
    line.y = y;
    line.scale = scale;
    line.colour = colour;
    line.placement = uint8_t((placement & 0x7F) | (flag ? 0x80 : 0));
    line.background = background;
    return 1;
}

void CScreenText::Draw()
{
    if (m_LineCount == 0)
        return;
    CSpriteDevice* device = CSpriteRender::GetDevice();
    CSpriteRender* sheet = m_pFont ? m_pFont->GetSheet() : nullptr;
    if (!m_pFont || !sheet || !device)
    {
        // Lines that cannot be drawn are dropped, or they would fill the array over later frames.
        m_LineCount = 0;
        return;
    }
    const float screenWidth = float(device->GetScreenWidth());
    const float screenHeight = float(device->GetScreenHeight());
    const uint32_t colour = sheet->GetColour();
    const float scaleX = sheet->GetScaleX(), scaleY = sheet->GetScaleY();
    const uint32_t scaleFlags = sheet->GetScaleFlags();
    for (int32_t i = 0; i < m_LineCount; ++i)
    {
        const Line& line = m_pLines[i];
        m_pFont->SetColour(line.colour);
        // The scale is a percentage and loses its fraction: 87.5 becomes 87.
        sheet->SetScale(int32_t(line.scale));
        const int32_t w = m_pFont->GetStringWidth(line.text);
        const int32_t h = m_pFont->GetLineHeight(line.text);
        int32_t x, y;
        switch (line.placement & 0x7F)
        {
        case PLACE_CENTRE_X:
            // A text 100 wide on a 640 screen starts at 270; the line's own x is ignored.
            x = int32_t((screenWidth - float(w)) / 2.0f);
            y = int32_t(screenHeight * line.y);
            break;
        case PLACE_CENTRE_Y:
            x = int32_t(screenWidth * line.x);
            y = int32_t((screenHeight - float(h)) / 2.0f);
            break;
        default:
            x = int32_t(screenWidth * line.x);
            y = int32_t(screenHeight * line.y);
            break;
        }
        // Zero alpha means no background. For x 270, y 240, w 100, h 20 the rectangle runs from
        // 265 to 375 and from 220 to 245.
        if ((line.background >> 24) > 0 && m_pEffects)
            m_pEffects->DrawRect(float(x - 5), float(y - h), float(w + 10), float(h + 5),
                                 int32_t((line.background >> 16) & 0xFF),
                                 int32_t((line.background >> 8) & 0xFF), int32_t(line.background & 0xFF),
                                 int32_t(line.background >> 24), 1, 0);
        device->SetBilinearFilter(0);
        m_pFont->DrawString(line.text, float(x), float(y));
    }
    m_pFont->SetColour(colour);
    // Factors and flags go back directly, since SetScale could not restore differing axes.
    sheet->SetScaleFactors(scaleX, scaleY, scaleFlags);
    m_LineCount = 0;
}
