#pragma once
// What the start-up asks of the menus: every menu screen made once, the
// screen overlay effects, and the height of the menu font.

#include <cstdint>

void createGameMenus();
void InitScreenOverlayEffects();
int32_t measureMenuFontHeight();
