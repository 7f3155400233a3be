#pragma once
// The heads-up read-outs of an item that the player's screens and the
// in-game screen draw: the weapon's ammunition panel, the three-digit
// counter of kits and radios, and the item icons.

#include <cstdint>

class CHLO;
class CHLOItem;
class CSoundBank;
class CSpriteRender;
class CTerminal;
class CTextRender;

// The sheets and the font the heads-up display and the view overlays draw
// with: the effects sheet ("Effects.img"), the interface sheet and the small
// font. The start-up sets them; without them nothing is drawn.
struct HudSheets
{
    CSpriteRender* effects = nullptr;
    CSpriteRender* interfaceSheet = nullptr;
    CTextRender* smallFont = nullptr;
    // The fonts of the weapon and order screens, the interface sounds and the
    // message terminal that shows the selected item's name.
    CTextRender* screenFonts[3] = {};
    CSoundBank* sounds = nullptr;
    CTerminal* terminal = nullptr;
    // The menus' frame around a chosen entry (left, top, right, bottom), which
    // the carousels draw around their standing selection.
    void (*drawMenuFrame)(float left, float top, float right, float bottom) = nullptr;
};
extern HudSheets g_HudSheets;

// Interface sprites of the read-outs.
constexpr int32_t HUD_SPRITE_DIGIT_0 = 10; // 10 to 19: the digits 0 to 9
constexpr int32_t HUD_SPRITE_SLASH = 29;
constexpr int32_t HUD_SPRITE_PREVIEW_FRAME = 84;

// The magazine figure and the reserve figure a weapon's panel shows; 0 for
// anything that shows no panel (not a weapon, no magazine).
int32_t getHudWeaponFigures(CHLOItem* item, int32_t shortForm, uint32_t* magazine, uint32_t* reserve);
// The number a counter shows.
uint32_t getHudCounterValue(CHLOItem* item);

// With draw 0 the same figures go out as text in the small font.
void drawHudWeaponPanel(CHLOItem* item, float x, float y, int32_t draw, int32_t shortForm);
void drawHudCounter(CHLOItem* item, float x, float y, int32_t draw);
// The interface image of an item, -1 for none.
int32_t getHudItemIcon(CHLOItem* item);
// The icon of what the unit holds at (x, y) offset by the sheet's scale.
void drawHudItemIcon(CHLO* unit, float x, float y, int32_t alpha);
// The read-out of a soldier on foot at a player's anchor: the held item's
// icon, its ammunition panel or counter and his skill level for it.
void drawHudWeaponReadout(CHLO* soldier, float x, float y);
// ---- The read-out's seat and reload bar (HudReadoutSeats) ----
class CHLOGrunt;
// A riding soldier's seat: the driver's or a passenger's sprite, or at a
// weapon seat his weapon's icon and panel.
void drawHudSeatReadout(CHLOGrunt* soldier, float x, float y);
// While he reloads, a bar in his player's viewport whose filled part is the
// reload still to come.
void drawHudReloadBar(CHLOGrunt* soldier);
// The alpha of a squad panel's item icon: full while he lives, fading over
// three minutes while he is down, none once he is dead.
int32_t getHudItemIconAlpha(CHLO* soldier);
