#pragma once
// The text of an input code for the key-binding screens and the script
// function that names a control's keys, and the screen position of a
// heads-up icon slot in a viewport.

#include <cstdint>

constexpr int32_t HUD_ICON_SLOTS = 9;

// The label of one packed input code (category in the high 16 bits); -1 is
// no input. The text lives in one buffer that the next call overwrites.
const char16_t* GetLocalisedLabel(int32_t code);

struct HudPoint
{
    float x, y;
};

// The screen position of icon slot `slot` (0-8) of viewport `viewport`; a
// slot outside the table gives the viewport's origin.
HudPoint* GetIconTexCoords(HudPoint* out, int32_t viewport, int32_t slot);
