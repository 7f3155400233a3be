#include "world/EngineClocks.h"

CGameClock* g_pGameClock = nullptr;
CGameClock* g_pInterfaceClock = nullptr;
