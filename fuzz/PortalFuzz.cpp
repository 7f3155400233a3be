// The portal section of the environment file: the input is the section's
// text. Accepted portals join three zones of a small world, which is then
// walked by line tests, zone traces and sphere sweeps, so that a portal graph
// the reader let through (self portals, cycles) shows up as a hang or fault.

#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "engine/EngineRoot.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/space/CollisionResult.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
CTextureManager* g_pTextures = nullptr;
CMaterialManager* g_pMaterials = nullptr;
CRenderContext* g_pContext = nullptr;
CEnvObject* g_pRoom = nullptr;
CEnvInstance* g_Zones[3] = {};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_pTextures = new CTextureManager;
    g_pMaterials = new CMaterialManager;
    g_pContext = new CRenderContext(RenderContextSource{nullptr, g_pTextures, g_pMaterials, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr});
    g_pWorldRenderContext = g_pContext;
    g_pEnvironment = new CEnvironment(nullptr, g_pTextures, g_pMaterials, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
    g_pRoom = new CEnvObject;
    g_pRoom->SetDefaults(g_pContext);
    g_pRoom->m_BoxA.Set(FVEC3(0, 0, 0), FVEC3(1000, 300, 1000));
    g_pRoom->m_Flags |= EOFLAG_KEEP;
    const char* names[3] = {"ZoneA", "ZoneB", "ZoneC"};
    for (int i = 0; i < 3; i++)
        g_Zones[i] = g_pEnvironment->CreateInstance(names[i], g_pRoom, nullptr, FVEC3(1000.0f * i, 0, 0),
                                                    FVEC3(0, 0, 0), 0, 0);
    g_pEnvironment->BuildZoneList();
    g_pEnvironment->CreateZones();
    g_pEnvironment->BuildOcTrees(0);
    g_pEnvironment->m_ZoneQueries = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    char* cursor = text.data();
    g_pEnvironment->ReadPortals(&cursor, 106);

    CollisionResult result;
    g_pEnvironment->LineTest(g_Zones[0], FVEC3(500, 100, 500), FVEC3(2500, 100, 500), &result, 0, nullptr);
    g_pEnvironment->LineTestAllZones(FVEC3(2500, 100, 500), FVEC3(100, 50, 400), &result, 0);
    g_pEnvironment->TraceZone(g_Zones[1], FVEC3(1500, 100, 500), FVEC3(-500, 100, 500));
    BSPHERE sphere;
    sphere.Set(FVEC3(500, 100, 500), 50.0f);
    g_pEnvironment->SlideSphere(g_Zones[0], sphere, FVEC3(1800, 0, 100), 0, 0);

    // Portals belong to their zone: a fresh zone record drops them for the next input.
    for (CEnvInstance* zone : g_Zones)
    {
        zone->Free();
        zone->CreateZone();
        zone->BuildZoneOcTree();
    }
    return 0;
}
