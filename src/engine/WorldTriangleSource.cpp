/*
 * Carries the dynamics' requests for world polygons near a sphere, and for rehoming a moved
 * instance, over to g_pEnvironment through a table of two functions. A query packs the caller's
 * visitor and context into a PolygonVisit on the stack, and ForwardPolygon unpacks it for each
 * polygon the walk reports. The table has static storage, so its address stays good for as long as
 * it is installed.
 */
#include "engine/WorldTriangleSource.h"

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "dynamics/EnvTriangleSource.h"
#include "render/textures/SurfaceManager.h"
#include "engine/EngineRoot.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/SphereTriangles.h"

#include <algorithm>

namespace
{
struct PolygonVisit
{
    EnvPolygonVisitor visit;
    void* context;
};

// Hands one polygon of the world's walk to the dynamics' visitor; a visitor
// that answers 0 ends the walk.
int32_t ForwardPolygon(SphereTriangleRequest& request, const FBSPPOLY& polygon, const FPLANE& plane)
{
    const PolygonVisit& visit = *static_cast<const PolygonVisit*>(request.user);
    CEnvInstance* instance = request.instance;
    EnvPolygon out{};
    out.instance = instance;
    out.matrix = &instance->m_Matrix;
    // One scale stands for all three axes, so the largest is taken: (1, 2, 1.5) gives 2.
    out.scale = std::max(instance->m_Scale.x, std::max(instance->m_Scale.y, instance->m_Scale.z));
    out.vertices = polygon.points;
    out.vertexCount = polygon.count;
    out.normal = plane.Normal();
    const _SURFACEPROP* surface = g_pSurfaceManager ? g_pSurfaceManager->Find(polygon.surface) : nullptr;
    out.surface = surface;
    out.surfaceFilter = surface ? surface->m_CollisionFlags : 0;
    // Surface ids take the low 9 bits of the polygon's surface word; its high
    // byte is the polygon's own flag byte.
    out.flags = uint8_t(polygon.surface >> 8);
    if (!visit.visit(out, visit.context))
        request.stop = 1;
    // The answer is 1 even when the visitor ends the walk; the end is signalled through
    // request.stop alone.
    return 1;
}

void VisitSphereTriangles(CEnvInstance* root, const FVEC3& centre, float radius, uint32_t flags,
                          EnvPolygonVisitor visit, void* context)
{
    if (!g_pEnvironment || !visit)
        return;
    // Lives only for this call, so the request that points to it must not be kept afterwards.
    PolygonVisit forward{visit, context};
    SphereTriangleRequest request;
    request.flags = flags;
    request.user = &forward;
    g_pEnvironment->VisitSphereTriangles(root, centre, radius, ForwardPolygon, request, 1.0f);
}

int32_t RehomeMovedInstance(CEnvInstance* instance, const FVEC3& oldPosition, const FVEC3& newPosition)
{
    return g_pEnvironment ? g_pEnvironment->RehomeMovedInstance(instance, oldPosition, newPosition) : 0;
}

const EnvTriangleSource kWorldSource = {VisitSphereTriangles, RehomeMovedInstance};
} // namespace

const EnvTriangleSource& GetWorldTriangleSource()
{
    return kWorldSource;
}

void InstallWorldTriangleSource()
{
    SetEnvTriangleSource(&kWorldSource);
}

void RemoveWorldTriangleSource()
{
    // Clears the source only while it is this one, so another installed since then stays in place.
    if (GetEnvTriangleSource() == &kWorldSource)
        SetEnvTriangleSource(nullptr);
}
