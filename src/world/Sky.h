#pragma once
// The level's sky, fog and clock of the day: the settings record read from the
// level (or a sky settings file), the fog it gives the renderer and camera,
// the time of day running at its rate, the colours of the hour blended from
// four keys, fog fades, the cloud layers' grids and the sun or moon light.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/Colour.h"
#include "world/SkyLayer.h"

#include <cstdint>

class CRenderDevice;
class CTextureManager;
class CMaterialManager;
class CItemArena;
class COrderTable;
class CGameClock;
class CCamera;
class CTexturePage;
class CSpriteRender;
class CVertexShader;

constexpr int32_t SKY_COLOUR_KEYS = 4;
constexpr int32_t SKY_LAYER_OFF = 0x1;
constexpr int32_t SKY_TEXTURE_NAME = 64;

enum SkyColourGroup : int32_t
{
    SKY_SUN_AMBIENT = 0,
    SKY_SUN_DIFFUSE = 1,
    SKY_FOG = 2,
    SKY_FLARE = 3,
    SKY_EAST = 4,
    SKY_SKY = 5,
    SKY_WEST = 6,
    SKY_GROUPS = 7,
};

struct SkyLayerSettings
{
    char texture[SKY_TEXTURE_NAME]; // empty: none
    float tileFactor;
    int32_t fixedY;
    FVEC3 speed;
    float curvature;
    float height;
    int32_t flags;
};

// One block of sky settings, as read from text and kept for backups.
struct SkySettings
{
    SkyLayerSettings layers[2];
    float fogStart, fogStop;
    float extendedFogStart, extendedFogStop;
    float timeOfDay;
    CColour colours[SKY_GROUPS][SKY_COLOUR_KEYS];
    int32_t flashEnabled;
    float flashDelayMin, flashDelayMax;
    float flashDurationMin, flashDurationMax;
    float flashBrightnessMin, flashBrightnessMax;
    float flareAngle;
    float flareFactor;
};

// The long draw distance and its fog controls: set by the level loader
// before the sky settings are read, used by CSky::Read.
struct SkyFogControls
{
    int32_t longDrawDistance; // 0: the normal draw distance
    // Forced fog distances, used when start is not negative and end is positive.
    float startOverride;
    float endOverride;
    // Extended over normal far fog, 0 until known.
    float scale;
};
extern SkyFogControls g_SkyFogControls;
// The normal draw distance, no overrides and the scale not known.
void ResetSkyFogControls();
// The controls one at a time, as the level loader sets them before a level's
// environment file is read.
void SetFogDistanceScale(float scale);
void SetFogStartOverride(float distance);
void SetFogEndOverride(float distance);
void SetFogOverrideEnabled(int32_t on);

// Schedules the sky's next flash phase (CSky::FlashTimer with the cycle
// number) on the game clock after a delay in milliseconds; installed by the
// owner of the timed callback ring. 0 when the ring refused it.
extern int32_t (*g_pfnScheduleSkyFlash)(uint32_t delayMs, uint32_t cycle);

// The world's main light of an hour: sun from 6 to 18, moon otherwise.
struct SkyDayLight
{
    float azimuth;   // degrees
    float elevation; // degrees
    float scale;     // colour scale, below 1 within 25 minutes of 6 and 18
    int32_t sun;
};

class CSky
{
public:
    static constexpr float MAX_FOG_STOP = 12500.0f;
    static constexpr float CLAMPED_FOG_START = 12000.0f;
    static constexpr float MIN_FOG_GAP = 500.0f;
    // The sun and moon are drawn this far out along the main light.
    static constexpr float BODY_DISTANCE = 10000.0f;
    // The sprite scale of a sun or moon overhead (12.5 world units a sheet
    // pixel; a quarter more at the horizon).
    static constexpr float BODY_SCALE = 1250.0f;
    static constexpr uint32_t NIGHT_SUN_COLOUR = 0x99FFFFFFu;
    static constexpr uint32_t NIGHT_MOON_COLOUR = 0x997FFF7Fu;
    // Flash phases.
    enum : int32_t
    {
        FLASH_NONE = 0,
        FLASH_RISING = 1,
        FLASH_FALLING = 2,
    };

    CSky(CRenderDevice* device, CTextureManager* textures, CMaterialManager* materials, CItemArena* arena,
         COrderTable* orderTable, CGameClock* clock);
    ~CSky();
    CSky(const CSky&) = delete;
    CSky& operator=(const CSky&) = delete;

    // Fills the record with the default colours and settings of old files.
    static void SetDefaults(SkySettings& record);
    // Reads a sky settings record of the file version; 1.
    static int32_t Read(char** cursor, int32_t version, SkySettings& record);
    int32_t ReadAndApply(char** cursor, int32_t version);
    void Apply(const SkySettings& record);
    void Backup(SkySettings& record) const;

    void SetCamera(CCamera* camera) { m_pCamera = camera; }
    void SetFog(float start, float end);
    // The fog colour the sky keeps until the colours of the next hour replace it.
    void SetFogColour(uint32_t argb) { m_Current[SKY_FOG].FromARGB(argb); }
    void SnapFog();
    void FadeFogStart(float target, float seconds);
    void FadeFogEnd(float target, float seconds);
    void SetTimeOfDay(float hour) { m_Hour = hour; }
    void SetTimeRate(float hoursPerHour) { m_DaySpeed = hoursPerHour; }
    void StopTimeAt(float hour);
    int32_t IsNight() const { return (m_Hour < 6.0f || m_Hour > 18.0f) ? 1 : 0; }

    // Per level frame: the clock of the day and the fog fades.
    void Update();
    // Per rendered frame when the hour changed: the colours of the hour.
    void UpdateColours();
    // Per rendered frame: the main light (the light set's sun light) and the
    // fog colour of the hour, then the layers, sun and moon.
    void Render();

    static SkyDayLight ComputeDayLight(float hour);
    // The unit direction towards the sun or moon of a day light: the azimuth
    // turns from east (-x) over south (+z) to west (+x).
    static FVEC3 BodyDirection(const SkyDayLight& light);

    // The sun, moon and night-vision glow sprites of a sheet (-1: none).
    void SetSprites(CSpriteRender* sheet, int32_t sun, int32_t moon, int32_t glow);

    // The flash cycle: the next phase, run by the timed callback of the cycle.
    static void FlashTimer(uint32_t cycle);
    void RunFlashPhase();
    // The brightness the flash adds to the sky colours now (by day only).
    float GetFlashBrightness() const;
    int32_t GetFlashPhase() const { return m_FlashPhase; }
    uint32_t GetFlashCycle() const { return m_FlashCycle; }
    float GetFlashDuration() const { return m_FlashDuration; }
    float GetFlashPeak() const { return m_FlashPeak; }
    // 1 when layers are drawn by the sky vertex shader.
    int32_t UsesShader() const { return SkyShader() ? 1 : 0; }

    float GetHour() const { return m_Hour; }
    float GetDaySpeed() const { return m_DaySpeed; }
    float GetFogStart() const { return m_FogStart; }
    float GetFogEnd() const { return m_FogEnd; }
    const CColour& GetColour(int32_t group) const { return m_Current[group]; }
    uint32_t GetFogColour() const { return m_Current[SKY_FOG].ToARGB(); }
    const SkyDayLight& GetDayLight() const { return m_DayLight; }
    const CSkyLayer& GetLayer(int32_t index) const { return m_Grids[index & 1]; }
    // 32 x 32 vertices, or 8 x 8 with the renderer's shader option.
    void SetGridSize(int32_t n) { m_GridSize = n; }
    // A change recolours the sky at the next colour update, whatever the hour.
    void SetNightVision(int32_t on)
    {
        if (on != m_NightVision)
            m_ColourHour = -1.0f;
        m_NightVision = on;
    }

private:
    void ApplyFog();
    // The fog colour of the hour, with the current distances, to the renderer.
    void GiveFogColour();
    void ResetFlashCycle();
    CVertexShader* SkyShader() const;

    // The main light of the light set follows the sun or moon of the hour.
    void LightTheWorld();
    // The lens-flare brightness of the current view.
    static float ViewFlareBrightness();
    void DrawLayers();
    void SetShaderConstants(CVertexShader* shader, const CSkyLayer& grid);
    void DrawBodies();

    CRenderDevice* m_pDevice;
    CTextureManager* m_pTextures;
    CTexturePage* m_pLayerPages[2];
    CGameClock* m_pClock;
    CCamera* m_pCamera;
    float m_FogStart, m_BaseFogStart;
    float m_FogEnd, m_BaseFogEnd;
    float m_ExtendedFogStart, m_ExtendedFogEnd;
    float m_FogStartTarget, m_FogEndTarget;
    float m_FogStartRate, m_FogEndRate;
    float m_FogStartTime, m_FogEndTime;
    float m_Hour;
    float m_ColourHour;
    float m_DaySpeed;
    int32_t m_StopFlag;
    float m_StopHour;
    CColour m_Colours[SKY_GROUPS][SKY_COLOUR_KEYS];
    CColour m_Current[SKY_GROUPS];
    SkyLayerSettings m_Layers[2];
    CSkyLayer m_Grids[2];
    int32_t m_GridSize;
    SkySettings m_FlashSettings;
    float m_FlareFactor;
    float m_FlareCosine;
    float m_FlareAngle;
    SkyDayLight m_DayLight;
    int32_t m_NightVision;
    CSpriteRender* m_pSprites;
    int32_t m_SunSprite, m_MoonSprite, m_GlowSprite;
    int32_t m_FlashPhase;
    uint32_t m_FlashCycle;
    uint32_t m_FlashStart; // game clock ms
    float m_FlashDuration; // seconds
    float m_FlashPeak;
    float m_ColourFlash; // the flash brightness of the last colour update
};

// The level's sky, null while no world exists.
extern CSky* g_pSky;
