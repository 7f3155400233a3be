// The eight draw calls, the dot3 shader set-up, projected-texture lights and
// the tangent-space basis vectors of dot3 meshes.
#include "render/RenderDevice.h"

#include "render/Shaders.h"
#include "render/lights/Lights.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "platform/d3dx/D3DXMath.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{

// Bits of m_DrawFlags: a set bit means that input was handed over but not yet bound. Draw binds it
// and clears the bit, so a later draw does not bind the same input again.
enum : uint32_t
{
    INPUT_STREAM0 = 0x01,
    INPUT_INDICES = 0x02,
    INPUT_STREAM1 = 0x04,
};

void ToD3DX(const _MATRIX& in, D3DXMATRIX& out)
{
    std::memcpy(out.m, in.m, sizeof(out.m));
}

// A point (w = 1) or a direction (w = 0) through a row-vector matrix.
void Transform(const D3DXMATRIX& m, const D3DVECTOR& v, float w, float* out)
{
    for (int c = 0; c < 3; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + w * m.m[3][c];
    out[3] = 1.0f;
}

char KindLetter(uint32_t type)
{
    return type == D3DLIGHT_POINT ? 'p' : type == D3DLIGHT_SPOT ? 's' : 'd';
}

// Sort rank of the other lights' letters: directional, spot, point.
int KindRank(uint32_t type)
{
    return type == D3DLIGHT_DIRECTIONAL ? 0 : type == D3DLIGHT_SPOT ? 1 : 2;
}

} // namespace

// ---------------------------------------------------------------------------
// Draw inputs

void CRenderDevice::SetDrawInputA(IDirect3DVertexBuffer9* buffer, int32_t stride)
{
    m_pStream0 = buffer;
    m_Stride0 = stride;
    m_DrawFlags |= INPUT_STREAM0;
}

void CRenderDevice::SetDrawIndices(IDirect3DIndexBuffer9* indices)
{
    m_pDrawIndices = indices;
    m_DrawFlags |= INPUT_INDICES;
}

void CRenderDevice::SetDrawInputB(IDirect3DVertexBuffer9* buffer, int32_t stride)
{
    m_pStream1 = buffer;
    m_Stride1 = stride;
    // Stream 1 is bound only when a dot3 vertex shader is in use; after a fixed-function draw the
    // bit stays set and waits for a later shader draw.
    m_DrawFlags |= INPUT_STREAM1;
}

void CRenderDevice::SetShaderManagers(CVertexShaderManager* vertexShaders, CPixelShaderManager* pixelShaders)
{
    m_pVertexShaders = vertexShaders;
    m_pPixelShaders = pixelShaders;
}

// ---------------------------------------------------------------------------
// The common draw

void CRenderDevice::Draw(uint32_t primitive, int32_t n, void* vertices, int32_t stride, int32_t vertexCount,
                         const uint16_t* indices, int32_t indexed, int32_t screenVertices)
{
    // A lost device fails this test and the draw is dropped; the pending input bits survive for
    // the next draw. After it the order matters: old shaders off, then the render mode set-up,
    // which may bind new ones, then the streams, whose route depends on whether a shader is bound,
    // and last the draw call.
    if (!m_pDevice || FAILED(m_pDevice->TestCooperativeLevel()))
        return;
    if (!m_FirstDraw)
    {
        m_FirstDraw = 1;
        // Fixed-function blending stops at the first disabled stage, so the one after the last
        // recorded stage is switched off: with two recorded, stage 2. When every stage is in use
        // there is none left to disable.
        if ((uint32_t)m_RecordedStageCount < m_Caps.MaxSimultaneousTextures)
        {
            m_pDevice->SetTextureStageState((uint32_t)m_RecordedStageCount, D3DTSS_COLOROP, D3DTOP_DISABLE);
            m_pDevice->SetTextureStageState((uint32_t)m_RecordedStageCount, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    }
    // Shaders last for one draw. Clearing both pointers here means a SetupDot3 that gives up
    // leaves the draw to the fixed-function pipeline.
    if (m_pBoundVS)
        m_pBoundVS->Unset();
    if (m_pBoundPS)
        m_pBoundPS->Unset();
    m_pBoundVS = nullptr;
    m_pBoundPS = nullptr;

    const uint32_t zWrite = m_RenderStateCache[D3DRS_ZWRITEENABLE];
    if (m_Features & FEATURE_DEPTH_BIAS)
    {
        // A negative bias pulls the surface towards the viewer, and a draw with no stages gets one
        // more step: level 3 becomes 4, giving -0.00002. The render state takes a DWORD, hence the
        // float's bits and not its value.
        const int32_t level = m_StageCount == 0 ? m_DepthBiasLevel + 1 : m_DepthBiasLevel;
        SetRenderStateCached(D3DRS_DEPTHBIAS, std::bit_cast<uint32_t>(-((float)level * 5e-6f)));
    }
    if (m_StageCount != 0)
    {
        if (m_RenderMode == RENDERMODE_FACTOR_MODULATE && m_TextureCache[0] == 0)
        {
            // No texture to modulate: the texture factor takes its place.
            m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
            m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
            m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            m_pDevice->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
            m_pDevice->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            m_StageCount = 1;
            m_RenderMode = RENDERMODE_NONE;
        }
        else if (m_RenderMode == RENDERMODE_TWO_LAYER_SCROLL)
        {
            SetRenderStateCached(D3DRS_ZWRITEENABLE, 0);
            for (uint32_t s = 0; s < 2; ++s)
            {
                m_pDevice->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
                m_pDevice->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
            }
        }
        else if (m_RenderMode == RENDERMODE_SHADER && (m_Features & FEATURE_VERTEX_SHADERS) &&
                 (m_Features & FEATURE_PIXEL_SHADERS))
            SetupDot3();
    }

    if (m_DrawFlags & INPUT_INDICES)
    {
        m_pDevice->SetIndices(m_pDrawIndices);
        m_DrawFlags &= ~INPUT_INDICES;
    }
    if (!m_pBoundVS)
    {
        if (m_DrawFlags & INPUT_STREAM0)
        {
            m_pDevice->SetStreamSource(0, m_pStream0, 0, (uint32_t)m_Stride0);
            m_DrawFlags &= ~INPUT_STREAM0;
        }
    }
    else
    {
        if (m_DrawFlags & INPUT_STREAM0)
        {
            m_pBoundVS->SetStream(0, m_pStream0, (uint32_t)m_Stride0);
            m_DrawFlags &= ~INPUT_STREAM0;
        }
        if (m_DrawFlags & INPUT_STREAM1)
        {
            m_pBoundVS->SetStream(1, m_pStream1, (uint32_t)m_Stride1);
            m_DrawFlags &= ~INPUT_STREAM1;
        }
    }
    SetRenderStateCached(D3DRS_ZWRITEENABLE, zWrite);
    // Only the four non-indexed UP calls pass a vertex count here; the indexed and buffer calls
    // pass 0 and skip the screen effects.
    if (screenVertices > 0)
        ApplyScreenEffects(vertices, screenVertices);

    // Null vertices select the bound buffers. Direct3D 9 clears stream 0 after a UP call, and the
    // index buffer after an indexed one, so a buffer draw that follows needs SetDrawInputA, and
    // after an indexed one SetDrawIndices, called again.
    if (!vertices)
        m_pDevice->DrawIndexedPrimitive(primitive, 0, 0, (uint32_t)vertexCount, 0, (uint32_t)n);
    else if (indexed)
        m_pDevice->DrawIndexedPrimitiveUP(primitive, 0, (uint32_t)vertexCount, (uint32_t)n, indices,
                                          D3DFMT_INDEX16, vertices, (uint32_t)stride);
    else
        m_pDevice->DrawPrimitiveUP(primitive, (uint32_t)n, vertices, (uint32_t)stride);
}

void CRenderDevice::DrawLinesUP(int32_t n, void* vertices, int32_t stride)
{
    // n counts primitives, not vertices: a list takes two vertices a line, while the strip below
    // needs one more than its lines, and the triangle strips and fans two more.
    Draw(D3DPT_LINELIST, n, vertices, stride, 0, nullptr, 0, 2 * n);
}

void CRenderDevice::DrawLineStripUP(int32_t n, void* vertices, int32_t stride)
{
    Draw(D3DPT_LINESTRIP, n, vertices, stride, 0, nullptr, 0, n + 1);
}

void CRenderDevice::DrawTriStripUP(int32_t n, void* vertices, int32_t stride)
{
    Draw(D3DPT_TRIANGLESTRIP, n, vertices, stride, 0, nullptr, 0, n + 2);
}

void CRenderDevice::DrawTriFanUP(int32_t n, void* vertices, int32_t stride)
{
    Draw(D3DPT_TRIANGLEFAN, n, vertices, stride, 0, nullptr, 0, n + 2);
}

void CRenderDevice::DrawIndexedTriStripUP(int32_t n, int32_t vertexCount, const void* vertices,
                                          const uint16_t* indices, int32_t stride)
{
    Draw(D3DPT_TRIANGLESTRIP, n, const_cast<void*>(vertices), stride, vertexCount, indices, 1, 0);
}

void CRenderDevice::DrawIndexedTriListUP(int32_t n, int32_t vertexCount, const void* vertices,
                                         const uint16_t* indices, int32_t stride)
{
    Draw(D3DPT_TRIANGLELIST, n, const_cast<void*>(vertices), stride, vertexCount, indices, 1, 0);
}

void CRenderDevice::DrawIndexedTriList(int32_t n, int32_t vertexCount, int32_t)
{
    Draw(D3DPT_TRIANGLELIST, n, nullptr, 0, vertexCount, nullptr, 1, 0);
}

void CRenderDevice::DrawIndexedTriStrip(int32_t n, int32_t vertexCount, int32_t)
{
    Draw(D3DPT_TRIANGLESTRIP, n, nullptr, 0, vertexCount, nullptr, 1, 0);
}

// ---------------------------------------------------------------------------
// Dot3 lighting

void CRenderDevice::SetupDot3()
{
    // Picks the brightest selected light for the pixel shader and hands the rest to the vertex
    // shader, whose variant is chosen by the kinds of light present. Each early return comes
    // before a shader is bound, so Draw then carries on without shaders.
    const uint8_t* list = CLightSelection::s_pIndices;
    const float* weights = CLightSelection::s_pWeights;
    if (!list || !m_pLights || !m_pVertexShaders || !m_pPixelShaders)
        return;

    // Scan slot 4 down to 0; a later light of equal intensity wins.
    int32_t slots[5];
    // The list is read from its high end: an end mark in slot 2 leaves slots 4 and 3, whatever
    // slots 1 and 0 hold.
    int32_t count = 0, best = -1, runner = -1;
    float bestIntensity = 0.0f, runnerIntensity = 0.0f;
    for (int32_t slot = 4; slot >= 0 && list[slot] != 0xff; --slot)
    {
        const LightRecord* light = m_pLights->GetLight(list[slot]);
        if (!light)
            break; // an index outside the set ends the list like its end mark
        const D3DCOLORVALUE& d = light->hardware.Diffuse;
        const float intensity = (d.r + d.g + d.b) / 3.0f * (weights ? weights[slot] : 1.0f);
        if (best < 0 || intensity >= bestIntensity)
        {
            runner = best;
            runnerIntensity = bestIntensity;
            best = slot;
            bestIntensity = intensity;
        }
        else if (runner < 0 || intensity > runnerIntensity)
        {
            runner = slot;
            runnerIntensity = intensity;
        }
        slots[count++] = slot;
    }
    if (best < 0)
        return;
    // A brightest light of no intensity leaves nothing to compare with.
    const float factor = runner >= 0 && bestIntensity != 0.0f
                             ? FastSin((1.0f - runnerIntensity / bestIntensity) * 3.14159265f / 2.0f)
                             : 1.0f;

    // Processing order: the brightest, then the others in list order; the
    // others take constant slots by their place among the others sorted d, s, p.
    const LightRecord* lights[5];
    int32_t constantSlot[5];
    int32_t processed = 0;
    lights[processed] = m_pLights->GetLight(list[best]);
    constantSlot[processed++] = 0;
    const LightRecord* others[4];
    int32_t otherCount = 0;
    for (int32_t i = 0; i < count; ++i)
        if (slots[i] != best)
            others[otherCount++] = m_pLights->GetLight(list[slots[i]]);
    // At most five letters and a terminating zero. A brightest spot light with a point, a
    // directional and a spot light behind it gives "sdsp".
    char code[6] = {KindLetter(lights[0]->hardware.Type), 0, 0, 0, 0, 0};
    int32_t place = 0;
    for (int rank = 0; rank < 3; ++rank)
        for (int32_t i = 0; i < otherCount; ++i)
            if (KindRank(others[i]->hardware.Type) == rank)
                code[1 + place++] = KindLetter(others[i]->hardware.Type);
    // Counts the others that sort ahead, ties by list order, so that the constant slot matches the
    // light's letter in the code. For point, directional, spot the slots are 3, 1, 2; slot 0 is
    // the brightest light's.
    for (int32_t i = 0; i < otherCount; ++i)
    {
        int32_t before = 0;
        const int rank = KindRank(others[i]->hardware.Type);
        for (int32_t j = 0; j < otherCount; ++j)
        {
            const int other = KindRank(others[j]->hardware.Type);
            if (other < rank || (other == rank && j < i))
                ++before;
        }
        lights[processed] = others[i];
        constantSlot[processed++] = 1 + before;
    }
    const int32_t shader = FindDot3Shader(code);
    CVertexShader* vs = shader >= 0 ? m_pVertexShaders->GetShader(g_Dot3FirstShader + shader) : nullptr;
    CPixelShader* ps = m_pPixelShaders->GetShader(0);
    // Both shaders must exist before either is set, so a draw never mixes one of them with the
    // fixed-function half.
    if (!vs || !ps)
        return;
    vs->Set();
    ps->Set();
    m_pBoundVS = vs;
    m_pBoundPS = ps;

    SetAlphaTest(0, 0);
    SetFVF(0x152);
    SetRenderStateCached(D3DRS_SPECULARENABLE, 1);
    SetMipFilter(1);
    SetBilinearFilter(1);
    if (m_pGlossMapNorm && m_pfnBindPage)
        m_pfnBindPage(m_pGlossMapNorm, 2);
    m_pDevice->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_pDevice->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    D3DXMATRIX world, inverse;
    ToD3DX(m_pMatrices[0], world);
    // The lights are brought into object space with this inverse, so the shader can work with
    // untransformed vertices.
    D3DXMatrixInverse(&inverse, nullptr, &world);
    const _MATRIX* wvp = GetWorldViewProjection();
    // Register 0 holds plain constants, registers 1 to 4 the transposed matrix and register 5
    // zeros. Transposed, each register is a matrix column, so one dot product yields one output
    // component.
    float registers[6 * 4] = {0.0f, 1.0f, 0.5f, 0.25f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            registers[4 + 4 * r + c] = wvp->m[c][r];
    vs->SetConstants(0, registers, 6);

    for (int32_t i = 0; i < processed; ++i)
    {
        const D3DLIGHT9& l = lights[i]->hardware;
        // Six registers a light from 10 on: slot 3 starts at 28. Offsets are 0 position, 1
        // direction, 2 attenuation and theta, 3 cone cosines, 4 diffuse, 5 ambient; those not
        // written for a kind of light keep their former contents.
        const uint32_t base = 10 + 6 * (uint32_t)constantSlot[i];
        float v[4];
        // The brightest light's colours go to the pixel shader at the end instead.
        if (i > 0)
        {
            vs->SetConstants(base + 4, &l.Diffuse.r, 1);
            vs->SetConstants(base + 5, &l.Ambient.r, 1);
        }
        if (l.Type == D3DLIGHT_POINT || l.Type == D3DLIGHT_SPOT)
        {
            Transform(inverse, l.Position, 1.0f, v);
            vs->SetConstants(base, v, 1);
            const float attenuation[4] = {l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Theta};
            vs->SetConstants(base + 2, attenuation, 1);
        }
        if (l.Type == D3DLIGHT_SPOT || l.Type == D3DLIGHT_DIRECTIONAL)
        {
            // Negated to point from the surface towards the light; w = 0 below keeps the
            // translation out. The length is guarded so a zero direction stays zero instead of
            // becoming NaN.
            D3DVECTOR d = {-l.Direction.x, -l.Direction.y, -l.Direction.z};
            if (l.Type == D3DLIGHT_SPOT)
            {
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                if (length > 0.0f)
                    d = {d.x / length, d.y / length, d.z / length};
            }
            Transform(inverse, d, 0.0f, v);
            vs->SetConstants(base + 1, v, 1);
        }
        if (l.Type == D3DLIGHT_SPOT)
        {
            // The cosines of half the inner and outer cone angles.
            const float cone[4] = {lights[i]->coneCosInner, lights[i]->coneCosOuter, 1.0f, 1.0f};
            vs->SetConstants(base + 3, cone, 1);
        }
    }

    // The second register's alpha carries factor: a runner-up as bright as the first gives 0, none
    // gives 1, and 0.5 against 0.8 gives the sine of 0.375 * 90 degrees, about 0.56.
    const D3DLIGHT9& bright = lights[0]->hardware;
    float pixel[16] = {bright.Diffuse.r, bright.Diffuse.g, bright.Diffuse.b, 1.0f,
                       bright.Ambient.r, bright.Ambient.g, bright.Ambient.b, factor};
    const uint32_t tf = m_RenderStateCache[D3DRS_TEXTUREFACTOR];
    pixel[8] = ((tf >> 16) & 0xff) / 255.0f;
    pixel[9] = ((tf >> 8) & 0xff) / 255.0f;
    pixel[10] = (tf & 0xff) / 255.0f;
    pixel[11] = (tf >> 24) / 255.0f;
    pixel[12] = 0.5f;
    pixel[13] = 0.5f;
    pixel[14] = 1.0f;
    pixel[15] = 1.0f;
    ps->SetConstants(0, pixel, 4);
}

// ---------------------------------------------------------------------------
// Projected-texture lights

void CRenderDevice::BeginProjectedLights(CTexturePage* page, const D3DVECTOR& eye, const D3DVECTOR& target,
                                         float fov, float farPlane, int32_t blend)
{
    // Shader mode would make Draw bind the dot3 shaders, which replace the texture stages set up
    // here.
    if (m_RenderMode == RENDERMODE_SHADER)
        SetRenderMode(RENDERMODE_TEXTURE_ALPHA);
    m_StageCount = 0;
    m_RecordedStageCount = 0;
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetRenderStateCached(D3DRS_DESTBLEND, blend ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
    SetStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    if (m_pDevice)
    {
        m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        m_pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    SetRenderStateCached(D3DRS_FOGENABLE, 0);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, 1);
    SetRenderStateCached(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    SetRenderStateCached(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    SetupProjectedTexture(page, eye, target, fov, farPlane);
}

int32_t CRenderDevice::AddProjectedLight(CTexturePage* page, const D3DVECTOR& eye, const D3DVECTOR& target,
                                         float fov, float farPlane, int32_t use)
{
    // Each further light takes one texture stage of the same pass; 0 tells the caller that this
    // one was not added, because it was unwanted or the device has no stage left.
    if (!use || (uint32_t)m_RecordedStageCount >= m_Caps.MaxSimultaneousTextures)
        return 0;
    const uint32_t stage = (uint32_t)m_RecordedStageCount;
    if (m_pDevice)
    {
        m_pDevice->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        m_pDevice->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_pDevice->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        m_pDevice->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        m_pDevice->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        m_pDevice->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_pDevice->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    SetupProjectedTexture(page, eye, target, fov, farPlane);
    return 1;
}

void CRenderDevice::SetupProjectedTexture(CTexturePage* page, const D3DVECTOR& eye, const D3DVECTOR& target,
                                          float fov, float farPlane)
{
    // The generated coordinates are camera-space positions, so the matrix goes back to world space
    // first, then through the light's view and projection, and last through the bias. The order of
    // the three products below follows that path, as row vectors meet the left matrix first.
    const uint32_t stage = (uint32_t)m_RecordedStageCount;
    D3DXMATRIX view, inverseView, lookAt, projection, bias, m;
    ToD3DX(m_pMatrices[1], view);
    D3DXMatrixInverse(&inverseView, nullptr, &view);
    const D3DXVECTOR3 from(eye.x, eye.y, eye.z), to(target.x, target.y, target.z), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&lookAt, &from, &to, &up);
    // Square picture with the near plane fixed at 1, so farPlane must be greater than 1; fov is in
    // radians.
    D3DXMatrixPerspectiveFovLH(&projection, fov, 1.0f, 1.0f, farPlane);
    // Scale and offset into 0..1; the offset sits in row 2 because the
    // coordinates are divided by their third element.
    std::memset(&bias, 0, sizeof(bias));
    // After the divide u is 0.5 * x / z + 0.5: x = -z lands on 0, x = 0 on 0.5 and x = z on 1.
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = 0.5f;
    bias.m[2][0] = 0.5f;
    bias.m[2][1] = 0.5f;
    bias.m[2][2] = 1.0f;
    bias.m[3][3] = 1.0f;
    D3DXMatrixMultiply(&m, &inverseView, &lookAt);
    D3DXMatrixMultiply(&m, &m, &projection);
    D3DXMatrixMultiply(&m, &m, &bias);
    if (page && m_pfnBindPage)
        m_pfnBindPage(page, (int32_t)stage);
    if (m_pDevice)
    {
        m_pDevice->SetTransform(D3DTS_TEXTURE0 + stage, &m);
        m_pDevice->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS,
                                        D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
        m_pDevice->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    }
    // Makes the next Draw disable the stage after the new last one. The count moves on last, so
    // the next projected light takes the following stage.
    m_FirstDraw = 0;
    ++m_RecordedStageCount;
}

// ---------------------------------------------------------------------------
// Basis vectors

void CRenderDevice::ComputeTangent(const uint8_t* vertices, uint8_t* basis, int32_t i0, int32_t i1,
                                   int32_t i2)
{
    // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for the directions T and B in which
    // u and v grow. With texture corners (0,0), (1,0), (0,1), d is 1, T is e1 and B is e2.
    float p[3][3], uv[3][2];
    const int32_t index[3] = {i0, i1, i2};
    for (int k = 0; k < 3; ++k)
    {
        // Vertices are 36 bytes apart, with the position at byte 0 and the texture coordinates at
        // byte 28.
        std::memcpy(p[k], vertices + 36 * index[k], 12);
        std::memcpy(uv[k], vertices + 36 * index[k] + 28, 8);
    }
    float e1[3], e2[3];
    for (int c = 0; c < 3; ++c)
    {
        e1[c] = p[1][c] - p[0][c];
        e2[c] = p[2][c] - p[0][c];
    }
    const float du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
    const float du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
    const float d = du1 * dv2 - du2 * dv1;
    // Texture coordinates on one line give no directions; the negated test turns away a NaN as
    // well.
    if (!(std::fabs(d) > 1e-12f))
        return;
    for (int k = 0; k < 3; ++k)
    {
        float sums[6];
        // Results are added up, so a shared vertex gets the sum over its triangles; the caller
        // zeroes the array first and normalizes afterwards.
        std::memcpy(sums, basis + 36 * index[k], 24);
        for (int c = 0; c < 3; ++c)
        {
            sums[c] += (dv2 * e1[c] - dv1 * e2[c]) / d;
            sums[3 + c] += (du1 * e2[c] - du2 * e1[c]) / d;
        }
        std::memcpy(basis + 36 * index[k], sums, 24);
    }
}

uint8_t* CRenderDevice::CreateBasisVectors(const uint8_t* vertices, int32_t vertexCount,
                                           const uint16_t* indices, int32_t indexCount, int32_t strip,
                                           CLinearBuffer* buffer)
{
    if (!vertices || vertexCount <= 0)
        return nullptr;
    // Memory taken from buffer stays the buffer's; without one the caller receives a new array and
    // has to free it.
    uint8_t* basis = nullptr;
    if (buffer)
        basis = static_cast<uint8_t*>(buffer->Alloc(36 * vertexCount, 4));
    else
    {
        basis = TrackedNewArray<uint8_t>("CRenderDevice::CreateBasisVectors", MEMCAT_DEFAULT,
                                         36 * (size_t)vertexCount)
                    .release();
    }
    if (!basis)
        return nullptr;
    std::memset(basis, 0, 36 * (size_t)vertexCount);

    const int32_t count = indices ? indexCount : vertexCount;
    auto at = [&](int32_t i) { return indices ? (int32_t)indices[i] : i; };
    auto triangle = [&](int32_t a, int32_t b, int32_t c)
    {
        // Degenerate triangles carry no direction; indices past the vertices
        // are a broken mesh and are skipped rather than read.
        if (a == b || b == c || a == c || a >= vertexCount || b >= vertexCount || c >= vertexCount)
            return;
        ComputeTangent(vertices, basis, a, b, c);
    };
    // Every second strip triangle has reversed winding, but swapping two corners flips the sign of
    // d and of both numerators, so the result is the same. Left-over indices short of a triangle
    // are ignored.
    if (strip)
        for (int32_t i = 0; i + 2 < count; ++i)
            triangle(at(i), at(i + 1), at(i + 2));
    else
        for (int32_t i = 0; i + 2 < count; i += 3)
            triangle(at(i), at(i + 1), at(i + 2));

    for (int32_t v = 0; v < vertexCount; ++v)
    {
        float r[9];
        std::memcpy(r, basis + 36 * v, 24);
        // Each output record holds the tangent at byte 0, the bitangent at 12 and, at 24, the
        // vertex normal, read from byte 12 of the vertex.
        std::memcpy(r + 6, vertices + 36 * v + 12, 12);
        for (int k = 0; k < 3; ++k)
        {
            float* x = r + 3 * k;
            const float length = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
            // A vertex in no usable triangle keeps zero vectors here instead of dividing by zero.
            if (length > 0.0f)
                for (int c = 0; c < 3; ++c)
                    x[c] /= length;
        }
        std::memcpy(basis + 36 * v, r, 36);
    }
    return basis;
}
