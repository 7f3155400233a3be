#include "Screens/FrontEnd.h"

#include "app/ProgramEntry.h"

CFrontEndScreens* g_pFrontEndScreens = nullptr;
CFeEffects* g_pFeEffects = nullptr;
CMessageTicker* g_pMessageTicker = nullptr;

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
        RequestQuit(); // no splash images to show
}
