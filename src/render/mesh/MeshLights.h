#pragma once
// What the mesh drawing asks of the light set: the lights of a mesh drawn at
// once (gathered before the first pass, a further pass for every group of
// projected-texture lights) and the lights of an item drawn from the order
// table. Every call takes a null set as no lights.

#include <cstdint>

class CLights;
class CLightList;

// Before the first pass of a mesh: the plain active lights that a previous
// mesh's projected passes switched off are switched on again.
void MeshLightsGather(CLights* lights);
// 1 when the mesh just drawn must be drawn once more for further lights.
int32_t MeshLightsNextPass(CLights* lights);
// Deactivates every light and activates the list's lights (at most eight);
// answers the list's count (lighting goes on when the list holds any).
int32_t MeshLightsActivate(CLights* lights, const CLightList* list);
// Deactivates every light.
void MeshLightsDeactivate(CLights* lights);
