// The regions and switches sections of an environment file: the first byte
// picks the file version (before or after the switches' extra value), the
// rest is the two sections' text. Every region and switch read is then asked
// about and run to its end.

#include "FuzzWorld.h"

#include "world/SwitchManager.h"
#include "world/SwitchStats.h"
#include "world/env/RegionManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    char table[] = "Button,NONE,NONE,0,0,0,0,0,0,0.5\nLever,NONE,NONE,1,2,3,0,0,-45,0\n";
    loadSwitchStats(table, int32_t(sizeof table - 1), 19);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t version = (data[0] & 1) ? 106 : 61;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    char* cursor = text.data();
    CRegionManager regions;
    g_pRegionManager = &regions;
    regions.Read(&cursor);
    CSwitchManager switches;
    switches.Read(&cursor, version);
    regions.ArrayFromList(data[0] & 2);
    for (int32_t i = 0; i < regions.GetCount(); i++)
    {
        FVEC3 point(0, 0, 0);
        CRegionManager::RandomPointInRegion(regions.GetRegion(i), point);
        if (switches.Activate(point - FVEC3(0, 100, 0), i))
            switches.UpdateAt(uint32_t(i) * 500);
    }
    switches.UpdateAt(0xFFFFFFFFu);
    g_pRegionManager = nullptr;
    return 0;
}
