#include "app/level/LevelLensFlares.h"

#include "app/GameSystem.h"
#include "world/Sky.h"
#include "world/env/Environment.h"

// Sprites of "Effects.img" along the line from the light (0) through the view
// centre (0.5) to the mirrored point (1): size, red, green and blue factors, alpha.
const LensFlareElement g_GameLensFlare[GAME_LENS_FLARE_ELEMENTS] = {
    {70, -0.1f, 0.1f, 0.8f, 0.0f, 0.0f, 1.0f},  {77, 0.0f, 2.0f, 0.6f, 0.6f, 0.6f, 1.0f},
    {75, 0.166f, 6.0f, 0.4f, 0.4f, 0.4f, 1.0f}, {78, 0.5f, 3.0f, 0.6f, 0.6f, 0.6f, 1.0f},
    {70, 0.666f, 1.3f, 0.3f, 0.2f, 0.0f, 1.0f}, {79, 0.833f, 1.8f, 1.0f, 1.0f, 1.0f, 1.0f},
    {70, 1.0f, 0.1f, 0.6f, 0.6f, 0.6f, 1.0f},
};

namespace
{
// 1 when nothing of the world lies between the two points.
int32_t FlareInSight(const FVEC3& from, const FVEC3& to)
{
    return g_pEnvironment ? g_pEnvironment->RayCast(nullptr, from, to, 0, nullptr, nullptr, nullptr) : 1;
}

int32_t SkySaysNight()
{
    return g_pSky ? g_pSky->IsNight() : 0;
}
} // namespace

void GiveLevelLensFlares()
{
    auto give = [](CScreenEffects* effects)
    {
        if (!effects)
            return;
        effects->SetEffectsSheet(g_pEffectsSheet);
        effects->SetWorldTests(FlareInSight, SkySaysNight);
        effects->SetLensFlare(g_GameLensFlare, GAME_LENS_FLARE_ELEMENTS, GAME_LENS_FLARE_RATE);
    };
    for (CScreenEffects* effects : g_pViewScreenEffects)
        give(effects);
    give(g_pScreenEffects);
}
