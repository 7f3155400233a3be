// The front-end effects as the menus use them: the value animator that opens
// every menu panel, set up at start-up and updated once per front-end frame.
// The backdrop scenes draw nothing here.

#include "Screens/FrontEnd.h"
#include "Screens/Menus.h"
#include "render/text/OrvaneMenu.h"
#include "world/ValueAnimator.h"

namespace
{
class CFrontEndEffects final : public CFeEffects
{
public:
    void Render() override {}
    // The value animator advances once per front-end frame.
    void Update() override { g_ValueAnimator.Update(); }
    void ReleaseBackdrop() override {}
    int32_t HasCurrentScene() override { return 0; }
    float GetCurrentSceneFade() override { return 0.0f; }
};

CFrontEndEffects s_Effects;

void startWidgetAnimation(float* value, float target, float delay, float duration)
{
    g_ValueAnimator.Start(value, target, delay, duration, 0);
}

void clearAnimations()
{
    g_ValueAnimator.Clear();
}
} // namespace

CFeEffects* g_pFeEffects = &s_Effects;

void InitScreenOverlayEffects()
{
    g_ValueAnimator.Clear();
    COrvaneMenu::SetValueAnimator(startWidgetAnimation, clearAnimations);
}
