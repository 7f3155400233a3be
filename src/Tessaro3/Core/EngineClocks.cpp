/*
 * Holds the two clock pointers and a frame-step read that tolerates null.
 */
#include "Tessaro3/Core/EngineClocks.h"

#include "Tessaro3/Core/GameClock.h"

CGameClock* g_pGameClock = nullptr;
CGameClock* g_pInterfaceClock = nullptr;

float GameFrameDelta()
{
    return g_pGameClock ? g_pGameClock->GetFrameDelta() : 0.0f;
}
