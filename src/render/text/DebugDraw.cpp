/*
 * Draws flat-coloured or textured shapes straight from vertex arrays on the stack, and gathers
 * debug text in one static buffer. Screen shapes are built in pixels and copied to a static record
 * before the device is looked up, so their geometry can be read back even with no device. The 3D
 * calls need a device to draw, leave that record alone and pass their points through the world
 * matrix. Text piles up across calls until debugTextClear empties it.
 */
#include "render/text/DebugDraw.h"

#include "Tessaro3/Base/Random.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

char s_DebugText[DEBUG_TEXT_SIZE];

struct WorldVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The draws pass sizeof as the stride, so each struct must match its vertex format byte for byte:
// position, colour, then one texture coordinate pair, with no padding.
static_assert(sizeof(WorldVertex) == 24);
static_assert(sizeof(DebugScreenVertex) == 28);
constexpr uint32_t SCREEN_VERTEX_FORMAT = 0x144;
constexpr uint32_t WORLD_VERTEX_FORMAT = 0x142;
constexpr float PI = 3.14159265358979f;

// Room for the largest shape, a full arc: the centre and 21 rim points.
DebugScreenVertex s_Last[MAX_ARC_SEGMENTS + 2];
int32_t s_LastCount = 0;

void Remember(const DebugScreenVertex* v, int32_t n)
{
    s_LastCount =
        n < int32_t(sizeof s_Last / sizeof s_Last[0]) ? n : int32_t(sizeof s_Last / sizeof s_Last[0]);
    std::memcpy(s_Last, v, sizeof(DebugScreenVertex) * size_t(s_LastCount));
}

// Without a page or an installed binder the blank texture is bound, so a page left from an earlier
// draw cannot show through.
void BindPageOrBlank(CRenderDevice* device, CTexturePage* page)
{
    CRenderDevice::TexturePageBinder bind = device->GetTexturePageBinder();
    if (page && bind)
        bind(page, 0);
    else
        device->SetBlankTexture(0);
}

void ScreenFan(float x, float y, float width, float height, float depth, float rhw, uint32_t colour,
               CTexturePage* page, int32_t filled)
{
    DebugScreenVertex v[5] = {
        {x, y, depth, rhw, colour, 0.0f, 0.0f},
        {x + width, y, depth, rhw, colour, 1.0f, 0.0f},
        {x + width, y + height, depth, rhw, colour, 1.0f, 1.0f},
        {x, y + height, depth, rhw, colour, 0.0f, 1.0f},
        {x, y, depth, rhw, colour, 0.0f, 0.0f},
    };
    // A filled fan needs the four corners; the outline needs the fifth vertex, which repeats the
    // first, to close the strip.
    Remember(v, filled ? 4 : 5);
    CRenderDevice* device = g_pRenderDevice;
    if (!device)
        return;
    const uint32_t fog = device->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    device->SetFogEnable(0);
    device->SetLighting(0);
    const int32_t mode = device->SetRenderMode(2);
    BindPageOrBlank(device, page);
    device->SetFVF(SCREEN_VERTEX_FORMAT);
    if (filled)
        device->DrawTriFanUP(2, v, sizeof(DebugScreenVertex));
    else
        device->DrawLineStripUP(4, v, sizeof(DebugScreenVertex));
    device->SetRenderMode(mode);
    device->SetFogEnable(fog == 1 ? 1 : 0);
}

// Changes the current camera's own object matrix as well as the device's. With no current camera
// the world matrix stays as it was.
void ResetWorld(CRenderDevice* device)
{
    if (CCamera* camera = CCamera::GetCurrent())
    {
        camera->ResetObjectMatrix();
        device->SetWorldMatrix(&camera->GetObjectMatrix());
    }
}

} // namespace

void debugTextClear()
{
    s_DebugText[0] = 0;
}

const char* debugTextGet()
{
    return s_DebugText;
}

void debugTextPrintf(const char* format, ...)
{
    char text[DEBUG_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so a result of 1024 or more means it was
    // cut short.
    if (n < 0 || n >= int(sizeof text))
        return;
    const size_t length = std::strlen(s_DebugText);
    // With 1000 characters held, 22 more fit and 23 are dropped.
    if (length + size_t(n) >= DEBUG_TEXT_SIZE - 1)
        return;
    // The extra byte copies the terminator, which the next call's strlen relies on.
    std::memcpy(s_DebugText + length, text, size_t(n) + 1);
}

void drawScreenQuad(float x, float y, float width, float height, float depth, float rhw, uint32_t colour,
                    CTexturePage* page)
{
    ScreenFan(x, y, width, height, depth, rhw, colour, page, 1);
}

void drawScreenQuadColoured(float x, float y, float width, float height, uint32_t colour, int32_t filled,
                            CTexturePage* page)
{
    ScreenFan(x, y, width, height, 0.0f, 0.5f, colour, page, filled);
}

void drawScreenRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour, int32_t filled)
{
    drawScreenQuadColoured(float(left), float(top), float(right - left), float(bottom - top), colour, filled,
                           nullptr);
}

int32_t drawScreenArc(float x, float y, float depth, float startAngle, float endAngle, float radius,
                      int32_t segments, uint32_t colour)
{
    // The vertex array holds the centre and MAX_ARC_SEGMENTS + 1 rim points.
    if (segments > MAX_ARC_SEGMENTS)
        segments = MAX_ARC_SEGMENTS;
    if (segments < 1)
        return 0;
    DebugScreenVertex v[MAX_ARC_SEGMENTS + 2];
    v[0] = {x, y, depth, 0.5f, colour, 0.0f, 0.0f};
    // Screen y grows downwards, so 270 degrees points up. A 0 to 90 arc in 3 segments puts its rim
    // at 270, 300, 330 and 360, from the top clockwise to the right.
    const float start = startAngle + 270.0f, end = endAngle + 270.0f;
    const float step = (end - start) / float(segments);
    for (int32_t i = 0; i <= segments; ++i)
    {
        float a = start + step * float(i);
        // The last point takes the end angle exactly, so rounding in the steps neither overshoots
        // it nor leaves a gap.
        if ((step >= 0.0f && a > end) || (step < 0.0f && a < end) || i == segments)
            a = end;
        const float radians = a * (PI / 180.0f);
        v[i + 1] = {
            x + FastCos(radians) * radius, y + FastSin(radians) * radius, depth, 1.0f, colour, 0.0f, 0.0f};
    }
    Remember(v, segments + 2);
    CRenderDevice* device = g_pRenderDevice;
    if (!device)
        return segments;
    const uint32_t fog = device->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    const uint32_t lighting = device->GetLighting();
    device->SetFogEnable(0);
    device->SetLighting(0);
    const int32_t mode = device->SetRenderMode(2);
    device->SetBlankTexture(0);
    device->SetFVF(SCREEN_VERTEX_FORMAT);
    device->DrawTriFanUP(segments, v, sizeof(DebugScreenVertex));
    device->SetRenderMode(mode);
    device->SetLighting(lighting == 1 ? 1 : 0);
    device->SetFogEnable(fog == 1 ? 1 : 0);
    return segments;
}

// With reset zero the points go through whatever world matrix is already set.
void drawDebugLine3D(const FVEC3& a, const FVEC3& b, uint32_t colourA, uint32_t colourB, int32_t reset)
{
    CRenderDevice* device = g_pRenderDevice;
    if (!device)
        return;
    if (reset)
        ResetWorld(device);
    WorldVertex v[2] = {{a.x, a.y, a.z, colourA, 0.0f, 0.0f}, {b.x, b.y, b.z, colourB, 0.0f, 0.0f}};
    const uint32_t lighting = device->GetLighting();
    device->SetLighting(0);
    device->SetBlankTexture(0);
    device->SetFVF(WORLD_VERTEX_FORMAT);
    device->DrawLinesUP(1, v, sizeof(WorldVertex));
    device->SetLighting(lighting == 1 ? 1 : 0);
}

int32_t drawDebugPolygon3D(const FVEC3* points, int32_t count, uint32_t colour, int32_t reset)
{
    if (count > MAX_DEBUG_POLYGON_POINTS)
        count = MAX_DEBUG_POLYGON_POINTS;
    if (!points || count < 3)
        return 0;
    CRenderDevice* device = g_pRenderDevice;
    if (!device)
        return count;
    if (reset)
        ResetWorld(device);
    WorldVertex v[MAX_DEBUG_POLYGON_POINTS];
    // The fan spreads from the first point, so the points must run in order round a convex
    // outline.
    for (int32_t i = 0; i < count; ++i)
        v[i] = {points[i].x, points[i].y, points[i].z, colour, 0.0f, 0.0f};
    device->SetLighting(0);
    const int32_t mode = device->SetRenderMode(2);
    // With culling off the polygon shows from both sides, whichever way its points wind.
    const uint32_t cull = device->SetCullMode(D3DCULL_NONE);
    device->SetBlankTexture(0);
    device->SetFVF(WORLD_VERTEX_FORMAT);
    device->DrawTriFanUP(count - 2, v, sizeof(WorldVertex));
    device->SetCullMode(cull);
    device->SetRenderMode(mode);
    return count;
}

// The array is overwritten by the next screen draw, and only its first count entries belong to the
// last shape.
const DebugScreenVertex* debugDrawLastVertices(int32_t* count)
{
    if (count)
        *count = s_LastCount;
    return s_Last;
}
