/*
 * Programs a texture stage to generate or scale its coordinates through the fixed-function
 * transform. The matrix pair comes from the published statics when there is one, and
 * SetStageTransform then writes the matrix and both stage states. A published pair wins over the
 * device passed in, so it must be published again after the view changes. The settings stay on the
 * stage until ClearStageCoordinates.
 */
#include "render/mesh/EnvironmentMap.h"

#include "render/RenderDevice.h"

#include <cstring>

namespace
{
_MATRIX PublishedCube;
_MATRIX PublishedFlat;
bool Published = false;

void SetStageTransform(CRenderDevice* device, int32_t stage, const _MATRIX& m, uint32_t coordinates,
                       uint32_t count)
{
    IDirect3DDevice9* d3d = device ? device->GetD3DDevice() : nullptr;
    if (!d3d || stage < 0 || stage > 7)
        return;
    // The 16 floats are copied as they lie, so _MATRIX must keep Direct3D's element order.
    D3DMATRIX d;
    std::memcpy(d.m, m.m, sizeof d.m);
    d3d->SetTransform(D3DTS_TEXTURE0 + uint32_t(stage), &d);
    d3d->SetTextureStageState(uint32_t(stage), D3DTSS_TEXCOORDINDEX, coordinates);
    d3d->SetTextureStageState(uint32_t(stage), D3DTSS_TEXTURETRANSFORMFLAGS, count);
}
} // namespace

void ComputeEnvironmentMapMatrices(const _MATRIX& view, _MATRIX& cube, _MATRIX& flat)
{
    _MATRIX rotation = view;
    // A reflection vector is a direction, so the camera's position must not shift it.
    rotation.SetTranslation(0.0f, 0.0f, 0.0f);
    // A view that cannot be inverted falls back to identity rather than leaving the output unset.
    if (!rotation.Inverse(cube))
        cube.Identity();
    flat.Identity();
    flat.Scale(-1.0f, -1.0f, -1.0f);
    flat.Multiply(cube);
}

void UpdateEnvironmentMapMatrices()
{
    const _MATRIX* view = g_pRenderDevice ? g_pRenderDevice->GetViewMatrix() : nullptr;
    if (!view)
        return;
    ComputeEnvironmentMapMatrices(*view, PublishedCube, PublishedFlat);
    Published = true;
}

void GetEnvironmentMapMatrices(const CRenderDevice* device, _MATRIX& cube, _MATRIX& flat)
{
    if (Published)
    {
        cube = PublishedCube;
        flat = PublishedFlat;
        return;
    }
    // This result is not stored, so each draw before the first publication computes it again;
    // without a view, identity stands for it.
    const _MATRIX* view = device ? device->GetViewMatrix() : nullptr;
    if (view)
        ComputeEnvironmentMapMatrices(*view, cube, flat);
    else
    {
        _MATRIX identity;
        identity.Identity();
        ComputeEnvironmentMapMatrices(identity, cube, flat);
    }
}

void SetEnvironmentMapCoordinates(CRenderDevice* device, int32_t stage, int32_t cubeMap)
{
    _MATRIX cube, flat;
    GetEnvironmentMapMatrices(device, cube, flat);
    SetStageTransform(device, stage, cubeMap ? cube : flat, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR,
                      cubeMap ? D3DTTFF_COUNT3 : D3DTTFF_COUNT2);
}

void SetScaledCoordinates(CRenderDevice* device, int32_t stage, float scaleU, float scaleV)
{
    _MATRIX scale;
    scale.Identity();
    scale.Scale(scaleU, scaleV, 1.0f);
    // Scales coordinate set 0: with scaleU 4, a u of 0.5 becomes 2.0.
    SetStageTransform(device, stage, scale, 0, D3DTTFF_COUNT2);
}

void ClearStageCoordinates(CRenderDevice* device, int32_t stage)
{
    IDirect3DDevice9* d3d = device ? device->GetD3DDevice() : nullptr;
    if (!d3d || stage < 0 || stage > 7)
        return;
    d3d->SetTextureStageState(uint32_t(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d3d->SetTextureStageState(uint32_t(stage), D3DTSS_TEXCOORDINDEX, 0);
}
