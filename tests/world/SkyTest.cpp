// The sky: reading its settings, the clock of the day, fog fades and the
// colours of the hour, the fog colour read back from the real device.

#include "world/Sky.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/Camera.h"
#include "support/DeviceFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
std::string SkyText(float fogStart, float fogStop, float hour)
{
    std::string layer =
        "SKYTEXTURE \"UNDEFINED\" SKYTILEFACTOR 1 SKYFIXEDY 0 SKYSPEED 0 0 0 SKYCURVATURE 0.5 "
        "SKYHEIGHT 1000 LAYERFLAGS 0\n";
    std::string text = "FOGSTART " + std::to_string(fogStart) + " FOGSTOP " + std::to_string(fogStop) +
                       " XFOGSTART 100 XFOGSTOP 200\n" + layer + layer;
    const char* fog = "FOGCOL 0 0 0.2 1 FOGCOL 1 0.5 0 1 FOGCOL 0.6 0.8 1 1 FOGCOL 0.8 0.2 0.2 1\n";
    const char* plain = " 0.1 0.2 0.3 1 K 0.1 0.2 0.3 1 K 0.1 0.2 0.3 1 K 0.1 0.2 0.3 1\n";
    for (const char* group : {"SUNAMBCOL", "SUNDIFCOL"})
        text += std::string(group) + plain;
    text += fog;
    for (const char* group : {"FLARECOL", "EASTCOL", "SKYCOL", "WESTCOL"})
        text += std::string(group) + plain;
    text += "TIMEOFDAY " + std::to_string(hour) + "\n";
    text += "SKYFLASH 0 A 10 B 20 C 4 D 10 E 0.5 F 1\n30 0.5\n";
    return text;
}

SkySettings ReadSky(const std::string& source, int32_t version = 106)
{
    std::vector<char> text(source.begin(), source.end());
    text.push_back(0);
    char* cursor = text.data();
    SkySettings record;
    EXPECT_EQ(CSky::Read(&cursor, version, record), 1);
    return record;
}

TEST(SkyTest, ReadsAndCorrectsTheFog)
{
    SkySettings record = ReadSky(SkyText(2000, 8000, 9.5f));
    EXPECT_FLOAT_EQ(record.fogStart, 2000.0f);
    EXPECT_FLOAT_EQ(record.fogStop, 8000.0f);
    EXPECT_FLOAT_EQ(record.extendedFogStop, 200.0f);
    EXPECT_FLOAT_EQ(record.timeOfDay, 9.5f);
    EXPECT_EQ(record.layers[0].flags & SKY_LAYER_OFF, SKY_LAYER_OFF);
    EXPECT_FLOAT_EQ(record.layers[1].curvature, 0.5f);
    EXPECT_FLOAT_EQ(record.colours[SKY_FOG][1].r, 1.0f);
    EXPECT_FLOAT_EQ(record.colours[SKY_FOG][1].g, 0.5f);
    EXPECT_EQ(record.flashEnabled, 0);
    EXPECT_FLOAT_EQ(record.flareAngle, 30.0f);
    EXPECT_FLOAT_EQ(record.flareFactor, 0.5f);

    record = ReadSky(SkyText(12800, 13000, 10));
    EXPECT_FLOAT_EQ(record.fogStart, 12000.0f);
    EXPECT_FLOAT_EQ(record.fogStop, 12500.0f);

    LogCapture log;
    record = ReadSky(SkyText(1000, 1200, 10));
    EXPECT_FLOAT_EQ(record.fogStart, 700.0f);
    EXPECT_FLOAT_EQ(record.fogStop, 1200.0f);
    EXPECT_TRUE(log.Contains("You MUST have a closer near fog than far fog"));
}

TEST(SkyTest, OldFilesTakeTheDefaults)
{
    // Version 30: an old fog colour, no extended fog, no colour groups.
    std::string layer =
        "SKYTEXTURE clouds SKYTILEFACTOR 2 SKYFIXEDY 1 OLD 1 1 1 1 SKYSPEED 1 2 3 SKYCURVATURE 0 "
        "SKYHEIGHT 500\n";
    SkySettings record = ReadSky("FOG 1 1 1 1 FOGSTART 100 FOGSTOP 5000\n" + layer + layer, 30);
    EXPECT_STREQ(record.layers[0].texture, "clouds");
    EXPECT_EQ(record.layers[0].flags, 0);
    EXPECT_FLOAT_EQ(record.layers[0].speed.z, 3.0f);
    EXPECT_FLOAT_EQ(record.extendedFogStop, 5000.0f);
    EXPECT_FLOAT_EQ(record.timeOfDay, 10.0f);
    EXPECT_FLOAT_EQ(record.colours[SKY_SUN_DIFFUSE][1].g, 1.0f);
    EXPECT_EQ(record.flashEnabled, 1);
    EXPECT_FLOAT_EQ(record.flareAngle, 25.0f);
}

class SkyClockTest : public ::testing::Test
{
protected:
    void Step(float dt)
    {
        clock.m_FrameDelta = dt;
        sky.Update();
    }
    CGameClock clock;
    CSky sky{nullptr, nullptr, nullptr, nullptr, nullptr, &clock};
};

TEST_F(SkyClockTest, MidnightWrapsToZeroAndStopHourStops)
{
    sky.SetTimeOfDay(23.9f);
    sky.SetTimeRate(3600.0f);
    Step(0.11f);
    EXPECT_EQ(sky.GetHour(), 0.0f);

    sky.SetTimeOfDay(13.99f);
    sky.StopTimeAt(14.0f);
    Step(0.005f);
    EXPECT_GT(sky.GetDaySpeed(), 0.0f);
    Step(0.01f);
    EXPECT_GT(sky.GetHour(), 14.0f);
    EXPECT_EQ(sky.GetDaySpeed(), 0.0f);
    const float stopped = sky.GetHour();
    Step(1.0f);
    EXPECT_EQ(sky.GetHour(), stopped);
}

TEST_F(SkyClockTest, FogFades)
{
    sky.SetFog(1000.0f, 5000.0f);
    sky.FadeFogEnd(3000.0f, 0.0f);
    EXPECT_FLOAT_EQ(sky.GetFogEnd(), 3000.0f);
    sky.FadeFogEnd(4000.0f, 2.0f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(sky.GetFogEnd(), 3250.0f);
    Step(1.0f);
    EXPECT_FLOAT_EQ(sky.GetFogEnd(), 3750.0f);
    Step(1.0f);
    EXPECT_FLOAT_EQ(sky.GetFogEnd(), 4000.0f);
    sky.FadeFogStart(0.0f, 1.0f);
    Step(0.25f);
    EXPECT_FLOAT_EQ(sky.GetFogStart(), 750.0f);
}

TEST_F(SkyClockTest, ColoursOfTheHourBlendTheirKeys)
{
    SkySettings record;
    CSky::SetDefaults(record);
    record.fogStart = 100;
    record.fogStop = 1000;
    struct Case
    {
        float hour;
        int32_t from, to;
        float t;
    };
    const Case cases[] = {{9.0f, 1, 2, 0.5f}, {21.0f, 3, 0, 0.5f}, {0.0f, 0, 1, 0.0f}, {16.5f, 2, 3, 0.75f}};
    for (const Case& c : cases)
    {
        record.timeOfDay = c.hour;
        sky.Apply(record);
        for (int32_t g = 0; g < SKY_GROUPS; ++g)
        {
            const CColour& a = record.colours[g][c.from];
            const CColour& b = record.colours[g][c.to];
            EXPECT_NEAR(sky.GetColour(g).r, a.r + (b.r - a.r) * c.t, 1e-5) << c.hour << " group " << g;
            EXPECT_NEAR(sky.GetColour(g).g, a.g + (b.g - a.g) * c.t, 1e-5) << c.hour << " group " << g;
            EXPECT_NEAR(sky.GetColour(g).b, a.b + (b.b - a.b) * c.t, 1e-5) << c.hour << " group " << g;
        }
    }
    EXPECT_EQ(sky.IsNight(), 0);
    sky.SetTimeOfDay(18.5f);
    EXPECT_EQ(sky.IsNight(), 1);
}

TEST(SkyTest, DayLightFollowsTheHour)
{
    SkyDayLight light = CSky::ComputeDayLight(9.0f);
    EXPECT_EQ(light.sun, 1);
    EXPECT_NEAR(light.azimuth, 45.0f, 1e-4);
    EXPECT_NEAR(light.elevation, 63.6396f, 1e-3);
    EXPECT_FLOAT_EQ(light.scale, 1.0f);
    light = CSky::ComputeDayLight(12.0f);
    EXPECT_NEAR(light.elevation, 90.0f, 1e-4);
    // The moon is at its height 1.2 hours after 18.
    light = CSky::ComputeDayLight(19.2f);
    EXPECT_EQ(light.sun, 0);
    EXPECT_NEAR(light.elevation, 90.0f, 1e-3);
    EXPECT_NEAR(light.azimuth, 1.2f / 12.0f * 180.0f, 1e-3);
    // Ten minutes after 6 the light is at 0.4 of its colour.
    light = CSky::ComputeDayLight(6.0f + 10.0f / 60.0f);
    EXPECT_NEAR(light.scale, 0.4f, 1e-4);
}

// The fog colour of the hour, given to the device, read back from a quad
// beyond the fog's end.
class SkyRenderTest : public HeadlessRenderTest
{
};

struct QuadVertex
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

TEST_F(SkyRenderTest, FogColourAtChosenHours)
{
    CGameClock clock;
    CSky sky(&device, nullptr, nullptr, nullptr, nullptr, &clock);
    sky.Apply(ReadSky(SkyText(1000, 8000, 0)));
    sky.SetFog(10.0f, 30.0f);
    device.SetFogEnable(1);
    device.SetRenderMode(2);
    device.SetBlankTexture(0);
    device.SetLighting(0);
    device.SetCullMode(D3DCULL_NONE);
    _MATRIX identity;
    identity.Identity();
    const _MATRIX projection = NearFarProjection();
    device.SetWorldMatrix(&identity);
    device.SetViewMatrix(&identity);
    device.SetProjectionMatrix(&projection);
    struct Case
    {
        float hour;
        uint32_t colour;
    };
    // Fog keys: 0 (0, 0, 0.2), 6 (1, 0.5, 0), 12 (0.6, 0.8, 1), 18 (0.8, 0.2, 0.2).
    const Case cases[] = {
        {0.0f, 0xFF000033}, {6.0f, 0xFFFF7F00}, {9.0f, 0xFFCCA57F}, {12.0f, 0xFF99CCFF}, {21.0f, 0xFF661933},
    };
    for (const Case& c : cases)
    {
        sky.SetTimeOfDay(c.hour);
        sky.Render();
        EXPECT_EQ(sky.GetFogColour() | 0xFF000000u, sky.GetColour(SKY_FOG).ToARGB() | 0xFF000000u);
        const float z = 50.0f, e = z * 1.1f;
        QuadVertex v[4] = {{-e, e, z, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                           {e, e, z, 0, 0, -1, 0xFFFFFFFF, 1, 0},
                           {-e, -e, z, 0, 0, -1, 0xFFFFFFFF, 0, 1},
                           {e, -e, z, 0, 0, -1, 0xFFFFFFFF, 1, 1}};
        device.Clear(1);
        device.SetFVF(0x152);
        device.DrawTriStripUP(2, v, sizeof(QuadVertex));
        EXPECT_TRUE(ColourNear(Pixel(400, 300) | 0xFF000000u, c.colour, 3)) << "hour " << c.hour;
    }
}
} // namespace

namespace
{
TEST(SkyLayerTest, GridCurvesDownToItsRim)
{
    SkyLayerSettings settings = {};
    settings.tileFactor = 4.0f;
    settings.curvature = 1.0f;
    settings.height = 1000.0f;
    settings.speed = FVEC3(0.5f, 0, 3.0f);
    CSkyLayer layer;
    layer.Build(settings, 1000.0f, 8);
    ASSERT_EQ(layer.GetSize(), 8);
    EXPECT_FLOAT_EQ(layer.GetRadius(), 8000.0f);
    EXPECT_EQ(layer.GetVertices().size(), 64u);
    EXPECT_EQ(layer.GetIndices().size(), 7u * 7u * 6u);
    // E = 4000, cell 1000: vertex (0, 0) at u = v = -3500.
    const SkyVertex& corner = layer.GetVertices()[0];
    EXPECT_FLOAT_EQ(corner.position.x, -7000.0f);
    EXPECT_FLOAT_EQ(corner.position.z, -7000.0f);
    // Beyond E from the centre the curve reaches 0 at curvature 1.
    EXPECT_NEAR(corner.position.y, 0.0f, 1e-3);
    // Vertex (4, 4) at u = v = 500: c = (707.1 + 500) / 4000.
    const SkyVertex& middle = layer.GetVertices()[4 * 8 + 4];
    const float c = (std::sqrt(2.0f) * 500.0f + 500.0f) / 4000.0f;
    EXPECT_NEAR(middle.position.y, 1000.0f * std::sin((1.0f - c) * 1.5707963f), 1e-2);
    EXPECT_FLOAT_EQ(middle.u, 2.0f);
    // The texture offset wraps by the tile factor.
    layer.Advance(2.0f);
    EXPECT_FLOAT_EQ(layer.GetOffset().x, 1.0f);
    EXPECT_FLOAT_EQ(layer.GetOffset().z, 2.0f);
    // East to west: the east colour on the first column, the west on the last.
    layer.SpreadColours(CColour(1, 0, 0, 1), CColour(0, 1, 0, 1), CColour(0, 0, 1, 1));
    EXPECT_EQ(layer.GetVertices()[0].colour, 0xFFFF0000u);
    EXPECT_EQ(layer.GetVertices()[7].colour & 0x00FFFFFFu, 0x000000FFu);
    // Column 4 lies just short of the sky colour's peak at 4.125.
    EXPECT_GT((layer.GetVertices()[8 * 3 + 4].colour >> 8) & 0xFFu, 0xF0u);
}
} // namespace

namespace
{
// A sky whose east, sky and west keys agree, so that every vertex of a layer
// takes the sky colour of the hour.
std::string LayerSkyText()
{
    const std::string layer = "SKYTEXTURE clouds SKYTILEFACTOR 1 SKYFIXEDY 0 SKYSPEED 0 0 0 SKYCURVATURE 0 "
                              "SKYHEIGHT 20 LAYERFLAGS 0\n";
    const std::string off = "SKYTEXTURE UNDEFINED SKYTILEFACTOR 1 SKYFIXEDY 0 SKYSPEED 0 0 0 SKYCURVATURE 0 "
                            "SKYHEIGHT 20 LAYERFLAGS 0\n";
    std::string text = "FOGSTART 10 FOGSTOP 600 XFOGSTART 10 XFOGSTOP 600\n" + layer + off;
    const char* plain = " 0.1 0.2 0.3 1 K 0.1 0.2 0.3 1 K 0.1 0.2 0.3 1 K 0.1 0.2 0.3 1\n";
    const char* sky = " 0 0 0.4 1 K 1 0.4 0.2 1 K 0.3 0.6 1 1 K 0.6 0.2 0.4 1\n";
    for (const char* group : {"SUNAMBCOL", "SUNDIFCOL", "FOGCOL", "FLARECOL"})
        text += std::string(group) + plain;
    for (const char* group : {"EASTCOL", "SKYCOL", "WESTCOL"})
        text += std::string(group) + sky;
    text += "TIMEOFDAY 12 SKYFLASH 0 A 10 B 20 C 4 D 10 E 0.5 F 1\n25 0.6\n";
    return text;
}

TEST_F(SkyRenderTest, SkyColoursAtChosenHoursReadBack)
{
    CGameClock clock;
    CSky sky(&device, nullptr, nullptr, nullptr, nullptr, &clock);
    sky.Apply(ReadSky(LayerSkyText()));
    ASSERT_EQ(sky.GetLayer(0).GetSize(), 32);
    EXPECT_EQ(sky.GetLayer(1).GetSize(), 0);
    // Looking straight up: world y is the view's depth.
    _MATRIX view;
    view.Identity();
    view.m[1][1] = 0.0f;
    view.m[1][2] = 1.0f;
    view.m[2][1] = -1.0f;
    view.m[2][2] = 0.0f;
    const _MATRIX projection = NearFarProjection();
    device.SetViewMatrix(&view);
    device.SetProjectionMatrix(&projection);
    struct Case
    {
        float hour;
        uint32_t colour;
    };
    // Keys 0 (0, 0, 0.4), 6 (1, 0.4, 0.2), 12 (0.3, 0.6, 1), 18 (0.6, 0.2, 0.4).
    const Case cases[] = {
        {0.0f, 0xFF000066}, {9.0f, 0xFFA67F99}, {12.0f, 0xFF4C99FF}, {15.0f, 0xFF7266B2}, {21.0f, 0xFF4C1966},
    };
    for (const Case& c : cases)
    {
        sky.SetTimeOfDay(c.hour);
        device.Clear(1);
        sky.Render();
        EXPECT_TRUE(ColourNear(Pixel(400, 300) | 0xFF000000u, c.colour, 3))
            << "hour " << c.hour << std::hex << " got " << Pixel(400, 300);
        EXPECT_TRUE(ColourNear(Pixel(100, 500) | 0xFF000000u, c.colour, 3)) << "hour " << c.hour;
    }
}
} // namespace
