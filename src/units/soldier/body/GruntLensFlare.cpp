// The glow at a soldier's head: a lens flare of the view being looked
// through, fed by the soldier's glow time and level.

#include "Tessaro3/Core/EngineClocks.h"
#include "anim/AnimInstance.h"
#include "render/lights/Lights.h"
#include "render/screen/ScreenEffects.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>

namespace
{
constexpr int32_t JOINT_HEAD_POINT = 15;
constexpr uint32_t GLOW_COLOUR = 0x00FFE6B2u;
constexpr float GLOW_SCALE = 0.6f;
constexpr float GLOW_MAX = 0.8f;
constexpr float GLOW_SHOWN = 0.001f;

// The screen effects of the view that is current, none outside a level.
CScreenEffects* CurrentViewEffects()
{
    const int32_t view = CLights::s_Hooks.currentView ? CLights::s_Hooks.currentView() : 0;
    return view >= 0 && view < VIEWPORT_EFFECTS ? g_pViewScreenEffects[view] : nullptr;
}
} // namespace

void CHLOGrunt::LensFlareStep()
{
    if (lensFlareTime <= 0.0f && lensFlareLevel <= GLOW_SHOWN)
        return;
    FVEC3 head = GetPosition();
    if (CAnimInstance* body = GetAnimInstance())
        body->GetJointPoint(JOINT_HEAD_POINT, head, 0);
    const float delta = GameFrameDelta();
    const uint32_t alpha = uint32_t(255.0f * std::clamp(lensFlareLevel, 0.0f, 1.0f));
    CScreenEffects* effects = CurrentViewEffects();
    const float brightness = effects ? effects->UpdateLensFlare(head, alpha << 24 | GLOW_COLOUR, GLOW_SCALE,
                                                                0, 1, lensFlareTime <= 0.0f ? 1 : 0, delta)
                                     : 0.0f;
    lensFlareLevel = std::min(brightness, GLOW_MAX);
    lensFlareTime -= delta;
}
