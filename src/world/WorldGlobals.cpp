// The engine's global pointers. They live with the world, below the layers
// whose objects they point to, so that the world reaches them without linking
// the engine root that fills them.

#include "world/WorldGlobals.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

// Nothing here creates or deletes the objects; these variables only point to them.
CVertexShaderManager* g_pVertexShaderManager = nullptr;
CPixelShaderManager* g_pPixelShaderManager = nullptr;
CCamera* g_pCamera = nullptr;
CTextureManager* g_pTextureManager = nullptr;
CTextureManager* g_pBackdropTextureManager = nullptr;
CMaterialManager* g_pMaterialManager = nullptr;
CMaterialManager* g_pBackdropMaterialManager = nullptr;
CSurfaceManager* g_pSurfaceManager = nullptr;
// Starts black with an alpha of 0.
float DustColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
CParticleSystem* g_pParticleSystem = nullptr;
CEMovieManager* g_pEMovieManager = nullptr;
CCameraManager* g_pCameraManager = nullptr;
CFrameRateMeter* g_pFrameRateMeter = nullptr;
CLights* g_pLights = nullptr;
CItemArena* g_pItemArena = nullptr;
COrderTable* g_pOrderTable = nullptr;
COrderTable* g_pOptionalOrderTable = nullptr;
CLateRenderer* g_pLateRenderer1 = nullptr;
CLateRenderer* g_pLateRenderer2 = nullptr;
CDecalManager* g_pDecalManager = nullptr;
CLights* g_pBackdropLights = nullptr;
CLinearBuffer* g_pBackdropBuffer = nullptr;
CItemArena* g_pBackdropItemArena = nullptr;
COrderTable* g_pBackdropOrderTable = nullptr;
CRenderContext* g_pBackdropRenderContext = nullptr;
CSceneList* g_pSceneList = nullptr;
CRegionManager* g_pRegionManager = nullptr;
CSwitchManager* g_pSwitchManager = nullptr;
CTimedCallbackRing* g_pTimedCallbackRing = nullptr;
CWorldEventRing* g_pWorldEventRing = nullptr;

namespace
{
// The functions from here to the end of the namespace are the first values of the call pointers
// below. A call made before a real one is installed therefore lands in a function that ignores its
// arguments, and needs no null test.
void NoHLOsToNotify() {}
int32_t AnyHLOIsActive(const CHLO*)
{
    // Counts even a null HLO as active, since the argument is not looked at.
    return 1;
}
int32_t NoHLOId(const CHLO*)
{
    // The answer is -1, not 0, so it can't be mistaken for an HLO with id 0.
    return -1;
}
uint32_t NoHLOFlags(const CHLO*)
{
    return 0;
}
CHLO* NoHLOWithId(int32_t)
{
    // The result is null for whatever id is asked, so the caller has to test it.
    return nullptr;
}
int32_t NoHLOSide(const CHLO*)
{
    return -1;
}
FVEC3 NoHLOPosition(const CHLO*)
{
    // The origin is also a valid position, so this answer can't be told from a real one.
    return FVEC3(0.0f, 0.0f, 0.0f);
}
CEnvInstance* NoHLOInstance(const CHLO*)
{
    return nullptr;
}
int32_t EveryHLOBlocksVehicles(const CHLO*)
{
    // Answers 1, unlike the null and 0 defaults around it: until replaced, it lets no HLO be
    // driven through.
    return 1;
}
CHLO* NoHLOVehicle(CHLO*)
{
    return nullptr;
}

CEnvInstance* NoAnimatedInstance(CRenderContext*, uint32_t)
{
    return nullptr;
}
// Leaves the instance untouched: nothing is attached that the delete and update calls below would
// have to deal with.
void NoAnimatedCreate(CEnvInstance*, int32_t, CEnvObject*, const FVEC3*, const FVEC3&, const FVEC3&,
                      const char*)
{
}
void NoAnimatedDelete(CEnvInstance*) {}
void NoAnimatedUpdate(CEnvInstance*) {}
} // namespace

// Whoever replaces one of these must keep it non-null, or lose the promise that it can be called
// untested.
NotifyHLOsCall g_pfnNotifyAllActiveHLOs = NoHLOsToNotify;
HLOActiveCall g_pfnIsHLOActive = AnyHLOIsActive;
HLOIdCall g_pfnHLOId = NoHLOId;
HLOFlagsCall g_pfnHLOFlags = NoHLOFlags;
HLOByIdCall g_pfnGetHLOByID = NoHLOWithId;
HLOSideCall g_pfnHLOSide = NoHLOSide;
HLOPositionCall g_pfnHLOPosition = NoHLOPosition;
HLOInstanceCall g_pfnHLOInstance = NoHLOInstance;
HLOBlocksVehiclesCall g_pfnHLOBlocksVehicles = EveryHLOBlocksVehicles;
HLOVehicleCall g_pfnHLOVehicle = NoHLOVehicle;
// The last entry starts as null, unlike the four before it, so it has to be tested before use.
AnimatedInstanceCalls g_AnimatedInstanceCalls = {NoAnimatedInstance, NoAnimatedCreate, NoAnimatedDelete,
                                                 NoAnimatedUpdate, nullptr};
