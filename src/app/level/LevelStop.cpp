/*
 * Undoes a level start, and gives the level start and the front-end entry the lists and cameras
 * they share with it. Managers that outlive a level are emptied here, while objects made for one
 * level are deleted. The per-level lists live in the Global Heap: ResetLevelLists hands them
 * memory, ClearLevelLists makes them drop it, and only then may the heap be reset. s_LevelStarted
 * decides between the full take-down and a short one, and the mission's replay flag decides what
 * is kept for running the same level again.
 */
#include "app/level/LevelStop.h"

#include "game/mission/LevelInformation.h"

#include "Screens/FrontEnd.h"
#include "Screens/ingame/MapViewScreens.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "anim/JointTable.h"
#include "app/GameSystem.h"
#include "app/Loader.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "engine/EngineRoot.h"
#include "game/GameServices.h"
#include "game/KeyLockList.h"
#include "game/mission/Mission.h"
#include "game/player/PlayerCamera.h"
#include "game/stats/StatResources.h"
#include "movie/CameraManager.h"
#include "movie/TimedCallbackRing.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/lights/DecalManager.h"
#include "render/lights/Lights.h"
#include "render/text/FadeMessages.h"
#include "render/text/Locale.h"
#include "render/text/ScreenText.h"
#include "render/text/SpriteRender.h"
#include "render/text/WorldText.h"
#include "routing/QuadTree.h"
#include "routing/WaypointManager.h"
#include "script/AnimSlots.h"
#include "script/ScriptFuncs.h"
#include "sound/SoundManager.h"
#include "units/AIHandler.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOBoid.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLOManager.h"
#include "units/objects/TimedEventList.h"
#include "world/effects/AATracerManager.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/RepellerManager.h"
#include "world/effects/TrailManager.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/Environment.h"

CCorpseManager* g_pCorpseManager = nullptr;

namespace
{
// Set from the first step of a level start until the level stop has taken
// the level down: the stop runs only for a level that was (partly) started.
int32_t s_LevelStarted = 0;
// Owns the map sheet. g_pMapImageSheet is a second pointer to the same object, so both have to be
// cleared when the sheet is deleted.
CSpriteRender* s_pMapSheet = nullptr;

int32_t IsReplaying()
{
    return g_pMission ? g_pMission->m_Replay : 0;
}

// The slots are untyped, so each pointer is cast back to CPlayerCamera before the delete. Emptying
// the slot matters as much as the delete: AllocateViewportCameras skips a slot that is not null
// and would otherwise keep a dead camera.
void DeleteViewportCameras()
{
    for (void*& slot : g_ViewportCameraSlots)
    {
        CPlayerCamera* camera = static_cast<CPlayerCamera*>(slot);
        TrackedDelete("levelShutDown", camera);
        slot = nullptr;
    }
}

// Catalog slot 0 serves the shell; the level's catalog is closed.
void BackToDefaultCatalog()
{
    if (IsCatalogOpen())
    {
        // Slot 0 already being open needs no work. Another open catalog is closed first, and with
        // none open slot 0 is simply opened.
        if (GetCurrentCatalogId() == 0)
            return;
        CloseCatalog();
    }
    OpenCatalog(0, nullptr, 1, 1);
}
} // namespace

void MarkLevelStarted()
{
    s_LevelStarted = 1;
}

int32_t IsLevelStarted()
{
    return s_LevelStarted;
}

// Runs in a fixed order: script side first, then effects and texts, then the objects that point at
// units, then the units, and last the heap. Most managers are optional and tested for null, but
// the level information, the front-end effects and the player manager are used untested and must
// exist.
void levelShutDown()
{
    // The library and the script state go whether or not a level started:
    // a loader script may have bound a library on its own.
    g_pLevelInformation->ReleaseLevelInformation();
    g_Loader.FreeLevelLibrary();
    ScriptFuncsShutdown();
    ClearAnimSlots();
    // The stat records let go of the level's models, textures and animations,
    // also those of a level whose start failed.
    forgetStatModels();
    if (!s_LevelStarted)
    {
        // Without a started level the lists may still hold heap memory, because the front-end
        // entry also calls ResetLevelLists. They forget it here, but the heap itself is left as it
        // is.
        ClearLevelLists();
        return;
    }
    // Cleared before the rest of the work, so a second call takes the short path above and deletes
    // nothing twice.
    s_LevelStarted = 0;
    g_LevelReady = 0;
    // The squad model goes before the level's world does.
    g_pFeEffects->ResetLayers();
    // Read once, so that the waypoints, corpse pool, routing data and sound below all follow the
    // same answer.
    const int32_t replay = IsReplaying();
    if (g_pLights)
        g_pLights->DeactivateAll();
    if (g_pDecalManager)
        g_pDecalManager->Clear();
    if (g_pSoundManager)
        g_pSoundManager->StopMusic();
    BackToDefaultCatalog();
    // A replay reads its waypoints into the records it keeps.
    if (g_pWaypointManager)
        g_pWaypointManager->ReleaseMemory(replay);
    if (g_pParticleSystem)
        g_pParticleSystem->Clear();
    if (g_pParticleGroupManager)
        g_pParticleGroupManager->Clear();
    if (g_pExplosionManager)
        g_pExplosionManager->Clear();
    if (g_pEmitterManager)
        g_pEmitterManager->Reset();
    if (g_pTimedCallbackRing)
        g_pTimedCallbackRing->Clear();
    if (g_pWorldEventRing)
        g_pWorldEventRing->Clear();
    if (g_pAATracerManager)
        g_pAATracerManager->Purge();
    if (g_pRepellerManager)
        g_pRepellerManager->Clear();
    if (g_pWorldText)
        g_pWorldText->Clear();
    if (g_pScreenText)
        g_pScreenText->Clear();
    if (g_pFadeMessages)
        g_pFadeMessages->Clear();
    if (g_pTimedEventList)
        g_pTimedEventList->Clear();
    if (g_pCameraManager)
    {
        g_pCameraManager->Purge();
        // The camera manager stays alive between levels, so its link to this level's waypoints is
        // cut as well.
        g_pCameraManager->SetWaypoints(nullptr);
    }
    // The map view forgets the sheet before it goes.
    g_pMapImageSheet = nullptr;
    CMapViewScreen::ClearMapViewState();
    TrackedDelete("levelShutDown", s_pMapSheet);
    TrackedDelete("levelShutDown", g_pAIHandler);
    boidManagerShutDown();
    TrackedDelete("levelShutDown", g_pKeyLockList);
    // A replay keeps the corpse pool for the next run of the level.
    if (g_pCorpseManager)
        g_pCorpseManager->Purge();
    if (!replay)
        TrackedDelete("levelShutDown", g_pCorpseManager);
    // Cameras are given a unit as target and players hold a controlled unit, so both let go before
    // PurgeHLOs removes the units.
    DeleteViewportCameras();
    ResetPlayerInput();
    g_pPlayerManager->RemoveAll();
    if (g_pHLOManager)
        g_pHLOManager->PurgeHLOs();
    // A real stop drops the routing data, the music bank pointer and the locale's texts. A replay
    // needs them again, so it only silences the effects and channels still playing.
    if (!replay)
    {
        RemoveRoutingData();
        SuspendSoundThread();
        g_pLevelMusicBank = nullptr;
        if (g_pLocale)
            g_pLocale->Release();
    }
    else if (g_pSoundManager)
    {
        g_pSoundManager->StopAllEffects();
        g_pSoundManager->StopAllChannels();
    }
    // The tables are kept by model: the next level's models must not find
    // this level's.
    g_JointTableList.Purge();
    // Has to come before the heap reset: the lists' storage lies in that heap, and a list that
    // still remembered it would use memory the next owner is given.
    ClearLevelLists();
    if (g_pGlobalHeap)
        g_pGlobalHeap->Reset();
}

// Each list that exists takes its block from the heap in turn. A list that finds no room is logged
// and the others still get their try; the caller is not told, so the log is the only sign of a
// shortage. Without a heap nothing happens.
void ResetLevelLists()
{
    CLinearBuffer* heap = g_pGlobalHeap;
    if (!heap)
        return;
    if (g_pWorldEventRing && !g_pWorldEventRing->Allocate(heap))
        LogError("ResetLevelLists", "world events: no room in the Global Heap");
    if (g_pParticleSystem && !g_pParticleSystem->Allocate(heap))
        LogError("ResetLevelLists", "particles: no room in the Global Heap");
    if (g_pTrailManager && !g_pTrailManager->Allocate(heap))
        LogError("ResetLevelLists", "trails: no room in the Global Heap");
    if (g_pAttachedEmitters && !g_pAttachedEmitters->Allocate(heap))
        LogError("ResetLevelLists", "debris slots: no room in the Global Heap");
    if (g_pParticleGroupManager && !g_pParticleGroupManager->Allocate(heap))
        LogError("ResetLevelLists", "particle groups: no room in the Global Heap");
    if (g_pExplosionManager && !g_pExplosionManager->Allocate(heap))
        LogError("ResetLevelLists", "explosions: no room in the Global Heap");
    if (g_pTimedCallbackRing && !g_pTimedCallbackRing->Allocate(heap))
        LogError("ResetLevelLists", "timed callbacks: no room in the Global Heap");
    // Decals take memory only while they are enabled. This call is handed the heap like the
    // others, and a zero result counts as no room.
    if (g_pDecalManager && g_pDecalManager->IsEnabled() && !g_pDecalManager->GetHeapRequirements(heap))
        LogError("ResetLevelLists", "decals: no room in the Global Heap");
    if (g_pOrderTable && !g_pOrderTable->Init(heap))
        LogError("ResetLevelLists", "world order table: no room in the Global Heap");
    if (g_pOptionalOrderTable && !g_pOptionalOrderTable->Init(heap))
        LogError("ResetLevelLists", "second order table: no room in the Global Heap");
    if (g_pItemArena && !g_pItemArena->Init(heap))
        LogError("ResetLevelLists", "world item arena: no room in the Global Heap");
}

// Frees nothing by itself: the memory belongs to the heap, and the lists merely stop referring to
// it. Lists that were never created are skipped.
void ClearLevelLists()
{
    if (g_pWorldEventRing)
        g_pWorldEventRing->Forget();
    if (g_pParticleSystem)
        g_pParticleSystem->Forget();
    if (g_pTrailManager)
        g_pTrailManager->Forget();
    if (g_pParticleGroupManager)
        g_pParticleGroupManager->Forget();
    if (g_pAttachedEmitters)
        g_pAttachedEmitters->Forget();
    if (g_pExplosionManager)
        g_pExplosionManager->Forget();
    if (g_pTimedCallbackRing)
        g_pTimedCallbackRing->Forget();
    if (g_pDecalManager)
        g_pDecalManager->ResetHeapRequirements();
    if (g_pOrderTable)
        g_pOrderTable->Release();
    if (g_pItemArena)
        g_pItemArena->Release();
}

// Fills only the empty slots, so calling it again keeps the existing cameras. The slot takes over
// ownership from the TrackedPtr, and DeleteViewportCameras ends it.
void AllocateViewportCameras()
{
    for (int32_t n = 0; n < 4; n++)
    {
        if (g_ViewportCameraSlots[n])
            continue;
        TrackedPtr<CPlayerCamera> camera = TrackedNew<CPlayerCamera>("AllocateViewportCameras", 10, n);
        g_ViewportCameraSlots[n] = camera.release();
    }
}

// Null for an index outside 0 to 3 and also for a slot not yet filled, so callers have to test the
// result.
CPlayerCamera* GetViewportCamera(int32_t n)
{
    return n >= 0 && n < 4 ? static_cast<CPlayerCamera*>(g_ViewportCameraSlots[n]) : nullptr;
}

// Works in passes because each needs the one before: camera ids, then players without units, then
// players paired with viewports, then the first player's soldier, and finally the cameras that
// follow a soldier. Counts above four viewports are cut to four.
void SetupPlayerCameras(int32_t viewportCount)
{
    CCameraManager* manager = g_pCameraManager;
    for (int32_t i = 0; i < viewportCount && i < 4; i++)
        if (CPlayerCamera* camera = GetViewportCamera(i))
            camera->m_CameraId = manager ? manager->GetViewportCamera(i) : -1;
    const int32_t players = g_pPlayerManager->m_PlayerCount;
    for (int32_t i = 0; i < players; i++)
        g_pPlayerManager->m_Players[i].SetControlledUnit(nullptr);
    // Each player of a split screen looks through the camera of his own
    // viewport; the first takes the squad's first soldier.
    for (int32_t i = 0; i < players && i < viewportCount && i < 4; i++)
    {
        g_pPlayerManager->m_Players[i].m_pCamera = GetViewportCamera(i);
        g_pPlayerManager->m_Players[i].m_Viewport = i;
    }
    if (players > 0)
    {
        // Done outside the loop above so that the first player gets camera 0 even when
        // viewportCount is 0. He has his camera before he takes the soldier.
        CLocalPlayer& first = g_pPlayerManager->m_Players[0];
        first.m_pCamera = GetViewportCamera(0);
        first.TakeFirstSquadMember();
    }
    for (int32_t i = 0; i < viewportCount && i < 4; i++)
    {
        CPlayerCamera* camera = GetViewportCamera(i);
        if (!camera)
            continue;
        camera->SetAnchorJoint(17);
        CLocalPlayer* player = g_pPlayerManager->GetPlayer(i);
        if (!player || !player->m_pControlledUnit)
            continue;
        // The camera follows the player's soldier; without one the viewport
        // keeps the level's own start view.
        camera->SetTarget(player->m_pControlledUnit);
        camera->SetMode(PLAYER_CAMERA_FOLLOW);
        // Activated last, once target and mode are set. The id of -1 given when there is no camera
        // manager is not used, since this call needs the manager too.
        if (manager)
            manager->ActivateCamera(i, camera->m_CameraId);
    }
}

// A second call finds the sheet and returns 1 without touching the map state. A new sheet is
// published through g_pMapImageSheet, and the map image is set to -1 until a world image has been
// read and a sprite chosen.
int32_t AllocMapPtr()
{
    if (s_pMapSheet)
        return 1;
    TrackedPtr<CSpriteRender> sheet =
        TrackedNew<CSpriteRender>("AllocMapPtr", 10, CSpriteRender::GetDevice());
    s_pMapSheet = sheet.release();
    SetSpriteScreenScale(s_pMapSheet);
    g_pMapImageSheet = s_pMapSheet;
    CMapViewScreen::SetMapImage(-1);
    return s_pMapSheet ? 1 : 0;
}

void UpdateTimedCallbacks()
{
    if (g_pTimedCallbackRing)
        g_pTimedCallbackRing->Update();
}
