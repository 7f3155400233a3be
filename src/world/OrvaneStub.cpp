/*
 * Builds the clocks, the render device and the two texture managers, and takes them down in
 * reverse. The device must exist and be created before the texture managers are made. When a step
 * fails, OrvaneCreate returns 0 at once and leaves what it has made in the globals, where
 * OrvaneShutdown finds it.
 */
#include "world/Orvane.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "render/RenderDevice.h"
#include "render/TextureManager.h"
#include "world/EngineClocks.h"

namespace
{
CRenderDevice* s_pDevice = nullptr;
}

int32_t OrvaneCreate(HINSTANCE instance, HWND window, OrvaneDeviceCallback callback, int32_t argument,
                     int32_t)
{
    g_pGameClock = TrackedNew<CGameClock>("OrvaneCreate", MEMCAT_DEFAULT).release();
    g_pInterfaceClock = TrackedNew<CGameClock>("OrvaneCreate", MEMCAT_DEFAULT).release();
    s_pDevice = TrackedNew<CRenderDevice>("OrvaneCreate", MEMCAT_DEFAULT).release();
    if (!g_pGameClock || !g_pInterfaceClock || !s_pDevice)
        return 0;
    // The integer is widened to pointer size before the cast; the callback gets a number in
    // pointer form, not an address.
    void* passed = reinterpret_cast<void*>(intptr_t(argument));
    if (!s_pDevice->Create(instance, window, callback, passed))
        return 0;
    g_pWorldTextureManager = TrackedNew<CTextureManager>("OrvaneCreate", MEMCAT_DEFAULT).release();
    g_pInterfaceTextureManager = TrackedNew<CTextureManager>("OrvaneCreate", MEMCAT_DEFAULT).release();
    return g_pWorldTextureManager && g_pInterfaceTextureManager;
}

void OrvaneResetEnvironment(int32_t) {}

void OrvaneShutdown()
{
    TrackedDelete("OrvaneShutdown", g_pInterfaceTextureManager);
    TrackedDelete("OrvaneShutdown", g_pWorldTextureManager);
    if (s_pDevice)
        s_pDevice->Destroy();
    TrackedDelete("OrvaneShutdown", s_pDevice);
    TrackedDelete("OrvaneShutdown", g_pInterfaceClock);
    TrackedDelete("OrvaneShutdown", g_pGameClock);
}
