// The script functions that take control from the local players and give it
// back, run the letter box, flash and fades, switch the AI, test the skip
// keys, and put the game into a scripted sequence and out of it again: the
// world frozen round the sequence's actors, thawed, and the level script told
// that the sequence ended.

#include "script/CutSceneControl.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "movie/CutSceneEnd.h"
#include "movie/EMovie.h"
#include "movie/TimedCallbackRing.h"
#include "render/lights/DecalManager.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/FadeMessages.h"
#include "render/text/TextTicker.h"
#include "rules/RuleSet.h"
#include "script/ScriptActors.h"
#include "script/ScriptFuncs.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptMessages.h"
#include "script/ScriptWorld.h"
#include "sound/SoundManager.h"
#include "units/AIHandler.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/WorldGlobals.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

// Switches the game into a scripted sequence and back by changing the clock, screen lock, AI,
// cut-scene environment flag and the players' units together. Script_StartCutScene and
// StartCutSceneOnRealClock go in; Script_MovieEnd, Script_StopCutScene and
// Script_EndCutSceneCameras come out, the first two through RestoreGameAfterCutSceneSteps. The
// freeze marks the instance of an object it switches off, and the thaw wakes only marked objects,
// so what was inactive before stays so. SavedPlayerUnits carries the players' units from the loss
// of control to its return.
int32_t UnitsFrozenForCutScene = 0;
namespace
{
// 1 from a sequence's start (screens locked, AI off) to its end.
int32_t s_SequenceHeld = 0;
} // namespace
int32_t PlayerViewportsShown = 1;
uint32_t SkipTime = 0;

namespace
{
constexpr uint32_t ENVFLAG_CUT_SCENE = 0x1;
// The instance of an object that exists for a scripted sequence, and of one
// the sequence's freeze switched off.
constexpr uint32_t EIFLAG_CUT_SCENE_ACTOR = EIFLAG_20000;
constexpr uint32_t EIFLAG_CUT_SCENE_FROZEN = 0x40000;
constexpr int32_t SCREEN_CUT_SCENE = 42;
constexpr int32_t SCREEN_IN_GAME = 19;
constexpr int32_t CONTROL_MODE_DIRECT = 2;
constexpr int32_t PENDING_ACTION_CLEAR = 3;
constexpr int32_t RULE_ANIM_FINISHED = 72;
constexpr int32_t KEY_ESCAPE = 1;

// The count is also capped at SCRIPT_SAVED_PLAYER_UNITS because callers use i to index
// SavedPlayerUnits; a player past the cap is not visited.
template <class F> void ForEachPlayer(F function)
{
    if (!g_pPlayerManager)
        return;
    for (int32_t i = 0; i < g_pPlayerManager->m_PlayerCount && i < SCRIPT_SAVED_PLAYER_UNITS; ++i)
        function(i, g_pPlayerManager->m_Players[i]);
}

// ForEachHLO takes a plain callback and a context pointer, so a lambda without captures gets the
// address of function and calls through it. That address belongs to this call's own parameter and
// is valid only until ForEveryObject returns.
template <class F> void ForEveryObject(F function)
{
    if (!g_pHLOManager)
        return;
    g_pHLOManager->ForEachHLO(
        -1,
        [](CHLO* object, void* context)
        {
            (*static_cast<F*>(context))(object);
            return 0;
        },
        &function, 1);
}

// The soldiers' word has the opposite sense to the two handler flags: on = 1 stores 0 there. It is
// written even when there is no AI handler.
void SetAI(int32_t on)
{
    if (g_pAIHandler)
    {
        g_pAIHandler->SetOwnSideAIFlag(on);
        g_pAIHandler->SetOtherSidesAIFlag(on);
    }
    g_GruntAIDisabledWord = on ? 0 : 1;
}

void SetCutSceneFlag(int32_t on)
{
    if (!g_pEnvironment)
        return;
    if (on)
        g_pEnvironment->m_EnvFlags |= ENVFLAG_CUT_SCENE;
    else
        g_pEnvironment->m_EnvFlags &= ~ENVFLAG_CUT_SCENE;
}

void ResetAICursors()
{
    if (g_pAIHandler)
        g_pAIHandler->ResetCursors();
}

// A null clock leaves the cameras on the clock they already had.
void SetMovieCameraClock(CGameClock* clock)
{
    if (g_pCameraManager && clock)
        g_pCameraManager->SetClock(clock);
}

void EmptyTickers()
{
    for (CTextTicker* ticker : g_pTextTicker)
        if (ticker)
            ticker->Clear();
}

void DeactivatePooledCorpses()
{
    // Both the link and the manager it returns may be null, and either case means there is nothing
    // to do.
    if (CCorpseManager* corpses = g_ImpactLinks.corpseManager ? g_ImpactLinks.corpseManager() : nullptr)
        corpses->DeactivateAll();
}

// Viewport 0 back on camera 0, the lens flare dark and every camera in use
// at its start.
void ResetCamerasToGame()
{
    if (!g_pCameraManager)
        return;
    g_pCameraManager->ClearViewport(0);
    g_pCameraManager->ActivateCamera(0, 0);
    if (g_pScreenEffects)
        g_pScreenEffects->ResetLensFlare();
    g_pCameraManager->ResetAllCameras();
}

void TellScriptCutSceneEnded(intptr_t a, intptr_t b)
{
    if (!g_GameCalls.levelScriptBound())
        return;
    // The braces zero the whole struct, so a field other than first and second reaches the script
    // as 0. The event gets the address of this local, which is gone after the call.
    EventCutsceneEndedArgs args{};
    args.first = a;
    args.second = b;
    g_GameCalls.levelEvent(EVENT_CUTSCENE_ENDED, reinterpret_cast<int32_t*>(&args));
}

void FreezeObjectForCutScene(CHLO* object)
{
    // An object that is already off leaves before it can be marked, which is how the thaw tells it
    // from one that the freeze switched off.
    if (!object->IsActive())
        return;
    if (object->instance && (object->instance->m_Flags & EIFLAG_CUT_SCENE_ACTOR))
    {
        object->SetActive(1);
        return;
    }
    object->SetActive(0);
    if (object->instance)
        object->instance->m_Flags |= EIFLAG_CUT_SCENE_FROZEN;
}

} // namespace

// The movement rules give the action that follows once the current one's animation is finished; a
// negative entry means there is none and the action is kept. A soldier in a vehicle only loses his
// pending action.
void EndScriptedAction(CHLOGrunt* soldier)
{
    soldier->SetPendingAction(nullptr, PENDING_ACTION_CLEAR);
    if (soldier->vehicle || !g_pMovementRules)
        return;
    const int32_t next = g_pMovementRules->GetEntry(RULE_ANIM_FINISHED, soldier->action);
    if (next >= 0)
        soldier->SetAction(next);
}

// An object that is no actor is woken if it bears the freeze mark and is still off; the mark is
// cleared with it, so a second pass does not wake it again. An actor exists only for the sequence,
// so it goes the other way: its scripted animation is ended first and then it is switched off.
void UnfreezeObjectAfterCutScene(CHLO* object)
{
    CEnvInstance* instance = object->instance;
    if (!instance || !(instance->m_Flags & EIFLAG_CUT_SCENE_ACTOR))
    {
        if (instance && (instance->m_Flags & EIFLAG_CUT_SCENE_FROZEN) && !object->IsActive())
        {
            instance->m_Flags &= ~EIFLAG_CUT_SCENE_FROZEN;
            object->SetActive(1);
        }
        return;
    }
    if (object->type == HLOTYPE_VEHICLE)
        StopVehicleCutSceneAnimation(object);
    else if (object->type == HLOTYPE_GRUNT)
        EndScriptedAction(static_cast<CHLOGrunt*>(object));
    if (object->IsActive())
        object->SetActive(0);
}

// Runs at both ends of a sequence, from Script_StartCutScene and from
// RestoreGameAfterCutSceneSteps, so that effects of the game do not hang in the sequence nor those
// of the sequence in the game. Each manager is optional. Emitters are not cleared but have their
// enabled state restored.
void ClearWorldEffects()
{
    if (g_pTrailManager)
        g_pTrailManager->KillAll();
    if (g_pParticleGroupManager)
        g_pParticleGroupManager->Clear();
    if (g_pDecalManager)
        g_pDecalManager->Clear();
    DeactivatePooledCorpses();
    if (g_pParticleSystem)
        g_pParticleSystem->Clear();
    if (g_pExplosionManager)
        g_pExplosionManager->Clear();
    if (g_pEmitterManager)
        g_pEmitterManager->RestoreEnabled();
    if (g_pScreenEffects)
        g_pScreenEffects->ClearMessage();
    EmptyTickers();
}

// A player with no saved unit is made active and keeps what it holds. The saved entries are not
// cleared here, which lets Script_MovieEnd call this a second time after the views are set up.
void GiveSavedUnitsBack()
{
    ForEachPlayer(
        [](int32_t i, CLocalPlayer& player)
        {
            player.m_Active = 1;
            if (SavedPlayerUnits[i])
                player.SetControlledUnit(SavedPlayerUnits[i]);
        });
}

// The part of the way back that Script_MovieEnd and Script_StopCutScene share. It neither thaws
// objects nor starts the game clock; that is left to the callers. The screen lock is lifted before
// goToScreen at the end, the reverse of Script_StartCutScene, which changes the screen and then
// locks it.
void RestoreGameAfterCutSceneSteps()
{
    s_SequenceHeld = 0;
    ClearWorldEffects();
    g_GameCalls.setScreenSwitchLocked(0);
    SetAI(1);
    SetCutSceneFlag(0);
    ResetCamerasToGame();
    for (CScreenEffects* effects : g_pViewScreenEffects)
        if (effects)
            effects->SetNightVisionFlag(0);
    if (g_pFadeMessages)
        g_pFadeMessages->RemoveAll();
    ClearScriptMessage();
    // The satellite overlay and both timed images go with the players' views.
    g_CutSceneEndCalls.resetPlayerViews();
    EmptyTickers();
    GiveSavedUnitsBack();
    if (g_pScreenEffects)
        g_pScreenEffects->SetBlackout(0);
    SetMasterVolumeNow(1.0f);
    g_GameCalls.goToScreen(SCREEN_IN_GAME);
}

// For a sequence played while the game clock stands still. The movie cameras move to the interface
// clock, since on the stopped game clock they would not advance. Unlike Script_StartCutScene it
// neither clears the world effects nor changes the screen.
void StartCutSceneOnRealClock(int32_t freeze)
{
    s_SequenceHeld = 1;
    if (g_pGameClock)
        g_pGameClock->SetRunning(0);
    SetMovieCameraClock(g_pInterfaceClock);
    g_GameCalls.setScreenSwitchLocked(1);
    SetAI(0);
    SetCutSceneFlag(1);
    if (freeze == 1)
        ForEveryObject(FreezeObjectForCutScene);
    ResetAICursors();
}

int32_t CutSceneFlagSet()
{
    // The & binds tighter than && and the whole condition is tested before ?:, so the result is 1
    // or 0 and not the raw bit.
    return g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE) ? 1 : 0;
}

// A level that stops in the middle of a sequence takes none of it into the
// next: the screen switch is unlocked, the soldiers' AI word cleared and the
// game clock left running.
void EndInterruptedCutScene()
{
    // After a sequence that ended in the ordinary way this is 0, and the lock, the AI word and the
    // clock are left as the level has them.
    if (!s_SequenceHeld)
        return;
    s_SequenceHeld = 0;
    g_GameCalls.setScreenSwitchLocked(0);
    g_GruntAIDisabledWord = 0;
    if (g_pGameClock)
        g_pGameClock->SetRunning(1);
    if (g_pCameraManager)
        g_pCameraManager->SetClock(g_pGameClock);
}

// Brings what the script functions keep between calls back to its starting values. It includes the
// message state, so the message box is computed anew from the current screen size.
void ResetScriptPresentationState()
{
    EndInterruptedCutScene();
    ResetScriptMessageState();
    UnitsFrozenForCutScene = 0;
    PlayerViewportsShown = 1;
    ResetSkyRecords();
    ReleaseWorldBuffer();
    ResetScriptKeyFrameTable();
    ResetScriptMovieVersion();
    RestoreAnimFinishStates();
}

void InstallCutSceneControl()
{
    // Code that goes through g_GameCalls reaches the same function as the level scripts, so both
    // share SavedPlayerUnits.
    g_GameCalls.setPlayerControl = Script_SetPlayerControl;
}

// ---- Player control ----

// Taking control away twice keeps the unit of the first time: the second
// finds the players holding nothing and must not forget what they held.
extern "C" void Script_SetPlayerControl(int32_t on)
{
    ForEachPlayer(
        [on](int32_t i, CLocalPlayer& player)
        {
            player.m_Active = uint32_t(on);
            if (on == 0)
            {
                if (player.m_pControlledUnit)
                    SavedPlayerUnits[i] = player.m_pControlledUnit;
                player.SetControlledUnit(nullptr);
            }
            else if (SavedPlayerUnits[i])
                player.SetControlledUnit(SavedPlayerUnits[i]);
        });
}

// Sets only the active state and the control mode: 0 when on, CONTROL_MODE_DIRECT when off. Unlike
// Script_SetPlayerControl it neither takes nor saves the controlled unit.
extern "C" void Script_SetPlayersControlMode(int32_t on)
{
    ForEachPlayer(
        [on](int32_t, CLocalPlayer& player)
        {
            player.m_Active = uint32_t(on);
            player.SetControlMode(on ? 0 : CONTROL_MODE_DIRECT);
        });
}

// Every visited player gets the same unit. The unit a player held before is not saved here, though
// one saved earlier by Script_SetPlayerControl stays on record. An unknown id is logged and
// changes nothing.
extern "C" void Script_HeadCamOn(HLOID unit)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(unit) : nullptr;
    if (!object)
    {
        LogWarning("HeadCamOn", "no object has id %d", int(unit));
        return;
    }
    ForEachPlayer(
        [object](int32_t, CLocalPlayer& player)
        {
            if (g_pCameraManager)
                g_pCameraManager->ActivateCamera(0, g_pCameraManager->GetViewportCamera(0));
            player.SetControlledUnit(object);
            if (player.m_pCamera)
                player.m_pCamera->SetMode(PLAYER_CAMERA_FOLLOW);
            player.RequestFirstPersonView();
        });
}

// The id is ignored: all visited players lose their unit, whichever it was, and end inactive.
// SavedPlayerUnits is untouched, so Script_SetPlayerControl(1) can still hand back a unit saved
// earlier.
extern "C" void Script_HeadCamOff(HLOID)
{
    ForEachPlayer(
        [](int32_t, CLocalPlayer& player)
        {
            player.EndScopeView();
            player.m_Active = 0;
            player.SetControlMode(CONTROL_MODE_DIRECT);
            player.SetControlledUnit(nullptr);
        });
}

// ---- Letter box, flash and fades ----

extern "C" void Script_EnableLetterBox()
{
    // Option 'u' stops the bars from being switched on only; Script_DisableLetterBox works with or
    // without it.
    if (!IsOptionSet('u') && g_pScreenEffects)
        g_pScreenEffects->SetBlackout(1);
}

extern "C" void Script_DisableLetterBox()
{
    if (g_pScreenEffects)
        g_pScreenEffects->SetBlackout(0);
}

// A flash of no length is refused: it would cover nothing and its curve
// divides by the duration.
extern "C" void Script_FlashScreen(float duration, int32_t red, int32_t green, int32_t blue)
{
    LogInfo("FlashScreen", "flashscreen called at %u",
            unsigned(g_pInterfaceClock ? g_pInterfaceClock->m_Time : 0));
    // The limit is 1 and not 0 because the duration is cut to a whole number: 0.9 would become 0.
    // Written as a negated >=, the test also refuses NaN, which a plain duration < 1.0f would let
    // through.
    if (!(duration >= 1.0f) || !g_pScreenEffects)
        return;
    g_pScreenEffects->Flash(int32_t(duration), red, green, blue);
}

extern "C" void Script_FadeScreenUp(float duration, int32_t red, int32_t green, int32_t blue)
{
    // Zero, negative and NaN durations all become 0, and so does 0.9 through the conversion.
    // Unlike the flash, a fade of length 0 is still passed on.
    if (g_pScreenEffects)
        g_pScreenEffects->FadeInFromColour(duration > 0.0f ? int32_t(duration) : 0, red, green, blue);
}

extern "C" void Script_FadeScreenDown(float duration, int32_t red, int32_t green, int32_t blue)
{
    if (g_pScreenEffects)
        g_pScreenEffects->FadeOutToColour(duration > 0.0f ? int32_t(duration) : 0, red, green, blue);
}

// ---- AI and skip keys ----

extern "C" void Script_EnableAI()
{
    SetAI(1);
}

extern "C" void Script_DisableAI()
{
    SetAI(0);
}

namespace
{
// Notes the game time of the skip, or 0 without a game clock, and then resets the players' input
// so that the press just used is not left over for the next test.
void AcceptSkip()
{
    SkipTime = g_pGameClock ? g_pGameClock->m_Time : 0;
    ResetPlayerInput();
}
} // namespace

// Option 'u' counts as a key that is always pressed, so with it each call accepts a skip.
// Otherwise the cancel or pause control of any visited player is enough; once one is found the
// remaining players are no longer tested.
extern "C" int32_t Script_IsSkipPressed()
{
    int32_t pressed = IsOptionSet('u') ? 1 : 0;
    ForEachPlayer(
        [&pressed](int32_t, CLocalPlayer& player)
        {
            if (!pressed)
                pressed = player.TestControlPressed(CONTROL_MOVIE_CANCEL) ||
                          player.TestControlPressed(CONTROL_PAUSE);
        });
    if (!pressed)
        return 0;
    AcceptSkip();
    return 1;
}

// Looks for the release of the key or button, not the press, and reads the keyboard and mouse
// directly instead of the players' mapped controls. Option 'u' answers 1 here too.
extern "C" int32_t Script_IsCancelKeyOrClickReleased()
{
    if (!IsOptionSet('u') && !KeyReleased(KEY_ESCAPE) && !MouseButtonReleased(0))
        return 0;
    AcceptSkip();
    return 1;
}

// ---- The scripted sequence ----

// The game clock runs through a sequence played on it: the sequence's
// timed events and the missions' own timers need it.
extern "C" void Script_StartCutScene(int32_t freeze)
{
    s_SequenceHeld = 1;
    ClearWorldEffects();
    if (g_pGameClock)
        g_pGameClock->SetRunning(1);
    // The screen is changed before the lock is set; the other way round the switch would already
    // be locked when goToScreen is called.
    g_GameCalls.goToScreen(SCREEN_CUT_SCENE);
    g_GameCalls.setScreenSwitchLocked(1);
    SetAI(0);
    SetCutSceneFlag(1);
    if (freeze == 1)
    {
        ForEveryObject(FreezeObjectForCutScene);
        // Tells Script_MovieEnd that there is something to thaw. A freeze value other than 1
        // leaves the objects running and this word as it was.
        UnitsFrozenForCutScene = 1;
    }
    ResetAICursors();
}

// Runs the shared steps first, then thaws, restarts the clock and rebuilds the views. The two
// arguments are not used here, only passed on to the script's event.
extern "C" void Script_MovieEnd(intptr_t a, intptr_t b)
{
    RestoreGameAfterCutSceneSteps();
    if (g_pDecalManager)
        g_pDecalManager->Clear();
    if (UnitsFrozenForCutScene == 1)
    {
        ForEveryObject(UnfreezeObjectAfterCutScene);
        UnitsFrozenForCutScene = 0;
    }
    DeactivatePooledCorpses();
    if (g_pGameClock)
        g_pGameClock->SetRunning(1);
    // Undoes the change to the interface clock made by StartCutSceneOnRealClock or
    // Script_FreezeGameClock.
    SetMovieCameraClock(g_pGameClock);
    // Has to follow the thaw: ShowObjectTreeCallback passes over inactive objects, so one still
    // frozen would not be shown.
    ForEveryObject(ShowObjectTreeCallback);
    if (g_pSoundManager)
        g_pSoundManager->StopAllEffects();
    g_GameCalls.restoreGameViews();
    // Setting the views up again hands player 0 the squad's first soldier;
    // a player whose own unit was kept gets that one.
    GiveSavedUnitsBack();
    // Sent after the units, clock and views are back, so that the script's handler acts on the
    // running game and not on the sequence.
    TellScriptCutSceneEnded(a, b);
    if (!IsOptionSet('u'))
        RestoreSkyBackup();
    ResetAICursors();
}

// The end of a sequence that only moved the cameras. It ends the rest of
// the sequence too: the cut-scene flag, the screen lock and the cut-scene
// screen would otherwise outlive it and leave the players without a game.
extern "C" void Script_EndCutSceneCameras(ScriptMovie* movie, intptr_t b)
{
    // Read before SetCutSceneFlag(0) below clears the flag; read later it would be 0 every time
    // and the choice of screen would lose it.
    const int32_t sequenceRan = CutSceneFlagSet();
    ResetCamerasToGame();
    Script_ClearCameraEvents(movie);
    if (g_pScreenEffects)
        g_pScreenEffects->SetBlackout(0);
    SetAI(1);
    Script_SetPlayerControl(1);
    SetCutSceneFlag(0);
    g_GameCalls.setScreenSwitchLocked(0);
    s_SequenceHeld = 0;
    // A camera move played during ordinary play, with neither the flag nor the cut-scene screen,
    // leaves the current screen alone.
    if (sequenceRan || g_CurrentScreenId == SCREEN_CUT_SCENE)
        g_GameCalls.goToScreen(SCREEN_IN_GAME);
    TellScriptCutSceneEnded(reinterpret_cast<intptr_t>(movie), b);
}

// With a movie, only the events filed under its key are removed; null removes the cut-scene events
// of all movies. The pointer is read as a CEMovie without a check, so it must really be one.
extern "C" void Script_ClearCameraEvents(ScriptMovie* movie)
{
    if (!g_pTimedCallbackRing)
        return;
    if (movie)
        g_pTimedCallbackRing->RemoveCutSceneEventsByKey(reinterpret_cast<const CEMovie*>(movie)->m_Key);
    else
        g_pTimedCallbackRing->RemoveAllCutSceneEvents();
}

// Differs from ClearWorldEffects in both directions: it leaves the particle system, decals,
// explosions, emitters and tickers alone, but also clears the timed callbacks and stops the sound
// effects.
extern "C" void Script_ResetWorldEffects()
{
    if (g_pTrailManager)
        g_pTrailManager->KillAll();
    if (g_pParticleGroupManager)
        g_pParticleGroupManager->Clear();
    if (g_pTimedCallbackRing)
        g_pTimedCallbackRing->Clear();
    DeactivatePooledCorpses();
    if (g_pSoundManager)
        g_pSoundManager->StopAllEffects();
    if (g_pScreenEffects)
        g_pScreenEffects->ClearMessage();
}

// Ends a sequence without sending EVENT_CUTSCENE_ENDED, unlike Script_MovieEnd. The thaw goes by
// the flags on each instance and does not ask UnitsFrozenForCutScene.
extern "C" void Script_StopCutScene()
{
    ForEveryObject(UnfreezeObjectAfterCutScene);
    RestoreGameAfterCutSceneSteps();
    PlayerViewportsShown = 1;
    ResetAICursors();
}

extern "C" void Script_UnfreezeAllUnits()
{
    ForEveryObject(UnfreezeObjectAfterCutScene);
}

extern "C" void Script_SetPlayerViewports(int32_t value)
{
    PlayerViewportsShown = value;
}

// ---- Game clock freeze ----

extern "C" void Script_FreezeGameClock(int32_t hide)
{
    if (g_pGameClock)
        g_pGameClock->SetRunning(0);
    // The interface clock keeps the movie cameras moving while the game clock is held.
    SetMovieCameraClock(g_pInterfaceClock);
    if (hide == 1)
        ForEveryObject(HideObjectTreeCallback);
}

extern "C" void Script_UnfreezeGameClock()
{
    if (g_pGameClock)
        g_pGameClock->SetRunning(1);
    SetMovieCameraClock(g_pGameClock);
    // Runs whether or not the freeze was asked to hide anything, as no record is kept of that.
    ForEveryObject(ShowObjectTreeCallback);
}

// Hides the instances of active own-side objects, leaving features and destructibles in view. The
// objects stay active, so this is separate from the sequence's freeze and sets no mark.
void HideObjectTreeCallback(CHLO* object)
{
    if (object->IsOwnSide() && object->type != HLOTYPE_FEATURE && object->type != HLOTYPE_DESTRUCTIBLE &&
        object->IsActive() && object->instance)
        object->instance->HideTree();
}

// There is no test of the type here, so features and destructibles, which are not hidden above,
// are covered too. Actors are left out, so that the end of a sequence does not bring them into
// view.
void ShowObjectTreeCallback(CHLO* object)
{
    if (object->IsOwnSide() && object->IsActive() && object->instance &&
        !(object->instance->m_Flags & EIFLAG_CUT_SCENE_ACTOR))
        object->instance->ShowTree();
}
