#include "app/LevelStop.h"

#include "script/AnimSlots.h"
#include "app/Loader.h"
#include "script/ScriptFuncs.h"

// Each step tests what it takes down, so a second call (the shell's stop,
// then the window's destruction) and a call with no level do nothing.
void levelShutDown()
{
    g_Loader.FreeLevelLibrary();
    ScriptFuncsShutdown();
    ClearAnimSlots();
}
