// Loader scripts (".loa"): the input is the script, run with neighbours that
// accept every environment and animation, and again with ones that refuse
// them. INCLUDE of the script's own name nests it.

#include "FuzzFiles.h"

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "app/Loader.h"
#include "script/AnimSlots.h"
#include "script/LoaderServices.h"

#include <cstddef>
#include <cstdint>

namespace
{
CAnim* const kAnim = reinterpret_cast<CAnim*>(uintptr_t(0x1000));
int32_t s_accept = 1;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitialiseFileCachesMode(0);
    SetWorkDirectory();
    g_LoaderServices.LoadEnvironment = [](const char*) { return s_accept; };
    g_LoaderServices.AddAnimation = [](const char*) { return s_accept ? kAnim : nullptr; };
    g_LoaderServices.IsLevelReplaying = [] { return int32_t(0); };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile script("level.loa");
    if (!script.Write(data, size))
        return 0;
    for (s_accept = 1; s_accept >= 0; --s_accept)
    {
        g_Loader.Load(script.Path());
        if (g_Loader.m_depth != 0)
            __builtin_trap();
        ClearAnimSlots();
    }
    return 0;
}
