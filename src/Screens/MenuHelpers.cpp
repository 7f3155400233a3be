/*
 * Draws the menus' shared boxes, frames, arrows, check boxes and texts from the sheet and fonts in
 * g_MenuContext and from the screen effects' lines and gradients. The larger helpers are built on
 * smaller ones: item boxes end in drawMenuBox, the menu frame in drawSpriteFrame, and bevelled and
 * dark boxes share one edge routine. The sheet and fonts are shared state, so an alpha or colour
 * set here can carry over to later drawing. Two functions draw nothing: one turns the clock into a
 * grey level, the other resets a flag on the players' cameras.
 */
#include "Screens/MenuHelpers.h"

#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"

#include <cmath>

namespace
{
// Read from the context at each call, and null when it holds no sheet, so callers test it before
// use.
CSpriteRender* Sheet()
{
    return g_MenuContext.sheet;
}

void Line(float x1, float y1, float x2, float y2, int32_t r, int32_t g, int32_t b, uint32_t alpha)
{
    if (g_pScreenEffects)
        g_pScreenEffects->DrawLine(x1, y1, x2, y2, r, g, b, int32_t(alpha));
}

// Light top and left lines, dark right and bottom lines.
void Edges(float left, float top, float right, float bottom, const int32_t* light, const int32_t* dark,
           uint32_t alpha)
{
    Line(left, top, right, top, light[0], light[1], light[2], alpha);
    Line(left, top, left, bottom, light[0], light[1], light[2], alpha);
    Line(right, top, right, bottom, dark[0], dark[1], dark[2], alpha);
    Line(left, bottom, right, bottom, dark[0], dark[1], dark[2], alpha);
}
} // namespace

void drawMenuBox(float left, float top, float right)
{
    CSpriteRender* sheet = Sheet();
    if (!sheet)
        return;
    const float w = sheet->GetWidth(SPRITE_BOX_LEFT);
    const float h = sheet->GetHeight(SPRITE_BOX_LEFT);
    sheet->DrawSprite(SPRITE_BOX_LEFT, left, top);
    sheet->DrawSprite(SPRITE_BOX_RIGHT, right - w, top);
    // The fill is drawn only when a gap is left between the two ends; with ends 10 wide, a box of
    // 20 or less gets none.
    if (right - w > left + w)
        sheet->DrawSpriteStretched(SPRITE_BOX_FILL, left + w, top, right - w, top + h);
}

// Without the highlight the alpha is not touched, so the box takes whatever the caller last set on
// the sheet.
void drawItemBoxSoft(float left, float top, float right, int32_t highlighted)
{
    if (highlighted && Sheet())
        Sheet()->SetAlpha(192);
    drawMenuBox(left, top, right);
}

void drawItemBoxSolid(float left, float top, float right, int32_t highlighted)
{
    if (highlighted && Sheet())
        Sheet()->SetAlpha(255);
    drawMenuBox(left, top, right);
}

void drawItemFrame(float x, float y, float width, int32_t highlighted, int32_t solid)
{
    if (solid)
        drawItemBoxSolid(x, y, x + width, highlighted);
    else
        drawItemBoxSoft(x, y, x + width, highlighted);
}

void drawBevelRect(float x, float y, float w, float h, int32_t raised)
{
    static const int32_t raisedLight[3] = {160, 220, 160}, raisedDark[3] = {32, 64, 32};
    // The sunken pair holds its darker colour under the light name, so the same edge order puts
    // the dark lines at the top and left.
    static const int32_t sunkenLight[3] = {30, 14, 14}, sunkenDark[3] = {193, 143, 143};
    Edges(x, y, x + w, y + h, raised ? raisedLight : sunkenLight, raised ? raisedDark : sunkenDark,
          raised ? 255u : 192u);
}

void drawBevelRectOf(const BevelRect& rect, int32_t raised)
{
    drawBevelRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, raised);
}

void drawArrow(float x, float y, int32_t index, uint32_t alpha)
{
    // Indexed clockwise from up, which is not the order of the sprite numbers, so the index cannot
    // simply be added to a base sprite.
    static const int32_t sprites[4] = {SPRITE_ARROW_UP, SPRITE_ARROW_RIGHT, SPRITE_ARROW_DOWN,
                                       SPRITE_ARROW_LEFT};
    CSpriteRender* sheet = Sheet();
    if (!sheet || index < 0 || index > 3)
        return;
    sheet->SetAlpha(alpha);
    sheet->DrawSprite(sprites[index], x, y);
}

void drawSpriteFrame(int32_t edgeSprite, int32_t cornerSprite, float leftIn, float topIn, float rightIn,
                     float bottomIn, int32_t fillSprite)
{
    CSpriteRender* sheet = Sheet();
    if (!sheet)
        return;
    // Rounding outward puts the frame on whole pixels without shrinking it: 10.4 to 99.2 becomes
    // 10 to 100.
    const float left = std::floor(leftIn), top = std::floor(topIn);
    const float right = std::ceil(rightIn), bottom = std::ceil(bottomIn);
    // Filtering is off while the pieces are drawn, so stretched sprites are not blended with their
    // neighbours in the texture. The old setting is kept here and put back at the end, so a return
    // added in between must restore it too.
    const int32_t filter = g_pRenderDevice ? g_pRenderDevice->GetBilinearFilter() : 0;
    if (g_pRenderDevice)
        g_pRenderDevice->SetBilinearFilter(0);
    const float cw = sheet->GetWidth(cornerSprite), ch = sheet->GetHeight(cornerSprite);
    // The edge sprite's height is the frame's thickness on all four sides, since the sprite is
    // turned for the left and right ones.
    const float e = sheet->GetHeight(edgeSprite);
    // The corners mirrored into place.
    sheet->DrawSpriteFlipped(cornerSprite, left, top, left + cw, top + ch, 0);
    sheet->DrawSpriteFlipped(cornerSprite, right - cw, top, right, top + ch, 1);
    sheet->DrawSpriteFlipped(cornerSprite, right - cw, bottom - ch, right, bottom, 2);
    sheet->DrawSpriteFlipped(cornerSprite, left, bottom - ch, left + cw, bottom, 3);
    // The edges stretched between them, each turned so that the sprite's top
    // faces outward.
    sheet->DrawSpriteTurned(edgeSprite, left + cw, top, right - cw, top + e, 0);
    sheet->DrawSpriteTurned(edgeSprite, left + cw, bottom - e, right - cw, bottom, 2);
    sheet->DrawSpriteTurned(edgeSprite, left, top + ch, left + e, bottom - ch, 3);
    sheet->DrawSpriteTurned(edgeSprite, right - e, top + ch, right, bottom - ch, 1);
    if (fillSprite != -1)
    {
        // The fill is a cross of three pieces that leaves the corner squares to the corner
        // sprites. With corners of 16, edges of 4 and a frame from 0 to 100, the middle covers x
        // 16 to 84 and y 4 to 96, and the side strips cover x 4 to 16 and 84 to 96 over y 16 to
        // 84.
        sheet->DrawSpriteFlipped(fillSprite, left + cw, top + e, right - cw, bottom - e, 0);
        sheet->DrawSpriteFlipped(fillSprite, left + e, top + ch, left + cw, bottom - ch, 0);
        sheet->DrawSpriteFlipped(fillSprite, right - cw, top + ch, right - e, bottom - ch, 0);
    }
    if (g_pRenderDevice)
        g_pRenderDevice->SetBilinearFilter(filter);
}

void drawMenuFrame(float left, float top, float right, float bottom)
{
    // Growing by the edge's thickness puts the frame outside the given rectangle, so its content
    // is not covered: with an edge of 4, a left side of 20 gives an edge from 16 to 20. Without a
    // sheet the zero only avoids a null call, as drawSpriteFrame then returns at once.
    const float grow = Sheet() ? Sheet()->GetHeight(SPRITE_FRAME_EDGE) : 0.0f;
    drawSpriteFrame(SPRITE_FRAME_EDGE, SPRITE_FRAME_CORNER, left - grow, top - grow, right + grow,
                    bottom + grow, -1);
}

void drawCheckBox(COrvaneMenu* widget, float x, float y, int32_t tickSprite)
{
    if (!widget)
        return;
    const float cell = float(widget->GetCellHeight());
    // x is the cell's own x, as the entry's draw function gets it; the box
    // stands inside the cell's right end, within the panel, with the tick in it.
    const float left = x + float(widget->GetCellWidth()) - 28.0f;
    // Centres the box in the cell's height: a cell of 24 puts it 4 pixels down. Across, a cell 200
    // wide at x 100 puts the box from 272 to 288, 12 pixels short of the cell's end.
    const float top = y + (cell - 16.0f) / 2.0f;
    drawBevelRect(left, top, 16.0f, 16.0f, 0);
    CSpriteRender* sheet = widget->GetSheet();
    if (!tickSprite || !sheet)
        return;
    sheet->SetRenderMode(3);
    // The sheet's colour is shared, so it is saved around the tick and later sprites keep their
    // own tint.
    const uint32_t colour = sheet->GetColour();
    sheet->SetColour(0xFFFEFE00u);
    sheet->DrawSprite(tickSprite, left + 1.0f, top + 1.0f);
    sheet->SetColour(colour);
}

void drawDarkBox(float left, float top, float right, float bottom, uint32_t alpha)
{
    static const int32_t light[3] = {193, 211, 143}, dark[3] = {30, 36, 14};
    Edges(left, top, right, bottom, light, dark, alpha);
    // The gradient is inset by one pixel on each side to leave the lines visible, so a box of 2
    // pixels or less has no inside to fill.
    if (!g_pScreenEffects || right - left <= 2.0f || bottom - top <= 2.0f)
        return;
    const float a = float(alpha);
    // Top-left, top-right, bottom-right, bottom-left.
    const float corners[16] = {106, 128, 46, a, 51, 62, 23, a, 106, 128, 46, a, 51, 62, 23, a};
    g_pScreenEffects->DrawGradientRect(left + 1.0f, top + 1.0f, right - left - 2.0f, bottom - top - 2.0f,
                                       corners, 1, 0);
}

// The box goes first so that the text lies over it. Right and bottom size only the box; the text
// is not clipped to them, so the caller must make the box large enough.
void drawTextInDarkBox(CTextRender* font, const char16_t* text, float left, float top, float right,
                       float bottom, uint32_t alpha)
{
    drawDarkBox(left, top, right, bottom, alpha);
    if (font && text)
        font->DrawString(text, left + 6.0f, top + float(font->GetLineHeight(text)));
}

void drawMenuText(int32_t textId, float x, float y, float width, int32_t large)
{
    // Here -1 means no text and id 0 is looked up like any other, whereas DrawLocalisedTextBox
    // treats 0 as none.
    if (textId == -1)
        return;
    CTextRender* font = large ? g_MenuContext.largeFont : g_MenuContext.mediumFont;
    if (!font)
        return;
    // The offsets are measured from y, so the large box is 500 high and the medium one 180: at y
    // 100 the medium text lies between 136 and 316. Fractions are cut off in the conversion to
    // whole pixels.
    const TextBox box = large ? TextBox{int32_t(x), int32_t(y + 50), int32_t(x + width), int32_t(y + 550)}
                              : TextBox{int32_t(x), int32_t(y + 36), int32_t(x + width), int32_t(y + 216)};
    font->SetColour(0xFFFFFFFFu);
    font->DrawTextClipped(MenuText(uint32_t(textId)), &box, 0, 1, 1, 32767);
}

float DrawLocalisedTextBox(uint32_t textId, int32_t x, int32_t right, int32_t y, int32_t large)
{
    if (textId == 0)
        return 0.0f;
    CTextRender* font = large ? g_MenuContext.largeFont : g_MenuContext.mediumFont;
    if (!font)
        return 0.0f;
    const int32_t top = y + font->GetTopOffset();
    const TextBox box{x, top, right, top + 600};
    font->SetColour(0xFFFFFFFFu);
    return font->DrawTextClipped(MenuText(textId), &box, 1, 1, 1, 32767);
}

int32_t frontEndPulseGrey()
{
    // The remainder is taken on the whole number, before the conversion to float, so the pulse
    // stays smooth however large the clock grows. The grey starts at 160, peaks near 255 at 250 ms
    // and bottoms near 65 at 750 ms; callers in the same millisecond get the same value.
    const float phase = float(RealTimeNow() % 1000u) / 1000.0f;
    return int32_t(160.0f + 95.0f * std::sin(phase * 6.2831853f));
}

void clearViewportCameraFlags()
{
    // Empty player slots and players without a camera are skipped, so this can be called with
    // fewer than four players or with no player manager.
    for (int32_t i = 0; i < 4; ++i)
        if (CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(i) : nullptr;
            player && player->m_pCamera)
            player->m_pCamera->m_TargetDead = 0;
}
