#include "Screens/FrontEnd.h"

CFrontEndScreens* g_pFrontEndScreens = nullptr;
CFeEffects* g_pFeEffects = nullptr;
CMessageTicker* g_pMessageTicker = nullptr;
int32_t g_CurrentScreenId = SCREEN_IN_GAME;
int32_t g_PreviousScreenId = 0;

namespace
{
// Before the program entry runs there is no window to close.
void NoQuitRequest() {}
} // namespace

FrontEndQuitRequest g_pfnFrontEndQuit = NoQuitRequest;

int32_t processCurrentScreen()
{
    return g_pFrontEndScreens ? g_pFrontEndScreens->ProcessCurrentScreen() : SCREEN_RESULT_NONE;
}

void renderCurrentScreen()
{
    if (g_pFrontEndScreens)
        g_pFrontEndScreens->RenderCurrentScreen();
}

void goToScreen(int32_t id)
{
    int32_t previous = g_CurrentScreenId;
    g_PreviousScreenId = previous;
    g_CurrentScreenId = id;
    if (g_pFrontEndScreens)
        g_pFrontEndScreens->OnScreenChanged(previous, id);
}

void SplashScreensUpdate()
{
    if (g_pFrontEndScreens)
        g_pFrontEndScreens->SplashScreensUpdate();
    else
        g_pfnFrontEndQuit(); // no splash images to show
}
