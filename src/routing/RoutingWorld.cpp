/*
 * Answers routing's questions about the level by passing them to g_pEnvironment, and supplies the
 * game time. One stateless object does this, and g_pRoutingWorld points to it at start-up. The
 * environment is looked up on each call, so a level may come or go between calls; without one,
 * each method returns a fixed answer.
 */
#include "routing/RoutingWorld.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "world/env/BoxVolume.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

namespace
{
// A square's probe stops this short of its edges: a wall whose face lies on
// the edge two squares share stands in one of them, and only that one is
// blocked (its open neighbour keeps its floor).
constexpr float PROBE_EDGE_INSET = 0.5f;

class CEnvironmentRouting final : public CRoutingWorld
{
public:
    void GetWorldBox(FVEC3& min, FVEC3& max) override
    {
        min = g_pEnvironment ? g_pEnvironment->m_BoundsMin : FVEC3(0, 0, 0);
        max = g_pEnvironment ? g_pEnvironment->m_BoundsMax : FVEC3(0, 0, 0);
    }
    int32_t BoxTest(const FVEC3& min, const FVEC3& max, int32_t* partly) override
    {
        *partly = 0;
        if (!g_pEnvironment)
            return 1;
        // Only x and z shrink; the height stays whole. A square from 0 to 250 is probed from 0.5
        // to 249.5.
        const FVEC3 inset(PROBE_EDGE_INSET, 0.0f, PROBE_EDGE_INSET);
        OBBOX box;
        box.FromMinMax(min + inset, max - inset, nullptr);
        return g_pEnvironment->TestBoxAgainstScenery(box, BOXQUERY_ROUTE_PROBE, partly);
    }
    int32_t LineTestSimple(const FVEC3& from, const FVEC3& to, uint32_t flags, FVEC3* worldHit) override
    {
        CollisionResult result{};
        // A hit that names no instance counts as a miss, because the hit point is local to an
        // instance and could not be brought into world space.
        if (!g_pEnvironment || !g_pEnvironment->LineTestSimple(from, to, &result, flags) || !result.instance)
            return 0;
        if (worldHit)
            result.instance->TransformPoint(result.hitPoint, *worldHit);
        return 1;
    }
    int32_t RayCast(CEnvInstance* zone, const FVEC3& from, const FVEC3& to, uint32_t flags) override
    {
        // Without a world the segment counts as clear, which is 1 here but 0 in LineTestSimple.
        return g_pEnvironment ? g_pEnvironment->RayCast(zone, from, to, flags, nullptr, nullptr, nullptr) : 1;
    }
    CEnvInstance* FindGround(const FVEC3& point) override
    {
        FVEC3 hit;
        return g_pEnvironment ? g_pEnvironment->FindGround(point, &hit) : nullptr;
    }
    uint32_t FindInstanceHash(const char* name) override
    {
        CEnvInstance* instance = g_pEnvironment ? g_pEnvironment->FindInstance(name) : nullptr;
        return instance ? instance->m_NameHash : 0;
    }
    CEnvInstance* FindInstanceByHash(uint32_t hash) override
    {
        return g_pEnvironment ? g_pEnvironment->FindInstanceByHash(hash) : nullptr;
    }
    int32_t IsDestroyed(const CEnvInstance* instance) override
    {
        // Health of exactly 0 is not yet destroyed, and a null instance or one without damage data
        // gives 0.
        return instance && (instance->m_Flags & EIFLAG_DAMAGEABLE) && instance->m_pDamage &&
               instance->m_pDamage->health < 0.0f;
    }
};

CEnvironmentRouting s_EnvironmentRouting;
} // namespace

CRoutingWorld& EnvironmentRouting()
{
    return s_EnvironmentRouting;
}

CRoutingWorld* g_pRoutingWorld = &s_EnvironmentRouting;

uint32_t RoutingGameTime()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}
