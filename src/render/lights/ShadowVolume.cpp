/*
 * Casts stencil shadows from triangle meshes and darkens the screen where they fall.
 * BuildShadowFaceConnectivity links faces across shared edges; then, per object,
 * prepareObjectShadow yields the light direction, BuildShadowSilhouette turns the outline of the
 * lit side into quads, and RenderShadowVolume draws them. RenderShadowPass finally blends black
 * over the marked pixels. The quads and their count live in one static scratch, so a silhouette
 * must be drawn before the next one is built.
 */
#include "render/lights/ShadowVolume.h"

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/RenderDevice.h"
#include "render/lights/Lights.h"

#include <cmath>
#include <cstring>

// With both hooks null, shadowLightStrength takes the hour as 12 and applies no softening.
ShadowWorldHooks g_ShadowHooks = {};

namespace
{
FVEC3 ShadowLight(0.0f, -1.0f, 0.0f);
// Four vertices and six indices per quad: at 300 quads the highest vertex number is 4 * 300 - 1 =
// 1199, which fits 16 bits.
FVEC3 QuadVertices[SHADOW_MAX_QUADS * 4];
uint16_t QuadIndices[SHADOW_MAX_QUADS * 6];
int32_t QuadCount = 0;
int32_t CutShort = 0;
uint32_t QuadsDrawn = 0;

// Position-only vertices of the extruded quads.
constexpr uint32_t FVF_POSITION = 0x002;

// The fields must stay in the order FVF_SCREEN describes: transformed position with rhw, colour,
// one texture pair. The size check catches padding.
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
constexpr uint32_t FVF_SCREEN = 0x144;

FVEC3 FaceNormal(const FVEC3& p1, const FVEC3& p2, const FVEC3& p3)
{
    return Cross(p1 - p2, p1 - p3);
}
} // namespace

// Compares two points; callers pair up the edge ends themselves. Each axis is tested alone: x
// values 1.0 and 1.009 match, 1.0 and 1.02 do not.
int32_t shadowEdgeTest(const FVEC3& a, const FVEC3& b)
{
    return std::fabs(a.x - b.x) <= SHADOW_EDGE_TOLERANCE && std::fabs(a.y - b.y) <= SHADOW_EDGE_TOLERANCE &&
                   std::fabs(a.z - b.z) <= SHADOW_EDGE_TOLERANCE
               ? 1
               : 0;
}

int32_t BuildShadowFaceConnectivity(const FVEC3* positions, int32_t vertexCount, const uint16_t* indices,
                                    int32_t indexCount, ShadowFace* faces)
{
    const int32_t faceCount = indexCount / 3;
    if (!faces || faceCount <= 0)
        return 0;
    // The records are reset before the input is checked, so a refused mesh is left with no
    // neighbours and yields no quads.
    for (int32_t f = 0; f < faceCount; ++f)
    {
        faces[f].normal = PackNormal(0.0f, 0.0f, 0.0f);
        faces[f].neighbours[0] = faces[f].neighbours[1] = faces[f].neighbours[2] = -1;
        faces[f].facing = 0;
    }
    if (!positions || !indices)
        return 0;
    for (int32_t i = 0; i < faceCount * 3; ++i)
        if (indices[i] >= vertexCount)
            return 0;
    // Face numbers are 16-bit.
    const int32_t usable = faceCount < 32767 ? faceCount : 32767;
    for (int32_t f = 0; f < usable; ++f)
    {
        const uint16_t* c = &indices[3 * f];
        FVEC3 n = FaceNormal(positions[c[0]], positions[c[1]], positions[c[2]]);
        if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f)
            n = Normalised(n);
        faces[f].normal = PackNormal(n.x, n.y, n.z);
    }
    for (int32_t f = 0; f < usable; ++f)
    {
        const uint16_t* c = &indices[3 * f];
        for (int32_t e = 0; e < 3; ++e)
        {
            // Already linked from the other side, since a match fills in both faces at once.
            if (faces[f].neighbours[e] != -1)
                continue;
            const FVEC3& a = positions[c[e]];
            const FVEC3& b = positions[c[(e + 1) % 3]];
            bool found = false;
            for (int32_t g = 0; g < usable && !found; ++g)
            {
                if (g == f)
                    continue;
                const uint16_t* d = &indices[3 * g];
                for (int32_t k = 0; k < 3; ++k)
                {
                    const FVEC3& p = positions[d[k]];
                    const FVEC3& q = positions[d[(k + 1) % 3]];
                    // Positions are compared, not indices, so faces still join where a seam
                    // duplicates vertices. Neighbours of equal winding run the shared edge in
                    // opposite directions (second test); the first test also accepts mixed
                    // winding.
                    if ((shadowEdgeTest(a, p) && shadowEdgeTest(b, q)) ||
                        (shadowEdgeTest(a, q) && shadowEdgeTest(b, p)))
                    {
                        faces[g].neighbours[k] = int16_t(f);
                        faces[f].neighbours[e] = int16_t(g);
                        found = true;
                        break;
                    }
                }
            }
        }
    }
    return 1;
}

void setShadowLight(const FVEC3& light)
{
    ShadowLight = light;
}

FVEC3* getShadowLight()
{
    return &ShadowLight;
}

// The first sweep marks the faces turned to the light, the second emits a quad for an edge between
// a marked and an unmarked face. It needs the neighbours from BuildShadowFaceConnectivity. The
// count is zeroed first, so refused input leaves RenderShadowVolume nothing to draw.
int32_t BuildShadowSilhouette(ShadowFace* faces, int32_t faceCount, const uint16_t* indices,
                              const FVEC3* positions, int32_t vertexCount, const FVEC3& light,
                              int32_t computeFacing)
{
    QuadCount = 0;
    CutShort = 0;
    if (!faces || !indices || !positions || faceCount <= 0)
        return 0;
    for (int32_t f = 0; f < faceCount; ++f)
    {
        const uint16_t* c = &indices[3 * f];
        if (c[0] >= vertexCount || c[1] >= vertexCount || c[2] >= vertexCount)
            return 0;
        // The light vector points the way the light travels, so a negative product means lit:
        // normal (0, 1, 0) with light (0, -1, 0) gives -1. A face exactly edge-on is unlit here
        // but lit in the packed branch.
        if (computeFacing)
            faces[f].facing =
                Dot(FaceNormal(positions[c[0]], positions[c[1]], positions[c[2]]), light) < 0.0f ? 1 : 0;
        else
        {
            FVEC3 n;
            UnpackNormal(n, faces[f].normal);
            faces[f].facing = Dot(n, light) <= 0.0f ? 1 : 0;
        }
    }
    const FVEC3 extrusion = light * SHADOW_EXTRUSION;
    for (int32_t f = 0; f < faceCount; ++f)
    {
        if (!faces[f].facing)
            continue;
        const uint16_t* c = &indices[3 * f];
        for (int32_t e = 0; e < 3; ++e)
        {
            const int32_t other = faces[f].neighbours[e];
            // An open edge (-1) casts no quad, and an edge between two lit faces lies inside the
            // outline. Unlit faces were skipped above, so a shared edge is not emitted from both
            // sides.
            if (other < 0 || other >= faceCount || faces[other].facing)
                continue;
            if (QuadCount >= SHADOW_MAX_QUADS)
            {
                CutShort = 1;
                return QuadCount;
            }
            const FVEC3& p = positions[c[e]];
            const FVEC3& q = positions[c[(e + 1) % 3]];
            FVEC3* v = &QuadVertices[4 * QuadCount];
            v[0] = q;
            v[1] = p;
            v[2] = q + extrusion;
            v[3] = p + extrusion;
            // Both triangles share the diagonal v[1] to v[2] and wind the same way, so culling
            // treats the quad as one surface. The third quad has n = 8: 8, 9, 10 and 10, 9, 11.
            const uint16_t n = uint16_t(4 * QuadCount);
            uint16_t* idx = &QuadIndices[6 * QuadCount];
            idx[0] = n;
            idx[1] = uint16_t(n + 1);
            idx[2] = uint16_t(n + 2);
            idx[3] = uint16_t(n + 2);
            idx[4] = uint16_t(n + 1);
            idx[5] = uint16_t(n + 3);
            ++QuadCount;
        }
    }
    return QuadCount;
}

int32_t ShadowSilhouetteCutShort()
{
    return CutShort;
}

int32_t GetShadowQuadCount()
{
    return QuadCount;
}
const FVEC3* GetShadowQuadVertices()
{
    return QuadVertices;
}
const uint16_t* GetShadowQuadIndices()
{
    return QuadIndices;
}
uint32_t GetShadowQuadsDrawn()
{
    return QuadsDrawn;
}

// Draws whatever silhouette was built last. The caller's blend and render mode are saved and put
// back, while cull mode, shading and Z writing end at fixed values; lighting is switched on again
// only for static buffers.
void RenderShadowVolume(CRenderDevice* device, int32_t skinned, void (*drawOwn)(void* user), void* user)
{
    if (!device || !device->GetStencilBits() || device->m_ShadowLevel == 0 || QuadCount == 0)
        return;
    QuadsDrawn += uint32_t(QuadCount);
    device->SetTexture(0, nullptr);
    const int32_t blend = device->SetAlphaBlend(1);
    if (!skinned)
        device->SetZEnable(1);
    const int32_t mode = device->SetRenderMode(RENDERMODE_SHADOW_VOLUME_FRONT);
    device->SetLighting(0);
    if (skinned)
        device->SetZWrite(0);
    device->SetFVF(FVF_POSITION);
    device->DrawIndexedTriListUP(2 * QuadCount, 4 * QuadCount, QuadVertices, QuadIndices,
                                 int32_t(sizeof(FVEC3)));
    device->SetRenderMode(RENDERMODE_SHADOW_VOLUME_BACK);
    device->SetFVF(FVF_POSITION);
    device->DrawIndexedTriListUP(2 * QuadCount, 4 * QuadCount, QuadVertices, QuadIndices,
                                 int32_t(sizeof(FVEC3)));
    if (!skinned)
    {
        device->SetCullMode(D3DCULL_CCW);
        if (drawOwn)
            drawOwn(user);
    }
    device->SetAlphaBlend(blend);
    device->SetShadeMode(D3DSHADE_GOURAUD);
    device->SetCullMode(D3DCULL_CCW);
    device->SetZWrite(1);
    device->SetRenderMode(mode);
    if (!skinned)
        device->SetLighting(1);
}

void CRenderDevice::RenderShadowPass()
{
    if (!GetStencilBits() || m_ShadowLevel == 0)
        return;
    const uint32_t fog = GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    SetFogEnable(0);
    SetBlankTexture(0);
    SetZEnable(0);
    SetStencilEnable(1);
    SetAlphaBlend(1);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetRenderStateCached(D3DRS_STENCILREF, 1);
    SetRenderStateCached(D3DRS_STENCILMASK, 0xffffffffu);
    // Direct3D puts the reference on the left, so 1 <= stencil passes only marked pixels.
    SetRenderStateCached(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
    SetRenderStateCached(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    SetShadeMode(D3DSHADE_FLAT);
    SetZWrite(0);
    if (m_pDevice)
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);

    float x0 = m_pViewport ? float(m_pViewport->X) : 0.0f;
    float y0 = m_pViewport ? float(m_pViewport->Y) : 0.0f;
    float w = m_pViewport ? float(m_pViewport->Width) : float(m_Width);
    float h = m_pViewport ? float(m_pViewport->Height) : float(m_Height);
    // The darkening reaches only pixels whose stencil the volumes raised: it
    // is drawn over the box of those the device says may hold one, none when
    // none does.
    if (m_pDevice)
    {
        const D3DRECT box = m_pDevice->GetStencilBox();
        // Intersects viewport and box: 0 to 800 with 100 to 300 gives x0 = 100 and w = 200. Ranges
        // that do not meet give a negative size, which the test below rejects.
        const float x1 = std::fmax(x0, float(box.x1)), y1 = std::fmax(y0, float(box.y1));
        const float x2 = std::fmin(x0 + w, float(box.x2)), y2 = std::fmin(y0 + h, float(box.y2));
        x0 = x1;
        y0 = y1;
        w = x2 - x1;
        h = y2 - y1;
    }
    if (w > 0.0f && h > 0.0f)
    {
        // The quad is black and this becomes its alpha: strength 0.5 gives 48, removing about 19
        // percent of the pixel's colour. The clamp keeps the value within the top byte after the
        // shift.
        float darkness = m_ShadowDarkness * 96.0f;
        darkness = darkness < 0.0f ? 0.0f : (darkness > 255.0f ? 255.0f : darkness);
        const uint32_t colour = uint32_t(darkness) << 24;
        ScreenVertex quad[4] = {{x0, y0 + h, 0.0f, 1.0f, colour, 0.0f, 0.0f},
                                {x0, y0, 0.0f, 1.0f, colour, 0.0f, 0.0f},
                                {x0 + w, y0 + h, 0.0f, 1.0f, colour, 0.0f, 0.0f},
                                {x0 + w, y0, 0.0f, 1.0f, colour, 0.0f, 0.0f}};
        SetFVF(FVF_SCREEN);
        DrawTriStripUP(2, quad, int32_t(sizeof(ScreenVertex)));
    }

    SetZEnable(1);
    // Stencil testing stays enabled here, so ALWAYS is what lets later draws pass.
    SetRenderStateCached(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    SetShadeMode(D3DSHADE_GOURAUD);
    SetZWrite(1);
    SetFogEnable(int32_t(fog == STATE_UNKNOWN ? 0 : fog));
    // The next render mode sets stage 0 up again.
    m_StageCount = 0;
}

float shadowLightStrength(int32_t kind)
{
    if (!g_pRenderDevice || kind < 0 || kind > 1)
        return 0.0f;
    float s = g_pRenderDevice->m_ShadowSwitch[kind] == 1 ? g_pRenderDevice->m_ShadowStrength : 0.0f;
    const float h = g_ShadowHooks.hourOfDay ? g_ShadowHooks.hourOfDay() : 12.0f;
    // From hour 5 on, the ramp replaces the stored strength: 5 gives 0, 8.5 gives 0.5, 12 gives 1,
    // 15 gives 0.5, 18 and later 0. Earlier hours keep the value set above.
    if (h >= 5.0f && h < 12.0f)
        s = 1.0f - (12.0f - h) / 7.0f;
    else if (h >= 12.0f)
        s = 1.0f - std::fmin(h - 12.0f, 6.0f) / 6.0f;
    if (g_ShadowHooks.environmentFlags && (g_ShadowHooks.environmentFlags() & 0x8))
        s *= 0.75f;
    return s;
}

// A kind outside 0 and 1 gets strength 0 and returns early, so m_ShadowSwitch is not indexed with
// it. The output vector is written only on success.
int32_t prepareObjectShadow(uint8_t lightIndex, FVEC3* out, const _MATRIX& inverseWorld, int32_t kind)
{
    if (!out || !g_pRenderDevice)
        return 0;
    const float s = shadowLightStrength(kind);
    if (s < 0.08f)
        return 0;
    // One value serves the whole screen pass, so the last object to get this far sets the
    // darkness, even if its light lookup then fails.
    g_pRenderDevice->m_ShadowDarkness = s;
    FVEC3 direction(0.0f, 0.0f, 0.0f);
    if (g_pRenderDevice->m_ShadowSwitch[kind] == 1)
    {
        FVEC3 world;
        DirectionFromAngles(FVEC3(90.0f, 0.0f, 0.0f), world);
        inverseWorld.TransformNormal(world, direction);
        // The matrix may carry scale, and the extrusion reaches 9000 units only for a unit vector.
        direction = Normalised(direction);
    }
    else
    {
        CLights* lights = g_pRenderDevice->GetLights();
        const LightRecord* light = lights ? lights->GetLight(lightIndex) : nullptr;
        if (!light)
            return 0;
        if (light->hardware.Type == D3DLIGHT_DIRECTIONAL)
        {
            FVEC3 angles = light->angles;
            if (angles.x < 15.0f)
                angles.x = 15.0f;
            FVEC3 world;
            DirectionFromAngles(angles, world);
            inverseWorld.TransformNormal(world, direction);
        }
        else
        {
            const FVEC3 p(light->hardware.Position.x, light->hardware.Position.y, light->hardware.Position.z);
            FVEC3 local;
            inverseWorld.TransformPoint(p, local);
            // Points from the light to the object's origin: a light at (0, 5, 0) in object space
            // gives (0, -5, 0), normalised to (0, -1, 0).
            direction = -local;
        }
        direction = Normalised(direction);
    }
    *out = direction;
    return 1;
}
