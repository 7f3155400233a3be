#include "Tessaro3/Core/EngineClocks.h"

CGameClock* g_pGameClock = nullptr;
CGameClock* g_pInterfaceClock = nullptr;
