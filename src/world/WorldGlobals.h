#pragma once
// The engine's global pointers. They are defined with the world, below the
// layers whose objects they point to, so that every layer reaches them without
// linking the engine root, which alone writes them (the dynamics manager's
// also by the pool sizes reader). Each is null before OrvaneCreate and after
// OrvaneShutdown.

class CVertexShaderManager;
class CPixelShaderManager;
class CCamera;
class CTextureManager;
class CMaterialManager;
class CSurfaceManager;
class CAnimManager;
class CTmKeyAnimManager;
class CEMovieManager;
class CCameraManager;
class CFrameRateMeter;
class CLights;
class CItemArena;
class COrderTable;
class CLateRenderer;
class CDecalManager;
class CRenderContext;
class CLinearBuffer;
class CSceneList;
class CRegionManager;
class CSwitchManager;
class CTimedCallbackRing;

extern CVertexShaderManager* g_pVertexShaderManager;
extern CPixelShaderManager* g_pPixelShaderManager;
extern CCamera* g_pCamera;
extern CTextureManager* g_pTextureManager;
extern CTextureManager* g_pBackdropTextureManager;
extern CAnimManager* g_pAnimManager;
extern CTmKeyAnimManager* g_pTmKeyAnimManager;
extern CMaterialManager* g_pMaterialManager;
extern CMaterialManager* g_pBackdropMaterialManager;
extern CSurfaceManager* g_pSurfaceManager;
extern CEMovieManager* g_pEMovieManager;
extern CCameraManager* g_pCameraManager;
extern CFrameRateMeter* g_pFrameRateMeter;
extern CLights* g_pLights;
extern CItemArena* g_pItemArena;
extern COrderTable* g_pOrderTable;
// Never made by the engine root; every user tests it for null.
extern COrderTable* g_pOptionalOrderTable;
extern CLateRenderer* g_pLateRenderer1;
extern CLateRenderer* g_pLateRenderer2;
extern CDecalManager* g_pDecalManager;
extern CRenderContext* g_pWorldRenderContext;
extern CLights* g_pBackdropLights;
extern CLinearBuffer* g_pBackdropBuffer;
extern CItemArena* g_pBackdropItemArena;
extern COrderTable* g_pBackdropOrderTable;
extern CRenderContext* g_pBackdropRenderContext;
extern CSceneList* g_pSceneList;
extern CRegionManager* g_pRegionManager;
extern CSwitchManager* g_pSwitchManager;
extern CTimedCallbackRing* g_pTimedCallbackRing;
// The colour (red, green, blue, alpha, 0..1) of the dust a level script
// asks for; it keeps its value from level to level.
extern float DustColour[4];
