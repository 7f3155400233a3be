// Stand-in for the screen effects: they draw nothing and have nothing to reset.

#include "render/ScreenEffects.h"

CScreenEffects::CScreenEffects(int32_t) {}
CScreenEffects::~CScreenEffects() = default;
void CScreenEffects::ResetAll() {}
