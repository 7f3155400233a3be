#include "game/GruntBodyLinks.h"

#include "game/GameCallbacks.h"
#include "movie/TimedCallbackRing.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

namespace
{
// The world event kind of a landing's dust.
constexpr intptr_t LANDING_DUST_KIND = 33;

void LandingDustCallback(TimedCallbackRecord* record)
{
    spawnImpactParticle(FVEC3(record->position[0], record->position[1], record->position[2]),
                        uint32_t(record->userWords[1]));
}
} // namespace

void InstallGruntBodyLinks()
{
    // The landing sound comes from the shared bank of common effects.
    g_GruntBodyLinks.commonBank = LoadedImpactBank;
    g_GruntBodyLinks.landingDust =
        [](const FVEC3& position, int32_t surface, CEnvInstance* zone, uint32_t delayMs)
    {
        if (!g_pTimedCallbackRing)
            return;
        TimedCallbackRequest request{};
        request.callback = LandingDustCallback;
        request.position = position;
        request.delay = delayMs;
        request.flags = TCB_ONCE | TCB_NOT_SAVED;
        request.userWords[0] = LANDING_DUST_KIND;
        request.userWords[1] = intptr_t(surface);
        request.extra = reinterpret_cast<ScriptInstance*>(zone);
        g_pTimedCallbackRing->Add(request);
    };
    // A fall takes him out of his cover and ends his side-step.
    g_GruntBodyLinks.coverLanding = [](CHLOGrunt* soldier) { soldier->ResetCoverWait(); };
    // Flames on a body lean with the world's wind.
    g_GruntBodyLinks.wind = []
    { return g_pEnvironment ? g_pEnvironment->m_WindVector : FVEC3(0.0f, 0.0f, 0.0f); };
}
