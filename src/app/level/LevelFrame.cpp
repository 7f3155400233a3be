/*
 * Runs one frame of a level in two halves. UpdateLevel takes the clocks, input, players, level
 * script, movies, world systems, screens and cameras one step on, in that order, and RenderLevel
 * then draws the views and lays the texts and screens over them. LevelFrame joins the two and
 * draws nothing once the update has handed the application to the shell stage. The halves meet in
 * global state: the managers, the current screen, AppState and the mission sequence's request.
 * World systems stand still while the game clock is stopped, but input, screens and cameras go on.
 */
#include "app/level/LevelFrame.h"

#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/PlayerMessages.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/FrameRateMeter.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "app/FrameDispatcher.h"
#include "app/GameSystem.h"
#include "app/Loader.h"
#include "app/ProgramEntry.h"
#include "app/level/LevelStop.h"
#include "dynamics/DynamicsManager.h"
#include "engine/EngineRoot.h"
#include "game/GameServices.h"
#include "game/mission/GuardAreas.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerScreens.h"
#include "game/player/PlayerViewOverlay.h"
#include "movie/CameraManager.h"
#include "movie/EMovieManager.h"
#include "movie/MoviePause.h"
#include "movie/TriggerPlayerObjects.h"
#include "platform/win/Win.h"
#include "render/Camera.h"
#include "render/OrderTable.h"
#include "render/RenderDevice.h"
#include "render/lights/DecalManager.h"
#include "render/lights/Lights.h"
#include "render/mesh/EnvironmentMap.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/DebugDraw.h"
#include "render/text/FadeMessages.h"
#include "render/text/ScreenText.h"
#include "render/text/SpriteRender.h"
#include "render/text/Terminal.h"
#include "render/text/TextTicker.h"
#include "render/text/WorldText.h"
#include "routing/CoverPointManager.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "script/LevelScriptInterface.h"
#include "script/ScriptMessages.h"
#include "script/ScriptWorld.h"
#include "sound/SoundManager.h"
#include "units/AIHandler.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "world/Sky.h"
#include "world/SwitchManager.h"
#include "world/WorldParts.h"
#include "world/effects/AATracerManager.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cstdio>

// This value holds only while there is no sky. With one, UpdateLevel overwrites it every frame
// with the fog's end less 500, so a fog end of 6000 gives 5500.
float g_UnitViewDistance = 7000.0f;

// The menus' hold on the pause key (the pause menu's own file defines it).
extern int32_t g_MenusTakePauseControl;

namespace
{
constexpr uint32_t ENVFLAG_CUT_SCENE = 0x1;
constexpr uint32_t ENVFLAG_VIEW_OVERLAYS = 0x8;
constexpr int32_t KEY_LEFT_ALT = 56;
constexpr int32_t KEY_F4 = 62;
constexpr int32_t SCREEN_PAUSE = 32;
constexpr int32_t SCREEN_MISSION_END = 42;
constexpr uint32_t UNATTENDED_MISSION_MS = 1000;
constexpr int32_t RENDER_MODE_SHADOW = 6;
constexpr int32_t FLASH_MS = 2000;
constexpr float NEARBY_ENEMY_RANGE = 7000.0f;
constexpr uint32_t MUSIC_EVENT_ENEMIES_NEAR = 8;
constexpr uint32_t MUSIC_EVENT_MANY_ENEMIES_NEAR = 9;
constexpr int32_t RUMBLE_EXPLOSION_FLASH = 19;

// Starts at a value that none of the screen ids used here has, so the first frame already counts
// as a screen change.
int32_t s_PreviousScreen = -1;
int32_t s_RenderedView = 0;
// Counts on until the program ends, so a second cut-scene continues the numbering instead of
// overwriting the pictures of the first.
uint32_t s_ScreenshotNumber = 0;

int32_t CutSceneRuns()
{
    return g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE) ? 1 : 0;
}

// The result stays within 1 to 4 whatever the device reports: 0 becomes 1 and 6 becomes 4. The
// fixed arrays of four in UpdateSoundListenersAndMusic rely on that upper limit.
int32_t ViewportCount()
{
    const int32_t count = g_pRenderDevice ? g_pRenderDevice->GetViewportCount() : 1;
    return count < 1 ? 1 : (count > 4 ? 4 : count);
}

// One view over the whole screen: a cut-scene, the briefing, map and end
// screens, or no split view.
int32_t SingleView()
{
    const int32_t screen = g_CurrentScreenId;
    return CutSceneRuns() || screen == 21 || screen == 25 || screen == SCREEN_MISSION_END || screen == 48 ||
           !g_SplitScreenSettings.m_SplitScreen;
}

// Needs a render device; RenderLevel returns before calling this without one. In a split view with
// no record for the viewport, the device keeps the rectangle it had, and the camera is given that
// same one so the two agree.
void SetViewportRectangle(int32_t viewport)
{
    CRenderDevice* device = g_pRenderDevice;
    if (SingleView())
        device->SetDefaultViewport();
    else if (D3DVIEWPORT9* record = device->GetViewportRecord(viewport))
        device->SetViewport(record);
    if (g_pCamera)
        g_pCamera->SetViewport(device->GetViewport());
}

// The world camera takes the camera manager's camera of viewport i.
void SelectViewportCamera(int32_t viewport)
{
    CCamera* camera = g_pCamera;
    if (!camera)
        return;
    if (g_pCameraManager && g_pCameraManager->SelectViewportCamera(viewport))
    {
        camera->UpdateViewVolume();
        // The world is drawn and queried from the zone the camera stands in;
        // a camera with no zone of its own finds it (out of every zone the
        // last one found stays).
        const int32_t shown = g_pCameraManager->GetViewportCamera(viewport);
        if (g_pEnvironment && !g_pCameraManager->GetZone(shown))
            if (CEnvInstance* zone = g_pEnvironment->FindZoneAt(*g_pCameraManager->GetCamera(shown)))
                g_pEnvironment->SetCurrentRoot(zone);
    }
    // These also run when the manager selected no camera: the world camera then keeps its previous
    // position and its matrices are still sent for this view.
    camera->ApplyView();
    camera->ApplyProjection();
}

void TickClocks()
{
    // With this option a cut-scene advances by a fixed step per drawn frame, not by real time, to
    // match the one screenshot RenderLevel saves per frame. The integer division gives 33 ms for
    // the value 'n' and 40 ms for the rest, so 25 frames of 40 ms make one second however long the
    // saving takes.
    if (IsOptionSet('e') && CutSceneRuns())
    {
        const uint32_t step = GetOptionValue('e') == 'n' ? 1000u / 30u : 1000u / 25u;
        for (CGameClock* clock : {g_pGameClock, g_pInterfaceClock})
            if (clock)
                clock->Update(clock->m_LastRealTime + step);
        return;
    }
    if (g_pGameClock)
        g_pGameClock->Tick();
    if (g_pInterfaceClock)
        g_pInterfaceClock->Tick();
}

void NoteScreenChange()
{
    const int32_t screen = g_CurrentScreenId;
    if (screen == s_PreviousScreen)
        return;
    // Sounds follow the time scaling on the in-game screen alone; a change to another screen turns
    // it off.
    if (g_pSoundManager)
        g_pSoundManager->SetTimeScaling(screen == SCREEN_IN_GAME ? 1 : 0);
    // The key that closed a menu is still down on the way back to play: it
    // does not change the soldiers' stance.
    if (screen == SCREEN_IN_GAME && g_pPlayerManager)
        g_pPlayerManager->SuppressStanceKeys();
    s_PreviousScreen = screen;
}

// A missing clock counts as a stopped one, so callers may use the clock's time after this test
// without checking it again.
int32_t GameClockRuns()
{
    return g_pGameClock && g_pGameClock->m_Running;
}

void UpdateWorldSystems()
{
    // A stopped clock freezes everything below in one place. A new world system belongs under this
    // test if it must stand still during a pause.
    if (!GameClockRuns())
        return;
    if (g_pMission)
        g_pMission->CheckObjectives();
    if (g_pSwitchManager)
        g_pSwitchManager->Update();
    if (g_pParticleSystem)
        g_pParticleSystem->Update();
    if (g_pParticleGroupManager)
    {
        // Goats stop rounds and debris, and nothing else.
        if (g_pHLOManager)
            g_pHLOManager->ForEachActiveOfType(HLOTYPE_VEHICLE, CHLOVehicle::MakeGoatSolid);
        // The goats are solid only during this call. The two loops around it form a pair: leaving
        // between them would keep the goats solid for the dynamics and unit updates that follow.
        g_pParticleGroupManager->Update();
        if (g_pHLOManager)
            g_pHLOManager->ForEachActiveOfType(HLOTYPE_VEHICLE, CHLOVehicle::MakeGoatGhost);
    }
    if (g_pCorpseManager)
        g_pCorpseManager->Update();
    if (g_pDynamicsManager)
        g_pDynamicsManager->Update();
    // Cleared ahead of the units' update; a clear after it would wipe whatever marks that update
    // sets before the frame is drawn.
    clearUnitHudMarks();
    if (g_pHLOManager)
        g_pHLOManager->UpdateAll();
    if (g_pWorldText)
        g_pWorldText->Update();
    if (g_pWorldEventRing)
        g_pWorldEventRing->Update();
    if (g_pExplosionManager)
        g_pExplosionManager->Update();
    if (g_pTrailManager)
        g_pTrailManager->Update();
    if (g_pAATracerManager)
        g_pAATracerManager->Update();
    if (g_pGlazier && g_pGameClock)
        g_pGlazier->Update(g_pGameClock->GetFrameDelta());
    if (g_pEnvironment && g_pEnvironment->m_pShrubbery)
        g_pEnvironment->m_pShrubbery->UpdateSway();
    if (g_pCoverPointManager)
        g_pCoverPointManager->Update();
    if (g_pAIHandler)
    {
        // The music rises with the enemies near the first player's soldier.
        g_pAIHandler->m_NearbyRange = NEARBY_ENEMY_RANGE;
        g_pAIHandler->Update();
        // The two tests add up: two enemies near raise the first event only, four raise both. They
        // are raised again every frame while the enemies stay near.
        if (g_pSoundManager && g_pAIHandler->m_NearbyEnemies > 0)
            g_pSoundManager->musicIntensity.AddEvent(MUSIC_EVENT_ENEMIES_NEAR);
        if (g_pSoundManager && g_pAIHandler->m_NearbyEnemies > 3)
            g_pSoundManager->musicIntensity.AddEvent(MUSIC_EVENT_MANY_ENEMIES_NEAR);
    }
    // Kept apart from the groups' Update above, so the callbacks find the dynamics, units and AI
    // already moved on by this frame.
    if (g_pParticleGroupManager)
        g_pParticleGroupManager->RunCallbacks();
    if (TheMarkerManager)
        TheMarkerManager->DecayWeights();
}

// The mission ends itself after a second of game time when nobody plays.
void RunUnattended()
{
    if (!IsOptionSet('u') || !g_pGameClock || g_pGameClock->m_Time <= UNATTENDED_MISSION_MS)
        return;
    // Stops the request once the mission has left state 0 or the end screen is up. Until then the
    // event goes to the level script every frame.
    if (g_CurrentScreenId == SCREEN_MISSION_END || !g_pMission || g_pMission->m_State != 0)
        return;
    // The level script decides its mission's end itself; with none the
    // mission completes.
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (callbacks && callbacks->LevelEvent)
        callbacks->LevelEvent(EVENT_MISSION_COMPLETE, nullptr);
    else if (!callbacks)
        g_pMission->SetState(MISSION_STATE_COMPLETED);
}

// The current screen's result; 0 when the frame goes on.
int32_t HandleScreenResult()
{
    CMissionSequence* sequence = g_pMissionSequence;
    // Tested before CheckMissionEnd, so the way to the main menu is taken before that call can
    // react to the completed mission. The flag is cleared as it is used, or the next completed
    // mission would leave the same way.
    if (g_pMission && g_pMission->m_State == MISSION_STATE_COMPLETED && g_ReturnToMainMenu)
    {
        // The level script asked for the main menu in place of the success
        // screens.
        g_ReturnToMainMenu = 0;
        // The sequence must name the front end before the state changes, because the shell stage
        // enters whatever the sequence names.
        sequence->SelectFrontEnd();
        AppState = APPSTATE_SHELL;
        return 1;
    }
    if (g_pMission)
        g_pMission->CheckMissionEnd();
    // The result is kept in the sequence, not in a local, because LevelFrame reads it after the
    // update to decide whether to draw.
    sequence->m_Request = processCurrentScreen();
    if (sequence->m_Request == SCREEN_RESULT_FRONT_END)
    {
        sequence->SelectFrontEnd();
        AppState = APPSTATE_SHELL;
        return 1;
    }
    ApplyScreenResult(sequence->m_Request);
    return 0;
}

// Black in both buffers while the level is about to end.
void RenderBlack()
{
    CRenderDevice* device = g_pRenderDevice;
    // Present moves on to the other buffer, so the second pass covers the one that still holds an
    // old picture.
    for (int32_t pass = 0; pass < 2; pass++)
    {
        device->BeginScene();
        device->Clear(1);
        device->SetDefaultViewport();
        drawScreenRect(0, 0, int32_t(device->GetWidth()), int32_t(device->GetHeight()), 0xFF000000u, 1);
        device->EndScene();
        device->Present();
    }
}
} // namespace

// Gives percentages, and shrinks only in a level on a screen narrower than 800. 640 by 480 gives
// 80 and 80; 720 by 576 gives 90 and 96. A height above 600 is divided by itself and gives 100. A
// zero or negative size gives 100 and 100, as the front end does.
SpriteLayerScale spriteLayerScale(int32_t width, int32_t height, int32_t inLevel)
{
    if (width < 800 && width > 0 && height > 0 && inLevel)
        return SpriteLayerScale{width * 100 / 800, height * 100 / (height > 600 ? height : 600)};
    return SpriteLayerScale{100, 100};
}

void SetSpriteScreenScale(CSpriteRender* sheet)
{
    if (!sheet)
        return;
    // Without a device the size falls back to 800 by 600, which means no scaling. Every
    // application state but the front end counts as being in a level.
    const int32_t width = g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 800;
    const int32_t height = g_pRenderDevice ? int32_t(g_pRenderDevice->GetHeight()) : 600;
    const SpriteLayerScale scale = spriteLayerScale(width, height, AppState != APPSTATE_FRONT_END);
    const bool scaled = scale.x != 100 || scale.y != 100;
    sheet->SetScales(scale.x, scale.y, scaled ? 1 : 0);
}

// Rebuilds the movie triggers' subjects from nothing each frame: the first player's unit, or null,
// and the active soldiers of the local side. The old list is cleared before the early return, so
// soldiers of an earlier frame do not stay in it when there is no object manager.
void UpdateMovieTriggerSubjects()
{
    CLocalPlayer* first =
        g_pPlayerManager && g_pPlayerManager->m_PlayerCount > 0 ? g_pPlayerManager->GetPlayer(0) : nullptr;
    SetTriggerPlayerObject(first ? first->m_pControlledUnit : nullptr);
    ClearTriggerPlayerObjects();
    // LocalSide is checked against the number of sides here, before it is used to pick the units
    // to walk through.
    if (!g_pHLOManager || LocalSide >= g_pHLOManager->sideCount)
        return;
    g_pHLOManager->ForEachActive(LocalSide, HLOTYPE_GRUNT,
                                 [](CHLO* soldier)
                                 {
                                     if (soldier->instance && !(soldier->instance->m_Flags & EIFLAG_20000))
                                         AddTriggerPlayerObject(soldier);
                                 });
}

// Answers 1 when the frame may be drawn and 0 when the level is to be left. Needs the player
// manager and the mission sequence, which are used without a test.
int32_t UpdateLevel()
{
    if (g_pInterfaceSheet)
    {
        // Menus use the sheet at full size; in play a small screen shrinks it. The scale is set
        // anew each frame, so a change between the two takes effect on the next update.
        if (IsMenuScreenActive())
            g_pInterfaceSheet->SetScales(100, 100, 0);
        else
            SetSpriteScreenScale(g_pInterfaceSheet);
    }
    UpdateEnvironmentMapMatrices();
    LayOutPlayerViewports();
    // Has to come before the players' update below, so that the stance keys are already suppressed
    // in the first frame back in play.
    NoteScreenChange();
    // Ticks before the systems below read their frame delta or the game time; later, they would
    // work with the previous frame's step.
    TickClocks();
    if (g_pSky)
        g_UnitViewDistance = g_pSky->GetFogEnd() - 500.0f;
    debugTextClear();
    InputUpdate();
    checkCheatModeSequence();
    // A crosshair shows only where this frame's sight line set a point.
    clearOverlayEntries();
    g_pPlayerManager->UpdateAll();
    // The pause key is the players' while one of them plays a unit; in a
    // level that gives none the menus keep it.
    g_MenusTakePauseControl = 1;
    for (int32_t i = 0; i < g_pPlayerManager->m_PlayerCount; i++)
        if (g_pPlayerManager->m_Players[i].m_pControlledUnit)
            g_MenusTakePauseControl = 0;
    keyProcessMappings(0);
    LevelCallbacks* callbacks = GetLevelCallbacks();
    // Runs before the test below, so a wait that ends in this frame lets the script go on at once.
    ScriptMessageWaitUpdate();
    // Spawn points, damage zones, the deadline and guard areas share the script's conditions: they
    // rest while a movie plays, while a message waits, once the mission has left state 0, and in a
    // level whose script has no update.
    if (callbacks && callbacks->LevelUpdate && g_pMission && g_pMission->m_State == 0 && !IsMoviePlaying() &&
        !ScriptMessageWaiting())
    {
        g_pLevelInformation->UpdateSpawnPoints();
        ApplyDamageZones();
        g_pLevelInformation->CheckDeadline();
        callbacks->LevelUpdate();
        UpdateGuardAreas();
    }
    UpdateTimedCallbacks();
    // Must come before the movie manager's update, so its triggers are tested against this frame's
    // units.
    UpdateMovieTriggerSubjects();
    if (g_pEMovieManager)
        g_pEMovieManager->Update();
    UpdateWorldSystems();
    if (g_pTerminal)
        g_pTerminal->Update();
    const float delta = GameFrameDelta();
    if (g_pScreenEffects)
        g_pScreenEffects->UpdatePlayerFade(delta, 0);
    for (CScreenEffects* effects : g_pViewScreenEffects)
        if (effects)
            effects->UpdatePlayerFade(delta, 0);
    if (KeyDown(KEY_LEFT_ALT) && KeyPressed(KEY_F4) && g_CurrentScreenId == SCREEN_IN_GAME)
        goToScreen(SCREEN_PAUSE);
    RunUnattended();
    // A 0 here skips the sound, cameras, sky and drawing for the frame, since the application is
    // already set to go to the shell stage.
    if (HandleScreenResult())
        return 0;
    // Called ahead of the camera updates below, so the listeners stand where the views were before
    // this frame moved them.
    UpdateSoundListenersAndMusic();
    for (int32_t i = 0; i < ViewportCount(); i++)
        UpdatePlayerCamera(i);
    WatchFirstPlayerUnit();
    if (g_pCameraManager)
        g_pCameraManager->UpdateCameras();
    if (g_pEnvironment)
        g_pEnvironment->UpdateAnimatedInstances();
    if (g_pSky)
        g_pSky->Update();
    return 1;
}

void LevelFrame()
{
    if (!UpdateLevel())
        return;
    // A quit request leaves out the drawing only; the frame rate meter still counts the frame.
    if (g_pMissionSequence->m_Request != SCREEN_RESULT_QUIT)
        RenderLevel(1);
    if (g_pFrameRateMeter)
        g_pFrameRateMeter->Update();
}

void UpdatePlayerCamera(int32_t viewport)
{
    if (CPlayerCamera* camera = GetViewportCamera(viewport))
        camera->Update();
}

void UpdateSoundListenersAndMusic()
{
    FVEC3 positions[4];
    FVEC3 angles[4];
    const int32_t count = ViewportCount();
    for (int32_t i = 0; i < count; i++)
    {
        // Without a camera manager the index is -1, which also keeps the two lookups below from
        // using the null manager. A view with no camera listens from the origin with zero angles.
        const int32_t shown = g_pCameraManager ? g_pCameraManager->GetViewportCamera(i) : -1;
        const FVEC3* position = shown >= 0 ? g_pCameraManager->GetCamera(shown) : nullptr;
        const FVEC3* viewAngles = shown >= 0 ? g_pCameraManager->GetViewAngles(shown) : nullptr;
        positions[i] = position ? *position : FVEC3(0.0f, 0.0f, 0.0f);
        angles[i] = viewAngles ? *viewAngles : FVEC3(0.0f, 0.0f, 0.0f);
    }
    SetSoundListeners(uint32_t(count), positions, angles);
    if (g_pSoundManager)
        g_pSoundManager->Update(g_SoundListeners.count, g_SoundListeners.positions, g_SoundListeners.angles);
}

namespace
{
// The frame's big explosion flashes white in every view near enough to see
// it, and the view's player feels it on his controller as strongly.
void FlashForBigExplosion(int32_t viewport, CScreenEffects* effects, const FVEC3& eye)
{
    // The explosion is only read here and not cleared, because this runs once per view;
    // RenderLevel clears it when all views are drawn.
    CExplosionManager* explosions = g_pExplosionManager;
    if (!explosions || !explosions->HasBigExplosion() || !effects)
        return;
    const float strength =
        effects->FlashForPoint(explosions->GetBigExplosionPosition(), FLASH_MS, 255, 255, 255, eye, 1);
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(viewport) : nullptr;
    // The rumble grows with the flash up to a limit: a strength of 25 gives 0.5, and 50 or more
    // gives 1. A cut-scene still flashes but does not shake the controller.
    if (strength > 0.0f && !CutSceneRuns() && player)
        player->PlayRumble(RUMBLE_EXPLOSION_FLASH, std::min(strength * 0.02f, 1.0f));
}

// The sun's lens flare, from the main light of the level, after the world's
// late pass; the view's effects draw it with their queued flares.
void DrawSunFlare(CScreenEffects* effects)
{
    const LightRecord* sun = g_pLights ? g_pLights->GetLight(g_pLights->GetSunLight()) : nullptr;
    if (!effects || !sun)
        return;
    const D3DVECTOR& d = sun->hardware.Direction;
    effects->DrawSunFlare(FVEC3(d.x, d.y, d.z), GameFrameDelta());
}
} // namespace

// Draws the world for one view with the global camera. The caller must first set the rectangle and
// camera for the same viewport, and must have begun the scene. Render states carry over from one
// pass to the next, so moving a pass also changes the blending and alpha test it is drawn with.
void RenderView(int32_t viewport)
{
    CRenderDevice* device = g_pRenderDevice;
    CCamera* camera = g_pCamera;
    CEnvironment* environment = g_pEnvironment;
    if (!device || !camera || !environment)
        return;
    s_RenderedView = viewport;
    // The far plane follows the fog, as nothing shows beyond its end. A fog end of 0 leaves the
    // distance alone, because a far plane at 0 would leave no depth to draw.
    if (g_pSky && g_pSky->GetFogEnd() > 0.0f)
        camera->SetFarDistance(g_pSky->GetFogEnd());
    // Opens the queues that FlushRenderQueues draws further down; what is to be queued for this
    // view has to come between the two.
    environment->BeginRenderQueues();
    if (g_pLights)
        g_pLights->Update(&camera->GetForward(), &camera->GetPosition());
    device->SetAlphaBlend(1);
    device->SetAlphaTest(1, 8);
    environment->Render();
    // The corpses are drawn opaque: blending and the alpha test go off for them and come back on
    // afterwards.
    device->SetAlphaBlend(0);
    device->SetAlphaTest(0, 8);
    device->SetBilinearFilter(1);
    if (g_pCorpseManager)
        g_pCorpseManager->DrawAll();
    device->SetAlphaBlend(1);
    device->SetAlphaTest(1, 8);
    if (g_pOptionalOrderTable)
    {
        device->SetAlphaBlend(0);
        g_pOptionalOrderTable->Flush();
    }
    if (g_pDecalManager)
        g_pDecalManager->RenderAll();
    device->SetSpecular(0);
    environment->UpdateGlows(camera->GetPosition(), viewport);
    environment->FlushRenderQueues();
    // The index test protects the array. A view beyond it gets null, which the flare and flash
    // helpers accept and the overlay test below checks.
    CScreenEffects* effects = viewport < VIEWPORT_EFFECTS ? g_pViewScreenEffects[viewport] : nullptr;
    DrawSunFlare(effects);
    device->SetRenderMode(RENDER_MODE_SHADOW);
    device->SetLighting(0);
    device->RenderShadowPass();
    camera->ResetObjectMatrix();
    camera->ApplyObjectMatrix();
    FlashForBigExplosion(viewport, effects, camera->GetPosition());
    if (effects && (environment->m_EnvFlags & ENVFLAG_VIEW_OVERLAYS) &&
        (g_CurrentScreenId == SCREEN_IN_GAME || CutSceneRuns()))
        effects->Render(GameFrameDelta());
    environment->SetView(viewport, *camera);
}

// Tells code called during a world pass which view is being drawn. After the passes it keeps the
// last view until the next one starts.
int32_t GetRenderedView()
{
    return s_RenderedView;
}

// Walks the views a second time, after all world passes are done, so each view's rectangle and
// camera must be set again here.
void DrawPlayerViewOverlays()
{
    for (int32_t i = 0; i < ViewportCount(); i++)
    {
        SetViewportRectangle(i);
        SelectViewportCamera(i);
        // The goggles' green noise over a view whose night vision is on.
        if (CScreenEffects* effects = i < VIEWPORT_EFFECTS ? g_pViewScreenEffects[i] : nullptr;
            effects && effects->GetNightVision())
            effects->DrawNightVisionOverlay(g_pEnvironment ? int32_t(g_pEnvironment->m_EnvFlags) : 0,
                                            g_pSky ? g_pSky->GetHour() : 12.0f);
        // Only level indices 0 to 9 show the heads-up display, and it disappears while the game
        // clock is stopped or screen switching is locked.
        if (g_pMission && g_pMission->m_LevelIndex >= 0 && g_pMission->m_LevelIndex <= 9 && GameClockRuns() &&
            !isScreenSwitchLocked())
            drawPlayerHud(i);
        // In a single view each pass would cover the whole screen, so further viewports would draw
        // over the first one.
        if (SingleView())
            break;
    }
    g_pPlayerManager->UpdateScreensAll();
}

void RenderLevel(int32_t drawWorld)
{
    if (IsMenuScreenActive())
    {
        RenderFrontEnd();
        return;
    }
    CRenderDevice* device = g_pRenderDevice;
    if (!device)
        return;
    // This exit must stay ahead of BeginScene below, because RenderBlack begins and ends scenes of
    // its own.
    if (AppState == APPSTATE_SHELL)
    {
        RenderBlack();
        return;
    }
    device->UpdateTextureScroll();
    device->BeginScene();
    LayOutPlayerViewports();
    const int32_t count = ViewportCount();
    if (g_pEnvironment)
        g_pEnvironment->m_ViewCount = count;
    // With drawWorld at 0 the world passes are left out, but overlays, texts and the current
    // screen are still drawn.
    if (drawWorld)
        for (int32_t i = 0; i < count; i++)
        {
            SetViewportRectangle(i);
            SelectViewportCamera(i);
            // The background takes the fog's colour, so geometry fading into the fog merges with
            // the empty space behind it. The colour must be set before the clear that uses it.
            if (g_pSky)
                device->SetClearColour(g_pSky->GetFogColour());
            device->Clear(1);
            CLocalPlayer* viewer = g_pPlayerManager ? g_pPlayerManager->GetPlayer(i) : nullptr;
            if (viewer)
                viewer->PreRender();
            // Night vision recolours the lights for the world pass only.
            CScreenEffects* effects = i < VIEWPORT_EFFECTS ? g_pViewScreenEffects[i] : nullptr;
            if (effects)
                effects->ApplyNightVisionLights();
            RenderView(i);
            if (effects)
                effects->RestoreNightVisionLights();
            if (g_pAIHandler)
                g_pAIHandler->DrawViewCones();
            if (viewer)
                viewer->PostRender();
            // The passes above switch these states back and forth, so they are set again for the
            // view's effects.
            device->SetZEnable(1);
            device->SetAlphaBlend(1);
            device->SetAlphaTest(1, 8);
            if (i < VIEWPORT_EFFECTS && g_pViewScreenEffects[i])
                g_pViewScreenEffects[i]->Update();
            if (g_CurrentScreenId == SCREEN_IN_GAME || CutSceneRuns())
                drawPlayerViewOverlay(g_pPlayerManager->GetPlayer(i));
            if (SingleView())
                break;
        }
    DrawPlayerViewOverlays();
    if (GameClockRuns() && g_pEmitterManager)
        g_pEmitterManager->DrawEmitters();
    if (g_pExplosionManager)
        g_pExplosionManager->ClearBigExplosion();
    // Waits until all views are drawn, so a light does not vanish between the first view and the
    // second of the same frame.
    if (g_pLights)
        g_pLights->CollectExpired();
    if (GameClockRuns())
        for (CTextTicker* ticker : g_pTextTicker)
            if (ticker)
                ticker->Update();
    device->SetDefaultViewport();
    // The screens and heads-up displays drawn over the whole screen place
    // each player's parts in his own view: the list keeps the players' views.
    LayOutPlayerViewports();
    if (CCamera* camera = g_pCamera)
    {
        // From here one projection over the whole screen replaces that of the last view, for the
        // world text and the layers after it.
        camera->SetViewport(device->GetViewport());
        camera->SetFov(70.0f, 8.0f, 6400.0f);
        camera->ApplyProjection();
    }
    if (g_pWorldText)
        g_pWorldText->Render();
    if (g_pTerminal && isGameViewScreen())
        g_pTerminal->Render();
    if (g_pScreenEffects)
        g_pScreenEffects->Update();
    if (g_pScreenText)
        g_pScreenText->Draw();
    DrawScriptMessages(g_pMediumFont);
    if (AppState == APPSTATE_IN_LEVEL)
    {
        renderCurrentScreen();
        device->SetZEnable(1);
        device->SetZWrite(1);
        if (g_pFadeMessages)
            g_pFadeMessages->Draw();
        if (!isScreenSwitchLocked() && g_CurrentScreenId == SCREEN_IN_GAME)
            drawPlayersStateText();
    }
    else
    {
        device->Clear(1);
        // The notice blinks with the game time, half a second on and half a second off: at 2300 ms
        // the remainder is 300 and it shows, at 2700 it is 700 and it does not.
        if (g_pGameClock && g_pGameClock->m_Time % 1000 < 500)
            debugTextPrintf("Rendering OFF...\n");
    }
    g_pFeEffects->Update();
    device->EndScene();
    device->Present();
    // The same condition as in TickClocks, so each saved picture stands for one fixed step of the
    // cut-scene. The number is padded to six digits, which keeps the files in order by name.
    if (IsOptionSet('e') && CutSceneRuns())
    {
        char name[64];
        std::snprintf(name, sizeof name, "c:\\Scratch\\Screen%06u.bmp", s_ScreenshotNumber++);
        device->SaveScreenshot(name);
    }
}
