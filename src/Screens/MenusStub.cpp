// The menus' stand-in: no screen set, no backdrop, no ticker. A screen answers
// "no result" and draws nothing, and the closing splash screens end the
// program at once, having no images to show. Goes when the menus land.

#include "Screens/FrontEnd.h"
#include "app/ProgramEntry.h"

namespace
{
class CFrontEndScreensStub final : public CFrontEndScreens
{
public:
    int32_t ProcessCurrentScreen() override { return SCREEN_RESULT_NONE; }
    void RenderCurrentScreen() override {}
    void OnScreenChanged(int32_t, int32_t) override {}
    void SplashScreensUpdate() override { RequestQuit(); }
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

class CMessageTickerStub final : public CMessageTicker
{
public:
    void Render() override {}
    int32_t HasText() override { return 0; }
};

CFrontEndScreensStub s_Screens;
CFeEffectsStub s_Effects;
CMessageTickerStub s_Ticker;
} // namespace

CFrontEndScreens* g_pFrontEndScreens = &s_Screens;
CFeEffects* g_pFeEffects = &s_Effects;
CMessageTicker* g_pMessageTicker = &s_Ticker;
