/*
 * Checks the light set from reading light sections up to lit pixels. Sections, the Add calls and
 * AllocLight fill fixed records that are named by an index, and other calls then enable, select,
 * activate, save or remove them by that index. Activation feeds the device's lights and the shader
 * lists, so the picture tests compare a drawn quad with a formula worked out from the active list.
 * The clock, the hooks and the global render device are shared between tests, so a test that sets
 * one puts it back at its end. The sine and random tables are built once, before the first test.
 */
#include "render/lights/Lights.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/GameClock.h"
#include "platform/d3d9/D3D9States.h"
#include "render/RenderDevice.h"
#include "render/lights/LightEffect.h"
#include "render/textures/TexturePage.h"
#include "support/LogCapture.h"
#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The records keep cone angles in radians while the section texts and Add calls use degrees.
constexpr float DEG = 3.14159265358979f / 180.0f;

// The sine table and random tables the start-up builds.
class TrigTables : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CoreInitTrigLookupTable(7920);
        CoreInitRandomTables(1);
    }
    void TearDown() override { CoreShutdownTrigLookupTable(); }
};
// Registered while statics are initialised, which is before the tests start. The framework takes
// ownership of the object and deletes it, so nothing here may do so.
[[maybe_unused]] ::testing::Environment* const s_pTables =
    ::testing::AddGlobalTestEnvironment(new TrigTables);

// Reads from a cursor of its own, so the caller's text is untouched and the position reached is
// not reported back.
int32_t Read(CLights& lights, const std::string& text, uint32_t version)
{
    const char* cursor = text.c_str();
    return lights.Read(&cursor, version);
}

// ---------------------------------------------------------------------------
// Light sections of every version that changes what a section holds.

struct SectionCase
{
    // The same words mean different things from version to version, so a text is only valid
    // together with this number.
    uint32_t version;
    const char* text;
    int32_t index;
    D3DLIGHTTYPE type;
    const char* name;
    // Only these bits are looked at: a 0 here checks nothing, and further flags on the light do
    // not fail the test.
    uint32_t flags; // flags expected set
    float range;
    float glowSize;
    float attenuation1;
};

// In the last row the flag number 134217728 turns the flicker on, and the written range of 300
// gives way to the upper flicker limit of 20.
const SectionCase SECTIONS[] = {
    // Below 29 the name is made from the index; spot range 2000 below 28.
    {27, "SLGT 3 .1 .1 .1 1 1 1 1 1 45 0 0 1 2 3 20 40 1 50 ENDL", 3, D3DLIGHT_SPOT, "SpotLight3",
     LIGHTFLAG_GLOW, 2000.0f, 50.0f, 0.0f},
    {28, "SLGT 3 .1 .1 .1 1 1 1 1 1 45 0 0 1 2 3 20 40 700 0 50 ENDL", 3, D3DLIGHT_SPOT, "SpotLight3", 0,
     700.0f, 50.0f, 0.0f},
    {28, "DLGT 5 .1 .1 .1 1 1 1 1 1 45 0 0 1 2 3 1 80 ENDL", 5, D3DLIGHT_DIRECTIONAL, "DirLight5",
     LIGHTFLAG_GLOW, std::bit_cast<float>(0x5F7FFFFFu), 80.0f, 0.0f},
    // From 29 the name is a text item; above 29 flags and the glow size alone.
    {29, "PLGT 7 \"Lamp\" .1 .1 .1 1 1 1 1 1 1 2 3 300 0 60 ENDL", 7, D3DLIGHT_POINT, "Lamp", 0, 300.0f,
     60.0f, 0.0f},
    {30, "PLGT 7 \"Lamp\" 16 .1 .1 .1 1 1 1 1 1 1 2 3 300 60 ENDL", 7, D3DLIGHT_POINT, "Lamp", LIGHTFLAG_GLOW,
     300.0f, 60.0f, 0.0f},
    // From 31 a glow image name; from 60 the attenuations; from 100 the flicker range.
    {31, "PLGT 7 \"Lamp\" 0 .1 .1 .1 1 1 1 1 1 1 2 3 300 60 IMAGE_GLOW ENDL", 7, D3DLIGHT_POINT, "Lamp", 0,
     300.0f, 60.0f, 0.0f},
    {60, "PLGT 7 \"Lamp\" 0 .1 .1 .1 1 1 1 1 1 1 2 3 300 60 IMAGE_GLOW 1 3 -2 ENDL", 7, D3DLIGHT_POINT,
     "Lamp", 0, 300.0f, 60.0f, 0.01f},
    {100, "PLGT 7 \"Lamp\" 134217728 .1 .1 .1 1 1 1 1 1 1 2 3 300 60 IMAGE_GLOW 1 0 0 10 20 ENDL", 7,
     D3DLIGHT_POINT, "Lamp", LIGHTFLAG_FLICKER, 20.0f, 60.0f, 0.0f},
};

TEST(LightsTest, SectionsOfEveryVersionReadTheirFields)
{
    // The list ends with the entry whose name is null. Versions below 31 carry no image name, yet
    // image 1 is expected from them too, so this table also has to supply the default, IMAGE_GLOW.
    static const IdNameEntry names[] = {{0, "IMAGE_A"}, {1, "IMAGE_GLOW"}, {-1, nullptr}};
    for (const SectionCase& c : SECTIONS)
    {
        // Prints the section's text with a failure, since all the cases share the same checks.
        SCOPED_TRACE(c.text);
        CLights lights(201);
        lights.SetGlowSprite(names);
        ASSERT_EQ(Read(lights, c.text, c.version), 1);
        EXPECT_EQ(lights.GetVersion(), c.version);
        const LightRecord* light = lights.GetLight(c.index);
        ASSERT_TRUE(light->flags & LIGHTFLAG_IN_USE);
        EXPECT_EQ(light->hardware.Type, c.type);
        // Names are kept as a hash that ignores case, so the hash is compared and not the text.
        EXPECT_EQ(light->nameKey, HashStringNoCase(c.name));
        EXPECT_EQ(light->flags & c.flags, c.flags);
        EXPECT_FLOAT_EQ(light->hardware.Range, c.range);
        EXPECT_FLOAT_EQ(light->glowSize, c.glowSize);
        EXPECT_EQ(light->glowImage, 1);
        EXPECT_NEAR(light->hardware.Attenuation1, c.attenuation1, 1e-6f);
        EXPECT_EQ(lights.GetInUseCount(), 1);
    }
}

TEST(LightsTest, SectionLimitsConesWindowsAndAttenuation)
{
    CLights lights(201);
    // Inner 60, outer 40: inner 30, outer 40. Outer 120: 90. Inner 0: 0.1.
    ASSERT_EQ(Read(lights,
                   "SLGT 1 \"A\" 0 0 0 0 1 1 1 1 1 0 0 0 0 0 0 60 40 500 0 "
                   "SLGT 2 \"B\" 0 0 0 0 1 1 1 1 1 0 0 0 0 0 0 50 120 500 0 "
                   "SLGT 3 \"C\" 0 0 0 0 1 1 1 1 1 0 0 0 0 0 0 0 30 500 0 ENDL",
                   30),
              1);
    EXPECT_NEAR(lights.GetLight(1)->hardware.Theta, 30 * DEG, 1e-5f);
    EXPECT_NEAR(lights.GetLight(1)->hardware.Phi, 40 * DEG, 1e-5f);
    EXPECT_NEAR(lights.GetLight(2)->hardware.Phi, 90 * DEG, 1e-5f);
    EXPECT_NEAR(lights.GetLight(3)->hardware.Theta, 0.1f * DEG, 1e-6f);
    // The cone values are the cosines of the half angles.
    const LightRecord* spot = lights.GetLight(1);
    // Theta and Phi are full cone angles, so the inner 30 and outer 40 degrees are halved to 15
    // and 20 before the cosine is taken.
    EXPECT_NEAR(spot->coneCosInner, std::cos(15 * DEG), 1e-6f);
    EXPECT_NEAR(spot->coneCosOuter, std::cos(20 * DEG), 1e-6f);
    // About 1 / 0.0262 = 38. Dividing by so small a difference magnifies rounding errors, hence
    // the wider tolerance.
    EXPECT_NEAR(spot->coneReciprocal, 1.0f / (std::cos(15 * DEG) - std::cos(20 * DEG)), 1e-2f);

    // The same window numbers: a point light from 18 to 6, a directional one from 6 to 18.
    CLights windows(201);
    // The flag 1024 brings two window numbers with it, placed between the range and the glow size.
    // The point light takes them in swapped order, so its window runs from 18 across midnight to
    // 6.
    ASSERT_EQ(Read(windows,
                   "PLGT 1 \"P\" 1024 0 0 0 0 1 1 1 1 0 0 0 100 6 18 0 "
                   "DLGT 2 \"D\" 1024 0 0 0 0 1 1 1 1 0 0 0 0 0 0 6 18 0 ENDL",
                   30),
              1);
    EXPECT_FLOAT_EQ(windows.GetLight(1)->windowStart, 18.0f);
    EXPECT_FLOAT_EQ(windows.GetLight(1)->windowEnd, 6.0f);
    EXPECT_FLOAT_EQ(windows.GetLight(2)->windowStart, 6.0f);
    EXPECT_FLOAT_EQ(windows.GetLight(2)->windowEnd, 18.0f);
    // Static because the hook is a lambda without captures, and the loop below changes the hour
    // between updates.
    static float hour = 0.0f;
    CLights::s_Hooks.timeOfDay = [] { return hour; };
    struct Expect
    {
        float hour;
        int32_t point, directional;
    };
    // 22 and 3 lie on either side of midnight, both inside the point light's window; 12 lies only
    // in the directional light's.
    for (const Expect& e : {Expect{22, 1, 0}, Expect{3, 1, 0}, Expect{12, 0, 1}})
    {
        hour = e.hour;
        windows.Update(nullptr, nullptr);
        EXPECT_EQ(windows.IsEnabled(1), e.point) << e.hour;
        EXPECT_EQ(windows.IsEnabled(2), e.directional) << e.hour;
    }
    // The hook is shared by all light sets and must not reach into later tests.
    CLights::s_Hooks.timeOfDay = nullptr;
}

TEST(LightsTest, BadSectionsAreRefusedWithAReason)
{
    LogCapture log;
    CLights lights(8);
    // An index the set does not hold is refused, never written past the records.
    EXPECT_EQ(Read(lights, "PLGT 9 \"P\" 0 0 0 0 0 1 1 1 1 0 0 0 100 0 ENDL", 30), 0);
    EXPECT_EQ(Read(lights, "PLGT -1 \"P\" 0 0 0 0 0 1 1 1 1 0 0 0 100 0 ENDL", 30), 0);
    EXPECT_TRUE(log.Contains("outside the light set"));
    // Both refused sections leave no record taken.
    EXPECT_EQ(lights.GetInUseCount(), 0);
    // A text that ends before "ENDL" is reported.
    log.Clear();
    // The glow size and the end word are missing here, so the reader runs out of text.
    EXPECT_EQ(Read(lights, "PLGT 1 \"P\" 0 0 0 0 0 1 1 1 1 0 0 0 100", 30), 0);
    EXPECT_TRUE(log.Contains("ENDL"));
    // A point light with range -5 takes range 1, with the name and value reported.
    log.Clear();
    // Unlike a bad index, a bad range does not stop the reading: the section still counts as read
    // and the light exists.
    EXPECT_EQ(Read(lights, "PLGT 1 \"Bulb\" 0 0 0 0 0 1 1 1 1 0 0 0 -5 0 ENDL", 30), 1);
    EXPECT_FLOAT_EQ(lights.GetLight(1)->hardware.Range, 1.0f);
    EXPECT_TRUE(log.Contains("Light \"Bulb\" has an invalid range (-5.00), setting to 1"));
    // An unknown glow image takes the default.
    log.Clear();
    // Read as version 31, the first in which a section carries an image name.
    EXPECT_EQ(Read(lights, "PLGT 2 \"G\" 0 0 0 0 0 1 1 1 1 0 0 0 5 0 NOSUCH ENDL", 31), 1);
    EXPECT_TRUE(log.Contains("Unable to find the matching spriteId for light glow"));
}

TEST(LightsTest, RecordsAreTakenAndGivenBackWithinTheSet)
{
    CLights lights(4);
    // LIGHT_NONE as the index asks for a free record, and these are handed out from 0 upwards.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(lights.AllocLight(D3DLIGHT_POINT, nullptr, LIGHT_NONE), i);
    // Every record taken: none to give.
    EXPECT_EQ(lights.AllocLight(D3DLIGHT_POINT, nullptr, LIGHT_NONE), LIGHT_NONE);
    EXPECT_EQ(lights.AddDynamicLight(0, D3DLIGHT_POINT), LIGHT_NONE);
    // Index 7 lies outside a set of four, so asking for it by number fails as well.
    EXPECT_EQ(lights.AllocLight(D3DLIGHT_POINT, nullptr, 7), LIGHT_NONE);
    // A named index taken again is still one record in use.
    EXPECT_EQ(lights.AllocLight(D3DLIGHT_SPOT, "Again", 2), 2);
    EXPECT_EQ(lights.GetInUseCount(), 4);
    // Found although the case differs, because both names hash to the same key.
    EXPECT_EQ(lights.FindLight(HashStringNoCase("again")), 2);
    lights.RemoveLight(2);
    EXPECT_EQ(lights.GetInUseCount(), 3);
    EXPECT_EQ(lights.FindLight(HashStringNoCase("again")), -1);
    // Removal clears the record but leaves its own index in place, so the slot can be handed out
    // again.
    EXPECT_EQ(lights.GetLight(2)->index, 2u);

    // A fresh record's hardware defaults.
    const LightRecord* light = lights.GetLight(lights.AllocLight(D3DLIGHT_POINT, nullptr, LIGHT_NONE));
    // The bit patterns are compared, so a value that is merely close does not pass.
    EXPECT_EQ(std::bit_cast<uint32_t>(light->hardware.Range), 0x5F7FFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(light->hardware.Attenuation2), 0x00A00001u);
    EXPECT_EQ(light->flags, LIGHTFLAG_IN_USE | LIGHTFLAG_ON);
    EXPECT_FLOAT_EQ(light->glowSize, 100.0f);
}

TEST(LightsTest, AddedLightsKeepTheirShapes)
{
    CLights lights(201);
    const FVEC3 zero(0, 0, 0);
    const CColour white(1, 1, 1, 1);
    // Here an inner angle wider than the outer one is cut to the outer, giving 40 and 40. Reading
    // the same 60 and 40 from a section gives 30 and 40, so the two ways must not be merged.
    const uint8_t spot = lights.AddSpotLight(zero, zero, white, white, 60, 40, 100, "S", LIGHT_NONE);
    EXPECT_NEAR(lights.GetLight(spot)->hardware.Theta, 40 * DEG, 1e-6f);
    EXPECT_NEAR(lights.GetLight(spot)->hardware.Phi, 40 * DEG, 1e-6f);
    const uint8_t point = lights.AddPointLight(zero, white, white, 100, "P", LIGHT_NONE);
    const float a2 = lights.GetLight(point)->hardware.Attenuation2;
    lights.GetLight(point)->hardware.Attenuation1 = 0.2f;
    // Doubling the range halves the linear term, 0.2 * 100 / 200 = 0.1, and quarters the square
    // term. That way the light fades by the same amount at the same fraction of its range.
    lights.SetRange(point, 200);
    EXPECT_FLOAT_EQ(lights.GetLight(point)->hardware.Attenuation1, 0.1f);
    EXPECT_FLOAT_EQ(lights.GetLight(point)->hardware.Attenuation2, a2 / 4);

    lights.CreateStandardLights();
    // The set already holds lights, so no new sun is made, even though light 0 is a spot light.
    EXPECT_EQ(lights.GetSunLight(), spot); // the first light taken
    EXPECT_TRUE(lights.GetLight(spot)->flags & LIGHTFLAG_HAS_EFFECT);
    const LightRecord* ambient = lights.GetLight(lights.GetAmbientWorldLight());
    EXPECT_EQ(ambient->nameKey, HashStringNoCase("AmbientWorld"));
    EXPECT_NEAR(ambient->hardware.Ambient.r, 0.05f, 1e-6f);
    EXPECT_TRUE(ambient->flags & LIGHTFLAG_ENGINE);
    EXPECT_NE(lights.GetFlashingLight(), LIGHT_NONE);
    EXPECT_NE(lights.GetNonDirLight(), LIGHT_NONE);
    EXPECT_NE(lights.GetNightVisionLight(), LIGHT_NONE);

    // An empty set makes its own sun.
    CLights empty(8);
    empty.CreateStandardLights();
    EXPECT_EQ(empty.GetLight(empty.GetSunLight())->nameKey, HashStringNoCase("Sun"));
    // The sun and the ambient-world, flashing, non-directional and night-vision lights, one record
    // for each.
    EXPECT_EQ(empty.GetInUseCount(), 5);
}

TEST(LightsTest, SaveBlockIsBoundedByTheSet)
{
    CLights world(201);
    for (int32_t i = 0; i < 201; ++i)
        world.AllocLight(D3DLIGHT_POINT, nullptr, uint8_t(i));
    world.SetEnabled(3, 0);
    world.SetEnabled(200, 0);
    // Filled with 0xEE so that a byte written past the end of the block would show.
    std::vector<uint8_t> block(64, 0xEE);
    uint8_t* cursor = block.data();
    world.SaveState(&cursor);
    // One byte for the count and 26 for the on/off bits, since 201 lights at 8 to a byte need 25
    // full bytes and part of another.
    EXPECT_EQ(cursor - block.data(), 27);
    EXPECT_EQ(block[0], 201);
    // Light 3 is bit 3 of the first byte after the count (0x08); its neighbour, light 2 (0x04), is
    // still on.
    EXPECT_EQ(block[1] & 0x08, 0);
    EXPECT_EQ(block[1] & 0x04, 0x04);
    EXPECT_EQ(block[27], 0xEE); // nothing past the block

    // A count of 10 changes only the first 10 records.
    CLights other(201);
    for (int32_t i = 0; i < 201; ++i)
        other.AllocLight(D3DLIGHT_POINT, nullptr, uint8_t(i));
    std::vector<uint8_t> zeros(27, 0);
    // Ten lights, all marked off: 0 to 9 go dark and 10 keeps its state. The cursor still moves
    // over the whole 27 bytes, so whatever follows in a save is read from the right place.
    zeros[0] = 10;
    const uint8_t* in = zeros.data();
    other.LoadState(&in);
    EXPECT_EQ(in - zeros.data(), 27);
    EXPECT_EQ(other.IsEnabled(9), 0);
    EXPECT_EQ(other.IsEnabled(10), 1);

    // A count past the set (208 into a set of 8) stops at the set.
    CLights small(8);
    for (int32_t i = 0; i < 8; ++i)
        small.AllocLight(D3DLIGHT_POINT, nullptr, uint8_t(i));
    std::vector<uint8_t> full(27, 0);
    // 208 is as many bits as the 26 bytes hold, far more than this set has records for.
    full[0] = 208;
    in = full.data();
    small.LoadState(&in);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(small.IsEnabled(i), 0);
}

TEST(LightsTest, SelectionReachAndBrightness)
{
    CLights lights(201);
    const CColour white(1, 1, 1, 1), black(0, 0, 0, 1);
    // A point light 10 from a sphere of radius 1: range 8 misses, range 9 reaches.
    const uint8_t point = lights.AddPointLight(FVEC3(10, 0, 0), white, black, 8, "P", LIGHT_NONE);
    const LightSphere sphere = {FVEC3(0, 0, 0), 1.0f};
    EXPECT_EQ(lights.LightReachesSphere(point, sphere), 0);
    // The sphere's near side is 10 - 1 = 9 away, so a range that just touches it counts as
    // reaching.
    lights.SetRange(point, 9);
    EXPECT_EQ(lights.LightReachesSphere(point, sphere), 1);

    // A spot light looking along +z (angles 0): a sphere on the axis is lit
    // fully, one beside the cone not at all, one at its edge partly.
    const uint8_t spot =
        lights.AddSpotLight(FVEC3(0, 0, -100), FVEC3(0, 0, 0), white, black, 20, 40, 1000, "S", LIGHT_NONE);
    const LightRecord* s = lights.GetLight(spot);
    ASSERT_NEAR(s->hardware.Direction.z, 1.0f, 1e-5f);
    s = lights.GetLight(spot);
    const float onAxis = lightIntensityAtPoint({FVEC3(0, 0, 0), 1.0f}, s);
    // The square term is 5 / range², so at 100 units with a range of 1000 the brightness is 1 / (1
    // + 0.05), about 0.952.
    EXPECT_NEAR(onAxis, 1.0f / (1.0f + 5.0f / (1000.0f * 1000.0f) * 100.0f * 100.0f), 2e-3f);
    // 30 degrees off the axis is outside the 20 degree half cone.
    const FVEC3 off(100.0f * std::sin(30 * DEG), 0, -100.0f + 100.0f * std::cos(30 * DEG));
    // At 100 units a radius of 1 covers little more than half a degree, which is not enough to
    // bring the sphere back into the cone.
    EXPECT_EQ(lightIntensityAtPoint({off, 1.0f}, s), 0.0f);
    EXPECT_EQ(lights.LightReachesSphere(spot, {off, 1.0f}), 0);
    // 15 degrees: between the half angles, so scaled down but lit.
    const FVEC3 edge(100.0f * std::sin(15 * DEG), 0, -100.0f + 100.0f * std::cos(15 * DEG));
    // Radius 0 measures the point itself, between the half angles of 10 and 20 degrees, so the
    // sphere's size cannot lift it to full brightness.
    const float partly = lightIntensityAtPoint({edge, 0.0f}, s);
    EXPECT_GT(partly, 0.0f);
    EXPECT_LT(partly, onAxis);
    EXPECT_EQ(lights.LightReachesSphere(spot, {edge, 1.0f}), 1);

    // With nothing lit the ambient-world light is chosen.
    lights.CreateStandardLights();
    lights.SelectForSphere(sphere);
    ASSERT_EQ(lights.GetActiveCount(), 1);
    EXPECT_EQ(lights.GetActiveList()[0], lights.GetAmbientWorldLight());

    // Samples: the five strongest, ascending.
    uint8_t indices[5];
    float brightness[5];
    lights.Activate(point);
    const float total = lights.SampleAtPoint(sphere, indices, brightness);
    EXPECT_GT(total, 0.0f);
    // The strongest light stands in the last slot, and the point light has to be the one found
    // there.
    EXPECT_EQ(indices[4], point);
    EXPECT_GE(std::fabs(brightness[4]), std::fabs(brightness[3]));
}

TEST(LightsTest, TemporaryLightsLastOneFrameUnlessKept)
{
    CLights lights(201);
    const uint8_t muzzle = lights.AddDynamicLight(2, D3DLIGHT_POINT);
    const uint8_t blast = lights.AddDynamicLight(2, D3DLIGHT_POINT);
    ASSERT_NE(muzzle, LIGHT_NONE);
    // A dynamic light starts switched off, so the caller has to enable it and give it a range
    // before it can light anything.
    EXPECT_EQ(lights.IsEnabled(muzzle), 0);
    EXPECT_TRUE(lights.GetLight(muzzle)->flags & LIGHTFLAG_TEMPORARY);
    lights.Enable(muzzle);
    lights.GetLight(muzzle)->hardware.Range = 1000.0f;
    lights.SelectForSphere({FVEC3(0, 0, 0), 1.0f});
    // The ambient-world light is not made here: only the switched-on temporary light.
    EXPECT_EQ(lights.GetActiveCount(), 1);
    // The flag alone protects the light: blast was never switched on and still outlives the sweep,
    // while muzzle, which was on, is cleared.
    lights.GetLight(blast)->flags |= LIGHTFLAG_KEEP;
    lights.CollectExpired();
    EXPECT_EQ(lights.GetInUseCount(), 1);
    EXPECT_EQ(lights.GetLight(muzzle)->flags, 0u);
    EXPECT_TRUE(lights.GetLight(blast)->flags & LIGHTFLAG_IN_USE);
}

TEST(LightsTest, FlashingLightTurnsEvery750Milliseconds)
{
    CLights lights(8);
    lights.CreateStandardLights();
    CGameClock clock;
    // Four full turns and a half: 3375 ms leaves 375 of 750, which is 180 degrees. Whole turns
    // drop out.
    clock.m_Time = 750 * 4 + 375;
    CLights::s_pClock = &clock;
    lights.SweepFlashingLight();
    // Taken back before the local clock goes out of scope, or the static pointer would be left
    // dangling.
    CLights::s_pClock = nullptr;
    FVEC3 angles;
    lights.GetAngles(lights.GetFlashingLight(), angles);
    EXPECT_NEAR(angles.y, 180.0f, 1e-3f);
}

TEST(LightsTest, ShaderListsHoldThreeDirectionalAndFourOtherLights)
{
    CLights lights(201);
    const FVEC3 zero(0, 0, 0);
    const CColour white(1, 1, 1, 1);
    for (int32_t i = 0; i < 5; ++i)
        lights.Activate(lights.AddDirectionalLight(zero, zero, white, white, nullptr, LIGHT_NONE));
    // All five lights were activated, but the shader list has room for three directional ones.
    EXPECT_EQ(lights.GetDirectionalShaderCount(), 3);
    // Taking out the middle light closes the gap, giving 0, 2 and an empty slot. Lights 3 and 4
    // are still active but do not move up into the free place.
    lights.SetActive(1, 0);
    EXPECT_EQ(lights.GetDirectionalShaderCount(), 2);
    EXPECT_EQ(lights.GetDirectionalShaderList()[0], 0);
    EXPECT_EQ(lights.GetDirectionalShaderList()[1], 2);
    EXPECT_EQ(lights.GetDirectionalShaderList()[2], LIGHT_NONE);
}

// Flicker: with range 10 to 20 the colours scale by 0.5 to 1, mostly by 0.55 to 0.95.
TEST(LightsTest, FlickerScalesTheBaseColoursWithinItsRange)
{
    CLights lights(201);
    const uint8_t index = lights.AddPointLight(FVEC3(0, 0, 0), CColour(1, 1, 1, 1),
                                               CColour(0.5f, 0.5f, 0.5f, 1), 20, "F", LIGHT_NONE);
    LightRecord* light = lights.GetLight(index);
    // Set by hand, together with both limits, because AddPointLight takes no flicker values.
    light->flags |= LIGHTFLAG_FLICKER;
    light->flickerMin = 10.0f;
    light->flickerMax = 20.0f;
    int32_t inner = 0;
    // The scale is random, so many rounds are needed: the outer limits must hold in each round,
    // while the narrower band only has to hold in more than 300 of the 400.
    for (int32_t i = 0; i < 400; ++i)
    {
        lights.UpdateEffects(light, 0.0f);
        // Measured against the base colour, which stays as it was, so the scale cannot drift from
        // one round to the next.
        const float scale = light->hardware.Diffuse.r / light->baseDiffuse.r;
        EXPECT_GE(scale, 0.5f - 1e-5f);
        EXPECT_LE(scale, 1.0f + 1e-5f);
        inner += scale >= 0.55f - 1e-5f && scale <= 0.95f + 1e-5f;
        // Ambient and diffuse share one scale, so the light's tint does not change, and alpha is
        // left alone.
        EXPECT_FLOAT_EQ(light->hardware.Ambient.r / light->baseAmbient.r, scale);
        EXPECT_FLOAT_EQ(light->hardware.Diffuse.a, 1.0f);
    }
    EXPECT_GT(inner, 300);
    EXPECT_FLOAT_EQ(light->hardware.Range, 20.0f);
}

// ---------------------------------------------------------------------------
// A lit quad read back from the device.

struct LitVertex
{
    // Position and normal only, in the layout that DrawQuad announces to the device. There is no
    // vertex colour, so what is seen comes from the lights and the material.
    float x, y, z;
    float nx, ny, nz;
};

class LitQuadTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        D3DMATRIX identity = {};
        for (int i = 0; i < 4; ++i)
            identity.m[i][i] = 1.0f;
        _MATRIX projection = NearFarProjection();
        D3DMATRIX p;
        // Copied byte by byte because the engine's matrix and the Direct3D one are separate types
        // with the same content.
        std::memcpy(&p, &projection, sizeof p);
        d3d->SetTransform(D3DTS_WORLD, &identity);
        d3d->SetTransform(D3DTS_VIEW, &identity);
        d3d->SetTransform(D3DTS_PROJECTION, &p);
        // Stage 0 passes the lit vertex colour straight through and stage 1 ends the chain, so no
        // texture takes part in the result.
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d->SetRenderState(D3DRS_LIGHTING, 1);
        // From here on, whatever could add to, hide or mix the lit colour is switched off, since
        // Expected knows only the active lights.
        d3d->SetRenderState(D3DRS_AMBIENT, 0);
        d3d->SetRenderState(D3DRS_ZENABLE, 0);
        d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        d3d->SetRenderState(D3DRS_FOGENABLE, 0);
        D3DMATERIAL9 material = {};
        // A white material lets the light colours through unchanged.
        material.Diffuse = {1, 1, 1, 1};
        material.Ambient = {1, 1, 1, 1};
        d3d->SetMaterial(&material);
    }

    void DrawQuad()
    {
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // At depth 10 the quad reaches 20 units to each side, more than the view shows, so the
        // pixels tested anywhere on the screen are covered by it.
        const float z = 10.0f, e = 20.0f;
        const LitVertex v[4] = {
            {-e, e, z, 0, 0, -1}, {e, e, z, 0, 0, -1}, {-e, -e, z, 0, 0, -1}, {e, -e, z, 0, 0, -1}};
        d3d->SetFVF(0x012);
        ASSERT_EQ(d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
    }

    // The fixed-function formula for the active lights on a surface facing -z
    // with a white material and no global ambient.
    static uint32_t Expected(const CLights& lights)
    {
        // Colours are summed as floats and limited only at the end, because limiting after each
        // light would give a different result once a channel passes 1.
        float sum[3] = {0, 0, 0};
        for (int32_t a = 0; a < lights.GetActiveCount(); ++a)
        {
            const D3DLIGHT9& hw = lights.GetLight(lights.GetActiveList()[a])->hardware;
            // A light shining away from the surface adds no diffuse part, but its ambient part
            // still counts.
            const float nl = std::fmax(0.0f, hw.Direction.z); // N . -D with N = (0, 0, -1)
            const float* diffuse = &hw.Diffuse.r;
            const float* ambient = &hw.Ambient.r;
            for (int c = 0; c < 3; ++c)
                sum[c] += ambient[c] + diffuse[c] * nl;
        }
        uint32_t out = 0xFF000000u;
        for (int c = 0; c < 3; ++c)
        {
            const float v = std::fmin(1.0f, std::fmax(0.0f, sum[c]));
            // The shift is 16 for red, 8 for green and 0 for blue, on top of a full alpha byte.
            out |= uint32_t(std::lround(v * 255.0f)) << (16 - 8 * c);
        }
        return out;
    }
};

TEST_F(LitQuadTest, OneEightAndNineLightsFollowTheLightingFormula)
{
    CLights lights(201);
    const FVEC3 zero(0, 0, 0);
    // The ninth light, made first so that it holds the lowest index: were it
    // switched on in hardware it would be among the first eight the device uses.
    const uint8_t ninth = lights.AddDirectionalLight(zero, FVEC3(0, 0, 0), CColour(1, 1, 1, 1),
                                                     CColour(0.5f, 0.5f, 0.5f, 1), "Ninth", LIGHT_NONE);
    std::vector<uint8_t> made;
    for (int32_t i = 0; i < 8; ++i)
    {
        const FVEC3 angles(float(5 * i), float(10 * i - 30), 0);
        // Dim colours keep the sum of all eight below white: red comes to at most 0.68 + 0.08 =
        // 0.76. If a channel were full, a missing light could go unnoticed.
        const CColour diffuse(0.05f + 0.01f * float(i), 0.04f, 0.1f - 0.01f * float(i), 1);
        made.push_back(lights.AddDirectionalLight(zero, angles, diffuse, CColour(0.01f, 0.0f, 0.02f, 1),
                                                  nullptr, LIGHT_NONE));
    }
    // One light.
    lights.Activate(made[3]);
    ASSERT_EQ(lights.GetActiveCount(), 1);
    DrawQuad();
    const uint32_t one = Expected(lights);
    // Directional lights give a flat surface the same colour everywhere, so two distant pixels
    // must both match.
    EXPECT_TRUE(ColourNear(Pixel(400, 300), one, 2));
    EXPECT_TRUE(ColourNear(Pixel(100, 500), one, 2));

    // Eight lights.
    lights.DeactivateAll();
    for (uint8_t index : made)
        lights.Activate(index);
    ASSERT_EQ(lights.GetActiveCount(), 8);
    DrawQuad();
    const uint32_t eight = Expected(lights);
    // Proves that the picture had to change, so the checks below cannot pass on the one-light
    // drawing.
    EXPECT_NE(eight, one);
    EXPECT_TRUE(ColourNear(Pixel(400, 300), eight, 2));
    EXPECT_TRUE(ColourNear(Pixel(700, 120), eight, 2));

    // A ninth activation does nothing: the picture stays the eight lights'.
    lights.Activate(ninth);
    // The ninth light is full white, so it would show plainly in the picture if it were let in.
    EXPECT_EQ(lights.GetActiveCount(), 8);
    EXPECT_FALSE(lights.GetLight(ninth)->flags & LIGHTFLAG_LIT);
    DrawQuad();
    EXPECT_TRUE(ColourNear(Pixel(400, 300), eight, 2));
    lights.DeactivateAll();
}

} // namespace

namespace
{
using LightsProjectedTest = HeadlessRenderTest;

// A lit projected-texture light gives a mesh its extra pass, and none while
// the device's projected lights are switched off.
TEST_F(LightsProjectedTest, MeshesTakeProjectedPassesUnlessTheDeviceSwitchesThemOff)
{
    // The global device is replaced by the fixture's for the length of this test and put back at
    // the end, so later tests do not meet a device that is gone.
    CRenderDevice* previous = g_pRenderDevice;
    g_pRenderDevice = &device;
    // Reports each texture page as bound without binding anything, since the page used here is an
    // empty one.
    device.SetTexturePageBinder([](CTexturePage*, int32_t) { return int32_t(1); });
    device.SetLighting(1);
    CLights lights(8);
    const CColour white(1, 1, 1, 1), black(0, 0, 0, 1);
    const uint8_t spot =
        lights.AddSpotLight(FVEC3(0, 0, -100), FVEC3(0, 0, 0), white, black, 20, 40, 1000, "S", LIGHT_NONE);
    CTexturePage page;
    // The texture is what makes this spot light a projected one; without it there would be no
    // extra pass to count.
    lights.GetLight(spot)->texture = &page;
    lights.Activate(spot);
    ASSERT_EQ(lights.GetActiveCount(), 1);

    // Each call hands out one more pass and 0 ends the round, after which the next call starts
    // again from the first light. That is why the last check can get 1 once more.
    EXPECT_EQ(lights.SelectForMesh(), 1);
    EXPECT_EQ(lights.SelectForMesh(), 0) << "one pass for the one light";
    device.SetProjectedLightsOff(1);
    EXPECT_EQ(lights.SelectForMesh(), 0);
    device.SetProjectedLightsOff(0);
    EXPECT_EQ(lights.SelectForMesh(), 1);

    device.SetTexturePageBinder(nullptr);
    g_pRenderDevice = previous;
}
} // namespace
