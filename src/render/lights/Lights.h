#pragma once
// The light set: a fixed array of light records that mirror the device's
// hardware lights, numbered from the set's hardware base. Records come from
// the light sections of an environment file, from the engine's standard
// lights, or are taken for one frame by weapons and effects; the draw code
// activates at most eight of them at a time.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "platform/d3d9/D3D9.h"
#include "render/Colour.h"

#include <cstdint>

class CEnvInstance;
class CGameClock;
class CLightEffect;
class CLightFade;
class CTexturePage;
class CTextureManager;

enum : uint32_t
{
    LIGHTFLAG_ENGINE = 0x1,
    LIGHTFLAG_IN_USE = 0x2,
    LIGHTFLAG_ON = 0x4,
    LIGHTFLAG_LIT = 0x8,
    LIGHTFLAG_GLOW = 0x10,
    LIGHTFLAG_HAS_FADE = 0x40,
    LIGHTFLAG_FADING = 0x80,
    LIGHTFLAG_HAS_EFFECT = 0x100,
    LIGHTFLAG_EFFECT_RUNNING = 0x200,
    LIGHTFLAG_TIME_WINDOW = 0x400,
    LIGHTFLAG_ATTACHED = 0x800,
    LIGHTFLAG_TEMPORARY = 0x1000,
    LIGHTFLAG_LIMIT_AMBIENT = 0x2000,
    LIGHTFLAG_LIMIT_DIFFUSE = 0x4000,
    LIGHTFLAG_NO_SAMPLING = 0x8000,
    LIGHTFLAG_GLOW_TESTED = 0x10000, // shifted left by the view
    LIGHTFLAG_BEAM = 0x100000,
    LIGHTFLAG_PROJECTED = 0x200000,
    LIGHTFLAG_CHOSEN_UNLIT = 0x400000,
    LIGHTFLAG_KEEP = 0x800000,
    LIGHTFLAG_PROJECTION_ONLY = 0x1000000,
    LIGHTFLAG_FLICKER = 0x8000000,
    LIGHTFLAG_NOT_STRONGEST = 0x10000000,
};

constexpr uint8_t LIGHT_NONE = 255;
constexpr int32_t LIGHTS_MAX_ACTIVE = 8;
constexpr int32_t LIGHTS_TEMPORARY_LISTS = 5;
constexpr int32_t LIGHTS_SAVE_SIZE = 27;
constexpr int32_t LIGHTS_VIEWS = 4;

struct LightRecord
{
    uint32_t nameKey;
    uint32_t flags;
    float glowVisibility[LIGHTS_VIEWS];
    float glowSize;
    int32_t activationStamp;
    FVEC3 position; // local to the parent when attached
    FVEC3 angles;   // pitch, yaw and a stored third angle, degrees
    D3DLIGHT9 hardware;
    CColour baseAmbient, baseDiffuse;
    CColour requestedAmbient, requestedDiffuse;
    CLightEffect* effect;
    CLightFade* fade;
    CColour fadeDiffuse; // the diffuse colour while a fade moves it
    float windowStart, windowEnd;
    // Cosines of half the inner and outer angles, 1 / (first - second), and
    // the outer angle in radians.
    float coneCosInner, coneCosOuter, coneReciprocal, coneOuter;
    int32_t glowImage;
    uint32_t index;
    LightRecord* next; // temporary-light list
    CEnvInstance* parent;
    CTexturePage* texture;
    const _MATRIX* parentMatrix;
    float beamRadius;
    float viewPoints[LIGHTS_VIEWS][4]; // x, y, z and a clear flag
    float flickerMin, flickerMax;
};

// A bounding sphere as the selection takes it.
struct LightSphere
{
    FVEC3 centre;
    float radius;
};

// What the light set asks of the world, installed by the world (render never
// includes it). Every entry may be null.
struct LightWorldHooks
{
    // The instance named in a light section, and the world matrix a light
    // attached to it follows.
    CEnvInstance* (*findInstance)(const char* name);
    const _MATRIX* (*instanceMatrix)(CEnvInstance* instance);
    // The level's time of day in hours.
    float (*timeOfDay)();
    void (*advanceGlowWindow)();
    int32_t (*currentView)();
    int32_t (*nightVisionOn)();
    // The environment keeps the flashing and night-vision lights off instances.
    int32_t (*keepSpecialLightsOff)();
    int32_t (*isVisibleInAnyView)(const FVEC3& position, const FVEC3& direction);
    int32_t (*isPointInAnyView)(const FVEC3& position);
    // When the level has a height map: 1, with the first point at which the
    // segment meets the ground (its end when it never does).
    int32_t (*traceGround)(const FVEC3& from, const FVEC3& to, FVEC3* hit);
    void (*lensFlare)(const FVEC3& position, uint32_t colour, float scale);
    // The camera eye and forward axis of the current view.
    void (*cameraAxes)(FVEC3* eye, FVEC3* forward);
};

class CLights
{
public:
    explicit CLights(int32_t count);
    ~CLights();
    CLights(const CLights&) = delete;
    CLights& operator=(const CLights&) = delete;

    static LightWorldHooks s_Hooks;
    // The engine's game clock (time windows, effects, the flashing light) and
    // frame counter (activation stamps).
    static CGameClock* s_pClock;
    static uint32_t s_FrameCounter;
    // The texture manager projected-light textures are added to.
    static CTextureManager* s_pTextureManager;

    int32_t GetCount() const { return m_Count; }
    LightRecord* GetLight(int32_t index)
    {
        return index >= 0 && index < m_Count ? &m_pRecords[index] : nullptr;
    }
    const LightRecord* GetLight(int32_t index) const
    {
        return index >= 0 && index < m_Count ? &m_pRecords[index] : nullptr;
    }
    int32_t GetHardwareBase() const { return m_HardwareBase; }
    void SetHardwareBase(int32_t base) { m_HardwareBase = base; }
    uint32_t GetVersion() const { return m_Version; }
    int32_t GetInUseCount() const { return m_InUseCount; }
    int32_t GetActiveCount() const { return m_ActiveCount; }
    const uint8_t* GetActiveList() const { return m_Active; }
    int32_t GetHardwareLitCount() const { return m_HardwareLitCount; }
    uint8_t GetHighestIndex() const { return m_HighestIndex; }
    const uint8_t* GetDirectionalShaderList() const { return m_DirectionalList; }
    const uint8_t* GetPointShaderList() const { return m_PointList; }
    int32_t GetDirectionalShaderCount() const { return m_DirectionalCount; }
    int32_t GetPointShaderCount() const { return m_PointCount; }
    uint8_t GetSunLight() const { return m_Sun; }
    uint8_t GetNightVisionLight() const { return m_NightVision; }
    uint8_t GetFlashingLight() const { return m_Flashing; }
    uint8_t GetNonDirLight() const { return m_NonDir; }
    uint8_t GetAmbientWorldLight() const { return m_AmbientWorld; }
    // The light that alone lights instances marked for it, and the light
    // switched on for an instance that has none of its own (none until set).
    uint8_t GetFixedLight() const { return m_FixedLight; }
    void SetFixedLight(uint8_t index) { m_FixedLight = index; }
    uint8_t GetDefaultLight() const { return m_DefaultLight; }
    void SetDefaultLight(uint8_t index) { m_DefaultLight = index; }
    // 1 (the default) keeps projected-texture lights out of hardware lighting.
    int32_t GetProjectedMode() const { return m_ProjectedMode; }
    void SetProjectedMode(int32_t mode) { m_ProjectedMode = mode; }
    uint32_t GetSunColourARGB() const { return m_SunPacked; }
    const CColour& GetSunHardwareColour() const { return m_SunHardware; }

    void ResetAll();
    // LIGHT_NONE when no record is free (or the wanted index is outside the set).
    uint8_t AllocLight(D3DLIGHTTYPE type, const char* name, uint8_t wanted);
    uint8_t AddDirectionalLight(const FVEC3& position, const FVEC3& angles, const CColour& diffuse,
                                const CColour& ambient, const char* name, uint8_t wanted);
    // Inner and outer angles in degrees.
    uint8_t AddSpotLight(const FVEC3& position, const FVEC3& angles, const CColour& diffuse,
                         const CColour& ambient, float inner, float outer, float range, const char* name,
                         uint8_t wanted);
    uint8_t AddPointLight(const FVEC3& position, const CColour& diffuse, const CColour& ambient, float range,
                          const char* name, uint8_t wanted);
    void AddAmbientWorldLight();
    void AddFlashingLight();
    void AddNonDirLight();
    void AddNightVisionLight();
    void ChooseSunLight();
    void CreateStandardLights();
    void AllocateEffects(int32_t index);
    void ReleaseEffects(int32_t index);
    void RemoveLight(int32_t index);
    int32_t FindLight(uint32_t nameKey) const;

    void Enable(int32_t index);
    void SetEnabled(int32_t index, int32_t on);
    int32_t IsEnabled(int32_t index) const;

    void SetAmbient(int32_t index, const CColour& colour);
    void SetDiffuse(int32_t index, const CColour& colour, float fadeTime);
    void SetColours(int32_t index, const CColour& ambient, const CColour& diffuse, float fadeTime);
    void SetBaseColours(int32_t index, const CColour& ambient, const CColour& diffuse);
    void RestoreColours(int32_t index);
    void RestoreBaseColours();
    void ResendAll();

    void SetPosition(int32_t index, const FVEC3& position);
    void SetWorldPosition(int32_t index, const FVEC3& position);
    void SetDirection(int32_t index, const FVEC3& angles);
    void GetPosition(int32_t index, FVEC3& out) const;
    void GetAngles(int32_t index, FVEC3& out) const;
    void SetRange(int32_t index, float range);
    void SetGlow(int32_t index, int32_t on, float size);
    void SetBeamRadius(int32_t index, float radius);
    // The effects sheet's image-name table (ended by a null name); the
    // default glow image is the id of "IMAGE_GLOW".
    void SetGlowSprite(const IdNameEntry* imageNames);
    void LimitNegativeAmbient(int32_t index);
    void LimitNegativeDiffuse(int32_t index);
    void WidenSpotCones();
    // Cosines of the half angles of a spot light's cone and their reciprocal difference.
    void ComputeSpotCone(int32_t index);

    void SetActive(int32_t index, int32_t on);
    void Activate(int32_t index);
    void DeactivateAll();
    void ResetHardware();
    void Restore();
    void UpdateShaderLists(int32_t index, int32_t on);
    int32_t FindShaderLight(int32_t index, int32_t* place) const;

    // Reads light sections from the cursor (just after the light keyword) to
    // "ENDL": 1, or 0 after reporting a bad section.
    int32_t Read(const char** cursor, uint32_t version);
    void Configure(int32_t, int32_t, int32_t, int32_t) {}
    int32_t GetSaveSize() const { return LIGHTS_SAVE_SIZE; }
    // Both move the cursor by the save size.
    void SaveState(uint8_t** cursor) const;
    void LoadState(const uint8_t** cursor);

    // Selection, effects and beams (LightSelection.cpp).
    void SelectForSphere(const LightSphere& sphere);
    int32_t LightReachesSphere(int32_t index, const LightSphere& sphere) const;
    float SampleAtPoint(const LightSphere& sphere, uint8_t outIndices[5], float outBrightness[5]) const;
    int32_t SelectForMesh();
    void SelectForMeshShader();
    void ReleaseMeshLights();
    void ResetMeshPass() { m_PassCursor = 0; }
    uint8_t AddDynamicLight(int32_t list, D3DLIGHTTYPE type);
    void CollectExpired();
    void StartColourEffect(int32_t index, float period, float active, float rest, const CColour* a,
                           const CColour* b);
    void StartToggleEffect(int32_t index, float period, float active, float rest, const CColour* a,
                           const CColour* b);
    void StartBlendEffect(int32_t index, float period, float active, float rest, const CColour* a,
                          const CColour* b);
    void StopEffect(int32_t index);
    void UpdateEffects(LightRecord* light, float time);
    void Update(const FVEC3* cameraDirection, const FVEC3* cameraPosition);
    void SweepFlashingLight();
    void ApplyNightVision();
    void DrawGlows();
    int32_t PointInTargetBeam(const LightRecord* light, int32_t view, const FVEC3& point,
                              int32_t* clear) const;
    void SetTargetPoint(LightRecord* light, int32_t view, const FVEC3& point, int32_t clear);

private:
    uint8_t AddEngineLight(const CColour& diffuse, const CColour& ambient, const char* name);
    void Send(int32_t index);
    void StartEffect(int32_t index, float period, float active, float rest, const CColour* a,
                     const CColour* b, uint32_t kind);
    void ClearRecord(int32_t index);
    // A new light's colours, clamped to the set's brightness limits, as its
    // base and hardware colours (white specular).
    void SetBaseColours(LightRecord& light, const CColour& ambient, const CColour& diffuse);
    int32_t ReadOne(const char** cursor, const char* word);

    uint32_t m_Version;
    int32_t m_Count;
    TrackedArray<LightRecord> m_pRecords;
    int32_t m_ActiveCount;
    int32_t m_InUseCount;
    int32_t m_HardwareBase;
    uint8_t m_Active[LIGHTS_MAX_ACTIVE];
    uint8_t m_DirectionalList[3];
    uint8_t m_PointList[4];
    int32_t m_DirectionalCount;
    int32_t m_PointCount;
    uint8_t m_HighestIndex;
    float m_LimitLow, m_LimitHigh;
    uint8_t m_Sun, m_NightVision;
    LightRecord* m_pTemporary[LIGHTS_TEMPORARY_LISTS];
    const IdNameEntry* m_pGlowNames;
    int32_t m_DefaultGlow;
    uint8_t m_First, m_Flashing, m_NonDir;
    CColour m_SunRequested, m_SunHardware;
    uint32_t m_SunPacked;
    int32_t m_HardwareLitCount;
    uint8_t m_AmbientWorld;
    int32_t m_PassCursor;
    int32_t m_ProjectedMode;
    bool m_AnyTaken;
    uint8_t m_FixedLight;
    uint8_t m_DefaultLight;
};

// A copy of a light set's active list (at most eight indices).
class CLightList
{
public:
    void CopyActive(const CLights& lights);
    int32_t Add(uint8_t index);
    int32_t m_Count = 0;
    uint8_t m_Indices[LIGHTS_MAX_ACTIVE] = {};
};
void clearPointer(CLightList* list);

int32_t SpheresOverlap(const LightSphere& sphere, const FVEC3& point, float range);
float lightIntensityAtPoint(const LightSphere& sphere, const LightRecord* light);
