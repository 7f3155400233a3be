// The script functions through which a level script's init loads its world,
// the map view's image and world box, and its own string table.

#include "Tessaro3/Base/Log.h"
#include "platform/fs/PlatformFs.h"
#include "render/text/Locale.h"
#include "script/LoaderServices.h"
#include "script/ScriptFunctionTable.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

namespace
{
// A name a script passes is a file inside the data folder: an absolute name,
// a drive or a ".." part would reach anywhere else.
bool DataFileName(const char* name, const char* slot)
{
    if (name && name[0] && FsIsContainedName(name))
        return true;
    LogWarning(slot, "\"%s\" is not a file name inside the data folder", name ? name : "(null)");
    return false;
}
} // namespace

// Slot 28: the level's world, everything it names and its mission
// description, read by the level loader. 0 when it cannot be read.
extern "C" int32_t Script_LoadEnvironment(const char* fileName)
{
    if (!DataFileName(fileName, "LoadEnvironment") || !g_LoaderServices.LoadEnvironment)
        return 0;
    return g_LoaderServices.LoadEnvironment(fileName) ? 1 : 0;
}

// Slot 29: the sprite sheet the map view shows its first sprite of.
extern "C" void Script_LoadWorldImage(const char* fileName)
{
    if (!DataFileName(fileName, "LoadWorldImage") || !g_LoaderServices.LoadWorldImage)
        return;
    if (!g_LoaderServices.LoadWorldImage(fileName))
        LogWarning("LoadWorldImage", "%s cannot be read: the level has no map", fileName);
}

// Slot 30: the map view starts again on the sprite, over the environment's
// bounds; the answer is the environment's lowest corner.
extern "C" const float* Script_SetMapView(int32_t sprite)
{
    if (g_LoaderServices.SetMapImage)
        g_LoaderServices.SetMapImage(sprite);
    return g_pEnvironment ? &g_pEnvironment->m_BoundsMin.x : nullptr;
}

// Slot 31: the map's world box from the script's two corners.
extern "C" void Script_SetMapWorldBounds(const float* maximum, const float* minimum)
{
    if (!maximum || !minimum)
    {
        LogWarning("SetMapWorldBounds", "a corner is missing: the map keeps its world box");
        return;
    }
    if (g_LoaderServices.SetMapWorldBox)
        g_LoaderServices.SetMapWorldBox(maximum, minimum);
}

// Slot 32: the level's own texts join the locale's.
extern "C" void Script_LoadStringTable(const char* fileName)
{
    if (DataFileName(fileName, "LoadStringTable") && g_pLocale)
        g_pLocale->SetLocaleFile(fileName, 1);
}
