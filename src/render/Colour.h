#pragma once
// The float colour the engine computes with (lights, effects, fades, HSV);
// stored colours stay 32-bit 0xAARRGGBB.

#include <cstdint>

class CColour
{
public:
    float r, g, b, a;

    CColour() = default;
    constexpr CColour(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha)
    {
    }

    void FromARGB(uint32_t argb);
    // Blue is scaled by 255.05, the others by 255; each channel truncated and
    // kept to its low 8 bits.
    uint32_t ToARGB() const;
    CColour* Lerp(CColour* out, const CColour& other, float t) const;
    void ToHSV(float* hue, float* saturation, float* value) const;
    void FromHSV(float hue, float saturation, float value);
    void ClampBrightness(float low, float high);
    void ToNightVision();
};
