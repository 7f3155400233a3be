#pragma once
// The engine root: creates every engine singleton in a fixed order, resets
// the per-stage ones between stages (front end, movie, level) and destroys
// them all at shut-down. Each singleton is reached through its own global
// pointer, written only here (the dynamics manager's also by the pool sizes
// reader); every one is null before OrvaneCreate and after OrvaneShutdown.

#include "platform/win/Win.h"
#include "render/RenderDevice.h"

#include <cstdint>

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

// Creates the engine. The first four arguments go to CRenderDevice::Create,
// which calls the set-up callback (the launch dialog) with the value. Environment mode 0
// creates everything; 1 keeps the existing world and resets it for loading;
// any other value makes a new world without the permanent pools. 1 when the
// engine exists; 0, with the reason logged and everything made here
// released again, when a step failed or the set-up callback answered 0.
int32_t OrvaneCreate(HINSTANCE instance, HWND window, DeviceSetupCallback callback, intptr_t callbackValue,
                     int32_t environmentMode);
// Frees and remakes the per-stage state; mode 1 keeps the world, the world
// texture and material managers, the animation caches, the world render
// context and the surface table, and only clears them. A singleton that
// cannot be made again is logged and left null.
void OrvaneResetEnvironment(int32_t mode);
// Destroys every singleton in a fixed order, then the trigonometry tables and
// the filing system. Safe to call when nothing or only part exists.
void OrvaneShutdown();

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
