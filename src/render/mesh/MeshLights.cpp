// Mesh drawing on the light set: the item lights of the order table are
// activated in hardware, and a mesh is drawn once more for every group of
// projected-texture lights the set hands out.

#include "render/mesh/MeshLights.h"

#include "render/lights/Lights.h"

void MeshLightsGather(CLights* lights)
{
    if (!lights)
        return;
    lights->ResetMeshPass();
    lights->ReleaseMeshLights();
}

int32_t MeshLightsNextPass(CLights* lights)
{
    return lights ? lights->SelectForMesh() : 0;
}

int32_t MeshLightsActivate(CLights* lights, const CLightList* list)
{
    if (!lights)
        return 0;
    lights->DeactivateAll();
    if (!list)
        return 0;
    const int32_t count =
        list->m_Count < 0 ? 0 : (list->m_Count > LIGHTS_MAX_ACTIVE ? LIGHTS_MAX_ACTIVE : list->m_Count);
    for (int32_t i = 0; i < count; ++i)
        lights->Activate(list->m_Indices[i]);
    return count;
}

void MeshLightsDeactivate(CLights* lights)
{
    if (lights)
        lights->DeactivateAll();
}
