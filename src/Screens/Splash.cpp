/*
 * Runs the closing pictures as a small state machine that splashScreensFrame moves on once per
 * call. The first call silences the sound, blanks the screen and loads picture 0; later calls
 * either fade and redraw the current picture or free it and load the next, and the quit callback
 * runs after the third. All progress sits in g_Splash, which holds one picture at a time. Timing
 * comes from the game clock, which this code ticks itself.
 */
#include "Screens/Splash.h"

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "render/RenderDevice.h"
#include "render/text/FullScreenImage.h"
#include "render/text/SpriteRender.h"
#include "sound/SoundManager.h"

#include <cmath>

SplashState g_Splash;
SplashKeyTest g_pfnSplashKeyPressed = KeyPressed;

namespace
{
const char* const s_Names[3] = {"splash3.bmp", "splash1.bmp", "splash4.bmp"};
constexpr int32_t KEY_ESCAPE = 0x01;
constexpr int32_t KEY_RETURN = 0x1C;
constexpr int32_t KEY_SPACE = 0x39;

uint32_t GameNow()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0u;
}

void FreeImage(const char* owner)
{
    if (!g_Splash.image)
        return;
    g_Splash.image->ReleaseTextures();
    TrackedDelete(owner, g_Splash.image);
}
} // namespace

// Overwrites the picture pointer without freeing it, so the old picture must have gone through
// FreeImage before the call.
int32_t LoadNextScreen(const char* name)
{
    g_Splash.image = TrackedNew<CFullScreenImage>("LoadNextScreen", 38, CSpriteRender::GetDevice()).release();
    if (!g_Splash.image)
        return 0;
    return g_Splash.image->LoadImageA(name);
}

void drawSplashImage()
{
    if (!g_Splash.image || !g_pRenderDevice)
        return;
    for (int32_t i = 0; i < 2; ++i)
    {
        g_pRenderDevice->BeginScene();
        g_Splash.image->Draw(uint32_t(std::lround(g_Splash.fade * 255.0f)));
        g_pRenderDevice->EndScene();
        g_pRenderDevice->Present();
    }
}

void clearSplashScreen()
{
    if (!g_pRenderDevice)
        return;
    for (int32_t i = 0; i < 2; ++i)
    {
        g_pRenderDevice->BeginScene();
        g_pRenderDevice->SetClearColour(0);
        g_pRenderDevice->Clear(1);
        g_pRenderDevice->EndScene();
        g_pRenderDevice->Present();
    }
}

void resetSplashScreens()
{
    // Freed before the state is replaced, since the fresh state's null pointer would lose the
    // picture.
    FreeImage("resetSplashScreens");
    g_Splash = SplashState();
}

void splashScreensFrame()
{
    if (!g_Splash.started)
    {
        if (g_pSoundManager)
        {
            g_pSoundManager->StopMusic();
            g_pSoundManager->StopAllEffects();
        }
        clearSplashScreen();
        LoadNextScreen(s_Names[0]);
        if (!g_Splash.image)
        {
            g_pfnFrontEndQuit();
            return;
        }
        g_Splash.fade = 1.0f;
        drawSplashImage();
        g_Splash.started = 1;
        g_Splash.nextFadeStep = 0;
        g_Splash.autoAdvance = GameNow() + 4000;
    }
    InputUpdate();
    // Pictures 0 and 1 move on by themselves after 4000 ms; the last one stays until Space, Return
    // or Escape.
    bool advance = (g_Splash.index < 2 && GameNow() > g_Splash.autoAdvance) ||
                   g_pfnSplashKeyPressed(KEY_SPACE) || g_pfnSplashKeyPressed(KEY_RETURN);
    if (g_pGameClock)
        g_pGameClock->Tick();
    if (g_pfnSplashKeyPressed(KEY_ESCAPE))
    {
        FreeImage("SplashScreensUpdate");
        g_pfnFrontEndQuit();
        return;
    }
    if (!advance)
    {
        if (GameNow() > g_Splash.nextFadeStep)
        {
            g_Splash.nextFadeStep = GameNow() + 75;
            if (g_Splash.fade < 1.0f && g_pGameClock)
                g_Splash.fade = std::fmin(1.0f, g_Splash.fade + g_pGameClock->GetFrameDelta());
        }
        drawSplashImage();
        return;
    }
    // Later pictures start at fade 0 and come in gradually, unlike the first, which starts at 1.
    FreeImage("SplashScreensUpdate");
    g_Splash.fade = 0.0f;
    g_Splash.nextFadeStep = 0;
    g_Splash.autoAdvance = GameNow() + 4000;
    // Raised before the load, so s_Names is read here at 1 and 2 and not past its end.
    if (++g_Splash.index >= 3)
    {
        g_pfnFrontEndQuit();
        return;
    }
    LoadNextScreen(s_Names[g_Splash.index]);
}
