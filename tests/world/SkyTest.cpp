// The sky: reading its settings, the clock of the day, fog fades and the
// colours of the hour, the fog colour read back from the real device.

#include "world/Sky.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/files/Files.h"
#include "render/Camera.h"
#include "render/Shaders.h"
#include "render/lights/Lights.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/RenderSpriteDevice.h"
#include "render/text/SpriteRender.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "support/devices/DeviceFixtures.h"
#include "support/devices/ShaderSearchPath.h"
#include "support/devices/SheetBytes.h"
#include "support/files/SkyRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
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
    // Night vision recolours the sky though the hour stands still.
    const CColour day = sky.GetColour(SKY_SKY);
    sky.SetNightVision(1);
    sky.UpdateColours();
    CColour night = day;
    night.ToNightVision();
    EXPECT_FLOAT_EQ(sky.GetColour(SKY_SKY).g, night.g);
    EXPECT_FLOAT_EQ(sky.GetColour(SKY_SKY).r, night.r);
    sky.SetNightVision(0);
    sky.UpdateColours();
    EXPECT_FLOAT_EQ(sky.GetColour(SKY_SKY).r, day.r);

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

TEST_F(SkyRenderTest, FogColourAtChosenHours)
{
    CGameClock clock;
    CSky sky(&device, nullptr, nullptr, nullptr, nullptr, &clock);
    // Applying a record gives the renderer its fog at once: the distances and
    // the fog key of the hour (12: 0.6, 0.8, 1).
    sky.Apply(ReadSky(SkyText(1000, 8000, 12)));
    uint32_t fogColour = 0;
    float fogStart = 0, fogEnd = 0, density = 0;
    device.GetFog(&fogColour, &fogStart, &fogEnd, &density);
    EXPECT_EQ(fogColour | 0xFF000000u, 0xFF99CCFFu);
    EXPECT_FLOAT_EQ(fogStart, 1000.0f);
    EXPECT_FLOAT_EQ(fogEnd, 8000.0f);
    sky.SetFog(10.0f, 30.0f);
    UseFoggedFlatDrawing();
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
        device.Clear(1);
        DrawScreenFillingSquare(50.0f, 0xFFFFFFFF);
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
// A sky of one layer at a height with its east, sky and west colour keys.
std::string OneLayerSkyText(int32_t height, const char* east, const char* sky, const char* west)
{
    const std::string layer = "SKYTEXTURE clouds SKYTILEFACTOR 1 SKYFIXEDY 0 SKYSPEED 0 0 0 SKYCURVATURE 0 "
                              "SKYHEIGHT " +
                              std::to_string(height) + " LAYERFLAGS 0\n";
    const std::string off = "SKYTEXTURE UNDEFINED SKYTILEFACTOR 1 SKYFIXEDY 0 SKYSPEED 0 0 0 SKYCURVATURE 0 "
                            "SKYHEIGHT 20 LAYERFLAGS 0\n";
    std::string text = "FOGSTART 10 FOGSTOP 600 XFOGSTART 10 XFOGSTOP 600\n" + layer + off;
    const char* plain = " 0.1 0.2 0.3 1 K 0.1 0.2 0.3 1 K 0.1 0.2 0.3 1 K 0.1 0.2 0.3 1\n";
    for (const char* group : {"SUNAMBCOL", "SUNDIFCOL", "FOGCOL", "FLARECOL"})
        text += std::string(group) + plain;
    text += std::string("EASTCOL") + east + "SKYCOL" + sky + "WESTCOL" + west;
    text += "TIMEOFDAY 12 SKYFLASH 0 A 10 B 20 C 4 D 10 E 0.5 F 1\n25 0.6\n";
    return text;
}

// A sky whose east, sky and west keys agree, so that every vertex of a layer
// takes the sky colour of the hour.
std::string LayerSkyText()
{
    const char* sky = " 0 0 0.4 1 K 1 0.4 0.2 1 K 0.3 0.6 1 1 K 0.6 0.2 0.4 1\n";
    return OneLayerSkyText(20, sky, sky, sky);
}

TEST_F(SkyRenderTest, SkyColoursAtChosenHoursReadBack)
{
    CGameClock clock;
    CSky sky(&device, nullptr, nullptr, nullptr, nullptr, &clock);
    sky.Apply(ReadSky(LayerSkyText()));
    // 8 x 8 under the renderer's shader option, else 32 x 32.
    ASSERT_EQ(sky.GetLayer(0).GetSize(), (device.GetOptionFlags() & 0x20) ? 8 : 32);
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
    // The cloud layers draw both their faces; what the world draws after them
    // culls its back faces again.
    device.SetCullMode(D3DCULL_CCW);
    sky.Render();
    EXPECT_EQ(device.SetCullMode(D3DCULL_CCW), uint32_t(D3DCULL_CCW));
}
} // namespace

namespace
{
// The long draw distance: forced distances, or the extended ones with the
// scale learnt once and then applied to later reads.
TEST(SkyTest, LongDrawDistanceFog)
{
    const std::string text = "FOGSTART 1000 FOGSTOP 4000 XFOGSTART 2000 XFOGSTOP 12000\n"
                             "SKYTEXTURE UNDEFINED A 1 B 0 C 0 0 0 D 0 E 10 F 0\n"
                             "SKYTEXTURE UNDEFINED A 1 B 0 C 0 0 0 D 0 E 10 F 0\n";
    ResetSkyFogControls();
    SkySettings record = ReadSky(text, 93);
    EXPECT_FLOAT_EQ(record.fogStop, 4000.0f);
    EXPECT_FLOAT_EQ(g_SkyFogControls.scale, 1.0f);

    ResetSkyFogControls();
    g_SkyFogControls.longDrawDistance = 1;
    record = ReadSky(text, 93);
    EXPECT_FLOAT_EQ(record.fogStart, 2000.0f);
    EXPECT_FLOAT_EQ(record.fogStop, 12000.0f);
    EXPECT_FLOAT_EQ(g_SkyFogControls.scale, 3.0f);
    // The next sky settings of the level take the known scale.
    record =
        ReadSky("FOGSTART 500 FOGSTOP 2000 XFOGSTART 0 XFOGSTOP 0\n" + text.substr(text.find('\n') + 1), 93);
    EXPECT_FLOAT_EQ(record.fogStart, 1500.0f);
    EXPECT_FLOAT_EQ(record.fogStop, 6000.0f);

    g_SkyFogControls.startOverride = 3000.0f;
    g_SkyFogControls.endOverride = 9000.0f;
    record = ReadSky(text, 93);
    EXPECT_FLOAT_EQ(record.fogStart, 3000.0f);
    EXPECT_FLOAT_EQ(record.fogStop, 9000.0f);
    // A forced near fog too close to the far one is corrected like a read one.
    g_SkyFogControls.startOverride = 8800.0f;
    LogCapture log;
    record = ReadSky(text, 93);
    EXPECT_FLOAT_EQ(record.fogStart, 8500.0f);
    ResetSkyFogControls();
}

// The flash cycle on a driven clock, its phases scheduled through the hook.
struct Scheduled
{
    uint32_t delay, cycle;
};
std::vector<Scheduled> g_Scheduled;
int32_t RecordSchedule(uint32_t delayMs, uint32_t cycle)
{
    g_Scheduled.push_back({delayMs, cycle});
    return 1;
}

TEST(SkyFlashTest, RisingAndFallingPhases)
{
    CGameClock clock;
    CSky sky(nullptr, nullptr, nullptr, nullptr, nullptr, &clock);
    g_pSky = &sky;
    g_pfnScheduleSkyFlash = RecordSchedule;
    g_Scheduled.clear();
    SkySettings record = DefaultSky(12.0f);
    record.flashBrightnessMin = record.flashBrightnessMax = 0.2f;
    record.flashDurationMin = record.flashDurationMax = 4.0f;
    sky.Apply(record);
    // The first phase waits 10 to 20 seconds.
    ASSERT_EQ(g_Scheduled.size(), 1u);
    EXPECT_GE(g_Scheduled[0].delay, 10000u);
    EXPECT_LE(g_Scheduled[0].delay, 20000u);
    EXPECT_EQ(sky.GetFlashBrightness(), 0.0f);
    const CColour noon = sky.GetColour(SKY_SKY);

    clock.m_Time = 5000;
    CSky::FlashTimer(g_Scheduled[0].cycle);
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_RISING));
    ASSERT_EQ(g_Scheduled.size(), 2u);
    EXPECT_NEAR(sky.GetFlashBrightness(), 0.0f, 1e-6);
    clock.m_Time = 7000; // halfway through 4 seconds
    EXPECT_NEAR(sky.GetFlashBrightness(), 0.1f, 1e-5);
    clock.m_Time = 9000;
    EXPECT_NEAR(sky.GetFlashBrightness(), 0.2f, 1e-5);
    clock.m_Time = 15000; // held until the falling phase
    EXPECT_NEAR(sky.GetFlashBrightness(), 0.2f, 1e-5);
    sky.UpdateColours();
    EXPECT_NEAR(sky.GetColour(SKY_SKY).r, std::min(1.0f, noon.r + 0.2f), 1e-5);
    EXPECT_NEAR(sky.GetColour(SKY_FLARE).r, record.colours[SKY_FLARE][2].r, 1e-5);

    CSky::FlashTimer(g_Scheduled[1].cycle);
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_FALLING));
    EXPECT_NEAR(sky.GetFlashBrightness(), 0.2f, 1e-5);
    clock.m_Time = 16000; // a quarter: (sin(pi/4 - pi/2) + 1) / 2 of the way down
    EXPECT_NEAR(sky.GetFlashBrightness(), 0.2f - 0.2f * (std::sin(-3.14159265f / 4.0f) + 1.0f) * 0.5f, 1e-5);
    clock.m_Time = 19000;
    EXPECT_NEAR(sky.GetFlashBrightness(), 0.0f, 1e-6);
    // Nothing by night.
    clock.m_Time = 16000;
    sky.SetTimeOfDay(20.0f);
    EXPECT_EQ(sky.GetFlashBrightness(), 0.0f);

    // A new sky restarts the cycle; a callback of the old one does nothing.
    const uint32_t old = g_Scheduled.back().cycle;
    sky.Apply(record);
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_NONE));
    CSky::FlashTimer(old);
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_NONE));
    CSky::FlashTimer(g_Scheduled.back().cycle);
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_RISING));
    // A sky without flashes schedules none.
    g_Scheduled.clear();
    record.flashEnabled = 0;
    sky.Apply(record);
    EXPECT_TRUE(g_Scheduled.empty());
    g_pfnScheduleSkyFlash = nullptr;
    g_pSky = nullptr;
}

// Keeps the device in a known state for the sky draws that follow.
void LookStraightUp(CRenderDevice& device, CCamera* camera, float farDistance)
{
    _MATRIX view;
    view.Identity();
    if (camera)
    {
        for (float pitch : {-90.0f, 90.0f})
        {
            camera->SetView(FVEC3(0, 0, 0), FVEC3(pitch, 0, 0));
            if (camera->GetForward().y > 0.99f)
                break;
        }
        view = camera->GetViewMatrix();
    }
    else
    {
        view.m[1][1] = 0.0f;
        view.m[1][2] = 1.0f;
        view.m[2][1] = -1.0f;
        view.m[2][2] = 0.0f;
    }
    _MATRIX projection = NearFarProjection();
    projection.m[2][2] = farDistance / (farDistance - 1.0f);
    projection.m[3][2] = -farDistance / (farDistance - 1.0f);
    device.SetViewMatrix(&view);
    device.SetProjectionMatrix(&projection);
}

// The alpha blend of a colour over the frame, channel by channel.
uint32_t Over(uint32_t frame, uint32_t colour)
{
    const uint32_t a = colour >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t f = (frame >> shift) & 0xFF, c = (colour >> shift) & 0xFF;
        out |= ((c * a + f * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

TEST_F(SkyRenderTest, SunByDayMoonByNightAndTheGlowInNightVision)
{
    constexpr uint32_t BACKGROUND = 0xFF203040;
    CTextureManager textures;
    CCamera camera;
    CRenderSpriteDevice sprites(&device, &camera, &textures, nullptr);
    // One white page: the sun 64 sheet pixels wide, the moon 16, the glow 48.
    std::vector<uint16_t> white(64 * 64, 0xFFFF);
    ASSERT_NE(sprites.AddMemoryTexture("skybodies", 64, 64, white.data(), 64, nullptr), nullptr);
    const std::string bytes =
        MakeSheetBytes(1, {"skybodies"},
                       {{0, 0, 0, 64, 64, -32, -32}, {0, 0, 0, 16, 16, -8, -8}, {0, 0, 0, 48, 48, -24, -24}});
    CSpriteRender sheet(&sprites);
    ASSERT_EQ(sheet.ReadFromMemory("skybodies.img", reinterpret_cast<const uint8_t*>(bytes.data()),
                                   uint32_t(bytes.size()), 0),
              1);
    CGameClock clock;
    CSky sky(&device, nullptr, nullptr, nullptr, nullptr, &clock);
    sky.Apply(ReadSky(SkyText(1000, 8000, 12)));
    sky.SetSprites(&sheet, 0, 1, 2);
    LookStraightUp(device, &camera, 100000.0f);
    device.SetClearColour(BACKGROUND);
    // Sun sprite: 64 x 12.5 = 800 units across at 10000, so 12 pixels either
    // side of the centre; the moon 3; the glow 9.
    struct Case
    {
        float hour;
        int32_t nightVision;
        uint32_t centre, eightOff, elevenOff;
    };
    const uint32_t sunNight = Over(Over(BACKGROUND, CSky::NIGHT_SUN_COLOUR), CSky::NIGHT_SUN_COLOUR);
    const uint32_t moonNight = Over(Over(BACKGROUND, CSky::NIGHT_MOON_COLOUR), CSky::NIGHT_MOON_COLOUR);
    const Case cases[] = {
        {12.0f, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0.0f, 0, 0xFFFFFFFF, BACKGROUND, BACKGROUND},
        {12.0f, 1, sunNight, sunNight, Over(BACKGROUND, CSky::NIGHT_SUN_COLOUR)},
        {0.0f, 1, moonNight, Over(BACKGROUND, CSky::NIGHT_MOON_COLOUR), BACKGROUND},
    };
    for (const Case& c : cases)
    {
        sky.SetTimeOfDay(c.hour);
        sky.SetNightVision(c.nightVision);
        device.Clear(1);
        sky.Render();
        EXPECT_TRUE(ColourNear(Pixel(400, 300) | 0xFF000000u, c.centre, 3)) << c.hour << " " << c.nightVision;
        EXPECT_TRUE(ColourNear(Pixel(408, 300) | 0xFF000000u, c.eightOff, 3))
            << c.hour << " " << c.nightVision;
        EXPECT_TRUE(ColourNear(Pixel(400, 311) | 0xFF000000u, c.elevenOff, 3))
            << c.hour << " " << c.nightVision;
        EXPECT_TRUE(ColourNear(Pixel(400, 330) | 0xFF000000u, BACKGROUND, 3))
            << c.hour << " " << c.nightVision;
    }
    // A view whose far plane lies at 100 still sees the sun 10000 out: the
    // sky pass pushes the plane out and gives the view its own back.
    LookStraightUp(device, &camera, 100.0f);
    sky.SetTimeOfDay(12.0f);
    sky.SetNightVision(0);
    device.Clear(1);
    sky.Render();
    EXPECT_TRUE(ColourNear(Pixel(400, 300) | 0xFF000000u, 0xFFFFFFFF, 3));
    EXPECT_FLOAT_EQ(device.GetProjectionMatrix()->m[2][2], 100.0f / 99.0f);
    EXPECT_FLOAT_EQ(device.GetProjectionMatrix()->m[3][2], -100.0f / 99.0f);
}

TEST(SkyTest, BodiesFollowTheMainLight)
{
    // Sunrise in the east (-x), noon overhead, the moon high after 19:12.
    FVEC3 d = CSky::BodyDirection(CSky::ComputeDayLight(6.5f));
    EXPECT_LT(d.x, -0.9f);
    EXPECT_GT(d.y, 0.0f);
    d = CSky::BodyDirection(CSky::ComputeDayLight(12.0f));
    EXPECT_NEAR(d.y, 1.0f, 1e-5);
    d = CSky::BodyDirection(CSky::ComputeDayLight(17.5f));
    EXPECT_GT(d.x, 0.9f);
    d = CSky::BodyDirection(CSky::ComputeDayLight(19.5f));
    EXPECT_NEAR(d.y, 1.0f, 1e-5);
    for (float hour : {0.0f, 3.0f, 7.0f, 9.0f, 15.0f, 21.0f})
    {
        d = CSky::BodyDirection(CSky::ComputeDayLight(hour));
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5) << hour;
    }
}

// A high layer whose east, sky and west colours differ: red, green, blue.
std::string SpreadSkyText()
{
    return OneLayerSkyText(5000, " 1 0 0 1 K 1 0 0 1 K 1 0 0 1 K 1 0 0 1\n",
                           " 0 1 0 1 K 0 1 0 1 K 0 1 0 1 K 0 1 0 1\n",
                           " 0 0 1 1 K 0 0 1 1 K 0 0 1 1 K 0 0 1 1\n");
}

// The sky vertex shader spreads the colours over the grid as the vertex
// colours do without it.
TEST_F(SkyRenderTest, SkyShaderSpreadsTheColoursLikeTheVertices)
{
    device.SetFeatureFlags(0x20);
    ASSERT_TRUE(device.GetOptionFlags() & 0x20);
    CVertexShaderManager shaders(&device, 4);
    {
        const ShaderSearchPath shaderFolder;
        ASSERT_EQ(shaderFolder.Loaded(), 1);
        ASSERT_EQ(shaders.AddShader(g_SkyShaderName, g_SkyDeclaration), 0);
    }
    ASSERT_NE(shaders.GetShader(0)->m_pShader, nullptr);

    CGameClock clock;
    CSky sky(&device, nullptr, nullptr, nullptr, nullptr, &clock);
    const SkySettings record = ReadSky(SpreadSkyText());
    LookStraightUp(device, nullptr, 100000.0f);
    const int32_t xs[] = {100, 200, 330, 400, 470, 600, 700};
    std::vector<uint32_t> withShader, without;

    device.SetShaderManagers(&shaders, nullptr);
    sky.Apply(record);
    ASSERT_EQ(sky.UsesShader(), 1);
    ASSERT_EQ(sky.GetLayer(0).GetSize(), 8);
    // The shader spreads the colours: the vertices keep theirs.
    EXPECT_EQ(sky.GetLayer(0).GetVertices()[0].colour, 0xFFFFFFFFu);
    device.Clear(1);
    sky.Render();
    for (int32_t x : xs)
        withShader.push_back(Pixel(uint32_t(x), 300) | 0xFF000000u);

    device.SetShaderManagers(nullptr, nullptr);
    sky.Apply(record);
    ASSERT_EQ(sky.UsesShader(), 0);
    device.Clear(1);
    sky.Render();
    for (int32_t x : xs)
        without.push_back(Pixel(uint32_t(x), 300) | 0xFF000000u);

    for (size_t i = 0; i < without.size(); ++i)
        EXPECT_TRUE(ColourNear(withShader[i], without[i], 3)) << "x " << xs[i];
    // East to the left, red; west to the right, blue.
    EXPECT_GT((without.front() >> 16) & 0xFF, 0x80u);
    EXPECT_GT(without.back() & 0xFF, 0x80u);
    EXPECT_GT((without[3] >> 8) & 0xFF, 0xC0u);
}
} // namespace

namespace
{
// The light set's sun light follows the sun or moon of the hour, with the
// sun colours of the hour, faded within 25 minutes of 6 and 18.
TEST_F(SkyRenderTest, MainLightFollowsTheHour)
{
    CLights lights(16);
    lights.CreateStandardLights();
    ASSERT_NE(lights.GetSunLight(), LIGHT_NONE);
    device.SetLights(&lights);
    CGameClock clock;
    CSky sky(&device, nullptr, nullptr, nullptr, nullptr, &clock);
    // Sun ambient keys 0.1 0.2 0.3; sun diffuse the same.
    sky.Apply(ReadSky(SkyText(1000, 8000, 9)));
    for (float hour : {0.5f, 6.0f + 10.0f / 60.0f, 9.0f, 12.0f, 17.9f, 21.0f})
    {
        sky.SetTimeOfDay(hour);
        sky.Render();
        const LightRecord* sun = lights.GetLight(lights.GetSunLight());
        const FVEC3 towards = CSky::BodyDirection(CSky::ComputeDayLight(hour));
        EXPECT_NEAR(sun->hardware.Direction.x, -towards.x, 1e-4) << hour;
        EXPECT_NEAR(sun->hardware.Direction.y, -towards.y, 1e-4) << hour;
        EXPECT_NEAR(sun->hardware.Direction.z, -towards.z, 1e-4) << hour;
        const float scale = CSky::ComputeDayLight(hour).scale;
        EXPECT_NEAR(sun->hardware.Ambient.r, 0.1f * scale, 1e-5) << hour;
        EXPECT_NEAR(sun->hardware.Ambient.b, 0.3f * scale, 1e-5) << hour;
        EXPECT_NEAR(sun->hardware.Diffuse.g, 0.2f * scale, 1e-5) << hour;
        EXPECT_NEAR(sun->hardware.Diffuse.a, 1.0f, 1e-5) << hour;
    }
    // Ten minutes after 6 the light is at 0.4 of its colour.
    sky.SetTimeOfDay(6.0f + 10.0f / 60.0f);
    sky.Render();
    EXPECT_NEAR(lights.GetLight(lights.GetSunLight())->hardware.Diffuse.r, 0.04f, 1e-5);
    device.SetLights(nullptr);
}
} // namespace

namespace
{
// Looking into the sun, the main light's diffuse colour gives way to the
// view's lens flare by the flare factor; looking away it keeps its colour.
TEST_F(SkyRenderTest, DiffuseGivesWayToTheSunsFlare)
{
    CLights lights(16);
    lights.CreateStandardLights();
    device.SetLights(&lights);
    CGameClock clock;
    CSky sky(&device, nullptr, nullptr, nullptr, nullptr, &clock);
    // Flare angle 30, factor 0.5; sun diffuse 0.1 0.2 0.3 at every key.
    sky.Apply(ReadSky(SkyText(1000, 8000, 12)));
    CCamera camera;
    LookStraightUp(device, &camera, 100000.0f);
    camera.UpdateViewVolume();
    camera.Publish();
    sky.SetCamera(&camera);
    CScreenEffects effects(0);
    effects.SetDevice(&device);
    effects.SetLensFlare(nullptr, 0, 2.0f);
    effects.SetWorldTests([](const FVEC3&, const FVEC3&) { return 1; }, []() { return 0; });
    // The view's effects and the light set, given back however the test ends.
    struct Restore
    {
        CScreenEffects* kept = g_pViewScreenEffects[0];
        CRenderDevice* device;
        ~Restore()
        {
            g_pViewScreenEffects[0] = kept;
            device->SetLights(nullptr);
        }
    } restore{g_pViewScreenEffects[0], &device};
    g_pViewScreenEffects[0] = &effects;
    // The noon sun overhead: the flare rises by twice its rate a second.
    const LightRecord* sun = lights.GetLight(lights.GetSunLight());
    sky.Render();
    effects.DrawSunFlare(
        FVEC3(sun->hardware.Direction.x, sun->hardware.Direction.y, sun->hardware.Direction.z), 0.1f);
    ASSERT_NEAR(effects.GetFlareBrightness(), 0.4f, 1e-4);
    sky.Render();
    EXPECT_NEAR(sun->hardware.Diffuse.g, 0.2f * (1.0f - 0.5f * 0.4f), 1e-5);
    EXPECT_NEAR(sun->hardware.Ambient.g, 0.2f, 1e-5);
    // Looking along the horizon the sun lies outside the flare angle.
    camera.SetView(FVEC3(0, 0, 0), FVEC3(0, 0, 0));
    camera.UpdateViewVolume();
    sky.Render();
    EXPECT_NEAR(sun->hardware.Diffuse.g, 0.2f, 1e-5);
}
} // namespace
