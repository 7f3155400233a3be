#include "render/ScreenEffects.h"

CScreenEffects::CScreenEffects(int32_t) {}
CScreenEffects::~CScreenEffects() = default;
