// Script function table slot 40: a flock of birds in a region.

#include "script/ScriptFunctionTable.h"
#include "units/objects/HLOBoid.h"

extern "C" ScriptObject* Script_putBoidsIntoRegion(int32_t region, int32_t count)
{
    return reinterpret_cast<ScriptObject*>(putBoidsIntoRegion(region, count));
}
