/*
 * Converts float colours to and from packed 32-bit ARGB and HSV, and derives brightness-limited
 * and night-vision variants. ClampBrightness goes through ToHSV and FromHSV, so the special hues
 * ToHSV returns for colours without a usable hue must stay acceptable to FromHSV. FromHSV,
 * ClampBrightness and ToNightVision change the colour in place and leave alpha alone.
 */
#include "render/Colour.h"

#include <cmath>

namespace
{

// Truncation toward zero, then the low 8 bits; values too large for a 32-bit
// integer give 0 instead of undefined behaviour.
uint32_t ChannelByte(float value)
{
    // Written as a negated range test so that a NaN, for which both comparisons are false, also
    // gives 0.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    // Out-of-range channels wrap instead of saturating: 1.5 scaled to 382.5 becomes 382, whose low
    // byte is 126.
    return (uint32_t)(int32_t)value & 0xFF;
}

} // namespace

void CColour::FromARGB(uint32_t argb)
{
    a = (float)(argb >> 24) / 255.0f;
    r = (float)((argb >> 16) & 0xFF) / 255.0f;
    g = (float)((argb >> 8) & 0xFF) / 255.0f;
    b = (float)(argb & 0xFF) / 255.0f;
}

uint32_t CColour::ToARGB() const
{
    return (ChannelByte(a * 255.0f) << 24) | (ChannelByte(r * 255.0f) << 16) |
           (ChannelByte(g * 255.0f) << 8) | ChannelByte(b * 255.05f);
}

CColour* CColour::Lerp(CColour* out, const CColour& other, float t) const
{
    out->r = r + t * (other.r - r);
    out->g = g + t * (other.g - g);
    out->b = b + t * (other.b - b);
    out->a = a + t * (other.a - a);
    return out;
}

void CColour::ToHSV(float* hue, float* saturation, float* value) const
{
    float largest = r > g ? r : g;
    largest = largest > b ? largest : b;
    float smallest = r < g ? r : g;
    smallest = smallest < b ? smallest : b;
    *value = largest;
    if (largest == smallest)
    {
        *hue = 1.0f;
        *saturation = 0.0f;
        return;
    }
    if (largest == 0.0f)
    {
        *saturation = 0.0f;
        *hue = -1.0f;
        return;
    }
    const float range = largest - smallest;
    *saturation = range / largest;
    float h;
    if (r == largest)
        h = 60.0f * ((g - b) / range);
    else if (g == largest)
        h = 60.0f * (2.0f + (b - r) / range);
    else
        h = 60.0f * (4.0f + (r - g) / range);
    if (h < 0.0f)
        h += 360.0f;
    *hue = h;
}

void CColour::FromHSV(float hue, float saturation, float value)
{
    if (saturation == 0.0f)
    {
        r = g = b = value;
        return;
    }
    // A hue that is no number (from a colour out of range) counts as 0; hues
    // outside 0..360 fall in the last sector, as the float-to-int sector did.
    const bool known = std::isfinite(hue);
    const float sector = known ? std::floor(hue / 60.0f) : 0.0f;
    const float f = known ? hue / 60.0f - sector : 0.0f;
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    // Hue 90 at full saturation and value lies in sector 1 with f = 0.5, so red is q = 0.5, green
    // 1 and blue 0.
    switch (sector >= 0.0f && sector < 6.0f ? int32_t(sector) : 5)
    {
    case 0:
        r = value, g = t, b = p;
        break;
    case 1:
        r = q, g = value, b = p;
        break;
    case 2:
        r = p, g = value, b = t;
        break;
    case 3:
        r = p, g = q, b = value;
        break;
    case 4:
        r = t, g = p, b = value;
        break;
    default:
        r = value, g = p, b = q;
        break;
    }
}

void CColour::ClampBrightness(float low, float high)
{
    float hue, saturation, value;
    ToHSV(&hue, &saturation, &value);
    // The low bound is tested first, so it wins if the bounds cross. Black has saturation 0 and is
    // therefore raised to a grey.
    value = value < low ? low : (value > high ? high : value);
    FromHSV(hue, saturation, value);
}

void CColour::ToNightVision()
{
    const float sum = r + g + b;
    const float side = sum / 6.0f < 0.1f ? sum / 6.0f : 0.1f;
    const float half = sum / 2.0f;
    r = side;
    b = side;
    if (half < 0.3f)
    {
        // A cubic that meets the straight part at 0.3: half of 0 gives x = -1 and green 0, 0.15
        // gives 0.2625, and 0.3 gives 0.3.
        const float x = half * 3.3333333f - 1.0f;
        g = 0.3f + 0.3f * (x * x * x);
    }
    else
    {
        g = half < 1.0f ? half : 1.0f;
    }
}
