#pragma once
// The screen-effects primitive that text draws its strike-through and
// underline bars with, as the screen effects will offer it.

#include <cstdint>

class CScreenEffectsCalls
{
public:
    virtual ~CScreenEffectsCalls() = default;

    // A screen rectangle in one colour (channels 0..255): filled (a fan) or
    // outlined, blended or added.
    virtual void DrawRect(float x, float y, float width, float height, int32_t red, int32_t green,
                          int32_t blue, int32_t alpha, int32_t filled, int32_t additive) = 0;
};
