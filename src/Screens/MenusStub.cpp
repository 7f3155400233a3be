// The menus' stand-in: no screen set, no backdrop, a ticker with no text. A screen answers
// "no result" and draws nothing, and the closing splash screens end the
// program at once, having no images to show. Goes when the menus land.

#include "Screens/FrontEnd.h"
#include "Screens/Menus.h"
#include "Screens/ProfileMenu.h"

namespace
{
class CFrontEndScreensStub final : public CFrontEndScreens
{
public:
    int32_t ProcessCurrentScreen() override { return SCREEN_RESULT_NONE; }
    void RenderCurrentScreen() override {}
    void OnScreenChanged(int32_t, int32_t) override {}
    void SplashScreensUpdate() override { g_pfnFrontEndQuit(); }
};

class CFeEffectsStub final : public CFeEffects
{
public:
    void Render() override {}
    void Update() override {}
    void ReleaseBackdrop() override {}
    int32_t HasCurrentScene() override { return 0; }
    float GetCurrentSceneFade() override { return 0.0f; }
};

CFrontEndScreensStub s_Screens;
CFeEffectsStub s_Effects;
} // namespace

CFrontEndScreens* g_pFrontEndScreens = &s_Screens;
CFeEffects* g_pFeEffects = &s_Effects;
// The start-up makes the ticker and the shut-down frees it.
CMessageTicker* g_pMessageTicker = nullptr;

CMessageTicker::CMessageTicker(uint32_t, int32_t) {}
void CMessageTicker::Render() {}
int32_t CMessageTicker::HasText()
{
    return 0;
}

void createGameMenus() {}
void InitScreenOverlayEffects() {}
int32_t measureMenuFontHeight()
{
    return 0;
}

uint32_t CProfileMenu::MakeProfileId()
{
    static uint32_t s_Next = 1;
    return s_Next++;
}
