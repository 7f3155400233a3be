// A saved game (".sav"): the input is laid over the game's buffer of 232,182
// bytes (the rest zero) and applied as a loaded game: the header and the
// mission record, then the level's records restored over a small world with
// its trails, particles, particle groups, timed callbacks, emitters, glass
// and camera blocks, and a few doors of the object manager for the object
// records to find. The input's first byte picks whether the version word is
// stamped (so most inputs reach the records) or left as it came, and whether
// a level script is bound: its load callback takes its whole slot, or as many
// bytes as the slot's first word says (which may leave the slot).

#include "FuzzWorld.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "game/Game.h"
#include "game/GameCalls.h"
#include "game/mission/Mission.h"
#include "movie/TimedCallbackRing.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "world/Glazier.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/files/HLOPlacement.h"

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
    static bool s_ScriptBound = false;
    static bool s_ScriptSlotWhole = true;
    s_ScriptBound = (data[0] & 2) != 0;
    s_ScriptSlotWhole = (data[0] & 4) == 0;
    ++data;
    --size;

    TrackedPtr<CHLOManager> objects = TrackedNew<CHLOManager>("SavedGameFuzz", MEMCAT_DEFAULT, 3, 10, 1);
    CHLOManager* savedObjects = g_pHLOManager;
    g_pHLOManager = objects.get();
    objects->factory = [](HLOPlacement* placement) -> CHLO*
    {
        const DoorMotion motion{FVEC3(0, 0, 0), FVEC3(0, 90, 0), DOOR_CLOSED, 1000, FVEC3(0, 0, 0), ""};
        return TrackedNew<CHLODoor>("SavedGameFuzz", MEMCAT_DEFAULT, *placement, nullptr, 0u, motion)
            .release();
    };
    for (const HLOID id : {201, 202})
    {
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_DOOR;
        placement.objectFlags = HLOFLAG_ACTIVE;
        placement.id = id;
        CreateHLO_callback(&placement);
    }
    const GameUpwardCalls savedCalls = g_GameCalls;
    const GameSaveCalls savedSaveCalls = g_GameSaveCalls;
    g_GameCalls.levelScriptBound = [] { return s_ScriptBound ? 1 : 0; };
    g_GameSaveCalls.scriptLoad = [](uint8_t* cursor)
    { return cursor + (s_ScriptSlotWhole ? uint32_t(CGame::SCRIPT_STATE_SLOT) : LoadLE32(cursor) % 1024u); };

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
    g_GameCalls = savedCalls;
    g_GameSaveCalls = savedSaveCalls;
    objects.reset();
    g_pHLOManager = savedObjects;
    return 0;
}
