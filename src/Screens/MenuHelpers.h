#pragma once
// The small drawing helpers every screen shares: the item boxes of the
// interface sprite sheet, bevelled and dark boxes, arrows, frames of sprites,
// the check box and the localised text boxes. All coordinates are screen
// pixels of the sprite layer; the interface sprite sheet and the full-screen
// effects draw (nothing is drawn without them).

#include <cstdint>

class COrvaneMenu;
class CTextRender;

// Interface sprites the helpers draw.
enum InterfaceSprite : int32_t
{
    SPRITE_BOX_FILL = 0,
    SPRITE_BOX_LEFT = 2,
    SPRITE_BOX_RIGHT = 4,
    SPRITE_ARROW_DOWN = 24,
    SPRITE_ARROW_LEFT = 25,
    SPRITE_ARROW_RIGHT = 26,
    SPRITE_ARROW_UP = 27,
    SPRITE_FRAME_CORNER = 131,
    SPRITE_FRAME_EDGE = 132,
};

// The front end's pulsing grey (160 +- 95 over a second of the real clock):
// highlighted outlines and markers take it.
int32_t frontEndPulseGrey();
// Sprite 2 at the left, sprite 4 at the right end, sprite 0 stretched between.
void drawMenuBox(float left, float top, float right);
// The box at sprite alpha 192 (soft) or 255 (solid) when highlighted; the
// sheet's alpha is left as set (the item drawing sets it first otherwise).
void drawItemBoxSoft(float left, float top, float right, int32_t highlighted);
void drawItemBoxSolid(float left, float top, float right, int32_t highlighted);
void drawItemFrame(float x, float y, float width, int32_t highlighted, int32_t solid);

// Four lines: raised is light at the top and left, sunken the reverse.
void drawBevelRect(float x, float y, float w, float h, int32_t raised);
struct BevelRect
{
    float left, top, right, bottom;
};
void drawBevelRectOf(const BevelRect& rect, int32_t raised);

// Arrow index 0 up, 1 right, 2 down, 3 left at (x, y) with the alpha.
void drawArrow(float x, float y, int32_t index, uint32_t alpha);

// A frame of a corner and an edge sprite around the rectangle, optionally
// filled with a third sprite (-1: no fill).
void drawSpriteFrame(int32_t edgeSprite, int32_t cornerSprite, float left, float top, float right,
                     float bottom, int32_t fillSprite);
// The menu frame (sprites 132 and 131) around the rectangle grown by the
// edge sprite's height.
void drawMenuFrame(float left, float top, float right, float bottom);

// A sunken 16 x 16 box left of the cell at x (the entry's cell as its draw
// function gets it), and the tick when tickSprite is not 0.
void drawCheckBox(COrvaneMenu* widget, float x, float y, int32_t tickSprite);

// A box with light top and left lines, dark right and bottom lines and a
// four-corner gradient inside.
void drawDarkBox(float left, float top, float right, float bottom, uint32_t alpha);
void drawTextInDarkBox(CTextRender* font, const char16_t* text, float left, float top, float right,
                       float bottom, uint32_t alpha);

// The locale text of an id drawn clipped in white (nothing for id -1): the
// large font in (x, y + 50, x + width, y + 550), else the medium font in
// (x, y + 36, x + width, y + 216).
void drawMenuText(int32_t textId, float x, float y, float width, int32_t large);

// The locale text of an id wrapped in the box from x to right, 600 pixels
// high below y plus the font's top offset, in white; the large font when
// large is set. Returns what the clipped drawing returns; 0 for id 0.
float DrawLocalisedTextBox(uint32_t textId, int32_t x, int32_t right, int32_t y, int32_t large);

// The four viewport cameras stop treating their target as dead (the screens
// that stand in front of play clear it as they are entered or left).
void clearViewportCameraFlags();
