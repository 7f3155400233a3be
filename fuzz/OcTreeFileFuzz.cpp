// Whole octree files (".OCT"): the input is the file, read for a small world
// of three zones, each with instances of its own. Accepted trees are walked by
// line tests and sphere sweeps through every zone; a rejected file must leave
// no tree behind.

#include "FuzzLog.h"
#include "FuzzWorld.h"
#include "world/env/Zone.h"
#include "world/space/CollisionResult.h"

#include <cstddef>
#include <cstdint>

namespace
{
FuzzWorld* g_pWorld = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceFuzzLog();
    g_pWorld = new FuzzWorld;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CEnvironment* world = g_pWorld->world;
    world->RemoveOcTrees();
    if (!world->ReadOcTrees(data, size, "fuzz.OCT"))
    {
        for (CEnvInstance* zone : g_pWorld->zones)
            if (zone->m_pZone && zone->m_pZone->GetOcTree())
                __builtin_trap();
        return 0;
    }
    CollisionResult result;
    for (CEnvInstance* zone : g_pWorld->zones)
    {
        world->LineTest(zone, FVEC3(-100, 100, 500), FVEC3(3100, 150, 520), &result, 0, nullptr);
        BSPHERE sphere;
        sphere.Set(FVEC3(100, 120, 480), 40.0f);
        world->SweepSphere(zone, sphere, FVEC3(2800, 10, 60), &result, 0, 0);
    }
    world->LineTestAllZones(FVEC3(2900, 200, 900), FVEC3(50, 20, 50), &result, 0);
    return 0;
}
