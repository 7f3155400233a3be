#pragma once
// The heads-up read-outs of an item that the player's screens and the
// in-game screen draw: the weapon's ammunition panel, the three-digit
// counter of kits and radios, and the item icons.

#include <cstdint>

class CHLO;
class CHLOItem;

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
