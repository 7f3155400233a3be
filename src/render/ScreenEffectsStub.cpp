// Stand-in for the screen effects: there are none to reset.

#include "render/ScreenEffects.h"

void CScreenEffects::ResetAll() {}
