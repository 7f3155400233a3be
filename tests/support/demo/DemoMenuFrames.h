#pragma once
// The screens of a running level driven one frame at a time on the interface
// clock: each frame is 100 ms of it, drawn in a scene and then processed.

#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "render/RenderDevice.h"

#include <cstdint>

inline void DrawAndProcessScreenFrame()
{
    g_pInterfaceClock->m_Time += 100;
    g_pRenderDevice->BeginScene();
    renderCurrentScreen();
    g_pRenderDevice->EndScene();
    processCurrentScreen();
}

// Frames until no screen fade runs (at most 100).
inline void SettleScreenFades()
{
    for (int32_t frame = 0; frame < 100 && (g_FadeOutPending || g_FadeInPending); ++frame)
        DrawAndProcessScreenFrame();
}
