#include "Screens/FrontEnd.h"


namespace
{
// Before the program entry runs there is no window to close.
void NoQuitRequest() {}
} // namespace

FrontEndQuitRequest g_pfnFrontEndQuit = NoQuitRequest;

int32_t processCurrentScreen()
{
    return g_pFrontEndScreens->ProcessCurrentScreen();
}

void renderCurrentScreen()
{
    g_pFrontEndScreens->RenderCurrentScreen();
}

void goToScreen(int32_t id)
{
    int32_t previous = g_CurrentScreenId;
    g_PreviousScreenId = previous;
    g_CurrentScreenId = id;
    g_pFrontEndScreens->OnScreenChanged(previous, id);
}

void SplashScreensUpdate()
{
    g_pFrontEndScreens->SplashScreensUpdate();
}
