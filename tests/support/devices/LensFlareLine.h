#pragma once
// Where a lens flare's elements stand on the screen: on the line from the
// light's place on the screen through the view's centre and as far again on
// the other side.

#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "support/devices/PictureBrightness.h"

#include <cstdint>
#include <vector>

struct LensFlareLine
{
    // The light's place on the screen as the camera projects it.
    LensFlareLine(CCamera& camera, const FVEC3& light)
        : cx(float(g_pRenderDevice->GetWidth()) / 2.0f), cy(float(g_pRenderDevice->GetHeight()) / 2.0f)
    {
        camera.ProjectPoints(&light, &screen, 1, nullptr);
    }

    // The screen point at t along the line (0: the light, 0.5: the view's
    // centre, 1: the light's mirror image).
    float X(float t) const { return screen.x + 2.0f * (cx - screen.x) * t; }
    float Y(float t) const { return screen.y + 2.0f * (cy - screen.y) * t; }
    // How much brighter the first picture is than the second at t along.
    int32_t Brighter(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, float t) const
    {
        return PictureBrighter(a, b, X(t), Y(t));
    }

    FVEC3 screen;
    float cx, cy;
};
