/*
 * Serves the script table's four sound lookups by passing them on to the routines held in
 * g_LoaderServices. While a needed entry is empty, the bank loads answer null and the sample
 * lookups answer 0.
 */
#include "script/LoaderServices.h"

#include "script/ScriptFunctionTable.h"

LoaderServices g_LoaderServices;

// Script function table slots 13 to 16.

extern "C" ScriptSoundBank* Script_LoadSoundBank(const char* name)
{
    if (!g_LoaderServices.LoadSoundBank)
        return nullptr;
    return reinterpret_cast<ScriptSoundBank*>(g_LoaderServices.LoadSoundBank(name, 1));
}

extern "C" ScriptSoundBank* Script_LoadSoundBankNoFlag(const char* name)
{
    if (!g_LoaderServices.LoadSoundBank)
        return nullptr;
    return reinterpret_cast<ScriptSoundBank*>(g_LoaderServices.LoadSoundBank(name, 0));
}

extern "C" int32_t Script_FindNamedSample(const char* name)
{
    // An empty name also answers 0, without a lookup.
    if (!name || !name[0] || !g_LoaderServices.GetSampleId)
        return 0;
    return g_LoaderServices.GetSampleId(name, 0, 1);
}

extern "C" int32_t Script_FindSample(const char* name)
{
    if (!g_LoaderServices.GetSampleId)
        return 0;
    return g_LoaderServices.GetSampleId(name, 0xFFFF, 0);
}
