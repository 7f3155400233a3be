#include "app/LevelStop.h"

#include "Tessaro3/Core/Log.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/Loader.h"
#include "movie/TimedCallbackRing.h"
#include "script/AnimSlots.h"
#include "script/ScriptFuncs.h"
#include "world/EngineRoot.h"

// Each step tests what it takes down, so a second call (the shell's stop,
// then the window's destruction) and a call with no level do nothing.
void levelShutDown()
{
    g_Loader.FreeLevelLibrary();
    ScriptFuncsShutdown();
    ClearAnimSlots();
    ClearLevelLists();
}

void ResetLevelLists()
{
    if (g_pTimedCallbackRing && g_pGlobalHeap && !g_pTimedCallbackRing->Allocate(g_pGlobalHeap))
        LogError("ResetLevelLists", "timed callbacks: no room in the Global Heap");
}

void ClearLevelLists()
{
    if (g_pTimedCallbackRing)
        g_pTimedCallbackRing->Forget();
}
