#pragma once
// The level's routing data: the quad tree, the route markers and the router.

#include <cstdint>

// The routing of a level that has none.
void constructNoRoutingData();
// 1 when the level's routing files were read.
int32_t loadInRoutingData(const char* levelName, int32_t fileVersion);
void constructRoutingData();
// Removes the quad tree and deletes the router and the route-marker manager.
void freeRoutingData();
// Route-marker weights fall back each frame.
void decayRouteMarkerWeights();
