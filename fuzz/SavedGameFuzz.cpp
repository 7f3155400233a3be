// A saved game (".sav"): the input is laid over the game's buffer of 232,182
// bytes (the rest zero) and applied as a loaded game: the header and the
// mission record, then the level's records restored over a small world with
// its trails, particles, particle groups, timed callbacks, emitters, glass
// and camera blocks. The input's first byte picks whether the version word
// is stamped (so most inputs reach the records) or left as it came.

#include "FuzzWorld.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "game/Game.h"
#include "game/mission/Mission.h"
#include "movie/TimedCallbackRing.h"
#include "world/Glazier.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeFuzzSectionWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool stampVersion = (data[0] & 1) == 0;
    ++data;
    --size;

    CGame game;
    CMission mission;
    CTrailManager trails(16);
    CParticleSystem particles(nullptr, 64, nullptr);
    CParticleGroupManager groups(8, 980.0f);
    CTimedCallbackRing ring(32);
    CAttachedEmitters attached(8, 4);
    CEmitterManager emitters(40);
    CGlazier glass(16);
    glass.CreateGeometry();

    CMission* savedMission = g_pMission;
    CTrailManager* savedTrails = g_pTrailManager;
    CParticleSystem* savedParticles = g_pParticleSystem;
    CParticleGroupManager* savedGroups = g_pParticleGroupManager;
    CTimedCallbackRing* savedRing = g_pTimedCallbackRing;
    CAttachedEmitters* savedAttached = g_pAttachedEmitters;
    CEmitterManager* savedEmitters = g_pEmitterManager;
    CGlazier* savedGlass = g_pGlazier;
    g_pMission = &mission;
    g_pTrailManager = &trails;
    g_pParticleSystem = &particles;
    g_pParticleGroupManager = &groups;
    g_pTimedCallbackRing = &ring;
    g_pAttachedEmitters = &attached;
    g_pEmitterManager = &emitters;
    g_pGlazier = &glass;

    uint8_t* buffer = game.GetSaveBuffer();
    std::memset(buffer, 0, CGame::SAVE_BUFFER_SIZE);
    std::memcpy(buffer, data, std::min<size_t>(size, CGame::SAVE_BUFFER_SIZE));
    if (stampVersion)
        StoreLE32(buffer + 8, CGame::SAVE_VERSION);
    if (game.LoadGame(nullptr))
        game.RestoreLevel();

    g_pMission = savedMission;
    g_pTrailManager = savedTrails;
    g_pParticleSystem = savedParticles;
    g_pParticleGroupManager = savedGroups;
    g_pTimedCallbackRing = savedRing;
    g_pAttachedEmitters = savedAttached;
    g_pEmitterManager = savedEmitters;
    g_pGlazier = savedGlass;
    return 0;
}
