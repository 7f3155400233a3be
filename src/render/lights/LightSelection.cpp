// The light set frame by frame: the lights that reach an object, brightness
// sampling, projected-texture passes, one-frame temporary lights, colour
// effects, fades, flicker and time windows, the flashing light, night vision,
// light beams and lens flares.

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "render/RenderDevice.h"
#include "render/lights/LightEffect.h"
#include "render/lights/LightFade.h"
#include "render/lights/Lights.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr float RAD_TO_DEG = 180.0f / PI;

FVEC3 Position(const LightRecord& light)
{
    return FVEC3(light.hardware.Position.x, light.hardware.Position.y, light.hardware.Position.z);
}
FVEC3 Direction(const LightRecord& light)
{
    return FVEC3(light.hardware.Direction.x, light.hardware.Direction.y, light.hardware.Direction.z);
}
D3DCOLORVALUE ToValue(const CColour& c)
{
    return D3DCOLORVALUE{c.r, c.g, c.b, c.a};
}

// 1 / v from the exponent-flipping first guess and one Newton step.
float FastReciprocal(float v)
{
    // Exact for powers of two: 2 gives the guess 0.5, which the Newton step keeps. For 3 the guess
    // is 0.375 and the result 0.328. An input of 0 gives a huge value, which lightIntensityAtPoint
    // clamps to 1.
    const float m = std::bit_cast<float>(0x7F000000u - std::bit_cast<uint32_t>(v));
    return m * (2.0f - m * v);
}

// The cosine of the angle between a spot light's axis and the nearest edge
// of the sphere, 1 when the sphere holds the axis. The angles are taken in
// radians throughout, so the value compares directly with the cosines of the
// light's half cone angles.
float SpotConeValue(const LightRecord& light, const LightSphere& sphere, float distance)
{
    if (distance <= 0.0f)
        return 1.0f;
    const FVEC3 toSphere = (sphere.centre - Position(light)) / distance;
    float c = Dot(toSphere, Normalised(Direction(light)));
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    // The sphere's angular radius is taken off the angle to its centre: 60 degrees off the axis
    // with radius equal to distance leaves 60 - 45 = 15 degrees.
    float angle = std::acos(c) - std::atan2(sphere.radius, distance);
    if (angle < 0.0f)
        angle = 0.0f;
    return FastCos(angle);
}

float PreviousUpdateTime = 0.0f;
} // namespace

// Compares squares to avoid a root; touching spheres count as overlapping, with a small margin for
// rounding. Radius 2 and range 3 reach a point 5 away.
int32_t SpheresOverlap(const LightSphere& sphere, const FVEC3& point, float range)
{
    const float reach = sphere.radius + range;
    return LengthSquared(sphere.centre - point) <= reach * reach + 0.0001f ? 1 : 0;
}

// An unknown index reaches nothing, and a light that is neither point nor spot reaches everything.
// A spot light is tested as an endless cone, without regard to its Range.
int32_t CLights::LightReachesSphere(int32_t index, const LightSphere& sphere) const
{
    const LightRecord* light = GetLight(index);
    if (!light)
        return 0;
    if (light->hardware.Type == D3DLIGHT_POINT)
        return SpheresOverlap(sphere, Position(*light), light->hardware.Range);
    if (light->hardware.Type != D3DLIGHT_SPOT)
        return 1;
    const FVEC3 p = Position(*light);
    const FVEC3 d = Normalised(Direction(*light));
    const float s = FastSin(light->coneOuter * 0.5f);
    const float c = light->coneCosOuter;
    const float r = sphere.radius;
    // A cone with no opening reaches only a sphere around its apex.
    if (s <= 1e-6f)
        return LengthSquared(sphere.centre - p) <= r * r ? 1 : 0;
    // The apex is drawn back until the cone's sides lie one radius further out, so the sphere can
    // be tested by its centre: with a half angle of 30 degrees and radius 2 it moves back 4.
    const FVEC3 u = p - d * (r / s);
    const FVEC3 v = sphere.centre - u;
    const float vd = Dot(v, d);
    // The sign must be checked first, because squaring would also accept the mirrored cone behind
    // the apex.
    if (vd <= 0.0f || vd * vd < c * c * LengthSquared(v))
        return 0;
    const FVEC3 w = sphere.centre - p;
    const float wd = Dot(w, d);
    if (wd >= 0.0f)
        return 1;
    // Behind the real apex the widened cone takes in too much. If the cone's side is what lies
    // nearest to the centre, the answer holds; otherwise only a sphere containing the apex is
    // reached.
    if (s * s * LengthSquared(w) > wd * wd)
        return 1;
    return LengthSquared(w) <= r * r ? 1 : 0;
}

// Adds the world ambient when no hardware light is lit, the night vision light, and the temporary
// lights that reach the sphere. Chosen lights that miss it lose their mark but stay in the active
// list, so readers of the list must test the flags.
void CLights::SelectForSphere(const LightSphere& sphere)
{
    if (m_HardwareLitCount == 0 && m_AmbientWorld != LIGHT_NONE)
        Activate(m_AmbientWorld);
    if (s_Hooks.nightVisionOn && s_Hooks.nightVisionOn() &&
        !(s_Hooks.keepSpecialLightsOff && s_Hooks.keepSpecialLightsOff()) && m_NightVision != LIGHT_NONE)
        Activate(m_NightVision);
    for (int32_t i = 0; i < m_ActiveCount; ++i)
    {
        LightRecord& light = m_pRecords[m_Active[i]];
        if ((light.flags & LIGHTFLAG_CHOSEN_UNLIT) && !LightReachesSphere(m_Active[i], sphere))
            light.flags &= ~LIGHTFLAG_CHOSEN_UNLIT;
    }
    for (int32_t list = 0; list < LIGHTS_TEMPORARY_LISTS && m_ActiveCount < LIGHTS_MAX_ACTIVE; ++list)
    {
        for (LightRecord* light = m_pTemporary[list]; light && m_ActiveCount < LIGHTS_MAX_ACTIVE;)
        {
            if ((light->flags & LIGHTFLAG_ON) && LightReachesSphere(int32_t(light->index), sphere))
                Activate(int32_t(light->index));
            // A record that points to itself also ends a list; without this test the loop would
            // not finish.
            if (light->next == light)
                break;
            light = light->next;
        }
    }
}

float lightIntensityAtPoint(const LightSphere& sphere, const LightRecord* light)
{
    if (!light || (light->flags & LIGHTFLAG_NO_SAMPLING))
        return 0.0f;
    const D3DLIGHT9& hw = light->hardware;
    if (hw.Type == D3DLIGHT_DIRECTIONAL)
        return 1.0f;
    const float x = Length(sphere.centre - Position(*light));
    const float l = std::fmax(0.0f, x - sphere.radius);
    if (l > hw.Range)
        return 0.0f;
    float f;
    if (hw.Type == D3DLIGHT_POINT)
    {
        // A point light is measured halfway between the sphere's nearest surface and its centre:
        // centre at 10 and radius 4 give 6 and 10, so d = 8.
        const float d = (l + x) * 0.5f;
        f = FastReciprocal(hw.Attenuation0 + hw.Attenuation1 * d + hw.Attenuation2 * d * d);
    }
    else
    {
        const float t = SpotConeValue(*light, sphere, x);
        // These are cosines, so a smaller value is further from the axis. Outside the outer cone
        // nothing arrives; between the cones the light rises linearly from 0 with slope
        // coneReciprocal.
        if (t < light->coneCosOuter)
            return 0.0f;
        f = FastReciprocal(hw.Attenuation0 + hw.Attenuation1 * x + hw.Attenuation2 * x * x);
        if (t < light->coneCosInner)
            f *= (t - light->coneCosOuter) * light->coneReciprocal;
    }
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Returns the summed brightness of the lit or chosen lights and lists the five strongest, weakest
// first, so slot 4 holds the strongest. Unused slots keep LIGHT_NONE and 0.
float CLights::SampleAtPoint(const LightSphere& sphere, uint8_t outIndices[5], float outBrightness[5]) const
{
    for (int32_t i = 0; i < 5; ++i)
    {
        outIndices[i] = LIGHT_NONE;
        outBrightness[i] = 0.0f;
    }
    // Update stores half the sum of the sun's ambient and diffuse, so the factor 2/3 gives the
    // same sum over three that a light at full intensity yields below.
    if (m_ActiveCount == 0)
        return (m_SunHardware.r + m_SunHardware.g + m_SunHardware.b) * (2.0f / 3.0f);
    float result = 0.0f;
    for (int32_t a = 0; a < m_ActiveCount; ++a)
    {
        const LightRecord& light = m_pRecords[m_Active[a]];
        if (!(light.flags & (LIGHTFLAG_LIT | LIGHTFLAG_CHOSEN_UNLIT)) ||
            (light.flags & LIGHTFLAG_NOT_STRONGEST))
            continue;
        const float f = lightIntensityAtPoint(sphere, &light);
        const D3DLIGHT9& hw = light.hardware;
        const float h =
            (hw.Diffuse.r + hw.Diffuse.g + hw.Diffuse.b + hw.Ambient.r + hw.Ambient.g + hw.Ambient.b) / 3.0f *
            f;
        result += h;
        if (m_ProjectedMode == 1 && (light.flags & LIGHTFLAG_PROJECTED))
            continue;
        // The five strongest in ascending order of |h|.
        const float size = std::fabs(h);
        if (size <= std::fabs(outBrightness[0]))
            continue;
        // Drops the weakest and shifts smaller entries down: adding 4 to 0, 0, 1, 3, 5 finds place
        // 3 and leaves 0, 1, 3, 4, 5.
        int32_t place = 0;
        while (place + 1 < 5 && std::fabs(outBrightness[place + 1]) < size)
            ++place;
        for (int32_t k = 0; k < place; ++k)
        {
            outBrightness[k] = outBrightness[k + 1];
            outIndices[k] = outIndices[k + 1];
        }
        outBrightness[place] = h;
        outIndices[place] = m_Active[a];
    }
    return result;
}

// Sets up one projected-texture pass per call and returns 1, or 0 when none is left. m_PassCursor
// carries on between calls, so the caller must repeat until 0; stopping early would start the next
// mesh in the middle of the list.
int32_t CLights::SelectForMesh()
{
    if (m_ProjectedMode != 1 || !g_pRenderDevice || !g_pRenderDevice->GetLighting() ||
        g_pRenderDevice->GetProjectedLightsOff())
        return 0;
    while (m_PassCursor < m_ActiveCount)
    {
        const int32_t at = m_PassCursor++;
        LightRecord& light = m_pRecords[m_Active[at]];
        if (!light.texture)
            continue;
        const FVEC3 p = Position(light);
        const FVEC3 target = p + Direction(light) * 20000.0f;
        const int32_t projectionOnly = (light.flags & LIGHTFLAG_PROJECTION_ONLY) ? 1 : 0;
        g_pRenderDevice->BeginProjectedLights(
            light.texture, D3DVECTOR{p.x, p.y, p.z}, D3DVECTOR{target.x, target.y, target.z},
            light.hardware.Phi + 0.043633234f, light.hardware.Range, projectionOnly);
        if (!projectionOnly)
        {
            // The active lights all go dark before this one is lit again, so it is the only one of
            // them enabled in the pass. ReleaseMeshLights turns the ordinary ones back on.
            for (int32_t i = 0; i < m_ActiveCount; ++i)
            {
                g_pRenderDevice->EnableLight(uint32_t(m_HardwareBase + m_Active[i]), 0);
                UpdateShaderLists(m_Active[i], 0);
            }
            g_pRenderDevice->EnableLight(uint32_t(m_HardwareBase + m_Active[at]), 1);
        }
        while (m_PassCursor < m_ActiveCount)
        {
            LightRecord& other = m_pRecords[m_Active[m_PassCursor]];
            if (!(other.flags & LIGHTFLAG_LIT) || !other.texture)
            {
                ++m_PassCursor;
                continue;
            }
            const FVEC3 q = Position(other);
            const FVEC3 aim = q + Direction(other) * 20000.0f;
            // A refused light leaves the cursor where it is, so the next call opens a new pass
            // with it.
            if (!g_pRenderDevice->AddProjectedLight(other.texture, D3DVECTOR{q.x, q.y, q.z},
                                                    D3DVECTOR{aim.x, aim.y, aim.z}, other.hardware.Phi,
                                                    other.hardware.Range, 1))
                break;
            ++m_PassCursor;
        }
        return 1;
    }
    m_PassCursor = 0;
    return 0;
}

// Switches ordinary lights on again after SelectForMesh. An attached light returns only if it is
// still marked as chosen; unattached projectors are left alone.
void CLights::ReleaseMeshLights()
{
    for (int32_t i = 0; i < m_ActiveCount; ++i)
    {
        const LightRecord& light = m_pRecords[m_Active[i]];
        const bool plain =
            !(light.flags & (LIGHTFLAG_ATTACHED | LIGHTFLAG_PROJECTED | LIGHTFLAG_PROJECTION_ONLY));
        const bool chosenAttached =
            (light.flags & LIGHTFLAG_ATTACHED) && (light.flags & LIGHTFLAG_CHOSEN_UNLIT);
        if ((plain || chosenAttached) && g_pRenderDevice)
        {
            g_pRenderDevice->EnableLight(uint32_t(m_HardwareBase + m_Active[i]), 1);
            UpdateShaderLists(m_Active[i], 1);
        }
    }
}

// Covers the projectors in a single pass without the cursor. Once the device refuses one, that
// light and the rest are left out for this mesh.
void CLights::SelectForMeshShader()
{
    ReleaseMeshLights();
    if (m_ProjectedMode != 1 || !g_pRenderDevice || g_pRenderDevice->GetProjectedLightsOff())
        return;
    for (int32_t i = 0; i < m_ActiveCount; ++i)
    {
        const LightRecord& light = m_pRecords[m_Active[i]];
        if (!(light.flags & LIGHTFLAG_LIT) || !light.texture)
            continue;
        const FVEC3 p = Position(light);
        const FVEC3 aim = p + Direction(light) * 20000.0f;
        if (!g_pRenderDevice->AddProjectedLight(light.texture, D3DVECTOR{p.x, p.y, p.z},
                                                D3DVECTOR{aim.x, aim.y, aim.z}, light.hardware.Phi,
                                                light.hardware.Range, 1))
            break;
    }
}

// Puts a new light at the head of a temporary list. It starts switched off, and SelectForSphere
// passes over it until its ON flag is set. CollectExpired frees it again unless it carries the
// keep flag.
uint8_t CLights::AddDynamicLight(int32_t list, D3DLIGHTTYPE type)
{
    if (list < 0 || list >= LIGHTS_TEMPORARY_LISTS || m_InUseCount >= m_Count)
        return LIGHT_NONE;
    const uint8_t index = AllocLight(type, nullptr, LIGHT_NONE);
    if (index == LIGHT_NONE)
        return index;
    LightRecord& light = m_pRecords[index];
    light.next = m_pTemporary[list];
    m_pTemporary[list] = &light;
    light.flags |= LIGHTFLAG_ENGINE | LIGHTFLAG_TEMPORARY;
    light.flags &= ~LIGHTFLAG_ON;
    Send(index);
    return index;
}

void CLights::CollectExpired()
{
    for (int32_t list = 0; list < LIGHTS_TEMPORARY_LISTS; ++list)
    {
        LightRecord* light = m_pTemporary[list];
        m_pTemporary[list] = nullptr;
        while (light)
        {
            // Read before the record is relinked or cleared; a self link counts as the end.
            LightRecord* next = light->next == light ? nullptr : light->next;
            if (light->flags & LIGHTFLAG_KEEP)
            {
                light->next = m_pTemporary[list];
                m_pTemporary[list] = light;
            }
            else
            {
                // A light still lit in hardware goes dark with its record.
                if (light->flags & LIGHTFLAG_LIT)
                    SetActive(int32_t(light->index), 0);
                // Cleared only after SetActive, since the lit flag decides that call. Zero flags
                // also drop the in-use mark, so the update loops pass the slot by.
                light->flags = 0;
                light->next = nullptr;
                if (m_InUseCount > 0)
                    --m_InUseCount;
            }
            light = next;
        }
    }
}

// kind must be 4, 5 or 6, since kind - 4 indexes a table of three. Kinds 4 and 5 both toggle
// between the colours in CLightEffect::Step, while 6 blends them. No entry sets ACTIVE, so an
// effect begins in its rest phase.
void CLights::StartEffect(int32_t index, float period, float active, float rest, const CColour* a,
                          const CColour* b, uint32_t kind)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    RestoreColours(index);
    if (!light->effect)
        return;
    const CColour colourA = a ? *a
                              : CColour(light->hardware.Diffuse.r, light->hardware.Diffuse.g,
                                        light->hardware.Diffuse.b, light->hardware.Diffuse.a);
    const CColour colourB = b ? *b
                              : CColour(light->hardware.Ambient.r, light->hardware.Ambient.g,
                                        light->hardware.Ambient.b, light->hardware.Ambient.a);
    static const uint32_t kinds[3] = {CLightEffect::REST_ON_A,
                                      CLightEffect::REST_ON_A | CLightEffect::FLICKER,
                                      CLightEffect::REST_ON_A | CLightEffect::SHIMMER};
    light->effect->Start(colourA, colourB, period, active, rest, kinds[kind - 4]);
    light->flags |= LIGHTFLAG_EFFECT_RUNNING;
}

void CLights::StartColourEffect(int32_t index, float period, float active, float rest, const CColour* a,
                                const CColour* b)
{
    StartEffect(index, period, active, rest, a, b, 4);
}

void CLights::StartToggleEffect(int32_t index, float period, float active, float rest, const CColour* a,
                                const CColour* b)
{
    StartEffect(index, period, active, rest, a, b, 5);
}

void CLights::StartBlendEffect(int32_t index, float period, float active, float rest, const CColour* a,
                               const CColour* b)
{
    StartEffect(index, period, active, rest, a, b, 6);
}

void CLights::StopEffect(int32_t index)
{
    LightRecord* light = GetLight(index);
    if (!light)
        return;
    RestoreColours(index);
    light->flags &= ~LIGHTFLAG_EFFECT_RUNNING;
}

void CLights::UpdateEffects(LightRecord* light, float time)
{
    if (!light)
        return;
    const int32_t index = int32_t(light->index);
    if ((light->flags & LIGHTFLAG_EFFECT_RUNNING) && light->effect && light->effect->Step(time))
    {
        light->hardware.Diffuse = ToValue(light->effect->GetColour());
        Send(index);
    }
    if ((light->flags & LIGHTFLAG_FLICKER) && light->flickerMax > 0.0f)
    {
        const float low = light->flickerMin, high = light->flickerMax;
        const float span = high - low;
        const float mid = low + span * 0.5f;
        // In 31 of 32 draws the value stays in the middle 80 percent: a range of 50 to 100 gives
        // 55 to 95. Dividing by the maximum makes this a scale of 0.55 to 0.95, applied to the
        // base colours so that it does not accumulate.
        const float value = RandomIntBelow(32) != 0 ? RandomFloatRange(mid - 0.4f * span, mid + 0.4f * span)
                                                    : RandomFloatRange(low, high);
        const float scale = value / high;
        const CColour& a = light->baseAmbient;
        const CColour& d = light->baseDiffuse;
        light->hardware.Ambient = D3DCOLORVALUE{a.r * scale, a.g * scale, a.b * scale, 1.0f};
        light->hardware.Diffuse = D3DCOLORVALUE{d.r * scale, d.g * scale, d.b * scale, 1.0f};
        Send(index);
        SetRange(index, high);
    }
}

void CLights::Update(const FVEC3*, const FVEC3*)
{
    const int32_t view = s_Hooks.currentView ? s_Hooks.currentView() : 0;
    if (view == 0 && s_Hooks.advanceGlowWindow)
        s_Hooks.advanceGlowWindow();
    const float t = s_pClock ? float(s_pClock->m_Time) * 0.001f : 0.0f;
    // The first update has no earlier time to subtract, so half a second is assumed.
    const float step = PreviousUpdateTime == 0.0f ? 0.5f : t - PreviousUpdateTime;
    PreviousUpdateTime = t;
    const float now = s_Hooks.timeOfDay ? s_Hooks.timeOfDay() : 12.0f;

    for (int32_t i = 0; i <= m_HighestIndex && i < m_Count; ++i)
    {
        LightRecord& light = m_pRecords[i];
        if (!(light.flags & LIGHTFLAG_IN_USE))
            continue;
        UpdateEffects(&light, t);
        if ((light.flags & LIGHTFLAG_FADING) && light.fade)
        {
            // Step still returns 0 when it writes the final colour, so the flag is dropped one
            // update later, after that colour has been sent.
            const int32_t done = light.fade->Step(step);
            light.hardware.Diffuse = ToValue(light.fadeDiffuse);
            if (done)
                light.flags &= ~LIGHTFLAG_FADING;
            Send(i);
        }
        if (light.flags & LIGHTFLAG_TIME_WINDOW)
        {
            const float s = light.windowStart, e = light.windowEnd;
            // An odd count means inside the window, also across midnight. For 22 to 6: hour 23
            // gives 3 and hour 3 gives 1, both on; 12 gives 2, off. For 8 to 18: 12 gives 1, 20
            // gives 2.
            const int32_t count = (e < now ? 1 : 0) + (s > e ? 1 : 0) + (s < now ? 1 : 0);
            SetEnabled(i, count & 1);
        }
        if ((light.flags & LIGHTFLAG_ATTACHED) && (light.flags & LIGHTFLAG_ON))
        {
            if (light.hardware.Type != D3DLIGHT_DIRECTIONAL)
                SetPosition(i, light.position);
            if (light.hardware.Type != D3DLIGHT_POINT)
                SetDirection(i, light.angles);
        }
    }

    // The sun's colours are the mean of its ambient and diffuse; without a sun, or with lighting
    // off, white is used. This must come before the SetAmbient call at the end, which passes the
    // result on.
    const LightRecord* sun = GetLight(m_Sun);
    if ((g_RenderOptionFlags & RENDER_OPTION_LIGHTING) && sun)
    {
        m_SunRequested = CColour((sun->requestedAmbient.r + sun->requestedDiffuse.r) * 0.5f,
                                 (sun->requestedAmbient.g + sun->requestedDiffuse.g) * 0.5f,
                                 (sun->requestedAmbient.b + sun->requestedDiffuse.b) * 0.5f, 1.0f);
        const D3DLIGHT9& hw = sun->hardware;
        m_SunHardware = CColour((hw.Ambient.r + hw.Diffuse.r) * 0.5f, (hw.Ambient.g + hw.Diffuse.g) * 0.5f,
                                (hw.Ambient.b + hw.Diffuse.b) * 0.5f, 1.0f);
        auto channel = [](float v) { return uint32_t(uint8_t(int32_t(v * 255.0f))); };
        m_SunPacked = 0xff000000u | (channel(m_SunHardware.r) << 16) | (channel(m_SunHardware.g) << 8) |
                      channel(m_SunHardware.b);
    }
    else
    {
        m_SunRequested = m_SunHardware = CColour(1, 1, 1, 1);
        m_SunPacked = 0xffffffffu;
    }
    SweepFlashingLight();
    if (m_NonDir != LIGHT_NONE)
        SetAmbient(m_NonDir, m_SunHardware);
}

void CLights::SweepFlashingLight()
{
    if (m_Flashing == LIGHT_NONE)
        return;
    const uint32_t ms = s_pClock ? s_pClock->m_Time : 0;
    // One sweep takes 750 ms: the y angle makes a full turn while the x angle goes from -40 to 40
    // degrees. At 375 ms u is 0.5, giving 0 and 180.
    const float u = float(ms % 750) / 750.0f;
    float a = (u - 0.5f) * PI;
    if (a < 0.0f)
        a += 2.0f * PI;
    SetDirection(m_Flashing, FVEC3(40.0f * FastSin(a), u * 360.0f, 0.0f));
}

void CLights::ApplyNightVision()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        LightRecord& light = m_pRecords[i];
        if (!(light.flags & LIGHTFLAG_IN_USE))
            continue;
        CColour d = light.baseDiffuse;
        CColour a = light.baseAmbient;
        d.ToNightVision();
        a.ToNightVision();
        SetDiffuse(i, d, 0.0f);
        SetAmbient(i, a);
    }
}

// Tests a point against the ray from the light to the point cached by SetTargetPoint for this
// view. It may lie up to 1 percent further away than that point and 1 degree off; then the cached
// clear flag applies. On 0 the clear output is not written.
int32_t CLights::PointInTargetBeam(const LightRecord* light, int32_t view, const FVEC3& point,
                                   int32_t* clear) const
{
    if (!light || view < 0 || view >= LIGHTS_VIEWS)
        return 0;
    const FVEC3 p = Position(*light);
    const float* cached = light->viewPoints[view];
    const FVEC3 c(cached[0], cached[1], cached[2]);
    const FVEC3 toPoint = point - p, toCached = c - p;
    const float dp = Length(toPoint), dc = Length(toCached);
    if (dp > 1.01f * dc)
        return 0;
    if (dp > 0.0f && dc > 0.0f)
    {
        float cosine = Dot(toPoint, toCached) / (dp * dc);
        cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
        if (std::acos(cosine) * RAD_TO_DEG > 1.0f)
            return 0;
    }
    if (clear)
        *clear = cached[3] != 0.0f ? 1 : 0;
    return 1;
}

void CLights::SetTargetPoint(LightRecord* light, int32_t view, const FVEC3& point, int32_t clear)
{
    if (!light || view < 0 || view >= LIGHTS_VIEWS)
        return;
    light->viewPoints[view][0] = point.x;
    light->viewPoints[view][1] = point.y;
    light->viewPoints[view][2] = point.z;
    light->viewPoints[view][3] = clear ? 1.0f : 0.0f;
}

namespace
{
// The world-space vertex the beams are drawn with (24 bytes).
struct BeamVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(BeamVertex) == 24);
constexpr uint32_t FVF_BEAM = 0x142;
} // namespace

// Draws each visible beam light as an open cone that fades along its length, then a lens flare if
// it faces the camera. The cameraAxes hook is required; the others are optional.
void CLights::DrawGlows()
{
    if (!g_pRenderDevice || !s_Hooks.cameraAxes)
        return;
    FVEC3 eye, forward;
    s_Hooks.cameraAxes(&eye, &forward);
    const bool nightVision = s_Hooks.nightVisionOn && s_Hooks.nightVisionOn();
    const int32_t view = s_Hooks.currentView ? s_Hooks.currentView() : 0;
    const uint32_t required = LIGHTFLAG_IN_USE | LIGHTFLAG_ON | LIGHTFLAG_BEAM;
    for (int32_t i = 0; i <= m_HighestIndex && i < m_Count; ++i)
    {
        LightRecord& light = m_pRecords[i];
        if ((light.flags & required) != required)
            continue;
        const FVEC3 p = Position(light);
        const FVEC3 axisWorld = Normalised(Direction(light));
        if (s_Hooks.isVisibleInAnyView && !s_Hooks.isVisibleInAnyView(p, axisWorld))
            continue;
        float c = Dot(-forward, axisWorld);
        c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
        const float a = std::acos(c);
        // The beam is strongest from the side: 0.5 at 90 degrees between its axis and the view,
        // with a floor of 0.25 when it points at or away from the camera.
        const float strength = std::fmax(0.25f, 0.5f * FastSin(std::fabs(a)));
        const float half = light.coneOuter * 0.5f;
        const FVEC3 toCamera = Normalised(eye - p);
        const bool inside = Dot(toCamera, axisWorld) >= std::cos(half);
        uint32_t colour;
        if (nightVision)
            colour = inside ? 0xFFC8FFC8u : (0x32CC32u | (uint32_t(strength * 255.0f) << 24));
        else
            colour = 0xFFFFCCu | (uint32_t(strength * 255.0f) << 24);
        // Same colour with alpha 0, so interpolation fades the beam out towards its far end.
        const uint32_t farColour = colour & 0x00FFFFFFu;

        FVEC3 angles;
        GetDirectionAngles(axisWorld, angles);
        _MATRIX m, y;
        m.Identity();
        m.RotateX(-(angles.x + 90.0f));
        y.Identity();
        y.RotateY(-angles.y);
        m.Multiply(y);
        FVEC3 axis;
        m.TransformNormal(FVEC3(0, 1, 0), axis);
        const float range = light.hardware.Range;
        // Phase 100 turns the ring by one of its 20 segments, 18 degrees, where it looks the same
        // again, so the motion can repeat without a jump.
        const float f0 = (s_pClock ? float(s_pClock->GetCyclePhase(1000, 100)) : 0.0f) * 0.01f * (PI / 10.0f);
        BeamVertex strip[42];
        // 21 pairs make 42 vertices and 40 triangles; k % 20 makes the last pair equal the first
        // and closes the ring.
        for (int32_t k = 0; k <= 20; ++k)
        {
            const float f = f0 + float(k % 20) * (PI / 10.0f);
            FVEC3 ring;
            m.TransformNormal(
                FVEC3(-std::cos(half) * std::sin(f), std::sin(half), std::cos(half) * std::cos(f)), ring);
            // The beam starts 3 units behind the light, and its far end is cut short where the
            // trace meets the ground.
            const FVEC3 nearPoint = p - axis * 3.0f + ring * light.beamRadius;
            FVEC3 farPoint = p + axis * range + ring * (std::tan(half) * range);
            FVEC3 ground;
            if (s_Hooks.traceGround && s_Hooks.traceGround(p, farPoint, &ground))
                farPoint = ground;
            BeamVertex nearVertex = {nearPoint.x, nearPoint.y, nearPoint.z, colour, 0, 0};
            BeamVertex farVertex = {farPoint.x, farPoint.y, farPoint.z, farColour, 0, 1};
            // Swapping each pair reverses the winding, so the wall shows its face to an eye inside
            // the cone.
            strip[2 * k] = inside ? farVertex : nearVertex;
            strip[2 * k + 1] = inside ? nearVertex : farVertex;
        }
        const int32_t mode = g_pRenderDevice->SetRenderMode(RENDERMODE_OPAQUE_ALPHA);
        const int32_t lighting = int32_t(g_pRenderDevice->GetLighting());
        g_pRenderDevice->SetAlphaTest(0, 0);
        _MATRIX identity;
        identity.Identity();
        g_pRenderDevice->SetWorldMatrix(&identity);
        g_pRenderDevice->SetLighting(0);
        g_pRenderDevice->SetBlankTexture(0);
        g_pRenderDevice->SetFVF(FVF_BEAM);
        g_pRenderDevice->DrawTriStripUP(40, strip, int32_t(sizeof(BeamVertex)));
        g_pRenderDevice->SetRenderMode(mode);
        g_pRenderDevice->SetLighting(lighting);

        // glowVisibility is indexed by view, hence the range check first. Past 90 degrees the beam
        // points away and gives no flare.
        if (view >= 0 && view < LIGHTS_VIEWS && light.glowVisibility[view] > 0.0f &&
            std::fabs(a) < PI * 0.5f && (!s_Hooks.isPointInAnyView || s_Hooks.isPointInAnyView(p)) &&
            s_Hooks.lensFlare)
        {
            // Brightest when the beam points straight at the camera: visibility 0.8 at 30 degrees
            // gives 0.8 * 0.5 = 0.4, an alpha of about 102. The floor is 0.25.
            const float flare = std::fmax(0.25f, light.glowVisibility[view] * (1.0f - FastSin(std::fabs(a))));
            s_Hooks.lensFlare(p, 0x00FFFFFFu | (uint32_t(int32_t(flare * 255.0f)) << 24), flare);
        }
    }
}
