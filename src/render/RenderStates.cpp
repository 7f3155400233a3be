// The render-state cache, the setters built on it, the numbered render modes,
// fog, transforms, texture-coordinate animation and screen-space effects.
#include "render/RenderDevice.h"

#include "render/Shaders.h"
#include "render/textures/TexturePage.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{

// Both matrix types hold sixteen floats row by row and both work on row vectors, so the bytes are
// copied as they stand, with no transpose.
void ToD3D(const _MATRIX& in, D3DMATRIX& out)
{
    std::memcpy(out.m, in.m, sizeof(out.m));
}

// Row-vector product a x b.
void Multiply(const _MATRIX& a, const _MATRIX& b, _MATRIX& out)
{
    // The product is built in a local and copied out last, so out may be the same object as a or
    // b. BuildScreenTransform depends on this when it multiplies slot 3 into itself.
    _MATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

constexpr uint32_t TA_TEX = D3DTA_TEXTURE, TA_DIFF = D3DTA_DIFFUSE, TA_CUR = D3DTA_CURRENT,
                   TA_FAC = D3DTA_TFACTOR;
constexpr uint32_t KEEP = 0xffffffffu; // "left as it was" in the stage table

} // namespace

const uint8_t* CLightSelection::s_pIndices = nullptr;
const float* CLightSelection::s_pWeights = nullptr;

// Sets members only: nothing is sent to the device and the render-state cache is not touched.
// InitStates does both of those once a device exists.
void CRenderDevice::InitRenderStateFields()
{
    m_MipFilter = 1;
    m_BilinearFilter = 1;
    m_AlphaTestSwitch = 0;
    m_RenderMode = RENDERMODE_NONE;
    // A stage count of 0 stops SetRenderMode from returning early, so the next mode is sent in
    // full, whichever it is.
    m_StageCount = 0;
    m_RecordedStageCount = 0;
    m_FirstDraw = 0;
    m_WantedFog = 0;
    m_WantedAlphaBlend = 0;
    m_FogColour = 0;
    m_FogStart = 0.0f;
    m_FogEnd = 1.0f;
    m_FogDensity = 1.0f;
    // Ratio 0 and factor 1 are what SetFog would derive from start 0 and end 1: 0 / 1 = 0, then 1
    // / (1 - 0) = 1.
    m_FogRatio = 0.0f;
    m_FogFactor = 1.0f;
    m_DepthBiasLevel = 0;
    m_pLastWorld = nullptr;
    m_WorldViewValid = 0;
    m_WorldViewProjectionValid = 0;
    m_FVF = 0;
    m_ScreenEffects = 0;
    m_ScreenEffectsOn = 1;
    m_ScreenZoom = 1.0f;
    m_ScreenRotation = 0.0f;
    for (float& f : m_ScreenScale)
        f = 1.0f;
    // Without a clock UpdateTextureScroll returns at once, and the identity matrices set below
    // stay in force.
    m_pScrollClock = nullptr;
    m_Scroll[0] = {0, 0, 5.0f, 3.0f, 0.005f};
    m_Scroll[1] = {1, 1, -7.0f, 4.0f, 0.01f};
    for (D3DMATRIX& m : m_ScrollMatrix)
    {
        std::memset(&m, 0, sizeof(m));
        m._11 = m._22 = m._33 = m._44 = 1.0f;
    }
    m_DrawFlags = 0;
    m_pStream0 = m_pStream1 = nullptr;
    m_Stride0 = m_Stride1 = 0;
    m_pDrawIndices = nullptr;
    m_pBoundVS = nullptr;
    m_pBoundPS = nullptr;
    m_pVertexShaders = nullptr;
    m_pPixelShaders = nullptr;
    m_pfnBindPage = &CTexturePage::BindToStage;
}

// ---------------------------------------------------------------------------
// The cache and its setters

uint32_t CRenderDevice::SetRenderStateCached(D3DRENDERSTATETYPE state, uint32_t value)
{
    // An index outside the cache reaches neither the array nor the device.
    if ((uint32_t)state >= RENDER_STATE_COUNT)
        return STATE_UNKNOWN;
    const uint32_t previous = m_RenderStateCache[state];
    // Only a change is sent. This holds as long as these states go through here: a direct call to
    // the device would leave the cache out of step and a later set could be dropped as a repeat.
    if (previous != value)
    {
        // The value is recorded even when there is no device, which is why InitStates has to mark
        // every entry unknown before a new or reset device can be trusted to match the cache.
        m_RenderStateCache[state] = value;
        if (m_pDevice)
            m_pDevice->SetRenderState(state, value);
    }
    // Callers can keep this value to restore the state later. It may be STATE_UNKNOWN for a state
    // not set since InitStates.
    return previous;
}

uint32_t CRenderDevice::SetClipping(uint32_t on)
{
    return SetRenderStateCached(D3DRS_CLIPPING, on);
}
uint32_t CRenderDevice::SetCullMode(uint32_t mode)
{
    return SetRenderStateCached(D3DRS_CULLMODE, mode);
}
uint32_t CRenderDevice::SetShadeMode(uint32_t mode)
{
    return SetRenderStateCached(D3DRS_SHADEMODE, mode);
}
uint32_t CRenderDevice::SetSpecular(uint32_t on)
{
    return SetRenderStateCached(D3DRS_SPECULARENABLE, on);
}
uint32_t CRenderDevice::SetZEnable(uint32_t on)
{
    return SetRenderStateCached(D3DRS_ZENABLE, on);
}
uint32_t CRenderDevice::SetZWrite(uint32_t on)
{
    return SetRenderStateCached(D3DRS_ZWRITEENABLE, on);
}
uint32_t CRenderDevice::SetStencilEnable(uint32_t on)
{
    return SetRenderStateCached(D3DRS_STENCILENABLE, on);
}
void CRenderDevice::SetTextureFactor(uint32_t argb)
{
    SetRenderStateCached(D3DRS_TEXTUREFACTOR, argb);
}

void CRenderDevice::SetLighting(int32_t on)
{
    // The global option overrules the caller. The request itself is not stored, so switching the
    // option on later has no effect until lighting is set again.
    SetRenderStateCached(D3DRS_LIGHTING, (g_RenderOptionFlags & RENDER_OPTION_LIGHTING) ? (uint32_t)on : 0u);
}

void CRenderDevice::SetFillMode(int32_t solid)
{
    SetRenderStateCached(D3DRS_FILLMODE, solid ? D3DFILL_SOLID : D3DFILL_WIREFRAME);
}

void CRenderDevice::SetFogEnable(int32_t on)
{
    // The wish is kept apart from the cache so that SetRenderMode can send it again while the
    // stage count is 0.
    m_WantedFog = on;
    SetRenderStateCached(D3DRS_FOGENABLE, (uint32_t)on);
}

// Switches blending and alpha testing together and returns the previous wish, not the previous
// device state. The alpha reference and comparison are left as SetAlphaTest set them.
int32_t CRenderDevice::SetAlphaBlend(int32_t on)
{
    const int32_t previous = m_WantedAlphaBlend;
    m_WantedAlphaBlend = on;
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, (uint32_t)on);
    // This shares its state with SetAlphaTest, so whichever of the two runs last decides whether
    // the test is on. m_AlphaTestSwitch follows SetAlphaTest alone.
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, (uint32_t)on);
    return previous;
}

void CRenderDevice::SetAlphaTest(int32_t enable, uint32_t reference)
{
    // Without the feature the whole call is ignored, including the update of m_AlphaTestSwitch.
    if (!(m_Features & FEATURE_ALPHA_TEST_GE))
        return;
    SetRenderStateCached(D3DRS_ALPHAREF, reference);
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, (uint32_t)enable);
    // A pixel passes when its alpha is at least the reference, so a reference of 0 lets every
    // pixel through.
    SetRenderStateCached(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    m_AlphaTestSwitch = enable;
}

// Takes a whole level and returns the level that was in force, worked back from the cached bits.
// Without the feature it returns 0 and m_DepthBiasLevel keeps its old value.
int32_t CRenderDevice::SetDepthBias(int32_t level)
{
    if (!(m_Features & FEATURE_DEPTH_BIAS))
        return 0;
    m_DepthBiasLevel = level;
    // Direct3D takes this state as the bits of a float. The sign is turned so that a higher level
    // gives a more negative bias and draws nearer to the viewer: level 2 becomes -0.00001.
    const uint32_t previous =
        SetRenderStateCached(D3DRS_DEPTHBIAS, std::bit_cast<uint32_t>(-((float)level * 5e-6f)));
    // An unknown entry holds no level; its bits read as a float are far out
    // of an integer's range.
    if (previous == STATE_UNKNOWN)
        return 0;
    // The inverse of the conversion above: -0.00001 / 0.000005 is about -2, which is negated and
    // rounded to 2. Rounding matters because the float quotient need not be exactly whole.
    return (int32_t)std::lround(-(std::bit_cast<float>(previous) / 5e-6f));
}

void CRenderDevice::SetTexture(int32_t stage, IDirect3DBaseTexture9* texture)
{
    if (stage < 0 || stage >= TEXTURE_STAGES)
        return;
    // Textures are compared by address alone, and a null texture is cached and sent like any
    // other.
    if (m_TextureCache[stage] != (uintptr_t)texture)
    {
        m_TextureCache[stage] = (uintptr_t)texture;
        if (m_pDevice)
            m_pDevice->SetTexture((uint32_t)stage, texture);
    }
}

void CRenderDevice::SetTexturePageBinder(TexturePageBinder binder)
{
    // Null selects the default binder, so the pointer is never left null here.
    m_pfnBindPage = binder ? binder : &CTexturePage::BindToStage;
}

void CRenderDevice::SetBlankTexture(int32_t stage)
{
    SetTexture(stage, m_pBlankTexture);
}

int32_t CRenderDevice::SetMipFilter(int32_t on)
{
    const int32_t previous = m_MipFilter;
    // The raw values are compared, so going from 1 to 2 counts as a change although both mean
    // linear. Only stages 0 and 1 are covered, here and in SetBilinearFilter.
    if (on != m_MipFilter)
    {
        m_MipFilter = on;
        // D3DTEXF_NONE turns mipmapping off altogether, so only the largest level is sampled.
        if (m_pDevice)
            for (uint32_t s = 0; s < 2; ++s)
                m_pDevice->SetSamplerState(s, D3DSAMP_MIPFILTER, on ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    }
    return previous;
}

int32_t CRenderDevice::SetBilinearFilter(int32_t on)
{
    const int32_t previous = m_BilinearFilter;
    if (on != m_BilinearFilter)
    {
        // The field is the only record of the sampler state. Code that sets the samplers directly
        // must set the field too, as InitStates does.
        m_BilinearFilter = on;
        if (m_pDevice)
            for (uint32_t s = 0; s < 2; ++s)
            {
                m_pDevice->SetSamplerState(s, D3DSAMP_MINFILTER, on ? D3DTEXF_LINEAR : D3DTEXF_POINT);
                m_pDevice->SetSamplerState(s, D3DSAMP_MAGFILTER, on ? D3DTEXF_LINEAR : D3DTEXF_POINT);
            }
    }
    return previous;
}

// Mode 0 wraps and mode 1 clamps. Address modes are not cached, so each valid call reaches the
// device; this suits SetModeStates, which writes the same sampler states directly.
HRESULT CRenderDevice::SetStageAddressU(int32_t stage, int32_t mode)
{
    // A mode that is not 0 or 1 changes nothing and returns mode - 1, for example 2 for mode 3.
    // The result cannot be 0 here, because mode 1 has been let through.
    if (mode != 0 && mode != 1)
        return mode - 1;
    if (!m_pDevice)
        return D3D_OK;
    return m_pDevice->SetSamplerState((uint32_t)stage, D3DSAMP_ADDRESSU,
                                      mode ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
}

HRESULT CRenderDevice::SetStageAddressV(int32_t stage, int32_t mode)
{
    if (mode != 0 && mode != 1)
        return mode - 1;
    if (!m_pDevice)
        return D3D_OK;
    return m_pDevice->SetSamplerState((uint32_t)stage, D3DSAMP_ADDRESSV,
                                      mode ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
}

HRESULT CRenderDevice::SetAddressU(int32_t mode)
{
    // Checked before either stage is touched, so a bad mode cannot leave the two stages different.
    if (mode != 0 && mode != 1)
        return mode - 1;
    SetStageAddressU(0, mode);
    // Only the result for stage 1 is returned; that of stage 0 is dropped.
    return SetStageAddressU(1, mode);
}

HRESULT CRenderDevice::SetAddressV(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return mode - 1;
    SetStageAddressV(0, mode);
    return SetStageAddressV(1, mode);
}

void CRenderDevice::SetFVF(uint32_t code)
{
    // ApplyScreenEffects reads this copy to decide whether it knows the vertex layout, so the
    // format has to be set before the vertices are handed to it.
    m_FVF = code;
    if (m_pDevice)
        m_pDevice->SetFVF(code);
}

// ---------------------------------------------------------------------------
// Start-up states

void CRenderDevice::InitStates()
{
    // Every entry must be unknown before the first set below. Otherwise a value left from before a
    // reset would match, and the call would be dropped although the device has lost the state.
    for (uint32_t& entry : m_RenderStateCache)
        entry = STATE_UNKNOWN;
    if (m_pDevice)
    {
        m_pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
        // The later of the two calls holds: stage 1 ends up using coordinate set 0 as supplied by
        // the vertices.
        m_pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    }
    SetRenderStateCached(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    SetRenderStateCached(D3DRS_DITHERENABLE, 1);
    SetRenderStateCached(D3DRS_FILLMODE, D3DFILL_SOLID);
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CCW);
    SetRenderStateCached(D3DRS_LIGHTING, (g_RenderOptionFlags & RENDER_OPTION_LIGHTING) ? 1 : 0);
    SetRenderStateCached(D3DRS_SPECULARENABLE, 0);
    // SetAlphaTest brings this down to 0, but only with the alpha-test feature; without it the
    // switch stays at 1.
    m_AlphaTestSwitch = 1;
    SetAlphaTest(0, 0);
    // The fields and samplers are set directly. SetBilinearFilter and SetMipFilter would skip the
    // device if their fields already held 1.
    m_BilinearFilter = 1;
    m_MipFilter = 1;
    if (m_pDevice)
        for (uint32_t s = 0; s < 2; ++s)
        {
            m_pDevice->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            m_pDevice->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            m_pDevice->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        }
    SetRenderStateCached(D3DRS_ZENABLE, 1);
    SetRenderStateCached(D3DRS_ZWRITEENABLE, 1);
    SetRenderStateCached(D3DRS_CLIPPING, 1);
    m_ClearColour = 0xff000000;
    SetRenderStateCached(D3DRS_AMBIENT, 0xff000000);
    // The wishes for fog and blending are cleared before SetRenderMode runs below, since that call
    // sends them again when the stage count is 0.
    m_WantedFog = 0;
    SetRenderStateCached(D3DRS_FOGENABLE, 0);
    m_WantedAlphaBlend = 0;
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
    // A reset device has forgotten its stage states too, so mode 2 is sent
    // in full even when it was the mode before the reset.
    m_RenderMode = RENDERMODE_NONE;
    SetRenderMode(RENDERMODE_OPAQUE_ALPHA);
    SetRenderStateCached(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    SetRenderStateCached(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    SetRenderStateCached(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    SetRenderStateCached(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    // Mode 2 has just set these same two factors, so the cache drops both calls.
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (m_pDevice)
    {
        for (uint32_t s = 0; s < 2; ++s)
        {
            m_pDevice->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            m_pDevice->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        }
        // Stage 0 was set up by mode 2 above. The stages after it start out disabled, because no
        // mode row disables the colour operation of a stage beyond its own.
        for (uint32_t s = 1; s < 3; ++s)
        {
            m_pDevice->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
            m_pDevice->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    }
}

// ---------------------------------------------------------------------------
// Render modes

void CRenderDevice::SetStage(uint32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2,
                             uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2)
{
    // Stage states bypass the render-state cache: every value other than KEEP is sent on each
    // call. SetRenderMode avoids the cost by returning early when the mode has not changed.
    if (!m_pDevice)
        return;
    const uint32_t values[6] = {colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2};
    const uint32_t types[6] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                               D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
    for (int i = 0; i < 6; ++i)
        if (values[i] != KEEP)
            m_pDevice->SetTextureStageState(stage, types[i], values[i]);
}

namespace
{
// One texture stage's colour and alpha operations and arguments; KEEP leaves a
// value as it was.
struct ModeStage
{
    uint32_t colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2;
};

// The stages a mode sets, from stage 0 on, and the active stage count that
// results (-1 keeps the count).
struct ModeStages
{
    int32_t setCount;
    ModeStage stage[3];
    int32_t stageCount;
};

// One extra render state for a mode. These go through the cache after the stages are set.
struct ModeState
{
    D3DRENDERSTATETYPE state;
    uint32_t value;
};

// Which device ability picks a mode's alternative stages.
enum ModeVariant : uint8_t
{
    VARIANT_NONE,
    VARIANT_THREE_STAGES,  // more than 2 simultaneous textures and the temp argument
    VARIANT_TEMP_ARGUMENT, // the temp argument alone
};

// Everything that a mode number stands for. When the variant applies, variantStages replaces
// stages as a whole, while the blend factors and extra states are shared by both.
struct RenderModeRow
{
    RenderMode mode;
    uint32_t srcBlend, destBlend; // 0: blending left as it was
    ModeStages stages;
    ModeVariant variant;
    ModeStages variantStages;
    int32_t stateCount;
    ModeState states[6];
    bool scrollTransforms; // the animated texture matrices on stages 0 and 1
};

constexpr uint32_t MOD = D3DTOP_MODULATE, SEL1 = D3DTOP_SELECTARG1, SEL2 = D3DTOP_SELECTARG2,
                   OFF = D3DTOP_DISABLE, FACTOR_BLEND = D3DTOP_BLENDFACTORALPHA;
constexpr uint32_t SRCA = D3DBLEND_SRCALPHA, INVSRCA = D3DBLEND_INVSRCALPHA, ONE = D3DBLEND_ONE,
                   ZERO = D3DBLEND_ZERO;

// Stage settings that several modes share.
constexpr ModeStage TEXTURE_X_DIFFUSE = {MOD, TA_TEX, TA_DIFF, MOD, TA_TEX, TA_DIFF};
// D3DTOP_SELECTARG1 ignores the second argument, so that one can be left at KEEP.
constexpr ModeStage TEXTURE_ONLY = {SEL1, TA_TEX, KEEP, SEL1, TA_TEX, KEEP};
constexpr ModeStage TEXTURE_X_CURRENT = {MOD, TA_TEX, TA_CUR, MOD, TA_TEX, TA_CUR};
constexpr ModeStage FACTOR_X_CURRENT = {MOD, TA_FAC, TA_CUR, MOD, TA_FAC, TA_CUR};
constexpr ModeStage CURRENT_X_DIFFUSE = {MOD, TA_CUR, TA_DIFF, MOD, TA_CUR, TA_DIFF};
// The count of -1 matters: a 0 would make SetRenderMode treat the device as not set up.
constexpr ModeStages NO_STAGES = {0, {}, -1};

constexpr ModeStages One(const ModeStage& a)
{
    // Entries past the first are zero-filled and never read, since the loop in SetModeStates stops
    // at setCount. Two and Three work the same way.
    return {1, {a}, 1};
}
constexpr ModeStages Two(const ModeStage& a, const ModeStage& b)
{
    return {2, {a, b}, 2};
}
constexpr ModeStages Three(const ModeStage& a, const ModeStage& b, const ModeStage& c)
{
    return {3, {a, b, c}, 3};
}

// Modes 14 to 17: the first texture modulated, the diffuse alpha kept; the
// second stage combines with the given operation and takes the texture's alpha.
constexpr ModeStages SecondTexture(uint32_t op, uint32_t texture)
{
    // The texture argument goes to both stages, so a complement flag inverts the first texture as
    // well as the second.
    return Two({MOD, texture, TA_DIFF, SEL2, KEEP, TA_DIFF}, {op, texture, TA_CUR, SEL1, TA_TEX, KEEP});
}

// SetModeStates looks a row up by its mode number. Some rows lean on the mode before them:
// RENDERMODE_SHADOW_VOLUME_BACK sets no stages, blending, stencil enable or depth-write state, so
// it has to follow RENDERMODE_SHADOW_VOLUME_FRONT, which sets all of them. The front pass then
// counts up where the depth test passes and the back pass counts down, which leaves a nonzero
// stencil where a surface lies inside the volume.
constexpr RenderModeRow kRenderModes[RENDERMODE_COUNT] = {
    {RENDERMODE_NONE, 0, 0, NO_STAGES, VARIANT_NONE, {}, 0, {}, false},
    {RENDERMODE_TEXTURE_ALPHA,
     SRCA,
     INVSRCA,
     One({MOD, TA_TEX, TA_DIFF, SEL1, TA_TEX, KEEP}),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_OPAQUE_ALPHA,
     SRCA,
     INVSRCA,
     One({MOD, TA_TEX, TA_DIFF, OFF, TA_DIFF, KEEP}),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_MODULATE, SRCA, INVSRCA, One(TEXTURE_X_DIFFUSE), VARIANT_NONE, {}, 0, {}, false},
    {RENDERMODE_ADDITIVE_TEXTURE_ALPHA,
     SRCA,
     ONE,
     One({MOD, TA_TEX, TA_DIFF, SEL1, TA_TEX, KEEP}),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_DARKEN,
     ZERO,
     D3DBLEND_INVSRCCOLOR,
     One({MOD, TA_TEX, TA_DIFF, SEL1, TA_TEX, KEEP}),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_TEXTURE_ONLY, SRCA, INVSRCA, One(TEXTURE_ONLY), VARIANT_NONE, {}, 0, {}, false},
    {RENDERMODE_DIFFUSE_SPECULAR,
     SRCA,
     INVSRCA,
     One({SEL1, TA_DIFF, KEEP, MOD, TA_TEX, TA_DIFF}),
     VARIANT_NONE,
     {},
     1,
     {{D3DRS_SPECULARENABLE, 1}},
     false},
    {RENDERMODE_STENCIL_MARK,
     ZERO,
     ONE,
     One({MOD, TA_TEX, TA_DIFF, KEEP, KEEP, KEEP}),
     VARIANT_NONE,
     {},
     5,
     {{D3DRS_ZWRITEENABLE, 0},
      {D3DRS_STENCILENABLE, 1},
      {D3DRS_STENCILREF, 1},
      {D3DRS_STENCILZFAIL, D3DSTENCILOP_ZERO},
      {D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE}},
     false},
    {RENDERMODE_SHADOW_VOLUME_FRONT,
     ZERO,
     ONE,
     One({MOD, TA_TEX, TA_DIFF, KEEP, KEEP, KEEP}),
     VARIANT_NONE,
     {},
     6,
     {{D3DRS_ZWRITEENABLE, 0},
      {D3DRS_STENCILENABLE, 1},
      {D3DRS_STENCILREF, 1},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT},
      {D3DRS_SHADEMODE, D3DSHADE_FLAT}},
     false},
    {RENDERMODE_SHADOW_VOLUME_BACK,
     0,
     0,
     {0, {}, 1},
     VARIANT_NONE,
     {},
     3,
     {{D3DRS_STENCILREF, 0}, {D3DRS_CULLMODE, D3DCULL_CW}, {D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT}},
     false},
    {RENDERMODE_DIFFUSE_TEXTURE_ALPHA,
     SRCA,
     INVSRCA,
     One({SEL1, TA_DIFF, TA_DIFF, MOD, TA_TEX, KEEP}),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_ADDITIVE, SRCA, ONE, One(TEXTURE_X_DIFFUSE), VARIANT_NONE, {}, 0, {}, false},
    {RENDERMODE_ADDITIVE_DIFFUSE,
     SRCA,
     ONE,
     One({SEL1, TA_DIFF, KEEP, MOD, TA_TEX, TA_DIFF}),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_MODULATE,
     SRCA,
     INVSRCA,
     SecondTexture(MOD, TA_TEX),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_COMPLEMENT,
     SRCA,
     INVSRCA,
     SecondTexture(MOD, TA_TEX | D3DTA_COMPLEMENT),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_DIFFUSE_BLEND,
     SRCA,
     INVSRCA,
     SecondTexture(D3DTOP_BLENDDIFFUSEALPHA, TA_TEX),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_ADD,
     SRCA,
     INVSRCA,
     SecondTexture(D3DTOP_ADD, TA_TEX),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_FACTOR_LIT,
     SRCA,
     INVSRCA,
     Two(TEXTURE_X_DIFFUSE, {FACTOR_BLEND, TA_TEX, TA_CUR, MOD, TA_TEX, TA_CUR}),
     VARIANT_THREE_STAGES,
     Three(TEXTURE_ONLY, {FACTOR_BLEND, TA_TEX, TA_CUR, MOD, TA_TEX, TA_DIFF},
           {MOD, TA_CUR, TA_DIFF, OFF, KEEP, KEEP}),
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_LIT,
     SRCA,
     INVSRCA,
     Two(TEXTURE_X_DIFFUSE, {MOD, TA_TEX, TA_CUR, MOD, TA_CUR, TA_DIFF}),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_MODULATE2X,
     SRCA,
     INVSRCA,
     Two(TEXTURE_X_DIFFUSE, {D3DTOP_MODULATE2X, TA_TEX, TA_CUR, SEL1, TA_CUR, KEEP}),
     VARIANT_THREE_STAGES,
     Three(TEXTURE_X_DIFFUSE, {D3DTOP_MODULATE2X, TA_TEX, TA_CUR, SEL1, TA_CUR, KEEP}, FACTOR_X_CURRENT),
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_ADD_LIT,
     SRCA,
     INVSRCA,
     Two(TEXTURE_X_DIFFUSE, {D3DTOP_ADD, TA_TEX, TA_CUR, MOD, TA_CUR, TA_DIFF}),
     VARIANT_THREE_STAGES,
     Three(TEXTURE_ONLY, {D3DTOP_ADD, TA_TEX, TA_CUR, MOD, TA_CUR, TA_DIFF}, CURRENT_X_DIFFUSE),
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_SUBTRACT_LIT,
     SRCA,
     INVSRCA,
     Two(TEXTURE_X_DIFFUSE, {D3DTOP_SUBTRACT, TA_TEX, TA_CUR, MOD, TA_CUR, TA_DIFF}),
     VARIANT_THREE_STAGES,
     Three(TEXTURE_ONLY, {D3DTOP_SUBTRACT, TA_TEX, TA_CUR, MOD, TA_CUR, TA_DIFF}, CURRENT_X_DIFFUSE),
     0,
     {},
     false},
    {RENDERMODE_TWO_TEXTURE_FACTOR_BLEND,
     SRCA,
     INVSRCA,
     Two({SEL1, TA_TEX, KEEP, MOD, TA_TEX, TA_DIFF}, {FACTOR_BLEND, TA_TEX, TA_CUR, MOD, TA_TEX, TA_CUR}),
     VARIANT_THREE_STAGES,
     Two(TEXTURE_ONLY, {FACTOR_BLEND, TA_TEX, TA_CUR, MOD, TA_TEX, TA_DIFF}),
     0,
     {},
     false},
    {RENDERMODE_KEEP_STAGES, 0, 0, NO_STAGES, VARIANT_NONE, {}, 0, {}, false},
    {RENDERMODE_FACTOR_MODULATE,
     SRCA,
     INVSRCA,
     One(TEXTURE_X_DIFFUSE),
     VARIANT_TEMP_ARGUMENT,
     Two(TEXTURE_X_DIFFUSE, FACTOR_X_CURRENT),
     0,
     {},
     false},
    {RENDERMODE_ADDITIVE_FACTOR_MODULATE,
     SRCA,
     ONE,
     One(TEXTURE_X_DIFFUSE),
     VARIANT_TEMP_ARGUMENT,
     Two(TEXTURE_X_DIFFUSE, FACTOR_X_CURRENT),
     0,
     {},
     false},
    {RENDERMODE_DIFFUSE_THEN_TEXTURE,
     SRCA,
     INVSRCA,
     Two({SEL2, KEEP, TA_DIFF, SEL2, KEEP, TA_DIFF}, TEXTURE_X_CURRENT),
     VARIANT_NONE,
     {},
     0,
     {},
     false},
    {RENDERMODE_TWO_LAYER_SCROLL,
     SRCA,
     INVSRCA,
     Two(TEXTURE_X_DIFFUSE, TEXTURE_X_CURRENT),
     VARIANT_NONE,
     {},
     0,
     {},
     true},
    {RENDERMODE_FACTOR_BLEND_DIFFUSE,
     SRCA,
     INVSRCA,
     One(TEXTURE_X_DIFFUSE),
     VARIANT_TEMP_ARGUMENT,
     One({FACTOR_BLEND, TA_TEX, TA_DIFF, FACTOR_BLEND, TA_TEX, TA_DIFF}),
     0,
     {},
     false},
    {RENDERMODE_SHADER, 0, 0, {0, {}, 2}, VARIANT_NONE, {}, 0, {}, false},
};

constexpr bool RowsInModeOrder()
{
    // This runs at compile time. It catches a missing row as well as a misplaced one: an omitted
    // last row would be zero-filled, and its mode 0 would not match its index.
    for (int32_t i = 0; i < RENDERMODE_COUNT; ++i)
        if (kRenderModes[i].mode != i)
            return false;
    return true;
}
static_assert(RowsInModeOrder(), "one row per render mode, in mode order");
} // namespace

// Applies a table row to the device and m_StageCount. It does not update m_RenderMode, unset
// shaders or restore the stencil defaults; SetRenderMode does that around this call.
void CRenderDevice::SetModeStates(int32_t mode)
{
    // Modes 0 and past the last keep every stage and the stage count.
    if (mode <= RENDERMODE_NONE || mode >= RENDERMODE_COUNT)
        return;
    const RenderModeRow& row = kRenderModes[mode];
    const bool tempArgument = (m_Features & FEATURE_TEMP_ARGUMENT) != 0;
    // With the temp argument but only 2 simultaneous textures, RENDERMODE_FACTOR_MODULATE gets its
    // alternative stages while RENDERMODE_TWO_TEXTURE_LIT's neighbours that need three stages keep
    // their two-stage form.
    const bool threeStages = m_Caps.MaxSimultaneousTextures > 2 && tempArgument;
    const bool variant = (row.variant == VARIANT_THREE_STAGES && threeStages) ||
                         (row.variant == VARIANT_TEMP_ARGUMENT && tempArgument);
    const ModeStages& stages = variant ? row.variantStages : row.stages;

    // Zero can mean "leave alone" because no Direct3D blend factor has that value: D3DBLEND_ZERO
    // itself is 1. Only the source factor is tested, so a row must give both factors or neither.
    if (row.srcBlend)
    {
        SetRenderStateCached(D3DRS_SRCBLEND, row.srcBlend);
        SetRenderStateCached(D3DRS_DESTBLEND, row.destBlend);
    }
    for (int32_t i = 0; i < stages.setCount; ++i)
    {
        const ModeStage& s = stages.stage[i];
        SetStage(uint32_t(i), s.colourOp, s.colourArg1, s.colourArg2, s.alphaOp, s.alphaArg1, s.alphaArg2);
    }
    // These come after the defaults that SetRenderMode sends and override them. No row turns depth
    // writes back on, stencil off or shading back to Gouraud, so after a stencil or shadow mode
    // the caller has to restore those with their setters.
    for (int32_t i = 0; i < row.stateCount; ++i)
        SetRenderStateCached(row.states[i].state, row.states[i].value);
    if (row.scrollTransforms && m_pDevice)
    {
        // The device copies the matrices as they are at this moment. A later UpdateTextureScroll
        // changes only the members, not what the device holds.
        m_pDevice->SetTransform(D3DTS_TEXTURE0, &m_ScrollMatrix[0]);
        m_pDevice->SetTransform(D3DTS_TEXTURE0 + 1, &m_ScrollMatrix[1]);
        m_pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        // Both layers read coordinate set 0 and differ only by their matrices, so the vertices
        // need just one set.
        m_pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        m_pDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        // Scrolling moves coordinates outside 0 to 1, and wrapping makes the texture repeat there.
        m_pDevice->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        m_pDevice->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    // Only the count changes here. Going from a two-stage mode to a one-stage mode leaves the
    // operations of stage 1 on the device.
    if (stages.stageCount >= 0)
        m_StageCount = stages.stageCount;
}

// Switches modes in a fixed order: wishes, shader release, defaults, the mode's row, then clean-up
// of texture transforms. It returns the mode that was in force, so a caller can put it back.
int32_t CRenderDevice::SetRenderMode(int32_t mode)
{
    const int32_t previous = m_RenderMode;
    // A count of 0 means the device is not yet set up for drawing, so fog and blending are sent
    // from the remembered wishes.
    if (m_StageCount == 0)
    {
        SetRenderStateCached(D3DRS_FOGENABLE, (uint32_t)m_WantedFog);
        SetAlphaBlend(m_WantedAlphaBlend);
    }
    if (mode == m_RenderMode && m_StageCount != 0)
        return previous;
    if (mode != RENDERMODE_SHADER)
    {
        // The shaders are released before the fixed stages are set, and the pointers are cleared
        // so that the next mode change does not unset them again. RENDERMODE_SHADER keeps whatever
        // is bound.
        if (m_pBoundVS)
            m_pBoundVS->Unset();
        if (m_pBoundPS)
            m_pBoundPS->Unset();
        m_pBoundVS = nullptr;
        m_pBoundPS = nullptr;
    }
    // Defaults for every mode. They must come before SetModeStates, because rows such as
    // RENDERMODE_DIFFUSE_SPECULAR and RENDERMODE_STENCIL_MARK then override some of them.
    SetRenderStateCached(D3DRS_SPECULARENABLE, 0);
    SetRenderStateCached(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    SetRenderStateCached(D3DRS_STENCILMASK, 0xffffffffu);
    SetRenderStateCached(D3DRS_STENCILWRITEMASK, 0xffffffffu);
    SetRenderStateCached(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    SetRenderStateCached(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);

    // Without the temp argument plain modulation stands in. The inner call does all the work under
    // the other number, then the requested number is recorded, so asking for the same mode again
    // returns early and callers read back what they asked for.
    if (mode == RENDERMODE_FACTOR_MODULATE && !(m_Features & FEATURE_TEMP_ARGUMENT))
    {
        SetRenderMode(RENDERMODE_MODULATE);
        m_RenderMode = RENDERMODE_FACTOR_MODULATE;
        return previous;
    }
    // Taken before SetModeStates, which overwrites m_StageCount.
    const int32_t entryCount = m_StageCount;
    SetModeStates(mode);

    // Leaving the scroll mode starts the reset at stage 0, because both of its stages carry a
    // texture matrix. Going from it to a one-stage mode, the count is 1, which exceeds 0, and the
    // recorded count is 2, so stages 0 and 1 are reset. Going from an ordinary one-stage mode to a
    // two-stage one, start and the recorded count are both 1 and the loop does nothing.
    const int32_t start = previous == RENDERMODE_TWO_LAYER_SCROLL ? 0 : entryCount;
    if (m_StageCount > start && m_pDevice)
        for (int32_t stage = start; stage < m_RecordedStageCount; ++stage)
        {
            m_pDevice->SetTextureStageState((uint32_t)stage, D3DTSS_TEXCOORDINDEX, 0);
            m_pDevice->SetTextureStageState((uint32_t)stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        }
    m_RenderMode = mode;
    m_FirstDraw = 0;
    // Kept for the next mode change, where it bounds the reset loop above.
    m_RecordedStageCount = m_StageCount;
    return previous;
}

// ---------------------------------------------------------------------------
// Fog

void CRenderDevice::SetFog(uint32_t colour, float start, float end, float density)
{
    // The values are remembered even when the device has neither kind of fog, so GetFog and the
    // derived ratio work regardless. Table fog is preferred when both are available.
    m_FogColour = colour;
    m_FogStart = start;
    m_FogEnd = end;
    m_FogDensity = density;
    if (m_Features & FEATURE_TABLE_FOG)
        SetTableFog(colour, start, end, density);
    else if (m_Features & FEATURE_VERTEX_FOG)
        SetVertexFog(colour, start, end, density);
    // Turns a distance, taken as a fraction of end, into a fog amount: (d / end - ratio) * factor.
    // With start 100 and end 400 the ratio is 0.25 and the factor 1.333, so d = 100 gives 0 and d
    // = 400 gives 1. End must not be 0 or equal to start, or these divide by zero.
    m_FogRatio = start / end;
    m_FogFactor = 1.0f / (1.0f - m_FogRatio);
}

void CRenderDevice::SetTableFog(uint32_t colour, float start, float end, float density)
{
    SetRenderStateCached(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    SetRenderStateCached(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    SetRenderStateCached(D3DRS_RANGEFOGENABLE, 0);
    SetRenderStateCached(D3DRS_FOGCOLOR, colour);
    // Start, end and density are passed as the bits of the float, not converted to integers.
    // Linear fog does not use the density.
    SetRenderStateCached(D3DRS_FOGSTART, std::bit_cast<uint32_t>(start));
    SetRenderStateCached(D3DRS_FOGEND, std::bit_cast<uint32_t>(end));
    SetRenderStateCached(D3DRS_FOGDENSITY, std::bit_cast<uint32_t>(density));
}

// Ends with linear vertex fog and table fog off. The modes are first set the other way round, so
// even on a repeated call the cache sees real changes and sends them all.
void CRenderDevice::SetVertexFog(uint32_t colour, float start, float end, float density)
{
    SetRenderStateCached(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    SetRenderStateCached(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    SetRenderStateCached(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // Table fog takes precedence over vertex fog in Direct3D, so it has to be off for the vertex
    // mode to show.
    SetRenderStateCached(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    SetRenderStateCached(D3DRS_RANGEFOGENABLE, 0);
    SetRenderStateCached(D3DRS_FOGCOLOR, colour);
    SetRenderStateCached(D3DRS_FOGSTART, std::bit_cast<uint32_t>(start));
    SetRenderStateCached(D3DRS_FOGEND, std::bit_cast<uint32_t>(end));
    SetRenderStateCached(D3DRS_FOGDENSITY, std::bit_cast<uint32_t>(density));
}

void CRenderDevice::SetFogStart(float start)
{
    m_FogStart = start;
    SetRenderStateCached(D3DRS_FOGSTART, std::bit_cast<uint32_t>(start));
    // The ratio and factor depend on both ends, so they are worked out again whenever either one
    // moves; SetFogEnd does the same.
    m_FogRatio = m_FogStart / m_FogEnd;
    m_FogFactor = 1.0f / (1.0f - m_FogRatio);
}

void CRenderDevice::SetFogEnd(float end)
{
    m_FogEnd = end;
    SetRenderStateCached(D3DRS_FOGEND, std::bit_cast<uint32_t>(end));
    m_FogRatio = m_FogStart / m_FogEnd;
    m_FogFactor = 1.0f / (1.0f - m_FogRatio);
}

// Reports the remembered settings, not the device state. Any pointer may be null when that value
// is not wanted.
void CRenderDevice::GetFog(uint32_t* colour, float* start, float* end, float* density) const
{
    if (colour)
        *colour = m_FogColour;
    if (start)
        *start = m_FogStart;
    if (end)
        *end = m_FogEnd;
    if (density)
        *density = m_FogDensity;
}

// ---------------------------------------------------------------------------
// Transforms

void CRenderDevice::SetWorldMatrix(const _MATRIX* m)
{
    if (!m_pMatrices || !m)
        return;
    // The slots of m_pMatrices are 0 world, 1 view, 2 projection, 3 screen transform, 4
    // world-view-projection and 5 world-view. Slots 4 and 5 are derived and only current while
    // their flags are set.
    m_pMatrices[0] = *m;
    // This keeps the caller's address, not a copy. The matrix stays the caller's and may change or
    // go away later, while slot 0 keeps the values.
    m_pLastWorld = m;
    // Both flags fall together, because the full product is built from the world-view product.
    m_WorldViewValid = 0;
    m_WorldViewProjectionValid = 0;
    if (m_pDevice)
    {
        D3DMATRIX d;
        ToD3D(*m, d);
        m_pDevice->SetTransform(D3DTS_WORLD, &d);
    }
}

void CRenderDevice::SetViewMatrix(const _MATRIX* m)
{
    if (!m_pMatrices || !m)
        return;
    m_pMatrices[1] = *m;
    m_WorldViewValid = 0;
    m_WorldViewProjectionValid = 0;
    if (m_pDevice)
    {
        D3DMATRIX d;
        ToD3D(*m, d);
        m_pDevice->SetTransform(D3DTS_VIEW, &d);
    }
}

void CRenderDevice::SetProjectionMatrix(const _MATRIX* m)
{
    if (!m_pMatrices || !m)
        return;
    m_pMatrices[2] = *m;
    // The world-view product does not involve the projection, so its flag is left alone.
    m_WorldViewProjectionValid = 0;
    if (m_pDevice)
    {
        D3DMATRIX d;
        ToD3D(*m, d);
        m_pDevice->SetTransform(D3DTS_PROJECTION, &d);
    }
}

const _MATRIX* CRenderDevice::GetWorldMatrix() const
{
    // Points into the live slot, so the contents change with the next SetWorldMatrix. Null means
    // the matrix array does not exist.
    return m_pMatrices ? &m_pMatrices[0] : nullptr;
}

const _MATRIX* CRenderDevice::GetViewMatrix() const
{
    return m_pMatrices ? &m_pMatrices[1] : nullptr;
}

const _MATRIX* CRenderDevice::GetProjectionMatrix() const
{
    return m_pMatrices ? &m_pMatrices[2] : nullptr;
}

// Builds the products on demand, so several matrix changes between two draws cost one calculation.
// After a projection change alone only the second product is redone. The result points at slot 4
// and is overwritten by the next rebuild.
const _MATRIX* CRenderDevice::GetWorldViewProjection()
{
    if (!m_pMatrices)
        return nullptr;
    if (!m_WorldViewValid)
    {
        // With row vectors the first transform stands on the left: world, then view, then
        // projection.
        Multiply(m_pMatrices[0], m_pMatrices[1], m_pMatrices[5]);
        m_WorldViewValid = 1;
    }
    if (!m_WorldViewProjectionValid)
    {
        Multiply(m_pMatrices[5], m_pMatrices[2], m_pMatrices[4]);
        m_WorldViewProjectionValid = 1;
    }
    return &m_pMatrices[4];
}

void CRenderDevice::UpdateTextureScroll()
{
    if (!m_pScrollClock)
        return;
    const uint32_t t = m_pScrollClock->m_Time;
    for (int i = 0; i < 2; ++i)
    {
        const TextureScroll& s = m_Scroll[i];
        D3DMATRIX& m = m_ScrollMatrix[i];
        // Each matrix is rebuilt from the identity and the clock, so no error builds up from frame
        // to frame.
        std::memset(&m, 0, sizeof(m));
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        if (s.mirrorU)
            m.m[0][0] = -1.0f;
        if (s.mirrorV)
            m.m[1][1] = -1.0f;
        // A period under a millisecond has no whole-millisecond cycle to
        // divide by: such an element stays as it is.
        const uint32_t scroll = (uint32_t)(std::fabs(s.scrollPeriod) * 1000.0f);
        // For two-component coordinates the third row is the translation. The period is in seconds
        // and the clock counts milliseconds: with period 5 and t = 12500 the offset is 2500 / 5000
        // = 0.5. A negative period scrolls backwards: -7 at t = 3500 gives -0.5. Taking the
        // remainder first keeps the float exact enough after a long run.
        if (s.scrollPeriod != 0.0f && scroll)
            m.m[2][0] = (float)(t % scroll) / (s.scrollPeriod * 1000.0f);
        const uint32_t wobble = (uint32_t)(std::fabs(s.wobblePeriod) * 1000.0f);
        // One full sine wave per period, scaled by the amplitude: with period 3 and t = 750 the
        // angle is a quarter turn, which is the peak.
        if (s.wobblePeriod != 0.0f && wobble)
            m.m[2][1] =
                FastSin(2.0f * 3.14159265f * (float)(t % wobble) / (s.wobblePeriod * 1000.0f)) * s.amplitude;
    }
}

// ---------------------------------------------------------------------------
// Screen-space effects

void CRenderDevice::SetScreenFlag(uint32_t bit, int32_t set)
{
    // Bits 0x01 and 0x02 ask for the position transform, and 0x04 to 0x20 for scaling red, green,
    // blue and alpha. With no bit set ApplyScreenEffects leaves the vertices alone.
    if (set)
        m_ScreenEffects |= bit;
    else
        m_ScreenEffects &= ~bit;
}

void CRenderDevice::SetScreenZoom(float zoom)
{
    m_ScreenZoom = zoom;
    // Exactly 1 means no zoom and clears the bit. The matrix is still rebuilt, because a rotation
    // may remain active and must lose the old zoom.
    SetScreenFlag(0x01, zoom != 1.0f);
    BuildScreenTransform();
}

void CRenderDevice::SetScreenRotation(float degrees)
{
    m_ScreenRotation = degrees;
    SetScreenFlag(0x02, degrees != 0.0f);
    BuildScreenTransform();
}

void CRenderDevice::SetScreenScaleR(float factor)
{
    m_ScreenScale[0] = factor;
    // Colour factors are read directly for each vertex, so unlike zoom and rotation they need no
    // matrix rebuild.
    SetScreenFlag(0x04, factor != 1.0f);
}
void CRenderDevice::SetScreenScaleG(float factor)
{
    m_ScreenScale[1] = factor;
    SetScreenFlag(0x08, factor != 1.0f);
}
void CRenderDevice::SetScreenScaleB(float factor)
{
    m_ScreenScale[2] = factor;
    SetScreenFlag(0x10, factor != 1.0f);
}
void CRenderDevice::SetScreenScaleA(float factor)
{
    m_ScreenScale[3] = factor;
    SetScreenFlag(0x20, factor != 1.0f);
}

// Builds slot 3 as four steps: move the centre to the origin, zoom, rotate, move back. With centre
// (320, 240), zoom 2 and no rotation, the point (330, 240) becomes (10, 0), then (20, 0), then
// (340, 240). The centre is read here, so a new centre takes effect only after a rebuild.
void CRenderDevice::BuildScreenTransform()
{
    if (!m_pMatrices)
        return;
    _MATRIX& out = m_pMatrices[3];
    _MATRIX a, b;
    a.Identity();
    a.m[3][0] = -m_CentreX;
    a.m[3][1] = -m_CentreY;
    a.m[3][2] = -m_CentreZ;
    b.Identity();
    // Depth is zoomed about m_CentreZ as well, not only x and y.
    b.m[0][0] = b.m[1][1] = b.m[2][2] = m_ScreenZoom;
    Multiply(a, b, out);
    const float radians = m_ScreenRotation * 3.14159265f / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    b.Identity();
    // With row vectors a turn of 90 degrees takes (10, 0) to (0, 10), so a point to the right of
    // the centre moves towards larger y.
    b.m[0][0] = c;
    b.m[0][1] = s;
    b.m[1][0] = -s;
    b.m[1][1] = c;
    Multiply(out, b, out);
    b.Identity();
    b.m[3][0] = m_CentreX;
    b.m[3][1] = m_CentreY;
    b.m[3][2] = m_CentreZ;
    Multiply(out, b, out);
}

// Changes the vertices in place, so a second call on the same vertices would apply the effects
// twice.
void CRenderDevice::ApplyScreenEffects(void* vertices, int32_t count)
{
    // The loop below relies on the layout of this one format: 28 bytes per vertex, position first
    // and colour at byte 16. Vertices of another format are left untouched.
    if (!m_ScreenEffectsOn || m_FVF != 0x144 || !m_ScreenEffects || !vertices || !m_pMatrices)
        return;
    uint8_t* v = static_cast<uint8_t*>(vertices);
    const _MATRIX& t = m_pMatrices[3];
    for (int32_t i = 0; i < count; ++i, v += 28)
    {
        if (m_ScreenEffects & 0x03)
        {
            float p[3];
            // The position is copied out first, because all three results need the old x, y and z.
            std::memcpy(p, v, 12);
            float q[3];
            for (int c = 0; c < 3; ++c)
                q[c] = p[0] * t.m[0][c] + p[1] * t.m[1][c] + p[2] * t.m[2][c] + t.m[3][c];
            std::memcpy(v, q, 12);
        }
        if (m_ScreenEffects & 0x3c)
        {
            uint32_t colour;
            std::memcpy(&colour, v + 16, 4);
            // Channels in ARGB order: red at 16, green at 8, blue at 0, alpha at 24.
            const int shifts[4] = {16, 8, 0, 24};
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c)
            {
                const float channel = (float)((colour >> shifts[c]) & 0xff);
                // The conversion cuts off the fraction: 255 with factor 0.5 gives 127.5, stored as
                // 127. Factors from 0 to 1 keep the result within a byte.
                const uint32_t scaled = (uint32_t)(int32_t)(channel / 255.0f * m_ScreenScale[c] * 255.0f);
                // The mask keeps each channel inside its own eight bits, so it cannot disturb its
                // neighbours.
                out |= (scaled & 0xff) << shifts[c];
            }
            std::memcpy(v + 16, &out, 4);
        }
    }
}
