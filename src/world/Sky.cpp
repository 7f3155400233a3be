/*
 * Runs a level's sky: it reads the settings from text, moves the time of day and the fog, and
 * draws two textured layers with the sun or moon behind the world. Read fills a SkySettings record
 * and Apply copies it into CSky, builds the layer grids and restarts the flashes. After that
 * Update advances the hour and the fog fades, and Render turns the hour into colours, world light
 * and draw calls. Flashes run beside this through a scheduled callback that is matched by a cycle
 * number. The global fog controls act while a record is read, so they must be set before Read.
 */
#include "world/Sky.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "render/RenderModes.h"
#include "render/Shaders.h"
#include "render/lights/Lights.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/SpriteRender.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"

#include <cmath>
#include <cstring>
#include <vector>

CSky* g_pSky = nullptr;
// The functions below just store into this struct. ApplyDrawDistance uses the values when a record
// is read, so changing them leaves a fog that is already applied as it is.
SkyFogControls g_SkyFogControls = {0, -1.0f, -1.0f, 0.0f};
// While this is null no flash is scheduled; both places that call it test it first. It gets the
// cycle number so that FlashTimer can tell a current callback from a stale one.
int32_t (*g_pfnScheduleSkyFlash)(uint32_t delayMs, uint32_t cycle) = nullptr;

void ResetSkyFogControls()
{
    g_SkyFogControls = {0, -1.0f, -1.0f, 0.0f};
}

void SetFogDistanceScale(float scale)
{
    g_SkyFogControls.scale = scale;
}

void SetFogStartOverride(float distance)
{
    g_SkyFogControls.startOverride = distance;
}

void SetFogEndOverride(float distance)
{
    g_SkyFogControls.endOverride = distance;
}

void SetFogOverrideEnabled(int32_t on)
{
    g_SkyFogControls.longDrawDistance = on;
}

namespace
{
constexpr float DEGREES = 3.14159265f / 180.0f;
// Position, diffuse colour and one texture coordinate pair, as Direct3D 9 numbers them.
constexpr uint32_t SKY_FVF = 0x142;
// Twelve bytes of position, four of packed colour and eight of texture coordinates. SKY_FVF
// describes this same layout to the device and DrawLayers passes the size as the stride, so a new
// field must change the format too.
static_assert(sizeof(SkyVertex) == 24, "a sky vertex is 24 bytes");

// clang-format off
const CColour DEFAULT_COLOURS[SKY_GROUPS][SKY_COLOUR_KEYS] = {
    {{0.15f, 0.15f, 0.2f, 1}, {0.15f, 0.15f, 0.15f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.15f, 0.15f, 0.15f, 1}},
    {{0.15f, 0.15f, 0.7f, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}},
    {{0, 0, 0, 1}, {0.5f, 0.5f, 0, 1}, {0.7f, 0.7f, 0.7f, 1}, {0.5f, 0, 0, 1}},
    {{0.1f, 0.1f, 0.5f, 1}, {1, 0, 0, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}},
    {{0.2f, 0.2f, 0.7f, 1}, {1, 0, 0, 1}, {1, 1, 1, 1}, {0.2f, 0.2f, 0.7f, 1}},
    {{0.2f, 0.2f, 0.7f, 1}, {0.2f, 0.2f, 0.2f, 1}, {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}},
    {{0.2f, 0.2f, 0.7f, 1}, {0.2f, 0.2f, 0.7f, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}},
};
// clang-format on

// The renderer's shader option: an 8 x 8 sky grid, and the sky vertex shader
// where the device runs it.
constexpr uint32_t SHADER_OPTION = 0x20;
constexpr int32_t GRID_SIZE = 32;
constexpr int32_t SHADER_GRID_SIZE = 8;
// The sky shader's registers: east, sky and west colours from c5, the
// column mapping at c8, the texture offset at c9.
constexpr uint32_t SKY_SHADER_COLOURS = 5;
constexpr uint32_t SKY_SHADER_MAPPING = 8;
constexpr uint32_t SKY_SHADER_OFFSET = 9;
// Registers c0 to c9 of four floats each, sent in a single call, so the array in
// SetShaderConstants holds 40 floats.
constexpr uint32_t SKY_SHADER_REGISTERS = 10;

// The fog distances for the draw distance: at the long one the forced
// distances, or the extended ones (the scale learnt once), or the known
// scale; at the normal one the scale is 1.
void ApplyDrawDistance(SkySettings& record)
{
    SkyFogControls& controls = g_SkyFogControls;
    if (!controls.longDrawDistance)
    {
        controls.scale = 1.0f;
        return;
    }
    // Forced distances count only as a pair: the start may be 0 but the end must be above 0, so a
    // negative value in either one means not set.
    if (controls.startOverride >= 0.0f && controls.endOverride > 0.0f)
    {
        record.fogStart = controls.startOverride;
        record.fogStop = controls.endOverride;
    }
    else if (!(controls.scale > 0.0f))
    {
        // The ratio is kept for later records. A stop of 10000 with an extended stop of 15000
        // gives 1.5, and the next record with a stop of 8000 then gets 12000 from the last branch.
        // A stop of 0 would divide by zero, so it gives 1.
        controls.scale = record.fogStop > 0.0f ? record.extendedFogStop / record.fogStop : 1.0f;
        record.fogStart = record.extendedFogStart;
        record.fogStop = record.extendedFogStop;
    }
    else
    {
        record.fogStart *= controls.scale;
        record.fogStop *= controls.scale;
    }
}

// Seconds between the bounds as the timed callback ring counts them.
uint32_t RandomDelayMs(float low, float high)
{
    const float delay = RandomFloatRange(low, high);
    // The test keeps a negative delay out of the unsigned conversion, which is undefined for it.
    // 2.5 seconds become 2500.
    return delay > 0.0f ? uint32_t(delay * 1000.0f) : 0u;
}

// A perspective projection (depth 0 at near, 1 at far, as Direct3D 9 builds
// them) with its far plane moved out to far; false for any other matrix or a
// far plane already beyond it.
bool PushFarPlane(const _MATRIX& projection, float far, _MATRIX& out)
{
    const float q = projection.m[2][2];
    // These three signs mark a left-handed perspective matrix: w is taken from z, far/(far - near)
    // is above 1, and the translation term is negative. The divisions below rely on them, as q - 1
    // must not be 0.
    if (projection.m[2][3] != 1.0f || !(q > 1.0f) || !(projection.m[3][2] < 0.0f))
        return false;
    const float nearDistance = -projection.m[3][2] / q;
    // With near 1 and far 5, q is 1.25 and the translation term is -1.25. That gives back a near
    // of 1.25 / 1.25 = 1 and a far of 1.25 * 1 / 0.25 = 5.
    const float farDistance = q * nearDistance / (q - 1.0f);
    if (farDistance >= far || !(far > nearDistance))
        return false;
    out = projection;
    out.m[2][2] = far / (far - nearDistance);
    out.m[3][2] = -nearDistance * far / (far - nearDistance);
    return true;
}

// Clamps only at the top, which is enough because the caller passes a flash above 0: 0.8 with a
// flash of 0.5 gives 1, not 1.3.
float Brighten(float channel, float flash)
{
    return channel + flash > 1.0f ? 1.0f : channel + flash;
}

// A value after its keyword (any token is accepted as the keyword).
float ReadFloat(char** cursor)
{
    char keyword[TEXTSCAN_WORD_SIZE];
    float value = 0.0f;
    sscanf1(cursor, "%s%f", keyword, &value);
    return value;
}

int32_t ReadInt(char** cursor)
{
    char keyword[TEXTSCAN_WORD_SIZE];
    int32_t value = 0;
    sscanf1(cursor, "%s%d", keyword, &value);
    return value;
}

// Starts as opaque black, so a channel that the scan leaves untouched keeps a defined value.
CColour ReadColour(char** cursor)
{
    char keyword[TEXTSCAN_WORD_SIZE];
    CColour c(0, 0, 0, 1);
    sscanf1(cursor, "%s%f%f%f%f", keyword, &c.r, &c.g, &c.b, &c.a);
    return c;
}

void ReadGroup(char** cursor, CColour* keys)
{
    for (int32_t k = 0; k < SKY_COLOUR_KEYS; ++k)
        keys[k] = ReadColour(cursor);
}

// Reads fields strictly in the order of the text; the version decides which ones are there. A
// wrong version would shift each later read by some tokens.
void ReadLayer(char** cursor, int32_t version, SkyLayerSettings& layer)
{
    char name[TEXTSCAN_WORD_SIZE] = {};
    char keyword[TEXTSCAN_WORD_SIZE];
    sscanf1(cursor, "%s", keyword);
    ReadKeywordString(cursor, nullptr, name);
    layer.flags = 0;
    if (std::strcmp(name, "UNDEFINED") == 0)
    {
        // An undefined layer gets both an empty name and the off flag. Apply tests both, so a
        // layer whose name came out empty without the flag is not built either.
        layer.texture[0] = 0;
        layer.flags |= SKY_LAYER_OFF;
    }
    else
    {
        std::strncpy(layer.texture, name, SKY_TEXTURE_NAME - 1);
        // strncpy writes no terminator when the name fills the buffer, so the last byte is set
        // here and a longer name is cut.
        layer.texture[SKY_TEXTURE_NAME - 1] = 0;
    }
    layer.tileFactor = ReadFloat(cursor);
    layer.fixedY = ReadInt(cursor);
    // Older text has a colour here that is no longer used. It is still read, to move the cursor on
    // to the speed.
    if (version < 35)
        ReadColour(cursor);
    sscanf1(cursor, "%s%f%f%f", keyword, &layer.speed.x, &layer.speed.y, &layer.speed.z);
    layer.curvature = ReadFloat(cursor);
    layer.height = ReadFloat(cursor);
    if (version >= 93)
        layer.flags |= ReadInt(cursor);
}
} // namespace

// A time of -1 means that no fog fade is running and a sprite of -1 that there is none to draw.
// Both layers start off, so a new sky draws no layer until Apply has run.
CSky::CSky(CRenderDevice* device, CTextureManager* textures, CMaterialManager*, CItemArena*, COrderTable*,
           CGameClock* clock)
    : m_pDevice(device), m_pTextures(textures), m_pLayerPages(), m_pClock(clock), m_pCamera(nullptr),
      m_FogStart(0), m_BaseFogStart(0), m_FogEnd(0), m_BaseFogEnd(0), m_ExtendedFogStart(0),
      m_ExtendedFogEnd(0), m_FogStartTarget(0), m_FogEndTarget(0), m_FogStartRate(0), m_FogEndRate(0),
      m_FogStartTime(-1.0f), m_FogEndTime(-1.0f), m_Hour(12.0f), m_ColourHour(-1.0f), m_DaySpeed(0.0f),
      m_StopFlag(0), m_StopHour(0.0f), m_Layers(), m_Grids(), m_GridSize(32), m_FlashSettings(),
      m_FlareFactor(0.6f), m_FlareCosine(std::cos(25.0f * DEGREES)), m_FlareAngle(25.0f), m_DayLight(),
      m_NightVision(0), m_pSprites(nullptr), m_SunSprite(-1), m_MoonSprite(-1), m_GlowSprite(-1),
      m_FlashPhase(FLASH_NONE), m_FlashCycle(0), m_FlashStart(0), m_FlashDuration(0.0f), m_FlashPeak(0.0f),
      m_ColourFlash(0.0f)
{
    std::memcpy(m_Colours, DEFAULT_COLOURS, sizeof m_Colours);
    // Key 2 is the noon colour and the hour starts at 12, so the current colours are valid even
    // before the first UpdateColours.
    for (int32_t g = 0; g < SKY_GROUPS; ++g)
        m_Current[g] = m_Colours[g][2];
    m_Layers[0].flags = m_Layers[1].flags = SKY_LAYER_OFF;
    m_DayLight = ComputeDayLight(m_Hour);
}

CSky::~CSky() = default;

// Read calls this first, so settings that an older version of the text does not contain keep these
// values.
void CSky::SetDefaults(SkySettings& record)
{
    record = SkySettings{};
    std::memcpy(record.colours, DEFAULT_COLOURS, sizeof record.colours);
    record.layers[0].flags = record.layers[1].flags = SKY_LAYER_OFF;
    record.timeOfDay = 10.0f;
    record.flashEnabled = 1;
    record.flashDelayMin = 10.0f;
    record.flashDelayMax = 20.0f;
    record.flashDurationMin = 4.0f;
    record.flashDurationMax = 10.0f;
    record.flashBrightnessMin = 0.5f;
    record.flashBrightnessMax = 1.0f;
    record.flareAngle = 25.0f;
    record.flareFactor = 0.6f;
}

// Walks the text once, with each version test matching a block that was added or dropped. The
// distances are corrected in a fixed order: limit the stop, apply the draw distance, then enforce
// the gap between start and stop.
int32_t CSky::Read(char** cursor, int32_t version, SkySettings& record)
{
    SetDefaults(record);
    if (version < 35)
        ReadColour(cursor);
    record.fogStart = ReadFloat(cursor);
    record.fogStop = ReadFloat(cursor);
    if (version >= 72)
    {
        record.extendedFogStart = ReadFloat(cursor);
        record.extendedFogStop = ReadFloat(cursor);
    }
    else
    {
        // Text without extended distances uses the normal ones, taken before the limit below, so a
        // scale learnt from it is 1 unless the stop gets limited.
        record.extendedFogStart = record.fogStart;
        record.extendedFogStop = record.fogStop;
    }
    if (record.fogStop > MAX_FOG_STOP)
    {
        record.fogStop = MAX_FOG_STOP;
        if (record.fogStart >= MAX_FOG_STOP)
            record.fogStart = CLAMPED_FOG_START;
    }
    // Comes after the limit, so MAX_FOG_STOP holds for the distances from the text but not for
    // forced, extended or scaled ones.
    ApplyDrawDistance(record);
    ReadLayer(cursor, version, record.layers[0]);
    ReadLayer(cursor, version, record.layers[1]);
    if (version >= 33)
    {
        if (version < 35)
        {
            // Four colours that the defaults of the first three groups replace.
            for (int32_t k = 0; k < 4; ++k)
                ReadColour(cursor);
        }
        else
        {
            ReadGroup(cursor, record.colours[SKY_SUN_AMBIENT]);
            ReadGroup(cursor, record.colours[SKY_SUN_DIFFUSE]);
            ReadGroup(cursor, record.colours[SKY_FOG]);
        }
        ReadGroup(cursor, record.colours[SKY_FLARE]);
        ReadGroup(cursor, record.colours[SKY_EAST]);
        ReadGroup(cursor, record.colours[SKY_SKY]);
        ReadGroup(cursor, record.colours[SKY_WEST]);
        record.timeOfDay = ReadFloat(cursor);
    }
    if (version >= 83)
    {
        record.flashEnabled = ReadInt(cursor);
        record.flashDelayMin = ReadFloat(cursor);
        record.flashDelayMax = ReadFloat(cursor);
        record.flashDurationMin = ReadFloat(cursor);
        record.flashDurationMax = ReadFloat(cursor);
        record.flashBrightnessMin = ReadFloat(cursor);
        record.flashBrightnessMax = ReadFloat(cursor);
    }
    // Tested after the draw distance has been applied, so forced and scaled distances must keep
    // the gap as well. The start gives way and the stop stays, because the stop also sets the
    // camera's far plane.
    if (record.fogStart + MIN_FOG_GAP > record.fogStop)
    {
        LogWarning(
            "CSky::Read",
            "You MUST have a closer near fog than far fog,\ndon't set these equal as it breaks many gfx "
            "cards\n\n-forcing the problem to be fixed");
        record.fogStart = record.fogStop - MIN_FOG_GAP;
    }
    // This pair has no keyword in front of it, unlike the values above, so ReadFloat would take
    // the angle for a keyword.
    if (version >= 99)
        sscanf1(cursor, "%f%f", &record.flareAngle, &record.flareFactor);
    return 1;
}

// Reads into a local record, so an empty cursor or a failed read returns 0 and leaves the present
// sky as it was.
int32_t CSky::ReadAndApply(char** cursor, int32_t version)
{
    if (!cursor || !*cursor)
        return 0;
    SkySettings record;
    if (!Read(cursor, version, record))
        return 0;
    Apply(record);
    return 1;
}

// Replaces the whole state of the sky. Fog end and grid size must be set before the grids are
// built from them, and the flash settings before ResetFlashCycle reads them.
void CSky::Apply(const SkySettings& record)
{
    m_FogStart = m_BaseFogStart = record.fogStart;
    m_FogEnd = m_BaseFogEnd = record.fogStop;
    m_ExtendedFogStart = record.extendedFogStart;
    m_ExtendedFogEnd = record.extendedFogStop;
    m_Hour = record.timeOfDay;
    std::memcpy(m_Colours, record.colours, sizeof m_Colours);
    // Stops fades that are still running, which would otherwise pull the new fog towards the old
    // targets.
    m_FogStartTime = m_FogEndTime = -1.0f;
    m_Layers[0] = record.layers[0];
    m_Layers[1] = record.layers[1];
    m_FlashSettings = record;
    m_FlareAngle = record.flareAngle;
    m_FlareFactor = record.flareFactor;
    m_FlareCosine = std::cos(record.flareAngle * DEGREES);
    if (m_pDevice)
        m_GridSize = (m_pDevice->GetOptionFlags() & SHADER_OPTION) ? SHADER_GRID_SIZE : GRID_SIZE;
    for (int32_t i = 0; i < 2; ++i)
    {
        m_pLayerPages[i] = nullptr;
        if (m_Layers[i].texture[0] && !(m_Layers[i].flags & SKY_LAYER_OFF))
        {
            m_Grids[i].Build(m_Layers[i], m_FogEnd, m_GridSize);
            if (m_pTextures)
                m_pLayerPages[i] = m_pTextures->AddTexture(m_Layers[i].texture, 0);
        }
        else
        {
            m_Grids[i].Clear();
        }
    }
    // The day clock stays within 0 to 24, so -1 does not match it and UpdateColours cannot keep
    // the colours of the previous record. GiveFogColour comes last because it sends the fog colour
    // computed there.
    m_ColourHour = -1.0f;
    ResetFlashCycle();
    UpdateColours();
    ApplyFog();
    GiveFogColour();
}

void CSky::GiveFogColour()
{
    if (!m_pDevice)
        return;
    uint32_t colour = 0;
    float start = 0, end = 0, density = 0;
    // Fetches the present fog only for its density, which goes back unchanged; colour, start and
    // end are replaced by the sky's own.
    m_pDevice->GetFog(&colour, &start, &end, &density);
    m_pDevice->SetFog(m_Current[SKY_FOG].ToARGB(), m_FogStart, m_FogEnd, density);
}

void CSky::ResetFlashCycle()
{
    // The new number makes callbacks of earlier cycles stale. Without it two chains of callbacks
    // would run side by side after a second Apply and swap the phases twice as often.
    ++m_FlashCycle;
    m_FlashPhase = FLASH_NONE;
    m_FlashPeak = 0.0f;
    if (m_FlashSettings.flashEnabled && g_pfnScheduleSkyFlash)
        g_pfnScheduleSkyFlash(RandomDelayMs(m_FlashSettings.flashDelayMin, m_FlashSettings.flashDelayMax),
                              m_FlashCycle);
}

void CSky::FlashTimer(uint32_t cycle)
{
    // A callback of a cycle that a later Apply replaced does nothing.
    if (g_pSky && cycle == g_pSky->m_FlashCycle)
        g_pSky->RunFlashPhase();
}

// Each callback swaps the phase and schedules the next one under the same cycle number, so the
// chain keeps itself going. After a reset the phase is FLASH_NONE, so the first one is always
// rising.
void CSky::RunFlashPhase()
{
    const SkySettings& f = m_FlashSettings;
    if (!f.flashEnabled)
        return;
    m_FlashPhase = m_FlashPhase == FLASH_RISING ? FLASH_FALLING : FLASH_RISING;
    m_FlashStart = m_pClock ? m_pClock->m_Time : 0;
    m_FlashDuration = RandomFloatRange(f.flashDurationMin, f.flashDurationMax);
    // The falling phase starts from the brightness the rising one reached,
    // so the sky never jumps between the two.
    if (m_FlashPhase == FLASH_RISING)
        m_FlashPeak = RandomFloatRange(f.flashBrightnessMin, f.flashBrightnessMax);
    if (g_pfnScheduleSkyFlash)
        g_pfnScheduleSkyFlash(RandomDelayMs(f.flashDelayMin, f.flashDelayMax), m_FlashCycle);
}

// Eases between 0 and the peak along half a sine wave. Outside 6 to 18 hours it returns 0,
// although the phases go on changing.
float CSky::GetFlashBrightness() const
{
    if (m_FlashPhase == FLASH_NONE || m_Hour < 6.0f || m_Hour > 18.0f)
        return 0.0f;
    const uint32_t now = m_pClock ? m_pClock->m_Time : 0;
    float p = m_FlashDuration > 0.0f ? float(now - m_FlashStart) / 1000.0f / m_FlashDuration : 1.0f;
    // Held at 1 once the duration is over, so the sky stays at the peak, or at 0 after falling,
    // until the next callback.
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    // The sine runs from -1 to 1 as p goes from 0 to 1. With a peak of 0.8, p of 0.5 gives a sine
    // of 0 and a rise of 0.4.
    const float rise = (std::sin(3.14159265f * p - 1.5707963f) + 1.0f) * 0.5f * m_FlashPeak;
    return m_FlashPhase == FLASH_RISING ? rise : m_FlashPeak - rise;
}

// Starts from the last applied record, which supplies the flash settings and extended distances,
// then overwrites what may have moved since. In the middle of a fade the fog is saved as it
// stands.
void CSky::Backup(SkySettings& record) const
{
    record = m_FlashSettings;
    record.fogStart = m_FogStart;
    record.fogStop = m_FogEnd;
    record.timeOfDay = m_Hour;
    std::memcpy(record.colours, m_Colours, sizeof record.colours);
    record.layers[0] = m_Layers[0];
    record.layers[1] = m_Layers[1];
    record.flareAngle = m_FlareAngle;
    record.flareFactor = m_FlareFactor;
}

void CSky::ApplyFog()
{
    if (m_pDevice)
    {
        m_pDevice->SetFogStart(m_FogStart);
        m_pDevice->SetFogEnd(m_FogEnd);
    }
    // The camera sees no farther than the fog end, where geometry is fully fogged anyway. Render
    // has to push this plane out for the sky itself.
    if (m_pCamera)
        m_pCamera->SetFarDistance(m_FogEnd);
}

// Leaves the base distances from Apply alone, so SnapFog can return to them.
void CSky::SetFog(float start, float end)
{
    m_FogStart = start;
    m_FogEnd = end;
    ApplyFog();
}

void CSky::SnapFog()
{
    SetFog(m_BaseFogStart, m_BaseFogEnd);
}

// Going from 2000 to 5000 in 3 seconds gives a rate of 1000 per second, which Update applies frame
// by frame. Zero or negative seconds cancel a running fade and set the target at once, which also
// avoids dividing by zero.
void CSky::FadeFogStart(float target, float seconds)
{
    if (seconds > 0.0f)
    {
        m_FogStartTarget = target;
        m_FogStartRate = (target - m_FogStart) / seconds;
        m_FogStartTime = seconds;
        return;
    }
    m_FogStartTime = -1.0f;
    SetFog(target, m_FogEnd);
}

void CSky::FadeFogEnd(float target, float seconds)
{
    if (seconds > 0.0f)
    {
        m_FogEndTarget = target;
        m_FogEndRate = (target - m_FogEnd) / seconds;
        m_FogEndTime = seconds;
        return;
    }
    m_FogEndTime = -1.0f;
    SetFog(m_FogStart, target);
}

// Only arms the stop. Update sets the day speed to 0 in the first frame whose hour is past this
// one, so the clock halts slightly after it.
void CSky::StopTimeAt(float hour)
{
    m_StopFlag = 1;
    m_StopHour = hour;
}

void CSky::Update()
{
    const float dt = m_pClock ? m_pClock->GetFrameDelta() : 0.0f;
    // The day speed is game seconds per real second: at 60, one second of frame time moves the
    // hour by 1/60, a game minute. Without a clock the step is 0 and nothing moves.
    float hour = m_Hour + dt / 3600.0f * m_DaySpeed;
    if (hour < 0.0f || hour > 24.0f)
        hour = 0.0f;
    bool faded = false;
    if (m_FogStartTime >= 0.0f)
    {
        m_FogStartTime -= dt;
        if (m_FogStartTime > 0.0f)
            m_FogStart += m_FogStartRate * dt;
        else
        {
            // The last step takes the target itself, so rounding in the summed steps and an
            // overlong frame leave no error.
            m_FogStart = m_FogStartTarget;
            m_FogStartTime = -1.0f;
        }
        faded = true;
    }
    if (m_FogEndTime >= 0.0f)
    {
        m_FogEndTime -= dt;
        if (m_FogEndTime > 0.0f)
            m_FogEnd += m_FogEndRate * dt;
        else
        {
            m_FogEnd = m_FogEndTarget;
            m_FogEndTime = -1.0f;
        }
        faded = true;
    }
    if (faded)
        ApplyFog();
    m_Hour = hour;
    if (m_StopFlag && m_Hour > m_StopHour)
    {
        m_DaySpeed = 0.0f;
        m_StopFlag = 0;
    }
}

// Blends each group between two keys that lie six hours apart. It returns early while hour and
// flash are unchanged, as spreading the colours over the grids touches their vertices.
void CSky::UpdateColours()
{
    const float flash = GetFlashBrightness();
    if (m_Hour == m_ColourHour && flash == m_ColourFlash)
        return;
    m_ColourHour = m_Hour;
    m_ColourFlash = flash;
    const float sixths = m_Hour / 6.0f;
    const int32_t whole = int32_t(sixths);
    const float t = sixths - float(whole);
    // At 15 hours sixths is 2.5, so key 2 blends half way to key 3. At 21 hours key 3 blends
    // towards key 0, and an hour of exactly 24 lands on key 0 again. The second modulo keeps a
    // negative hour inside the array.
    const int32_t k = ((whole % SKY_COLOUR_KEYS) + SKY_COLOUR_KEYS) % SKY_COLOUR_KEYS;
    const int32_t next = (k + 1) % SKY_COLOUR_KEYS;
    for (int32_t g = 0; g < SKY_GROUPS; ++g)
    {
        CColour& c = m_Current[g];
        m_Colours[g][k].Lerp(&c, m_Colours[g][next], t);
        if (flash > 0.0f && g != SKY_FLARE)
        {
            // Packed channels keep their low 8 bits: a brightened colour stops at white.
            c.r = Brighten(c.r, flash);
            c.g = Brighten(c.g, flash);
            c.b = Brighten(c.b, flash);
        }
        if (m_NightVision)
            c.ToNightVision();
    }
    // The sky shader spreads the colours itself.
    if (SkyShader())
        return;
    for (CSkyLayer& grid : m_Grids)
        grid.SpreadColours(m_Current[SKY_EAST], m_Current[SKY_SKY], m_Current[SKY_WEST]);
}

// Null means that the processor does the shader's work: UpdateColours then spreads the colours
// over the vertices and DrawLayers adds the texture offset. Both ask here, so they agree on who
// does it.
CVertexShader* CSky::SkyShader() const
{
    if (!m_pDevice || !(m_pDevice->GetOptionFlags() & SHADER_OPTION) ||
        !m_pDevice->SupportsVertexShader(1, 1, 28))
        return nullptr;
    CVertexShaderManager* shaders = m_pDevice->GetVertexShaders();
    // The manager loads the sky shader first.
    CVertexShader* shader = shaders && shaders->GetCount() > 0 ? shaders->GetShader(0) : nullptr;
    return shader && shader->m_pShader ? shader : nullptr;
}

SkyDayLight CSky::ComputeDayLight(float hour)
{
    SkyDayLight light = {};
    if (hour >= 6.0f && hour <= 18.0f)
    {
        light.sun = 1;
        light.azimuth = (hour - 6.0f) / 12.0f * 180.0f;
        // Climbs from 0 at 6 hours to 1 at noon and falls back by 18. At 9 hours it is 0.5, so the
        // elevation is sin(45 degrees) * 90, about 63.6 degrees.
        const float f = hour <= 12.0f ? (hour - 6.0f) / 6.0f : 1.0f - (hour - 12.0f) / 6.0f;
        light.elevation = std::sin(f * 90.0f * DEGREES) * 90.0f;
    }
    else
    {
        light.sun = 0;
        // Hours since 18, continuous over midnight: both 24 and 0 give 6, an azimuth of 90
        // degrees.
        const float since = hour > 18.0f ? hour - 18.0f : hour + 6.0f;
        light.azimuth = since / 12.0f * 180.0f;
        // The factor 5 makes the moon rise and set five times as fast as the sun. It reaches full
        // height after 1.2 hours, at 19.2, and stays there until 4.8.
        float f = hour > 18.0f ? (hour - 18.0f) / 6.0f * 5.0f : (1.0f - hour / 6.0f) * 5.0f;
        if (f > 1.0f)
            f = 1.0f;
        light.elevation = std::sin(f * 90.0f * DEGREES) * 90.0f;
    }
    // The light fades out within 25 minutes of each change and back in after it.
    constexpr float EDGE = 25.0f / 60.0f;
    light.scale = 1.0f;
    // The factor 2.4 is 1 / EDGE, so the scale meets 1 without a step. Ten minutes from the change
    // it is 10 / 60 * 2.4 = 0.4.
    if (std::fabs(hour - 6.0f) < EDGE)
        light.scale = std::fabs(hour - 6.0f) * 2.4f;
    else if (std::fabs(hour - 18.0f) < EDGE)
        light.scale = std::fabs(hour - 18.0f) * 2.4f;
    return light;
}

// Colours and daylight come first because the light, the fog and the sky pass all read them. The
// layers still advance when there is no device.
void CSky::Render()
{
    UpdateColours();
    const float dt = m_pClock ? m_pClock->GetFrameDelta() : 0.0f;
    for (CSkyLayer& grid : m_Grids)
        grid.Advance(dt);
    m_DayLight = ComputeDayLight(m_Hour);
    if (!m_pDevice)
        return;
    LightTheWorld();
    GiveFogColour();
    // The sky pass: the far plane pushed out past the layers and the sun.
    const _MATRIX* current = m_pDevice->GetProjectionMatrix();
    // A copy, since the device's pointer may show the pushed matrix once that is set. It is put
    // back at the end so the world is drawn with the normal far plane.
    const _MATRIX kept = current ? *current : _MATRIX{};
    float reach = BODY_DISTANCE;
    for (const CSkyLayer& grid : m_Grids)
        reach = grid.GetRadius() > reach ? grid.GetRadius() : reach;
    _MATRIX pushed;
    const bool push = current && PushFarPlane(kept, 2.0f * reach, pushed);
    if (push)
        m_pDevice->SetProjectionMatrix(&pushed);
    DrawLayers();
    DrawBodies();
    if (push)
        m_pDevice->SetProjectionMatrix(&kept);
}

// Without the hook the view counts as 0. An index out of range or a view without effects gives 0,
// which leaves the sun's light at full strength.
float CSky::ViewFlareBrightness()
{
    const int32_t view = CLights::s_Hooks.currentView ? CLights::s_Hooks.currentView() : 0;
    const CScreenEffects* effects =
        view >= 0 && view < VIEWPORT_EFFECTS ? g_pViewScreenEffects[view] : nullptr;
    return effects ? effects->GetFlareBrightness() : 0.0f;
}

// Needs a device, which Render has checked. The scale is 0 at the change between sun and moon, so
// the light can jump from one to the other unseen.
void CSky::LightTheWorld()
{
    CLights* lights = m_pDevice->GetLights();
    const uint8_t main = lights ? lights->GetSunLight() : LIGHT_NONE;
    if (main == LIGHT_NONE)
        return;
    // The light shines from the sun or moon towards the world.
    const FVEC3 towards = BodyDirection(m_DayLight);
    FVEC3 angles;
    GetDirectionAngles(FVEC3(-towards.x, -towards.y, -towards.z), angles);
    lights->SetDirection(main, angles);
    CColour ambient = m_Current[SKY_SUN_AMBIENT];
    CColour diffuse = m_Current[SKY_SUN_DIFFUSE];
    float diffuseScale = m_DayLight.scale;
    // Looking into the sun: the diffuse light gives way to the lens flare.
    if (m_DayLight.sun && m_pCamera)
    {
        const FVEC3& forward = m_pCamera->GetForward();
        const float facing = forward.x * towards.x + forward.y * towards.y + forward.z * towards.z;
        // Both vectors have length 1, so their dot product is the cosine of the angle between
        // them, and a larger value means looking closer to the sun.
        if (facing >= m_FlareCosine)
        {
            // With a factor of 0.6 and a flare brightness of 0.5 the diffuse light drops to 0.7.
            // The ambient light keeps its full share.
            const float lowered = 1.0f - m_FlareFactor * ViewFlareBrightness();
            diffuseScale *= lowered > 0.0f ? lowered : 0.0f;
        }
    }
    ambient.r *= m_DayLight.scale;
    ambient.g *= m_DayLight.scale;
    ambient.b *= m_DayLight.scale;
    diffuse.r *= diffuseScale;
    diffuse.g *= diffuseScale;
    diffuse.b *= diffuseScale;
    lights->SetColours(main, ambient, diffuse, 0.0f);
}

void CSky::DrawLayers()
{
    // The layers go first and behind everything: no depth, no fog, no light;
    // each is centred under the camera (at its own height with fixed-y set).
    CVertexShader* shader = SkyShader();
    std::vector<SkyVertex> vertices;
    for (int32_t i = 0; i < 2; ++i)
    {
        const CSkyLayer& grid = m_Grids[i];
        // A cleared grid, or one with fewer than two points a side, has no triangles to draw.
        if (grid.GetSize() < 2)
            continue;
        const FVEC3& offset = grid.GetOffset();
        const SkyVertex* drawn = grid.GetVertices().data();
        if (!shader)
        {
            // The offset goes into a copy. Added to the grid's own vertices it would pile up with
            // every frame.
            vertices = grid.GetVertices();
            for (SkyVertex& v : vertices)
            {
                v.u += offset.x;
                v.v += offset.z;
            }
            drawn = vertices.data();
        }
        _MATRIX world;
        world.Identity();
        if (m_pCamera)
        {
            const FVEC3& eye = m_pCamera->GetPosition();
            world.m[3][0] = eye.x;
            world.m[3][1] = m_Layers[i].fixedY ? 0.0f : eye.y;
            world.m[3][2] = eye.z;
        }
        m_pDevice->SetWorldMatrix(&world);
        m_pDevice->SetRenderMode(2);
        if (m_pLayerPages[i])
            m_pLayerPages[i]->SetToStage(0);
        else
            m_pDevice->SetBlankTexture(0);
        m_pDevice->SetLighting(0);
        m_pDevice->SetFogEnable(0);
        const uint32_t depth = m_pDevice->SetZEnable(0);
        const uint32_t cull = m_pDevice->SetCullMode(D3DCULL_NONE);
        m_pDevice->SetFVF(SKY_FVF);
        // Must follow SetWorldMatrix, because the constants contain the product of world, view and
        // projection.
        if (shader)
            SetShaderConstants(shader, grid);
        m_pDevice->DrawIndexedTriListUP(int32_t(grid.GetIndices().size() / 3),
                                        int32_t(grid.GetVertices().size()), drawn, grid.GetIndices().data(),
                                        int32_t(sizeof(SkyVertex)));
        if (shader)
            shader->Unset();
        m_pDevice->SetZEnable(depth);
        m_pDevice->SetCullMode(cull);
        m_pDevice->SetFogEnable(1);
    }
}

void CSky::SetShaderConstants(CVertexShader* shader, const CSkyLayer& grid)
{
    // c0 (0, 1, 0.5, 0.25); c1..c4 the rows of the transposed world x view x
    // projection; c5..c7 the east, sky and west colours; c8 the column of a
    // vertex from its x (column = x * c8.x + c8.y), the column where the sky
    // colour peaks and the reciprocal of the columns beyond it; c9 the
    // texture offset.
    float registers[SKY_SHADER_REGISTERS * 4] = {0.0f, 1.0f, 0.5f, 0.25f};
    if (const _MATRIX* wvp = m_pDevice->GetWorldViewProjection())
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                registers[4 + 4 * r + c] = wvp->m[c][r];
    const CColour* colours[3] = {&m_Current[SKY_EAST], &m_Current[SKY_SKY], &m_Current[SKY_WEST]};
    for (uint32_t k = 0; k < 3; ++k)
    {
        float* c = &registers[4 * (SKY_SHADER_COLOURS + k)];
        c[0] = colours[k]->r;
        c[1] = colours[k]->g;
        c[2] = colours[k]->b;
        c[3] = colours[k]->a;
    }
    const float n = float(grid.GetSize());
    const float cell = grid.GetRadius() / n;
    const float peak = CSkyLayer::SKY_COLOUR_OFFSET * n;
    float* mapping = &registers[4 * SKY_SHADER_MAPPING];
    // Maps x to a column number. With 8 columns and a radius of 8000, cell is 1000, so x = -7000
    // gives -3.5 + 3.5 = 0 and x = 7000 gives 7, the last column.
    mapping[0] = 0.5f / cell;
    mapping[1] = n * 0.5f - 0.5f;
    mapping[2] = peak;
    mapping[3] = 1.0f / (n - 1.0f - peak);
    registers[4 * SKY_SHADER_OFFSET + 0] = grid.GetOffset().x;
    registers[4 * SKY_SHADER_OFFSET + 1] = grid.GetOffset().z;
    shader->Set();
    shader->SetConstants(0, registers, SKY_SHADER_REGISTERS);
}

// A vector of length 1. Azimuth 0 at the horizon points along negative x, 180 along positive x,
// and an elevation of 90 straight up.
FVEC3 CSky::BodyDirection(const SkyDayLight& light)
{
    const float azimuth = light.azimuth * DEGREES, elevation = light.elevation * DEGREES;
    const float flat = std::cos(elevation);
    return FVEC3(-std::cos(azimuth) * flat, std::sin(elevation), std::sin(azimuth) * flat);
}

// A negative index means no such sprite: DrawBodies then skips the body or the glow.
void CSky::SetSprites(CSpriteRender* sheet, int32_t sun, int32_t moon, int32_t glow)
{
    m_pSprites = sheet;
    m_SunSprite = sun;
    m_MoonSprite = moon;
    m_GlowSprite = glow;
}

void CSky::DrawBodies()
{
    const int32_t sprite = m_DayLight.sun ? m_SunSprite : m_MoonSprite;
    if (!m_pSprites || sprite < 0)
        return;
    FVEC3 point = BodyDirection(m_DayLight) * BODY_DISTANCE;
    // Added to the eye's position, so the body stays equally far away wherever the camera moves.
    if (m_pCamera)
        point += m_pCamera->GetPosition();
    // At its own size overhead, a quarter larger at the horizon.
    float slant = 1.0f - m_DayLight.elevation / 90.0f;
    slant = slant < 0.0f ? 0.0f : (slant > 1.0f ? 1.0f : slant);
    const float scale = BODY_SCALE * (1.0f + 0.25f * slant);
    uint32_t colour = 0xFFFFFFFFu;
    if (m_NightVision)
        colour = m_DayLight.sun ? NIGHT_SUN_COLOUR : NIGHT_MOON_COLOUR;
    // Behind everything: no depth, no fog, no light; blended by the colour's alpha.
    const uint32_t depth = m_pDevice->SetZEnable(0);
    m_pDevice->SetFogEnable(0);
    m_pDevice->SetLighting(0);
    const int32_t blend = m_pDevice->SetAlphaBlend(1);
    const uint32_t mode = m_pSprites->SetRenderMode(RENDERMODE_MODULATE);
    const uint32_t before = m_pSprites->GetColour();
    m_pSprites->SetColour(colour);
    m_pSprites->DrawSprite3D(sprite, point, scale);
    if (m_NightVision && m_GlowSprite >= 0)
        m_pSprites->DrawSprite3D(m_GlowSprite, point, scale);
    // The sheet is shared with its other users, so its colour and mode go back to what they were.
    m_pSprites->SetColour(before);
    m_pSprites->SetRenderMode(mode);
    m_pDevice->SetAlphaBlend(blend);
    m_pDevice->SetFogEnable(1);
    m_pDevice->SetZEnable(depth);
}
