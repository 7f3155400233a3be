// Environment files: the input is the whole text, read into a small world
// with lights, regions, switches and a placement factory; whatever it made is
// then walked and the world reset for the next input.

#include "FuzzWorld.h"

#include "render/lights/Lights.h"
#include "world/SwitchManager.h"
#include "world/SwitchStats.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"
#include "world/files/HLOPlacement.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Parses each input into one world that start-up builds and later inputs reuse. A run reads the
// text, counts over the instances and regions, hands the count to the switch manager and resets
// the world. The texture, material and light managers are kept here because every reset needs them
// again.
CTextureManager* g_pTextures = nullptr;
CMaterialManager* g_pMaterials = nullptr;
CLights* g_pFuzzLights = nullptr;
int32_t g_Placements = 0;

// Returns null, so no CHLO is made for a placement; its light count joins a total that runs on
// across inputs.
CHLO* CountPlacement(HLOPlacement* placement)
{
    g_Placements += placement->lightCount;
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The lights come first because MakeFuzzWorld passes them to the environment's constructor.
    g_pFuzzLights = new CLights(201);
    MakeFuzzWorld(g_pTextures, g_pMaterials, g_pFuzzLights);
    g_pRegionManager = new CRegionManager;
    g_pSwitchManager = new CSwitchManager;
    char table[] = "Button,NONE,NONE,0,0,0,0,0,0,0.5\n";
    // sizeof counts the closing zero, so 1 is taken off to give the text's length.
    loadSwitchStats(table, int32_t(sizeof table - 1), 19);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    char* cursor = text.data();
    CEnvironment* world = g_pEnvironment;
    world->Read(&cursor, text.data() + text.size(), CountPlacement, nullptr, nullptr, 1);
    int32_t count = 0;
    // An instance with two lights and a zone adds 3.
    for (CEnvInstance* instance = world->m_pInstances; instance; instance = instance->m_pNext)
        count += instance->m_LightCount + (instance->m_pZone != nullptr);
    for (int32_t i = 0; i < g_pRegionManager->GetCount(); i++)
        count += CRegionManager::IsPointInRegion(g_pRegionManager->GetRegion(i), FVEC3(0, 0, 0));
    g_pSwitchManager->UpdateAt(uint32_t(count));
    // Runs last, after the walks have finished with this input's instances.
    world->ResetOnLoading(nullptr, g_pTextures, g_pMaterials, nullptr, nullptr, nullptr, nullptr,
                          g_pFuzzLights, nullptr, nullptr);
    return 0;
}
