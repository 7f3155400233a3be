#pragma once
// The texture coordinates of environment and detail maps on mesh stages.
// Environment maps are addressed by the camera-space reflection vector taken
// back into world directions: a cube map through the inverse of the view
// rotation (three coordinates), any other map through scale (-1, -1, -1)
// times that inverse (two coordinates). The level frame publishes both
// matrices once per frame; until it has, each draw computes them from the
// device's current view matrix.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CRenderDevice;

// The pair from a view matrix: its translation cleared, inverted.
void ComputeEnvironmentMapMatrices(const _MATRIX& view, _MATRIX& cube, _MATRIX& flat);
// Publishes the pair from the render device's current view matrix.
void UpdateEnvironmentMapMatrices();
// The published pair, or the pair of the device's current view.
void GetEnvironmentMapMatrices(const CRenderDevice* device, _MATRIX& cube, _MATRIX& flat);

// Stage set-up of one draw; ClearStageCoordinates switches the stage's
// coordinate transform off and gives it texture coordinate set 0 again.
void SetEnvironmentMapCoordinates(CRenderDevice* device, int32_t stage, int32_t cubeMap);
void SetScaledCoordinates(CRenderDevice* device, int32_t stage, float scaleU, float scaleV);
void ClearStageCoordinates(CRenderDevice* device, int32_t stage);
