#pragma once
// What the mesh drawing asks of the light set: the lights of a mesh drawn at
// once (a further pass while the set asks for one) and the lights of an item
// drawn from the order table.

#include <cstdint>

class CLights;
class CLightList;

// 1 when the mesh just drawn must be drawn once more for further lights.
int32_t MeshLightsNextPass(CLights* lights);
// Deactivates every light, activates the list's lights and answers how many
// are active (lighting goes on when any are).
int32_t MeshLightsActivate(CLights* lights, const CLightList* list);
// Deactivates every light.
void MeshLightsDeactivate(CLights* lights);
