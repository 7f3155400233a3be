/*
 * Checks colour packing, hue conversion and the night vision tint, then the two classes that
 * change a light's colour over time. A fade writes into a colour owned by the caller and is
 * stepped by elapsed time, while an effect keeps its own colour and is stepped by absolute time.
 * The effect draws from the shared random generator, so its tests seed that first to be
 * repeatable.
 */
#include "render/Colour.h"
#include "render/lights/LightEffect.h"
#include "render/lights/LightFade.h"

#include "Tessaro3/Base/Random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(ColourTest, PacksAndUnpacksARGB)
{
    CColour c;
    c.FromARGB(0x80FF0000);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    // 0x80 is 128, and 128 / 255 = 0.50196.
    EXPECT_NEAR(c.a, 0.50196f, 1e-5f);

    struct Case
    {
        CColour colour;
        uint32_t argb;
    };
    // Channels are truncated, not rounded: 0.5 * 255 = 127.5 gives 0x7F. In the last row 2.0
    // becomes 510, or 0x1FE, of which 0xFE is kept.
    const Case cases[] = {
        {{1, 1, 1, 1}, 0xFFFFFFFF},
        {{0, 0, 0, 0}, 0x00000000},
        // Blue alone is scaled by 255.05: 0.9999 reaches 255 there, 254 elsewhere.
        {{0.9999f, 0.9999f, 0.9999f, 0.9999f}, 0xFEFEFEFF},
        {{0.5f, 0.25f, 0.125f, 1}, 0xFF7F3F1F},
        // Truncated and kept to the low 8 bits.
        {{-1.0f / 255.0f, 2.0f, 0, 1}, 0xFFFFFE00},
    };
    for (const Case& t : cases)
        EXPECT_EQ(t.colour.ToARGB(), t.argb) << std::hex << t.argb;

    // Since packing truncates, an unpacked channel that landed just below its whole number would
    // come back one lower.
    for (uint32_t argb : {0xFF000000u, 0x12345678u, 0xFFFFFFFFu, 0x80FF0000u})
    {
        c.FromARGB(argb);
        EXPECT_EQ(c.ToARGB(), argb) << std::hex << argb;
    }
}

TEST(ColourTest, ConvertsToAndFromHSV)
{
    struct Case
    {
        CColour colour;
        float hue, saturation, value;
    };
    // For the last row the saturation is (0.8 - 0.2) / 0.8 = 0.75 and the hue 60 * (0.4 - 0.2) /
    // 0.6 = 20 degrees.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 1}, 1.0f, 0.0f, 0.5f}, // grey: hue 1
        {{0, 0, 0, 1}, 1.0f, 0.0f, 0.0f},
        {{1, 0, 0, 1}, 0.0f, 1.0f, 1.0f},
        {{0, 1, 0, 1}, 120.0f, 1.0f, 1.0f},
        {{0, 0, 1, 1}, 240.0f, 1.0f, 1.0f},
        {{1, 0, 0.5f, 1}, 330.0f, 1.0f, 1.0f}, // negative hue wraps
        {{0.8f, 0.4f, 0.2f, 1}, 20.0f, 0.75f, 0.8f},
    };
    for (const Case& t : cases)
    {
        float h, s, v;
        t.colour.ToHSV(&h, &s, &v);
        EXPECT_NEAR(h, t.hue, 1e-4f);
        EXPECT_NEAR(s, t.saturation, 1e-6f);
        EXPECT_NEAR(v, t.value, 1e-6f);
        // Grey has no real hue to convert back. The alpha of 0.25 shows that FromHSV leaves alpha
        // alone.
        if (t.saturation > 0)
        {
            CColour back(0, 0, 0, 0.25f);
            back.FromHSV(h, s, v);
            EXPECT_NEAR(back.r, t.colour.r, 1e-5f);
            EXPECT_NEAR(back.g, t.colour.g, 1e-5f);
            EXPECT_NEAR(back.b, t.colour.b, 1e-5f);
            EXPECT_EQ(back.a, 0.25f);
        }
    }
    // 360 degrees falls in the last sector with f = 0.
    CColour c(0, 0, 0, 1);
    c.FromHSV(360.0f, 1.0f, 1.0f);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 1.0f);

    CColour bright(1.0f, 0.5f, 0.0f, 1.0f);
    // The value drops from 1 to 0.5 with hue and saturation kept, so each channel is halved.
    bright.ClampBrightness(0.0f, 0.5f);
    EXPECT_NEAR(bright.r, 0.5f, 1e-6f);
    EXPECT_NEAR(bright.g, 0.25f, 1e-6f);
    EXPECT_NEAR(bright.b, 0.0f, 1e-6f);

    // Colours out of every range (a light read from a bad file) give finite
    // sectors: no hue that is no number and no sector past an int.
    for (float hue : {std::nanf(""), 1.0e30f, -1.0e30f})
    {
        CColour out(0, 0, 0, 1);
        out.FromHSV(hue, 1.0f, 1.0f);
        EXPECT_EQ(out.r, 1.0f) << hue;
    }
    // The sanitizer build checks the conversion of such a colour's hue.
    CColour huge(INFINITY, INFINITY, 0.0f, 1.0f);
    huge.ClampBrightness(0.0f, 1.0f);
}

TEST(ColourTest, NightVisionTint)
{
    CColour white(1, 1, 1, 0.5f);
    white.ToNightVision();
    // Red and blue stop at 0.1 for white, while the dim colour below has its 0.1 halved to 0.05.
    EXPECT_FLOAT_EQ(white.r, 0.1f);
    EXPECT_FLOAT_EQ(white.b, 0.1f);
    EXPECT_FLOAT_EQ(white.g, 1.0f);
    EXPECT_EQ(white.a, 0.5f);

    CColour black(0, 0, 0, 1);
    black.ToNightVision();
    EXPECT_EQ(black.r, 0.0f);
    EXPECT_EQ(black.b, 0.0f);
    EXPECT_NEAR(black.g, 0.0f, 1e-6f);

    // s / 2 = 0.15: the cubic curve, 0.3 + 0.3 (0.5 - 1)^3.
    CColour dim(0.1f, 0.1f, 0.1f, 1);
    dim.ToNightVision();
    EXPECT_NEAR(dim.g, 0.3f - 0.3f * 0.125f, 1e-5f);
    EXPECT_NEAR(dim.r, 0.05f, 1e-6f);
}

TEST(LightFadeTest, FadesOverTimeAndFinishes)
{
    CColour colour(0, 0, 0, 0);
    CLightFade fade;
    // A fade of length 0 sets the target colour at once, and the next step reports that it is
    // over.
    fade.Start(CColour(1, 1, 1, 1), &colour, 0.0f);
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(fade.Step(0.1f), 1);

    colour = CColour(0, 0.5f, 1, 0);
    // The fade starts from what the colour holds now: 0.5 of 2 seconds is a quarter of the way, so
    // red reaches 0.25 and blue falls to 0.75.
    fade.Start(CColour(1, 0.5f, 0, 1), &colour, 2.0f);
    EXPECT_EQ(fade.Step(0.5f), 0);
    EXPECT_FLOAT_EQ(colour.r, 0.25f);
    EXPECT_FLOAT_EQ(colour.b, 0.75f);
    // This oversteps the 1.5 seconds left and must land exactly on the target. It still returns 0;
    // the call after it returns 1.
    EXPECT_EQ(fade.Step(2.0f), 0); // the finishing step
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.b, 0.0f);
    EXPECT_EQ(fade.Step(0.5f), 1);
}

TEST(LightEffectTest, PhasesAndFlicker)
{
    const CColour a(1, 0, 0, 1), b(0, 0, 1, 1);
    CLightEffect effect;
    // Resting length 0: the next step enters the active phase.
    effect.Start(a, b, 0.1f, 1.0f, 0.0f, CLightEffect::FLICKER);
    EXPECT_EQ(effect.Step(0.0f), 1);
    EXPECT_TRUE(effect.GetFlags() & CLightEffect::ACTIVE);

    // In the active phase every change toggles between A and B.
    SeedRand15(1);
    int toggles = 0;
    uint32_t flags = effect.GetFlags();
    // The times are absolute and stop at 0.9, inside the active length of 1.
    for (int i = 1; i <= 9; ++i)
    {
        effect.Step(0.1f * (float)i);
        // The exclusive or picks out a change of the flag since the previous step.
        if ((effect.GetFlags() ^ flags) & CLightEffect::SHOWING_B)
            ++toggles;
        flags = effect.GetFlags();
        const bool showsB = (effect.GetFlags() & CLightEffect::SHOWING_B) != 0;
        EXPECT_EQ(effect.GetColour().b, showsB ? 1.0f : 0.0f);
        EXPECT_EQ(effect.GetColour().r, showsB ? 0.0f : 1.0f);
    }
    // Random draws decide when it toggles, so no exact count is expected.
    EXPECT_GT(toggles, 0);
    // The end of the active phase rests on B.
    EXPECT_EQ(effect.Step(1.0f), 1);
    EXPECT_FALSE(effect.GetFlags() & CLightEffect::ACTIVE);
    EXPECT_EQ(effect.GetColour().b, 1.0f);

    // Resting on A with its flag.
    effect.Start(a, b, 10.0f, 0.5f, 5.0f,
                 CLightEffect::FLICKER | CLightEffect::ACTIVE | CLightEffect::REST_ON_A);
    // Starting with ACTIVE set skips the first rest. Time 0.6 is past the active length of 0.5, so
    // the effect goes to rest; at 1.0 it is still resting and reports no change.
    EXPECT_EQ(effect.Step(0.6f), 1);
    EXPECT_EQ(effect.GetColour().r, 1.0f);
    EXPECT_EQ(effect.Step(1.0f), 0);
}

TEST(LightEffectTest, ShimmerBlendsBetweenColours)
{
    const CColour a(0, 0, 0, 0), b(1, 1, 1, 1);
    CLightEffect effect;
    effect.Start(a, b, 0.0f, 100.0f, 0.0f, CLightEffect::SHIMMER | CLightEffect::ACTIVE);
    SeedRand15(7);
    // Takes the first number after seeding, then seeds again so that Step draws the same one. Its
    // low 8 bits over 255 are the blend from A to B, alpha included.
    const int32_t expected = Rand15() & 0xFF;
    SeedRand15(7);
    EXPECT_EQ(effect.Step(1.0f), 1);
    const CColour& c = effect.GetColour();
    EXPECT_FLOAT_EQ(c.r, (float)expected / 255.0f);
    EXPECT_FLOAT_EQ(c.a, (float)expected / 255.0f);
}

} // namespace
