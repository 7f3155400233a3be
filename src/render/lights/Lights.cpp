/*
 * Keeps a fixed set of light records, each pairing the engine's own settings with the D3DLIGHT9
 * copied to the render device. The Add methods and the environment file reader both take a record
 * through AllocLight, fill it and pass it on with Send. Most setters change the record and send it
 * again. Lighting is a separate step: Activate and SetActive switch the device light, the active
 * list and the small shader lists, and DeactivateAll undoes that. Records own their fade and
 * effect objects, so ReleaseEffects has to run before a record is wiped.
 */
#include "render/lights/Lights.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "render/RenderDevice.h"
#include "render/lights/LightEffect.h"
#include "render/lights/LightFade.h"
#include "render/textures/TextureManager.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

// Both hooks used here may be null. Without findInstance no light read from a file becomes
// attached; without instanceMatrix a light can have a parent but no matrix, and its position and
// direction are then taken as world values.
LightWorldHooks CLights::s_Hooks = {};
CGameClock* CLights::s_pClock = nullptr;
// Activate copies this into a light's activationStamp, so a stamp tells in which count the light
// was last chosen.
uint32_t CLights::s_FrameCounter = 0;
CTextureManager* CLights::s_pTextureManager = nullptr;

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr float DEG_TO_RAD = PI / 180.0f;

D3DCOLORVALUE ToValue(const CColour& c)
{
    return D3DCOLORVALUE{c.r, c.g, c.b, c.a};
}
CColour ToColour(const D3DCOLORVALUE& c)
{
    return CColour(c.r, c.g, c.b, c.a);
}
} // namespace

CLights::CLights(int32_t count)
    : m_Version(0xffffffffu), m_Count(0), m_ActiveCount(0), m_InUseCount(0), m_HardwareBase(0),
      m_LimitLow(-1.0f), m_LimitHigh(1.0f), m_pGlowNames(nullptr), m_DefaultGlow(-1)
{
    // Indices are 8 bits and 255 names no light.
    if (count > 255)
        count = 255;
    if (count > 0)
    {
        // If the allocation fails m_Count stays 0. The loops then do nothing and AllocLight
        // answers LIGHT_NONE, so an empty set needs no special handling by the Add methods.
        m_pRecords = TrackedNewArray<LightRecord>("CLights::CLights", MEMCAT_DEFAULT, count);
        if (m_pRecords)
        {
            // The zero fill has to come before ResetAll, which calls ReleaseEffects on each record
            // and would otherwise find garbage in the fade and effect pointers.
            std::memset(static_cast<void*>(m_pRecords.get()), 0, sizeof(LightRecord) * size_t(count));
            m_Count = count;
        }
    }
    for (int32_t i = 0; i < m_Count; ++i)
        m_pRecords[i].index = uint32_t(i);
    ResetAll();
}

CLights::~CLights()
{
    // DeactivateAll covers only the lights listed in m_Active. A light lit through SetActive alone
    // is not in that list, so the loop below also switches off any record still marked lit.
    DeactivateAll();
    for (int32_t i = 0; i < m_Count; ++i)
    {
        if ((m_pRecords[i].flags & LIGHTFLAG_LIT) && g_pRenderDevice)
            g_pRenderDevice->EnableLight(uint32_t(m_HardwareBase + i), 0);
        ReleaseEffects(i);
    }
    m_pRecords.reset();
}

// Copies the whole D3DLIGHT9 to the device under m_HardwareBase + index. With no device, or an
// index GetLight refuses, nothing is sent and the record keeps the change until a later Send or
// ResendAll.
void CLights::Send(int32_t index)
{
    const LightRecord* light = GetLight(index);
    if (light && g_pRenderDevice)
        g_pRenderDevice->SetLight(uint32_t(m_HardwareBase + index), &light->hardware);
}

// Wipes flags, colours and pointers alike, leaving only the index. The fade and effect objects are
// not freed here, so callers run ReleaseEffects first or those objects would leak.
void CLights::ClearRecord(int32_t index)
{
    LightRecord& light = m_pRecords[index];
    std::memset(static_cast<void*>(&light), 0, sizeof(LightRecord));
    light.index = uint32_t(index);
}

// Returns the set to its empty state without touching the device: lights still switched on there
// stay on, so DeactivateAll belongs before this when any are lit. The default glow image and the
// brightness limits are kept.
void CLights::ResetAll()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        ReleaseEffects(i);
        ClearRecord(i);
    }
    // The lists hold 8-bit indices, so a byte fill with LIGHT_NONE (255) marks every place as
    // naming no light.
    std::memset(m_Active, LIGHT_NONE, sizeof m_Active);
    std::memset(m_DirectionalList, LIGHT_NONE, sizeof m_DirectionalList);
    std::memset(m_PointList, LIGHT_NONE, sizeof m_PointList);
    std::memset(m_pTemporary, 0, sizeof m_pTemporary);
    m_ActiveCount = 0;
    m_InUseCount = 0;
    m_DirectionalCount = 0;
    m_PointCount = 0;
    m_HardwareLitCount = 0;
    m_HighestIndex = 0;
    m_Sun = m_NightVision = m_First = m_Flashing = m_NonDir = m_AmbientWorld = LIGHT_NONE;
    m_FixedLight = m_DefaultLight = LIGHT_NONE;
    m_SunRequested = m_SunHardware = CColour(1, 1, 1, 1);
    m_SunPacked = 0xffffffffu;
    m_PassCursor = 0;
    m_ProjectedMode = 1;
    m_AnyTaken = false;
}

// Gives out a record in a default state. LIGHT_NONE as the wanted index means the first record not
// in use; any other value takes that very record, even if it is in use, and its old contents are
// lost. The result must be checked, since LIGHT_NONE comes back when there is no record to give.
uint8_t CLights::AllocLight(D3DLIGHTTYPE type, const char* name, uint8_t wanted)
{
    int32_t index = wanted;
    if (wanted == LIGHT_NONE)
    {
        index = 0;
        while (index < m_Count && (m_pRecords[index].flags & LIGHTFLAG_IN_USE))
            ++index;
    }
    // With every record taken, or an index the set does not hold, there is no
    // record to give: the caller goes without a light.
    if (index >= m_Count)
        return LIGHT_NONE;

    int32_t place;
    // The old entry has to leave the shader lists now, while the record still holds its old type.
    // UpdateShaderLists picks the list by hardware.Type, which is about to be cleared and
    // replaced; done later, it could search the wrong list and leave a stale index behind.
    if (FindShaderLight(index, &place))
        UpdateShaderLists(index, 0);
    else
    {
        for (int32_t i = 0; i < m_PointCount; ++i)
            if (m_PointList[i] == index)
            {
                UpdateShaderLists(index, 0);
                break;
            }
    }
    // m_First remembers the first index taken since the last ResetAll, whatever its type.
    // ChooseSunLight relies on it.
    if (!m_AnyTaken)
    {
        m_First = uint8_t(index);
        m_AnyTaken = true;
    }
    if (index > m_HighestIndex)
        m_HighestIndex = uint8_t(index);

    LightRecord& light = m_pRecords[index];
    // A named index taken again keeps the count of records in use right.
    if (!(light.flags & LIGHTFLAG_IN_USE))
        ++m_InUseCount;
    // The order matters: the owned objects are freed while their pointers are still there, then
    // the record is cleared, then the defaults go in.
    ReleaseEffects(index);
    ClearRecord(index);
    light.flags = LIGHTFLAG_IN_USE | LIGHTFLAG_ON;
    light.beamRadius = 1.0f;
    light.glowSize = 100.0f;
    // Only a hash of the name is kept, and case is ignored. Unnamed lights have key 0.
    light.nameKey = name ? HashStringNoCase(name) : 0;
    light.glowImage = m_DefaultGlow;
    D3DLIGHT9& hw = light.hardware;
    hw.Type = type;
    hw.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    // Range and attenuation set here last only for directional lights; the spot and point methods
    // replace them through SetReach.
    hw.Range = std::bit_cast<float>(0x5F7FFFFFu);
    hw.Falloff = 1.0f;
    hw.Attenuation0 = 1.0f;
    hw.Attenuation1 = 0.0f;
    hw.Attenuation2 = std::bit_cast<float>(0x00A00001u);
    return uint8_t(index);
}

uint8_t CLights::AddDirectionalLight(const FVEC3& position, const FVEC3& angles, const CColour& diffuse,
                                     const CColour& ambient, const char* name, uint8_t wanted)
{
    const uint8_t index = AllocLight(D3DLIGHT_DIRECTIONAL, name, wanted);
    if (index == LIGHT_NONE)
        return index;
    LightRecord& light = m_pRecords[index];
    // The requested colours are stored as given, while SetBaseColours clamps its copies to the
    // brightness limits. The two can therefore differ from the start.
    light.requestedAmbient = ambient;
    light.requestedDiffuse = diffuse;
    SetBaseColours(light, ambient, diffuse);
    light.position = position;
    light.angles = angles;
    FVEC3 direction;
    DirectionFromAngles(angles, direction);
    light.hardware.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
    light.hardware.Position = D3DVECTOR{position.x, position.y, position.z};
    Send(index);
    return index;
}

namespace
{
// Guards the division in SetReach: a range of zero or less is reported and becomes 1. It runs
// before AllocLight, so a bad range costs the caller an error message but not the light.
float CheckedRange(float range, const char* name)
{
    if (range <= 0.0f)
    {
        ReportError("Light \"%s\" has an invalid range (%.2f), setting to 1", name ? name : "",
                    double(range));
        return 1.0f;
    }
    return range;
}

// A point or spot light's reach: constant attenuation 1, quadratic 5 / range squared.
void SetReach(D3DLIGHT9& hardware, float range)
{
    hardware.Range = range;
    hardware.Attenuation0 = 1.0f;
    hardware.Attenuation1 = 0.0f;
    // Direct3D divides the light by a0 + a1*d + a2*d*d. For range 100 the last factor is 5 / 10000
    // = 0.0005, so at distance 100 the divisor is 1 + 5 = 6 and a sixth of the light is left where
    // the range cuts it off.
    hardware.Attenuation2 = 5.0f / (range * range);
}
} // namespace

// Clamps both colours to m_LimitLow and m_LimitHigh, then writes them to the base fields and to
// the hardware light. The base copy is what RestoreColours goes back to. Nothing is sent; the Add
// methods do that once the rest is filled in.
void CLights::SetBaseColours(LightRecord& light, const CColour& ambient, const CColour& diffuse)
{
    CColour a = ambient, d = diffuse;
    a.ClampBrightness(m_LimitLow, m_LimitHigh);
    d.ClampBrightness(m_LimitLow, m_LimitHigh);
    light.baseAmbient = a;
    light.baseDiffuse = d;
    light.hardware.Ambient = ToValue(a);
    light.hardware.Diffuse = ToValue(d);
    light.hardware.Specular = D3DCOLORVALUE{1, 1, 1, 1};
}

uint8_t CLights::AddSpotLight(const FVEC3& position, const FVEC3& angles, const CColour& diffuse,
                              const CColour& ambient, float inner, float outer, float range, const char* name,
                              uint8_t wanted)
{
    range = CheckedRange(range, name);
    const uint8_t index = AllocLight(D3DLIGHT_SPOT, name, wanted);
    if (index == LIGHT_NONE)
        return index;
    LightRecord& light = m_pRecords[index];
    SetBaseColours(light, ambient, diffuse);
    // The cone angles arrive in degrees as full angles and are stored in radians, at most PI.
    // Direct3D needs Theta no larger than Phi, so a wider inner cone is cut to the outer one:
    // inner 70 and outer 60 both end as 1.0472.
    float theta = std::fmin(inner * DEG_TO_RAD, PI);
    const float phi = std::fmin(outer * DEG_TO_RAD, PI);
    if (theta > phi)
        theta = phi;
    light.hardware.Theta = theta;
    light.hardware.Phi = phi;
    light.position = position;
    light.hardware.Position = D3DVECTOR{position.x, position.y, position.z};
    light.angles = angles;
    SetReach(light.hardware, range);
    FVEC3 direction;
    DirectionFromAngles(angles, direction);
    light.hardware.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
    Send(index);
    light.coneOuter = phi;
    ComputeSpotCone(index);
    return index;
}

uint8_t CLights::AddPointLight(const FVEC3& position, const CColour& diffuse, const CColour& ambient,
                               float range, const char* name, uint8_t wanted)
{
    range = CheckedRange(range, name);
    const uint8_t index = AllocLight(D3DLIGHT_POINT, name, wanted);
    if (index == LIGHT_NONE)
        return index;
    LightRecord& light = m_pRecords[index];
    SetBaseColours(light, ambient, diffuse);
    light.position = position;
    light.hardware.Position = D3DVECTOR{position.x, position.y, position.z};
    SetReach(light.hardware, range);
    Send(index);
    return index;
}

// Works out the cosines of the half angles and the scale between them. For an inner cone of 30
// degrees and an outer of 60, the cosines are cos 15 = 0.9659 and cos 30 = 0.8660, the difference
// is 0.0999 and the reciprocal about 10.01. It reads Theta and Phi, so it has to run after they
// are set.
void CLights::ComputeSpotCone(int32_t index)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    light->coneCosInner = std::cos(light->hardware.Theta * 0.5f);
    light->coneCosOuter = std::cos(light->hardware.Phi * 0.5f);
    const float difference = light->coneCosInner - light->coneCosOuter;
    // Equal angles leave no soft edge to scale across.
    light->coneReciprocal = difference > 0.0f ? 1.0f / difference : 0.0f;
}

namespace
{
const FVEC3 ORIGIN(0.0f, 0.0f, 0.0f);
}

// The engine's own directional lights: at the origin, marked as the engine's.
uint8_t CLights::AddEngineLight(const CColour& diffuse, const CColour& ambient, const char* name)
{
    const uint8_t index = AddDirectionalLight(ORIGIN, ORIGIN, diffuse, ambient, name, 255);
    if (index != LIGHT_NONE)
        m_pRecords[index].flags |= LIGHTFLAG_ENGINE;
    return index;
}

void CLights::AddAmbientWorldLight()
{
    m_AmbientWorld = AddEngineLight(CColour(0, 0, 0, 1), CColour(0.05f, 0.05f, 0.05f, 1), "AmbientWorld");
}

void CLights::AddFlashingLight()
{
    m_Flashing = AddEngineLight(CColour(1, 1, 0, 1), CColour(0, 0, 0, 0), "FlashingLight");
}

void CLights::AddNonDirLight()
{
    m_NonDir = AddEngineLight(CColour(0, 0, 0, 1), CColour(0.5f, 0.5f, 0.5f, 1), "NonDirLight");
}

void CLights::AddNightVisionLight()
{
    m_NightVision = AddEngineLight(CColour(0, 0, 0, 0), CColour(0, 0, 0, 0), "NightVision");
}

// Reuses the first light taken as the sun if the set has any, and adds a white directional one
// otherwise. The sun gets fade and effect objects, which lets SetDiffuse and SetColours fade it
// over time.
void CLights::ChooseSunLight()
{
    if (m_InUseCount > 0 && m_First != LIGHT_NONE)
        m_Sun = m_First;
    else
        m_Sun = AddDirectionalLight(ORIGIN, ORIGIN, CColour(1, 1, 1, 1), CColour(0.5f, 0.5f, 0.5f, 1), "Sun",
                                    255);
    if (m_Sun != LIGHT_NONE)
        AllocateEffects(m_Sun);
}

void CLights::CreateStandardLights()
{
    // The sun has to be chosen first. On an empty set, any of the lights below would otherwise
    // become m_First and be picked as the sun.
    ChooseSunLight();
    AddNightVisionLight();
    AddFlashingLight();
    AddNonDirLight();
    AddAmbientWorldLight();
}

// Adds only what the record lacks, so a second call is harmless. The record takes ownership of the
// raw pointers, and ReleaseEffects frees them. Each flag is set only if its object exists, so a
// failed allocation leaves a light that changes colour at once instead of fading.
void CLights::AllocateEffects(int32_t index)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    if (!light->fade)
        light->fade = TrackedNew<CLightFade>("CLights::AllocateEffects", MEMCAT_DEFAULT).release();
    if (!light->effect)
        light->effect = TrackedNew<CLightEffect>("CLights::AllocateEffects", MEMCAT_DEFAULT).release();
    if (light->fade)
        light->flags |= LIGHTFLAG_HAS_FADE;
    if (light->effect)
        light->flags |= LIGHTFLAG_HAS_EFFECT;
}

// The flags go together with the objects: a fading or running flag left behind would describe an
// object that is gone.
void CLights::ReleaseEffects(int32_t index)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    TrackedDelete("CLights::ReleaseEffects", light->fade);
    TrackedDelete("CLights::ReleaseEffects", light->effect);
    light->flags &=
        ~(LIGHTFLAG_HAS_FADE | LIGHTFLAG_HAS_EFFECT | LIGHTFLAG_FADING | LIGHTFLAG_EFFECT_RUNNING);
}

void CLights::RemoveLight(int32_t index)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    // Read before the record is cleared, because ClearRecord wipes the flag. Removing a record
    // that was already free must not lower m_InUseCount.
    const bool inUse = (light->flags & LIGHTFLAG_IN_USE) != 0;
    // Switches the device light off and takes the index out of its shader list, which needs the
    // record's type and so has to come before ClearRecord.
    SetActive(index, 0);
    for (int32_t i = 0; i < m_ActiveCount; ++i)
        if (m_Active[i] == index)
        {
            // Closes the gap so the active list stays packed and in order. With {4, 7, 9},
            // removing 7 moves one byte to give {4, 9, 9}; the last place then becomes LIGHT_NONE
            // and the count 2.
            std::memmove(&m_Active[i], &m_Active[i + 1], size_t(m_ActiveCount - i - 1));
            m_Active[--m_ActiveCount] = LIGHT_NONE;
            break;
        }
    ReleaseEffects(index);
    ClearRecord(index);
    if (inUse && m_InUseCount > 0)
        --m_InUseCount;
}

// Compares hashes, so the key must come from HashStringNoCase as in AllocLight. If several lights
// share a name the lowest index wins, and key 0 finds the first unnamed light. Returns -1 if none
// matches.
int32_t CLights::FindLight(uint32_t nameKey) const
{
    for (int32_t i = 0; i < m_Count; ++i)
        if ((m_pRecords[i].flags & LIGHTFLAG_IN_USE) && m_pRecords[i].nameKey == nameKey)
            return i;
    return -1;
}

void CLights::Enable(int32_t index)
{
    if (LightRecord* light = GetLight(index))
        light->flags |= LIGHTFLAG_ON;
}

// Changes only the flag. The device and the shader lists follow at the next SetActive or Activate,
// so a light that is lit now stays lit until then.
void CLights::SetEnabled(int32_t index, int32_t on)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    if (on)
        light->flags |= LIGHTFLAG_ON;
    else
        light->flags &= ~LIGHTFLAG_ON;
}

int32_t CLights::IsEnabled(int32_t index) const
{
    const LightRecord* light = GetLight(index);
    return light && (light->flags & LIGHTFLAG_ON) ? 1 : 0;
}

void CLights::SetAmbient(int32_t index, const CColour& colour)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    light->requestedAmbient = colour;
    CColour c = colour;
    // The night vision light is the one exception to the brightness limits; SetDiffuse treats it
    // the same way.
    if (index != m_NightVision)
        c.ClampBrightness(m_LimitLow, m_LimitHigh);
    light->hardware.Ambient = ToValue(c);
    Send(index);
}

void CLights::SetDiffuse(int32_t index, const CColour& colour, float fadeTime)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    light->requestedDiffuse = colour;
    CColour c = colour;
    if (index != m_NightVision)
        c.ClampBrightness(m_LimitLow, m_LimitHigh);
    // A fade needs both a time and a fade object; without either the colour changes at once.
    if (fadeTime != 0.0f && light->fade)
    {
        // The fade starts from the colour the hardware light has now, so a fade begun during
        // another one does not jump. Start is given the address of fadeDiffuse inside the record,
        // so the record has to stay in place while the fade runs.
        light->fadeDiffuse = ToColour(light->hardware.Diffuse);
        light->fade->Start(c, &light->fadeDiffuse, fadeTime);
        light->flags |= LIGHTFLAG_FADING;
        return;
    }
    light->hardware.Diffuse = ToValue(c);
    Send(index);
}

// Unlike SetAmbient and SetDiffuse, this passes the colours on without clamping them to the
// brightness limits.
void CLights::SetColours(int32_t index, const CColour& ambient, const CColour& diffuse, float fadeTime)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    light->requestedAmbient = ambient;
    light->requestedDiffuse = diffuse;
    if (fadeTime != 0.0f && light->fade)
    {
        light->fadeDiffuse = ToColour(light->hardware.Diffuse);
        light->fade->Start(diffuse, &light->fadeDiffuse, fadeTime);
        light->flags |= LIGHTFLAG_FADING;
        return;
    }
    light->hardware.Ambient = ToValue(ambient);
    light->hardware.Diffuse = ToValue(diffuse);
    Send(index);
}

// Updates the record without sending it. The device sees the new colours at the next Send, for
// example through RestoreColours or ResendAll.
void CLights::SetBaseColours(int32_t index, const CColour& ambient, const CColour& diffuse)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    light->baseAmbient = ambient;
    light->baseDiffuse = diffuse;
    light->hardware.Ambient = ToValue(ambient);
    light->hardware.Diffuse = ToValue(diffuse);
}

void CLights::RestoreColours(int32_t index)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    light->hardware.Ambient = ToValue(light->baseAmbient);
    light->hardware.Diffuse = ToValue(light->baseDiffuse);
    Send(index);
}

// Makes the base colours the requested ones as well, so that both agree with what RestoreColours
// sends.
void CLights::RestoreBaseColours()
{
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_pRecords[i].flags & LIGHTFLAG_IN_USE)
        {
            m_pRecords[i].requestedAmbient = m_pRecords[i].baseAmbient;
            m_pRecords[i].requestedDiffuse = m_pRecords[i].baseDiffuse;
            RestoreColours(i);
        }
}

void CLights::ResendAll()
{
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_pRecords[i].flags & LIGHTFLAG_IN_USE)
            Send(i);
}

// For an attached light the position is in the parent's space, and the matrix turns it into the
// world position the device needs. With a parent moved by (10, 0, 0), position (1, 0, 0) is sent
// as (11, 0, 0). For other lights the two are the same.
void CLights::SetPosition(int32_t index, const FVEC3& position)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    light->position = position;
    FVEC3 world = position;
    if ((light->flags & LIGHTFLAG_ATTACHED) && light->parentMatrix)
        light->parentMatrix->TransformPoint(position, world);
    light->hardware.Position = D3DVECTOR{world.x, world.y, world.z};
    Send(index);
}

void CLights::SetWorldPosition(int32_t index, const FVEC3& position)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    light->hardware.Position = D3DVECTOR{position.x, position.y, position.z};
    // The world position is stored first as a fallback. It stays if the light is not attached or
    // if the parent's matrix has no inverse; otherwise the inverse replaces it with the position
    // in the parent's space.
    light->position = position;
    if ((light->flags & LIGHTFLAG_ATTACHED) && light->parentMatrix)
    {
        _MATRIX inverse;
        if (light->parentMatrix->Inverse(inverse))
            inverse.TransformPoint(position, light->position);
    }
    Send(index);
}

void CLights::SetDirection(int32_t index, const FVEC3& angles)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    light->angles = angles;
    FVEC3 direction;
    DirectionFromAngles(angles, direction);
    if ((light->flags & LIGHTFLAG_ATTACHED) && light->parentMatrix)
    {
        FVEC3 turned;
        // Angles of an attached light are relative to its parent, so the direction is turned by
        // the parent's matrix. TransformNormal is used because a direction must not pick up the
        // parent's translation.
        light->parentMatrix->TransformNormal(direction, turned);
        direction = turned;
    }
    light->hardware.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
    Send(index);
}

// Gives the world position from the hardware light, not the stored one, which is relative to the
// parent for an attached light. An unknown index gives the origin.
void CLights::GetPosition(int32_t index, FVEC3& out) const
{
    const LightRecord* light = GetLight(index);
    out = light ? FVEC3(light->hardware.Position.x, light->hardware.Position.y, light->hardware.Position.z)
                : FVEC3(0, 0, 0);
}

void CLights::GetAngles(int32_t index, FVEC3& out) const
{
    const LightRecord* light = GetLight(index);
    if (!light)
    {
        out = FVEC3(0, 0, 0);
        return;
    }
    // The stored angles of an attached light are relative to its parent, so the world angles are
    // worked out again from the hardware direction.
    if (light->flags & LIGHTFLAG_ATTACHED)
        GetDirectionAngles(
            FVEC3(light->hardware.Direction.x, light->hardware.Direction.y, light->hardware.Direction.z),
            out);
    else
        out = light->angles;
}

// Rescales the attenuation so the light keeps its falloff curve, stretched to the new range. Going
// from 100 to 200 gives a ratio of 0.5: the linear factor halves and the quadratic one drops to a
// quarter, from 0.0005 to 0.000125, which is again 5 / range squared. A range of zero or less is
// ignored.
void CLights::SetRange(int32_t index, float range)
{
    LightRecord* light = GetLight(index);
    if (!light || range <= 0.0f)
        return;
    const float old = light->hardware.Range;
    const float ratio = old / range;
    light->hardware.Attenuation1 *= ratio;
    light->hardware.Attenuation2 *= ratio * ratio;
    light->hardware.Range = range;
    Send(index);
}

void CLights::SetGlow(int32_t index, int32_t on, float size)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    if (on)
    {
        light->flags |= LIGHTFLAG_GLOW;
        // Visibility starts again from zero each time the glow is switched on, even if it was on
        // already.
        std::memset(light->glowVisibility, 0, sizeof light->glowVisibility);
    }
    else
        light->flags &= ~LIGHTFLAG_GLOW;
    light->glowSize = size;
}

void CLights::SetBeamRadius(int32_t index, float radius)
{
    if (LightRecord* light = GetLight(index))
        light->beamRadius = radius;
}

// Keeps the pointer, not a copy, and ReadOne searches the table later, so it must outlive its use
// here. AllocLight copies the default image into each new light; lights that already exist keep
// theirs, so this belongs before lights are added.
void CLights::SetGlowSprite(const IdNameEntry* imageNames)
{
    m_pGlowNames = imageNames;
    m_DefaultGlow = imageNames ? FindIdByName(imageNames, "IMAGE_GLOW") : -1;
}

// Raises ambient channels below -0.5 to -0.5 in the hardware light only; the base and requested
// colours stay as they were. The caller has to send the light afterwards, as ReadOne does at its
// end.
void CLights::LimitNegativeAmbient(int32_t index)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    D3DCOLORVALUE& c = light->hardware.Ambient;
    c.r = std::fmax(c.r, -0.5f);
    c.g = std::fmax(c.g, -0.5f);
    c.b = std::fmax(c.b, -0.5f);
    c.a = std::fmax(c.a, -0.5f);
}

void CLights::LimitNegativeDiffuse(int32_t index)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    D3DCOLORVALUE& c = light->hardware.Diffuse;
    c.r = std::fmax(c.r, -0.5f);
    c.g = std::fmax(c.g, -0.5f);
    c.b = std::fmax(c.b, -0.5f);
    c.a = std::fmax(c.a, -0.5f);
}

void CLights::WidenSpotCones()
{
    // m_HighestIndex is 0 for an empty set too, so the check against m_Count is what keeps the
    // loop from reading a record that does not exist.
    for (int32_t i = 0; i <= m_HighestIndex && i < m_Count; ++i)
    {
        LightRecord& light = m_pRecords[i];
        if ((light.flags & LIGHTFLAG_IN_USE) && (light.flags & LIGHTFLAG_PROJECTED))
        {
            // An angle in radians, just under 90 degrees. Only the cone sent to the device
            // changes; the cosines from ComputeSpotCone keep their values.
            light.hardware.Phi = 1.5533f;
            Send(i);
        }
    }
}

// ---------------------------------------------------------------------------
// Hardware

void CLights::SetActive(int32_t index, int32_t on)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    // A free or disabled light cannot be lit: the request turns into switching off. Activate looks
    // at LIGHTFLAG_LIT afterwards to learn which happened.
    if (!(light->flags & LIGHTFLAG_IN_USE) || !(light->flags & LIGHTFLAG_ON))
        on = 0;
    if (!on)
        light->flags &= ~(LIGHTFLAG_LIT | LIGHTFLAG_CHOSEN_UNLIT);
    else
        light->flags |= LIGHTFLAG_LIT;
    // Being lit and being lit by the device are separate. A projection-only light, or a projected
    // one in mode 1, still gets its lit flag and its place in the shader lists while its device
    // light stays off.
    int32_t hardwareOn = on;
    if ((light->flags & LIGHTFLAG_PROJECTION_ONLY) ||
        ((light->flags & LIGHTFLAG_PROJECTED) && m_ProjectedMode == 1))
        hardwareOn = 0;
    UpdateShaderLists(index, on);
    if (on && !(light->flags & (LIGHTFLAG_ATTACHED | LIGHTFLAG_TEMPORARY)))
        ++m_HardwareLitCount;
    if (g_pRenderDevice)
        g_pRenderDevice->EnableLight(uint32_t(m_HardwareBase + index), hardwareOn);
}

// Lights a record and adds it to the active list. Nothing happens if the list is full, the light
// is listed already, or SetActive refuses it because it is free or disabled, so each index appears
// at most once.
void CLights::Activate(int32_t index)
{
    if (m_ActiveCount >= LIGHTS_MAX_ACTIVE)
        return;
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    for (int32_t i = 0; i < m_ActiveCount; ++i)
        if (m_Active[i] == index)
            return;
    SetActive(index, 1);
    if (!(light->flags & LIGHTFLAG_LIT))
        return;
    m_Active[m_ActiveCount++] = uint8_t(index);
    light->activationStamp = int32_t(s_FrameCounter);
    // An attached light stays in the active and shader lists, but its device light is switched off
    // again right after SetActive turned it on. LIGHTFLAG_CHOSEN_UNLIT records that state.
    if (light->flags & LIGHTFLAG_ATTACHED)
    {
        if (g_pRenderDevice)
            g_pRenderDevice->EnableLight(uint32_t(m_HardwareBase + index), 0);
        light->flags |= LIGHTFLAG_CHOSEN_UNLIT;
    }
}

// SetActive leaves m_Active alone, so the loop can walk the list safely; the list is emptied only
// afterwards.
void CLights::DeactivateAll()
{
    for (int32_t i = 0; i < m_ActiveCount; ++i)
        SetActive(m_Active[i], 0);
    std::memset(m_Active, LIGHT_NONE, sizeof m_Active);
    m_ActiveCount = 0;
    m_HardwareLitCount = 0;
    m_PassCursor = 0;
}

void CLights::ResetHardware()
{
    DeactivateAll();
    // Catches lights that were lit by SetActive directly and so never entered the active list.
    for (int32_t i = 0; i < m_Count; ++i)
        if ((m_pRecords[i].flags & LIGHTFLAG_IN_USE) && (m_pRecords[i].flags & LIGHTFLAG_LIT))
            SetActive(i, 0);
    m_HardwareLitCount = 0;
}

// Switches everything off and sends every light in use again. No light is lit afterwards; they
// have to be activated anew.
void CLights::Restore()
{
    ResetHardware();
    ResendAll();
}

// Searches the directional list only. The place is written only when the index is found, and may
// be null if the caller needs just the yes or no.
int32_t CLights::FindShaderLight(int32_t index, int32_t* place) const
{
    for (int32_t i = 0; i < m_DirectionalCount; ++i)
        if (m_DirectionalList[i] == index)
        {
            if (place)
                *place = i;
            return 1;
        }
    return 0;
}

// Directional lights have a list of 3 places; spot and point lights share one of 4. Adding an
// index already listed does nothing, and with the list full the light is left out without notice.
void CLights::UpdateShaderLists(int32_t index, int32_t on)
{
    const LightRecord* light = GetLight(index);
    if (!light)
        return;
    const bool directional = light->hardware.Type == D3DLIGHT_DIRECTIONAL;
    uint8_t* list = directional ? m_DirectionalList : m_PointList;
    int32_t& count = directional ? m_DirectionalCount : m_PointCount;
    const int32_t capacity = directional ? 3 : 4;
    int32_t place = -1;
    for (int32_t i = 0; i < count; ++i)
        if (list[i] == index)
            place = i;
    if (on)
    {
        if (place < 0 && count < capacity)
            list[count++] = uint8_t(index);
        return;
    }
    if (place < 0)
        return;
    // Keeps the list packed. Removing 5 from {2, 5, 8} moves one byte to give {2, 8, 8}, then the
    // last place becomes LIGHT_NONE and the count 2.
    std::memmove(&list[place], &list[place + 1], size_t(capacity - place - 1));
    list[capacity - 1] = LIGHT_NONE;
    --count;
}

// ---------------------------------------------------------------------------
// Light sections of the environment file

namespace
{
// This and the readers below start from zero, so a value the scan does not fill comes back as 0.
int32_t ReadInt(const char** cursor)
{
    int32_t v = 0;
    sscanf1(cursor, "%d", &v);
    return v;
}
float ReadFloat(const char** cursor)
{
    float v = 0.0f;
    sscanf1(cursor, "%f", &v);
    return v;
}
FVEC3 ReadVector(const char** cursor)
{
    FVEC3 v(0, 0, 0);
    sscanf1(cursor, "%f%f%f", &v.x, &v.y, &v.z);
    return v;
}
CColour ReadColour(const char** cursor)
{
    CColour c(0, 0, 0, 0);
    sscanf1(cursor, "%f%f%f%f", &c.r, &c.g, &c.b, &c.a);
    return c;
}
} // namespace

// Reads sections until ENDL and returns 1 only when it is reached. Words it does not know are
// skipped. If a section fails or the text runs out it returns 0, and the lights read up to then
// stay in the set.
int32_t CLights::Read(const char** cursor, uint32_t version)
{
    m_Version = version;
    if (!cursor || !*cursor)
        return 0;
    for (;;)
    {
        char word[TEXTSCAN_WORD_SIZE];
        word[0] = 0;
        sscanf1(cursor, "%s", word);
        if (!word[0])
        {
            ReportError("CLights::Read - the light sections end without \"ENDL\"");
            return 0;
        }
        if (std::strcmp(word, "ENDL") == 0)
            return 1;
        if (std::strcmp(word, "DLGT") == 0 || std::strcmp(word, "SLGT") == 0 ||
            std::strcmp(word, "PLGT") == 0)
            if (!ReadOne(cursor, word))
                return 0;
    }
}

// Reads one section in file order. Each read moves the cursor on, so every field must be consumed
// in turn even when its value goes unused, and the version tests decide which fields are there at
// all. All values up to the glow size are collected before a record is taken.
int32_t CLights::ReadOne(const char** cursor, const char* word)
{
    const uint32_t v = m_Version;
    const D3DLIGHTTYPE type =
        word[0] == 'D' ? D3DLIGHT_DIRECTIONAL : (word[0] == 'S' ? D3DLIGHT_SPOT : D3DLIGHT_POINT);
    const int32_t index = ReadInt(cursor);
    // The index names the record: it must be one this set holds.
    if (index < 0 || index >= m_Count || index == LIGHT_NONE)
    {
        ReportError("CLights::Read - light section %s has index %d outside the light set of %d", word, index,
                    m_Count);
        return 0;
    }
    char name[TEXTSCAN_WORD_SIZE];
    // Older versions hold no name, so one is built from type and index: a spot light at index 3
    // becomes "SpotLight3".
    if (v < 29)
        std::snprintf(name, sizeof name, "%s%d",
                      type == D3DLIGHT_DIRECTIONAL ? "DirLight"
                                                   : (type == D3DLIGHT_SPOT ? "SpotLight" : "PointLight"),
                      index);
    else
    {
        name[0] = 0;
        ReadKeywordString(cursor, nullptr, name);
    }
    uint32_t flags = 0;
    if (v > 29)
        flags = uint32_t(ReadInt(cursor));
    const CColour ambient = ReadColour(cursor);
    const CColour diffuse = ReadColour(cursor);
    FVEC3 angles(0, 0, 0), position(0, 0, 0);
    float range = 2000.0f;
    if (type != D3DLIGHT_POINT)
    {
        angles = ReadVector(cursor);
        position = ReadVector(cursor);
    }
    else
    {
        position = ReadVector(cursor);
        range = ReadFloat(cursor);
    }
    float inner = 0.0f, outer = 0.0f;
    if (type == D3DLIGHT_SPOT)
    {
        inner = ReadFloat(cursor);
        outer = ReadFloat(cursor);
        if (v > 27)
            range = ReadFloat(cursor);
        // Keeps the outer cone at 90 degrees or less and the inner at least 10 degrees narrower,
        // but never below 0.1. Inner 85 with outer 120 becomes 80 and 90.
        outer = std::fmin(outer, 90.0f);
        inner = std::fmin(inner, outer - 10.0f);
        inner = std::fmax(inner, 0.1f);
    }
    float windowStart = 0.0f, windowEnd = 0.0f;
    if (flags & LIGHTFLAG_TIME_WINDOW)
    {
        const float first = ReadFloat(cursor);
        const float second = ReadFloat(cursor);
        // Point light sections give the end of the window before its start; the other types give
        // the start first.
        if (type == D3DLIGHT_POINT)
        {
            windowEnd = first;
            windowStart = second;
        }
        else
        {
            windowStart = first;
            windowEnd = second;
        }
    }
    CEnvInstance* parent = nullptr;
    if (type != D3DLIGHT_DIRECTIONAL && (flags & LIGHTFLAG_ATTACHED))
    {
        char parentName[TEXTSCAN_WORD_SIZE];
        parentName[0] = 0;
        int32_t unused = 0;
        sscanf1(cursor, "%d%s", &unused, parentName);
        parent = s_Hooks.findInstance ? s_Hooks.findInstance(parentName) : nullptr;
    }
    // Without a parent the flag has to go, or the light would count as attached with nothing to
    // follow. This also clears it for directional lights, whose sections have no parent read.
    if (!parent)
        flags &= ~LIGHTFLAG_ATTACHED;
    int32_t glowOn = 0;
    float glowSize = 0.0f;
    if (v > 29)
    {
        glowSize = ReadFloat(cursor);
        glowOn = (flags & LIGHTFLAG_GLOW) ? 1 : 0;
    }
    else
    {
        glowOn = ReadInt(cursor);
        glowSize = ReadFloat(cursor);
    }

    uint8_t got;
    if (type == D3DLIGHT_DIRECTIONAL)
        got = AddDirectionalLight(position, angles, diffuse, ambient, name, uint8_t(index));
    else if (type == D3DLIGHT_SPOT)
        got = AddSpotLight(position, angles, diffuse, ambient, inner, outer, range, name, uint8_t(index));
    else
        got = AddPointLight(position, diffuse, ambient, range, name, uint8_t(index));
    if (got == LIGHT_NONE)
        return 0;
    LightRecord& light = m_pRecords[got];
    SetGlow(got, glowOn, glowSize);
    // Flags and parent matrix must be in place before the position and direction are set, since
    // both setters test them. The file's position is a world one, which SetWorldPosition converts
    // to the parent's space, while its angles are relative to the parent.
    light.flags |= flags;
    light.windowStart = windowStart;
    light.windowEnd = windowEnd;
    if (parent)
    {
        light.parent = parent;
        light.parentMatrix = s_Hooks.instanceMatrix ? s_Hooks.instanceMatrix(parent) : nullptr;
    }
    SetWorldPosition(got, position);
    SetDirection(got, angles);
    if (light.flags & LIGHTFLAG_LIMIT_AMBIENT)
        LimitNegativeAmbient(got);
    if (light.flags & LIGHTFLAG_LIMIT_DIFFUSE)
        LimitNegativeDiffuse(got);
    if (v >= 31)
    {
        char image[TEXTSCAN_WORD_SIZE];
        image[0] = 0;
        sscanf1(cursor, "%s", image);
        const int32_t id = m_pGlowNames ? FindIdByName(m_pGlowNames, image) : -1;
        if (id < 0)
        {
            ReportError("Unable to find the matching spriteId for light glow\nSetting to default");
            light.glowImage = m_DefaultGlow;
        }
        else
            light.glowImage = id;
    }
    else
        light.glowImage = m_DefaultGlow;
    if (type == D3DLIGHT_SPOT)
        ComputeSpotCone(got);
    if (v >= 60)
    {
        // Separate declarators are evaluated from left to right, so the three reads follow the
        // file. As arguments of a single call their order would not be fixed.
        float a0 = ReadFloat(cursor), a1 = ReadFloat(cursor), a2 = ReadFloat(cursor);
        a0 = std::fmax(a0, 0.0f);
        a1 = std::fmax(a1, 0.0f);
        a2 = std::fmax(a2, 0.0f);
        const float r = light.hardware.Range;
        light.hardware.Attenuation0 = a0;
        // The file gives the factors relative to the range. With range 200 a quadratic value of 5
        // becomes 5 / 40000 = 0.000125, the same as SetReach would give.
        light.hardware.Attenuation1 = a1 / r;
        light.hardware.Attenuation2 = a2 / (r * r);
        if (light.flags & LIGHTFLAG_PROJECTED)
        {
            char texture[TEXTSCAN_WORD_SIZE];
            texture[0] = 0;
            ReadKeywordString(cursor, nullptr, texture);
            if (s_pTextureManager && texture[0])
                light.texture = s_pTextureManager->AddTexture(texture, 0x01);
            // A projected light does not fade with distance: the factors read above are consumed
            // but replaced by a constant 1.
            light.hardware.Attenuation0 = 1.0f;
            light.hardware.Attenuation1 = 0.0f;
            light.hardware.Attenuation2 = 0.0f;
        }
    }
    if (v >= 100 && (light.flags & LIGHTFLAG_FLICKER))
    {
        float low = ReadFloat(cursor), high = ReadFloat(cursor);
        // Ensures that both bounds are positive and the upper one is larger. Low 3 with high 2
        // gives 3 and 4; two zeros give 1 and 2.
        if (low <= 0.0f)
            low = 1.0f;
        if (high <= 0.0f)
            high = 1.0f;
        if (high <= low)
            high = low + 1.0f;
        light.flickerMin = low;
        light.flickerMax = high;
        // The light starts at its upper bound, and SetRange rescales the attenuation to match.
        SetRange(got, high);
    }
    if (type == D3DLIGHT_SPOT && (light.flags & LIGHTFLAG_PROJECTION_ONLY))
        light.flags &= ~LIGHTFLAG_ON;
    // The colour limits and attenuation above were written straight into the record, so the device
    // needs this last send.
    Send(got);
    return 1;
}

// ---------------------------------------------------------------------------
// Save block

void CLights::SaveState(uint8_t** cursor) const
{
    if (!cursor || !*cursor)
        return;
    uint8_t* block = *cursor;
    block[0] = uint8_t(m_Count);
    const int32_t n = m_Count < (LIGHTS_SAVE_SIZE - 1) * 8 ? m_Count : (LIGHTS_SAVE_SIZE - 1) * 8;
    for (int32_t i = 0; i < n; ++i)
    {
        uint8_t& byte = block[1 + i / 8];
        const uint8_t bit = uint8_t(1u << (i % 8));
        if (m_pRecords[i].flags & LIGHTFLAG_ON)
            byte |= bit;
        else
            byte &= uint8_t(~bit);
    }
    *cursor += LIGHTS_SAVE_SIZE;
}

// Restores only the on flags. Lights past the saved count keep theirs, and the device and lists
// change only when SetActive or Activate next runs. The cursor moves by the full block size,
// matching SaveState.
void CLights::LoadState(const uint8_t** cursor)
{
    if (!cursor || !*cursor)
        return;
    const uint8_t* block = *cursor;
    // The count byte comes from a file: never past this set, nor past the block.
    int32_t n = block[0];
    if (n > m_Count)
        n = m_Count;
    if (n > (LIGHTS_SAVE_SIZE - 1) * 8)
        n = (LIGHTS_SAVE_SIZE - 1) * 8;
    for (int32_t i = 0; i < n; ++i)
    {
        if (block[1 + i / 8] & (1u << (i % 8)))
            m_pRecords[i].flags |= LIGHTFLAG_ON;
        else
            m_pRecords[i].flags &= ~LIGHTFLAG_ON;
    }
    *cursor += LIGHTS_SAVE_SIZE;
}

// Takes a snapshot of indices, not of the lights. The whole fixed array is copied, but only the
// first m_Count entries count; later changes to the active list do not show here.
void CLightList::CopyActive(const CLights& lights)
{
    m_Count = lights.GetActiveCount();
    std::memcpy(m_Indices, lights.GetActiveList(), sizeof m_Indices);
}

// Returns the count after the call. A full list drops the index and returns the same count as
// before; duplicates are not checked.
int32_t CLightList::Add(uint8_t index)
{
    if (m_Count < LIGHTS_MAX_ACTIVE)
        m_Indices[m_Count++] = index;
    return m_Count;
}

// Empties the list through its count alone; the old indices stay in the array and are overwritten
// by later adds.
void clearPointer(CLightList* list)
{
    if (list)
        list->m_Count = 0;
}
