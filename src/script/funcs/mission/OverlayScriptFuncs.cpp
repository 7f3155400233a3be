// The script functions that place a timed image over the players' views and
// switch and colour the satellite frame.

#include "game/player/PlayerViewOverlay.h"
#include "script/ScriptFunctionTable.h"

#include <cmath>

namespace
{
uint32_t ColourByte(float fraction)
{
    const float value = std::trunc(fraction * 255.0f);
    return value <= 0.0f ? 0u : value >= 255.0f ? 255u : uint32_t(value);
}
} // namespace

extern "C" int32_t Script_DisplayOverlaySprite(int32_t image, const float* rectangle, int32_t seconds)
{
    TimedImage* entry = findFreeTimedImage();
    if (!entry || !rectangle)
        return 0;
    setTimedImage(entry, image, float(seconds), rectangle);
    return 1;
}

extern "C" int32_t Script_SatelliteOverlayColour(float red, float green, float blue, float alpha)
{
    satelliteOverlay.colour =
        ColourByte(alpha) << 24 | ColourByte(red) << 16 | ColourByte(green) << 8 | ColourByte(blue);
    return 1;
}

extern "C" void Script_SatelliteOverlayActivate()
{
    satelliteOverlay.enabled = 1;
}

extern "C" void Script_SatelliteOverlayDeactivate()
{
    satelliteOverlay.enabled = 0;
}
