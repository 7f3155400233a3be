// Stand-in for the light selection of mesh draws: one pass, no item lights.

#include "render/mesh/MeshLights.h"

int32_t MeshLightsNextPass(CLights*)
{
    return 0;
}

int32_t MeshLightsActivate(CLights*, const CLightList*)
{
    return 0;
}

void MeshLightsDeactivate(CLights*) {}
