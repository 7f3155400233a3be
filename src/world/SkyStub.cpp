// Stand-in for the sky: it draws nothing and stays at noon.

#include "world/Sky.h"

CSky* g_pSky = nullptr;

CSky::CSky(CRenderDevice*, CTextureManager*, CMaterialManager*, CItemArena*, COrderTable*, CGameClock*) {}
CSky::~CSky() = default;
float CSky::GetHour() const
{
    return 12.0f;
}
