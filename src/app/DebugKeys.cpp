// The debug key table: developer commands for displays, the camera, time,
// units and the mission, registered on the key-mapping list at start-up.
// Group 0 rows fire only while the debug mappings are active (LSHIFT+/ flips
// them); "always" rows (group 1) fire whenever the list is processed.

#include "app/DebugKeys.h"

#include "Screens/FrontEnd.h"
#include "Screens/ProfilerOverlay.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/SoldierMenu.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Profile.h"
#include "anim/AnimInstance.h"
#include "app/DataTables.h"
#include "app/GameSystem.h"
#include "app/Loader.h"
#include "dynamics/RagDollDynObject.h"
#include "game/GameOptions.h"
#include "game/controls/Cheat.h"
#include "game/controls/ControlMapper.h"
#include "game/controls/KeyMappings.h"
#include "game/mission/GuardAreas.h"
#include "game/mission/Mission.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "movie/MoviePause.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "render/text/Terminal.h"
#include "script/LevelScriptInterface.h"
#include "script/ScriptFunctionTable.h"
#include "sound/SoundManager.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/Sky.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace
{
constexpr int32_t SCREEN_GAME = 19;
constexpr int32_t SCREEN_BRIEFING = 25;

// What the debug keys switch that nothing else in the game reads.
struct DebugState
{
    int32_t timeSteps = 0;
    int32_t routeMarkerDisplay = 0;
    int32_t routeMarkerGoSlowMode = 0;
    // -1 means no camera is remembered; ToggleCameraState then leaves the viewport's camera as it
    // is.
    int32_t rememberedCamera = -1;
} s_State;

// Flags the table flips and nothing reads (the developers' displays of
// collision spheres, octree nodes, health bars and so on).
int32_t s_IdleFlags[16] = {};

// Follows currentLocalPlayer, which JumpToNextLocalPlayer moves on, so the keys built on this act
// on whichever player was chosen last.
CLocalPlayer* CurrentPlayer()
{
    return g_pPlayerManager ? g_pPlayerManager->GetPlayer(currentLocalPlayer) : nullptr;
}

// The current local player's soldier; null without one.
CHLOGrunt* ControlledSoldier()
{
    CLocalPlayer* player = CurrentPlayer();
    return player ? player->GetSoldier() : nullptr;
}

// Stays with player 0 whatever currentLocalPlayer says, so the camera keys and the soldier keys
// can address different players.
CPlayerCamera* ViewportCamera0()
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    return player ? player->m_pCamera : nullptr;
}

// Taken from the interface clock rather than the game clock, whose scale these keys change.
// Without the clock the step is 0 and the held keys that use it change nothing.
float RealFrameDelta()
{
    return g_pInterfaceClock ? g_pInterfaceClock->GetFrameDelta() : 0.0f;
}

// Visits sides 0 to sides - 1. The cast to CHLOGrunt relies on the list being asked for
// HLOTYPE_GRUNT alone.
template <class F> void ForEachActiveSoldier(int32_t sides, F function)
{
    if (!g_pHLOManager)
        return;
    for (int32_t side = 0; side < sides; ++side)
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                     [&](CHLO* object) { function(static_cast<CHLOGrunt*>(object)); });
}

// Every firearm of every side, active or not.
template <class F> void ForEachFirearm(F function)
{
    if (!g_pHLOManager)
        return;
    // Each object is tested as an item first, and only one that reports itself a firearm is cast
    // to CHLOWeapon.
    for (int32_t side = 0; side < g_pHLOManager->sideCount; ++side)
        for (CHLO* list : {g_pHLOManager->GetFirstActive(side, HLOTYPE_WEAPON),
                           g_pHLOManager->GetFirstInactive(side, HLOTYPE_WEAPON)})
            for (CHLO* object = list; object; object = object->next)
                if (static_cast<CHLOItem*>(object)->IsFirearm())
                    function(static_cast<CHLOWeapon*>(object));
}

void SetAllDoors(int32_t closed)
{
    if (!g_pHLOManager)
        return;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_DOOR,
                                       [closed](CHLO* object)
                                       {
                                           auto* door = static_cast<CHLODoor*>(object);
                                           // A door already in motion is left to finish, so one
                                           // press may not bring every door to the same state.
                                           if (!(door->doorFlags & DOOR_MOVING))
                                               door->SetClosed(closed);
                                       });
}

void OpenAllDoors()
{
    SetAllDoors(0);
}

void CloseAllDoors()
{
    SetAllDoors(1);
}

void ToggleLighting()
{
    if (g_pEnvironment)
        g_pEnvironment->m_RenderOptions ^= 0x80u;
}

void ToggleSensesDisplay()
{
    if (g_pAIHandler)
        g_pAIHandler->m_ViewConeDisplay.master ^= 1;
}

void ToggleEnemySenseDisplay()
{
    if (g_pAIHandler)
        g_pAIHandler->m_ViewConeDisplay.otherSides ^= 1;
}

void TogglePlayerSenseDisplay()
{
    if (g_pAIHandler)
        g_pAIHandler->m_ViewConeDisplay.ownSide ^= 1;
}

void ToggleTimeSteps()
{
    // Refused on other screens, so the flag can change only while the game screen is up.
    if (g_CurrentScreenId != SCREEN_GAME)
        return;
    s_State.timeSteps ^= 1;
    // Switching the steps off must not leave the game held: this is the same call with which
    // ToggleTime lets time run again.
    if (!s_State.timeSteps && IsMoviePlaying())
        PauseGameForMovie(0, 0);
}

void ToggleInterface()
{
    // The lock is left alone while a fade is in progress.
    if (g_FadePhase == 0)
        setScreenSwitchLocked(!isScreenSwitchLocked());
}

void ToggleShadows()
{
    // Cycles the level 0, 1, 2 and back to 0, and only on a device with stencil bits.
    if (g_pRenderDevice && g_pRenderDevice->GetStencilBits())
        g_pRenderDevice->m_ShadowLevel = (g_pRenderDevice->m_ShadowLevel + 1) % 3;
}

void ToggleEnemyAI()
{
    if (!g_pAIHandler)
        return;
    // Switching off also makes the active soldiers drop their targets, so that none goes on acting
    // on one it had already picked. Switching on needs no such step.
    if (g_UnitOptions.otherSidesAI)
    {
        g_pAIHandler->SetOtherSidesAIFlag(0);
        ForEachActiveSoldier(HLO_SIDE_COUNT, [](CHLOGrunt* soldier) { soldier->ForgetTargets(); });
    }
    else
        g_pAIHandler->SetOtherSidesAIFlag(1);
}

void ToggleCameraState()
{
    CPlayerCamera* view = ViewportCamera0();
    if (!view || !g_pCameraManager)
        return;
    // Following to free: the viewport's camera is remembered for the way back before camera 0
    // replaces it, and automatic switching is turned off so that it does not take the view away
    // again.
    if (view->m_Mode == PLAYER_CAMERA_FOLLOW)
    {
        s_State.rememberedCamera = g_pCameraManager->GetViewportCamera(0);
        if (s_State.rememberedCamera >= 0)
            g_pCameraManager->ActivateCamera(0, 0);
        g_pCameraManager->SetAutoSwitching(0);
        view->SetMode(PLAYER_CAMERA_FREE);
        return;
    }
    CLocalPlayer* player = CurrentPlayer();
    // Following needs a unit to follow. Without one the view stays free and the remembered camera
    // is kept for a later press.
    if (!player || !player->m_pControlledUnit)
        return;
    if (s_State.rememberedCamera >= 0)
        g_pCameraManager->ActivateCamera(0, s_State.rememberedCamera);
    g_pCameraManager->SetAutoSwitching(1);
    // The target is set before the mode, so the camera has its unit by the time it starts to
    // follow.
    view->SetTarget(player->m_pControlledUnit);
    view->SetMode(PLAYER_CAMERA_FOLLOW);
    // Puts the field of view back to 70, whatever it was while the camera was free.
    g_pCameraManager->SetFieldOfView(view->m_CameraId, 70.0f);
}

// The free camera moves along one of the drawn view's axes.
void ScrollFreeCamera(const FVEC3& step)
{
    CPlayerCamera* view = ViewportCamera0();
    // Outside free mode the scroll keys do nothing.
    if (!view || view->m_Mode != PLAYER_CAMERA_FREE || !g_pCameraManager)
        return;
    const FVEC3* position = g_pCameraManager->GetCamera(view->m_CameraId);
    // The step is added to the current position in world space; the callers have already turned it
    // along a view axis.
    if (position)
        g_pCameraManager->SetPosition(view->m_CameraId, *position + step);
}

void ScrollUp()
{
    // The step is a quarter of the view's up vector for each call, not for each second.
    if (g_pCamera)
        ScrollFreeCamera(g_pCamera->GetUp() * 0.25f);
}

void ScrollLeft()
{
    if (g_pCamera)
        ScrollFreeCamera(g_pCamera->GetRight() * -0.25f);
}

void ScrollRight()
{
    if (g_pCamera)
        ScrollFreeCamera(g_pCamera->GetRight() * 0.25f);
}

void ScrollIn()
{
    // Uses the whole forward vector, so with axes of equal length a step in or out is four times a
    // step sideways or up.
    if (g_pCamera)
        ScrollFreeCamera(g_pCamera->GetForward());
}

void ScrollOut()
{
    if (g_pCamera)
        ScrollFreeCamera(g_pCamera->GetForward() * -1.0f);
}

void CorrectZones()
{
    ForEachActiveSoldier(HLO_SIDE_COUNT, [](CHLOGrunt* soldier) { soldier->UpdateGroundZone(10.0f); });
}

void ToggleWidescreen()
{
    if (g_pScreenEffects)
        g_pScreenEffects->ToggleBlackout();
    if (CPlayerCamera* view = ViewportCamera0())
        view->m_TargetDead ^= 1;
}

void IncreaseExperience()
{
    if (CHLOGrunt* soldier = ControlledSoldier())
    {
        // GetExpLevel includes the cheat's bonus, so it is taken off before the level is tested
        // and stored. With a stored level of 4 and a bonus of 2 it reports 6, and 5 is stored;
        // without the subtraction 7 would be stored and the bonus would become permanent.
        const int32_t level = soldier->GetExpLevel() - getCheatLevelBonus();
        if (level < 9)
            soldier->SetExpLevel(level + 1);
    }
}

void DecreaseExperience()
{
    if (CHLOGrunt* soldier = ControlledSoldier())
    {
        const int32_t level = soldier->GetExpLevel() - getCheatLevelBonus();
        // The floor is tested without the bonus too, so the stored level stays at 0 or above.
        if (level > 0)
            soldier->SetExpLevel(level - 1);
    }
}

void ToggleRouteMarkerGoSlowDisplay()
{
    // Three modes in turn: 0, 1, 2 and back to 0.
    s_State.routeMarkerGoSlowMode = (s_State.routeMarkerGoSlowMode + 1) % 3;
}

void ToggleRouteMarkerDisplay()
{
    s_State.routeMarkerDisplay ^= 1;
}

void ToggleTime()
{
    // One key both stops time and lets it run. When stopping, the second argument is 0 if bit 0 of
    // the environment's flags is set and 2 otherwise, which includes having no environment.
    if (IsMoviePlaying())
        PauseGameForMovie(0, 0);
    else
        PauseGameForMovie(1, g_pEnvironment && (g_pEnvironment->m_EnvFlags & 1u) ? 0 : 2);
}

void ToggleTargettingReverse()
{
    if (CLocalPlayer* player = CurrentPlayer())
        player->m_InvertJoystickPitch ^= 1;
}

void JumpToNextLocalPlayer()
{
    const int32_t count = g_pPlayerManager ? g_pPlayerManager->m_PlayerCount : 0;
    // Steps through the players and wraps: with three of them 0, 1, 2, 0. With no players, or no
    // manager, the index goes back to 0.
    currentLocalPlayer = count > 0 && currentLocalPlayer + 1 < count ? currentLocalPlayer + 1 : 0;
}

void ToggleTerminal()
{
    if (!g_pTerminal)
        return;
    g_pTerminal->m_Enabled = !g_pTerminal->m_Enabled;
}

// The sky's time of day moves by the real clock's step, one hour a second.
void MoveTimeOfDay(float sign)
{
    if (!g_pSky)
        return;
    float hours = g_pSky->GetHour() + sign * RealFrameDelta();
    // Passing an end jumps exactly to the other one and drops the overshoot: 23.99 plus a step of
    // 0.02 gives 0, not 0.01. Exactly 24 is kept until the next step.
    if (hours > 24.0f)
        hours = 0.0f;
    else if (hours < 0.0f)
        hours = 24.0f;
    g_pSky->SetTimeOfDay(hours);
}

void ShadowsLong()
{
    MoveTimeOfDay(1.0f);
}

void ShadowShort()
{
    MoveTimeOfDay(-1.0f);
}

void ResurrectPeople()
{
    if (!g_pHLOManager)
        return;
    ForEachActiveSoldier(g_pHLOManager->sideCount,
                         [](CHLOGrunt* soldier)
                         {
                             // Soldiers with less than one point of health left are treated as
                             // fallen; the others are not touched.
                             if (soldier->health < 1.0f)
                             {
                                 // Health is restored before the state rule is applied, so the
                                 // rule meets a soldier who is alive again.
                                 soldier->Heal(100.0f);
                                 soldier->ApplyStateRule(5);
                             }
                         });
    // The game screen is set up once, after the whole pass, when the soldiers brought back are
    // already in place.
    setupGameScreen();
}

void ChangeTimeScale(float sign)
{
    if (!g_pGameClock)
        return;
    // The scale moves by half a unit for each real second the key is held: from 1 it takes eight
    // seconds to reach 5 and 1.6 seconds to reach 0.2.
    const float scale = g_pGameClock->GetTimeScale() + sign * 0.5f * RealFrameDelta();
    // The clamp also catches a scale set elsewhere: after FireVehicleWeapon's 0.1, the first press
    // of either time key brings it to at least 0.2.
    g_pGameClock->SetTimeScale(std::clamp(scale, 0.2f, 5.0f));
}

void SpeedUpTime()
{
    ChangeTimeScale(1.0f);
}

void SlowDownTime()
{
    ChangeTimeScale(-1.0f);
}

void ToggleFrameRateDisplay()
{
    setFrameRateDisplay(!isFrameRateDisplayOn());
}

void SetScreenModeToBriefing()
{
    if (g_CurrentScreenId != SCREEN_BRIEFING)
        goToScreen(SCREEN_BRIEFING);
}

void IncreaseSelectedExperiencePoints()
{
    if (CHLOGrunt* soldier = ControlledSoldier())
        soldier->AddExperiencePoints(1);
}

void KillSelectedGrunt()
{
    // The damage is derived from the health at hand, so it exceeds what is left: a soldier with 60
    // points takes 120. No source is named for the hit.
    if (CHLOGrunt* soldier = ControlledSoldier())
        soldier->ApplyHit(2.0f * soldier->health, nullptr);
}

// The push at each opponent's head, toward -z: as strong as the heaviest
// round's death push. Pushed with 500000, the bodies flew hundreds of metres
// out of the world.
constexpr float KILL_ALL_PUSH = -1000.0f;
// The state rule of a soldier killed with no hit reaction (as a fatal fall
// applies it): he plays his death.
constexpr int32_t RULE_KILLED = 6;

void KillAllEnemyGrunts()
{
    if (!g_pHLOManager)
        return;
    // Only side 1 is visited. The order for each soldier matters: the rag doll is begun, then
    // pushed, then the hit is applied.
    g_pHLOManager->ForEachActive(1, HLOTYPE_GRUNT,
                                 [](CHLO* object)
                                 {
                                     auto* soldier = static_cast<CHLOGrunt*>(object);
                                     // Stays at the origin when the soldier has no animation
                                     // instance to ask for the joint.
                                     FVEC3 point{0.0f, 0.0f, 0.0f};
                                     if (CAnimInstance* anim = soldier->GetAnimInstance())
                                         anim->GetJointPoint(21, point, 0);
                                     // A rag doll that already exists is kept and merely pushed
                                     // again.
                                     if (!soldier->ragDoll)
                                         soldier->BeginRagDoll();
                                     // Tested anew because BeginRagDoll may not have given one;
                                     // the push is then left out and the death animation below
                                     // takes its place.
                                     if (soldier->ragDoll)
                                         static_cast<CRagDollDynObject*>(soldier->ragDoll)
                                             ->ApplyForce(point, FVEC3(0.0f, 0.0f, KILL_ALL_PUSH));
                                     soldier->ApplyHit(2.0f * soldier->health, nullptr);
                                     // One the rag doll pool could not serve falls
                                     // by his death animation, started now: the
                                     // lying state that follows at once plays
                                     // nothing of its own.
                                     if (!soldier->ragDoll && soldier->health <= 0.0f &&
                                         soldier->ApplyStateRule(RULE_KILLED))
                                         soldier->StartActionAnimation(soldier->action, 1);
                                 });
}

// The first flying vehicle of side 1 fires its second weapon at the first
// vehicle of side 0, its missiles back on the launcher, in slow motion.
void FireVehicleWeapon()
{
    constexpr float SLOW_MOTION = 0.1f;
    if (!g_pHLOManager)
        return;
    CHLOVehicle* shooter = nullptr;
    // The loop ends at the first flying vehicle found, so the list's order decides which one
    // shoots.
    for (CHLO* object = g_pHLOManager->GetFirstActive(1, HLOTYPE_VEHICLE); object && !shooter;
         object = object->next)
        if (static_cast<CHLOVehicle*>(object)->IsFlying())
            shooter = static_cast<CHLOVehicle*>(object);
    if (!shooter)
        return;
    // The target is the head of side 0's active vehicle list, flying or not, and null when that
    // side has no active vehicle.
    shooter->fireTarget = g_pHLOManager->GetFirstActive(0, HLOTYPE_VEHICLE);
    shooter->fireWeapon = 1;
    shooter->RearmHellfires();
    // The slow motion lasts until something else sets the scale; nothing here restores it.
    if (g_pGameClock)
        g_pGameClock->SetTimeScale(SLOW_MOTION);
}

void CompleteMission()
{
    // The level's own callbacks get the event when there are any, so that its script decides what
    // completion brings. The mission state is set directly only without them.
    if (LevelCallbacks* callbacks = GetLevelCallbacks())
        callbacks->LevelEvent(EVENT_MISSION_COMPLETE, nullptr);
    else if (g_pMission)
        g_pMission->SetState(2);
}

void EnableNewSoundSamples()
{
    if (g_pSoundManager)
        g_pSoundManager->SetEnabled(1);
}

void DisableNewSoundSamples()
{
    if (g_pSoundManager)
        g_pSoundManager->SetEnabled(0);
}

void ZeroAmmo()
{
    ForEachFirearm(
        [](CHLOWeapon* weapon)
        {
            // The alternative rounds are counted apart from the main ones, so both have to be
            // cleared.
            weapon->SetCount(0);
            weapon->altRounds = 0;
        });
}

void ResetAmmo()
{
    // Reaches weapons on the inactive lists as well, as ZeroAmmo does, so the two keys cover the
    // same set.
    ForEachFirearm([](CHLOWeapon* weapon) { weapon->Refill(20); });
}

// The next language of the locale (back to the first after the last): the
// level's compiled texts in that language, or, without them, every source
// file of the language.
void ToggleLanguage()
{
    if (!g_pLocale)
        return;
    // Compiled texts list no languages: the step then comes back to the first.
    const int32_t next = g_pLocale->m_CurrentLanguage + 1 < g_pLocale->GetLanguageCount()
                             ? g_pLocale->m_CurrentLanguage + 1
                             : 0;
    // Set before the texts are loaded, so that they are read for the new language. The 0 passed to
    // LoadLocalisation matters too: with 1 it would run SetupLanguage, which sets the language
    // from the registry or option j and would undo the change. Without an environment the name is
    // null and the default table is loaded.
    g_pLocale->m_CurrentLanguage = next;
    // The level start's own reading of the texts, in the new language.
    LoadLocalisation(g_pEnvironment ? g_pEnvironment->GetLevelFileName("BLF") : nullptr, 0);
    // The name can be null, so the log falls back to a fixed text.
    const char* name = g_pLocale->GetLanguageName(next);
    LogInfo("ToggleLanguage", "Language changed to %s", name ? name : "language 0");
}

void ToggleControlDevice()
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    // Bit 0 of the player's device mask decides: when it is set device 2 is selected, otherwise
    // device 1. Only player 0 is switched.
    if (player)
        player->SelectInputDevice(player->m_InputDevices & 1u ? 2 : 1);
}

void ToggleAreaText()
{
    g_GuardAreaText ^= 1;
}

void ToggleCheatInput()
{
    // Only switches the input on; a second press does not switch it off.
    if (g_pCheat)
        g_pCheat->SetInputEnabled(1);
}

void ToggleDebugMappings()
{
    // The row of this key has to stay an "always" row: in the debug group it could switch the
    // mappings off but never on again.
    keySetDebugMappingsActive(!keyGetDebugMappingsActive());
}

// Stands in for an effect in rows that have none. The effect is called without a null test, so
// each row must name a function.
void Nothing() {}

// The cameras of every local player move on to the next unit alive, as the
// level scripts' round-robin does it.
void JumpCameraToAliveUnit()
{
    g_ScriptFunctionTable.UpdateNextUnit();
}

// A template, so that a row can hold a plain function without arguments for its own flag. N must
// stay below 16, the size of s_IdleFlags. In a held row the flag flips each time the row fires.
template <int32_t N> void FlipIdle()
{
    s_IdleFlags[N] ^= 1;
}

void ToggleBarGraphs()
{
    FlipIdle<9>();
    // The profile starts afresh on each press, whether the flag went on or off.
    ProfileReset();
}

void ZoomIn()
{
    zoomInPlayerView();
}

void ZoomOut()
{
    zoomOutPlayerView();
}

// The rows in the order they are registered (the list is walked newest
// first). RCTRL+P's row switches the frame-rate display; it is named for what
// it does, apart from RCTRL+C's collision-sphere flag.
const DebugKeyRow DEBUG_KEYS[] = {
    {"Open All Doors", "LCTRL", "O", 0, 0, OpenAllDoors},
    {"Close All Doors", "LCTRL", "C", 0, 0, CloseAllDoors},
    {"Toggle Lighting", nullptr, "F2", 0, 0, ToggleLighting},
    {"Increasing Field of View", nullptr, "F3", 0, 0, ZoomIn},
    {"Decreasing Field of View", nullptr, "F4", 0, 0, ZoomOut},
    {"Toggle senses display", nullptr, "F5", 0, 0, ToggleSensesDisplay},
    {"Toggle enemy sense display", nullptr, "F6", 0, 0, ToggleEnemySenseDisplay},
    {"Toggle player sense display", nullptr, "F7", 0, 0, TogglePlayerSenseDisplay},
    {"Toggle Time Steps", nullptr, "F8", 0, 0, ToggleTimeSteps},
    {"Toggle Interface", nullptr, "F9", 0, 0, ToggleInterface},
    {"Toggle Shadows", nullptr, "A", 0, 0, ToggleShadows},
    {"Toggle EnemyAI", nullptr, "B", 0, 0, ToggleEnemyAI},
    {"Toggle Camera State", nullptr, "C", 0, 0, ToggleCameraState},
    {"Scroll Up", nullptr, "I", 1, 0, ScrollUp},
    {"Correct Zones", nullptr, "J", 1, 0, CorrectZones},
    {"Scroll Down", nullptr, "M", 1, 1, ScrollLeft},
    {"Toggle Widescreen", "LCTRL", "N", 0, 0, ToggleWidescreen},
    {"Increase Experience", nullptr, "O", 0, 0, IncreaseExperience},
    {"Decrease Experience", nullptr, "P", 0, 0, DecreaseExperience},
    {"Toggle RouteMarkerGoSlowDisplay", "LCTRL", "T", 0, 0, ToggleRouteMarkerGoSlowDisplay},
    {"Toggle RouteMarkerDisplay", nullptr, "T", 0, 0, ToggleRouteMarkerDisplay},
    {"Toggle Interface scaling", nullptr, "U", 0, 0, FlipIdle<0>},
    {"Toggle Time", nullptr, "X", 1, 0, ToggleTime},
    {"Toggle targetting reverse", nullptr, "Y", 1, 0, ToggleTargettingReverse},
    {"Toggle Grunt state info", nullptr, "Z", 0, 0, FlipIdle<1>},
    {"Jump to next local player", "LCTRL", "Z", 0, 0, JumpToNextLocalPlayer},
    {"Scroll In", nullptr, "UPARROW", 1, 1, ScrollIn},
    {"Scroll Out", nullptr, "DOWNARROW", 1, 1, ScrollOut},
    {"Scroll Left", nullptr, "LEFTARROW", 1, 1, ScrollLeft},
    {"Scroll Right", nullptr, "RIGHTARROW", 1, 1, ScrollRight},
    {"Toggle Terminal", nullptr, "BACKQUOTE", 1, 0, ToggleTerminal},
    {"shadow short", nullptr, "KP_2", 0, 1, ShadowShort},
    {"Toggle vehicle state info", nullptr, "KP_3", 0, 0, FlipIdle<2>},
    {"graphic flag", nullptr, "KP_5", 0, 0, Nothing},
    {"torso left", nullptr, "KP_4", 0, 1, FlipIdle<3>},
    {"torso right", nullptr, "KP_6", 0, 1, FlipIdle<3>},
    {"Resurrect people", nullptr, "KP_7", 0, 0, ResurrectPeople},
    {"shadows long", nullptr, "KP_8", 0, 1, ShadowsLong},
    {"jump camera to alive unit", nullptr, "KP_9", 0, 0, JumpCameraToAliveUnit},
    {"Speed up time", nullptr, "INSERT", 0, 1, SpeedUpTime},
    {"Slow down time", nullptr, "DELETE", 0, 1, SlowDownTime},
    {"Change grunt data display", nullptr, "0", 0, 0, FlipIdle<4>},
    {"Toggle Player Collision Spheres", "RCTRL", "C", 1, 0, FlipIdle<5>},
    {"Toggle Frame Rate Display", "RCTRL", "P", 1, 0, ToggleFrameRateDisplay},
    {"Toggle Octree Nodes Display", "RCTRL", "O", 1, 0, FlipIdle<6>},
    {"Toggle Health Bars Display", "RCTRL", "J", 1, 0, FlipIdle<7>},
    {"Toggle Quad Tree Display", "RCTRL", "Y", 1, 0, FlipIdle<8>},
    {"Quad Tree Display - Zoom In", nullptr, "PAGEUP", 1, 1, FlipIdle<10>},
    {"Quad Tree Display - Zoom Out", nullptr, "PAGEDOWN", 1, 1, FlipIdle<10>},
    {"Toggle Bar Graphs Display", "RCTRL", "B", 1, 0, ToggleBarGraphs},
    {"Toggle Cover Points Display", nullptr, "KP_BACKSLASH", 1, 0, FlipIdle<11>},
    {"Set Screen Mode to Briefing", "RALT", "B", 0, 0, SetScreenModeToBriefing},
    {"Increase selected Grunts experience points", "RALT", "E", 0, 0, IncreaseSelectedExperiencePoints},
    {"Toggle Filter for Interface", "RALT", "I", 1, 0, Nothing},
    {"Kill the selected Grunt", "RALT", "K", 1, 0, KillSelectedGrunt},
    {"Kill all enemy Grunts", "LALT", "K", 0, 0, KillAllEnemyGrunts},
    {"Successful completion of mission", "RALT", "M", 1, 0, CompleteMission},
    {"Fire vehicle weapon", "LALT", "F", 0, 0, FireVehicleWeapon},
    {"Toggle server debug output", "LCTRL", "S", 0, 0, Nothing},
    {"Toggle client debug output", "LCTRL", "E", 0, 0, Nothing},
    {"Toggle multiplayer ghost highlight", "LCTRL", "G", 0, 0, Nothing},
    {"Toggle multiplayer ghost trail", "LCTRL", "T", 0, 0, Nothing},
    {"Toggle freeze on ghost trail", "LCTRL", "F", 0, 0, Nothing},
    {"Toggle grunt switching mode", "LCTRL", "A", 0, 0, Nothing},
    {"Enable new sound samples", "LCTRL", "Q", 0, 0, EnableNewSoundSamples},
    {"Disable new sound samples", "LCTRL", "W", 0, 0, DisableNewSoundSamples},
    {"Zero Ammo", "LCTRL", "Z", 1, 0, ZeroAmmo},
    {"Reset Ammo", "LCTRL", "R", 1, 0, ResetAmmo},
    {"Toggle language", "LSHIFT", "L", 1, 0, ToggleLanguage},
    {"Toggles the control for PC from keyboard/mouse to joypad", "LSHIFT", "X", 0, 0, ToggleControlDevice},
    {"Toggles MP Logging", "LSHIFT", "D", 0, 0, Nothing},
    {"Toggles routing debug mode on/off", "LSHIFT", "R", 0, 0, FlipIdle<12>},
    {"Toggles area text on/off", "LSHIFT", "J", 0, 0, ToggleAreaText},
    {"Toggle Cheat Input On", nullptr, "KPENTER", 1, 0, ToggleCheatInput},
    {"TOGGLE Debug Mappings", "LSHIFT", "FORWARDSLASH", 1, 0, ToggleDebugMappings},
};

// Mappings with a modifier call a callback that is given the modifier.
template <size_t I> void WithModifier(int32_t)
{
    // The modifier passed in is not needed: the row is fixed at compile time by I, which is how a
    // callback that receives no row still finds its effect.
    DEBUG_KEYS[I].effect();
}

template <size_t... I> constexpr auto ModifierCallbacks(std::index_sequence<I...>)
{
    // Makes one function for each index, in order, so that element i of the array calls the effect
    // of row i.
    return std::array<KeyModifierCallback, sizeof...(I)>{&WithModifier<I>...};
}

// Taken from the table itself, so a row added there gets its callback and its registration without
// further changes.
constexpr size_t DEBUG_KEY_COUNT = std::size(DEBUG_KEYS);
const auto MODIFIER_CALLBACKS = ModifierCallbacks(std::make_index_sequence<DEBUG_KEY_COUNT>());
} // namespace

const DebugKeyRow* GetDebugKeyTable(int32_t* count)
{
    // A caller that wants only the rows may pass null. The rows are static, so the pointer stays
    // valid.
    if (count)
        *count = int32_t(DEBUG_KEY_COUNT);
    return DEBUG_KEYS;
}

void keyInitDebugMappings()
{
    // Old mappings go first, so calling this again does not register the rows twice. It clears the
    // whole list, so mappings added by others have to be registered after this call.
    keyRemoveAllMappings();
    keySetMappingsEnabled(1);
    // Debug rows start silent; until LSHIFT+/ is pressed only the "always" rows fire.
    keySetDebugMappingsActive(0);
    // The step, marker and camera states return to their defaults, which also forgets a camera
    // remembered earlier.
    s_State = DebugState{};
    currentLocalPlayer = 0;
    for (size_t i = 0; i < DEBUG_KEY_COUNT; ++i)
    {
        const DebugKeyRow& row = DEBUG_KEYS[i];
        const int32_t key = CControlMapper::KeyFromName(row.key);
        const int32_t modifier = row.modifier ? CControlMapper::KeyFromName(row.modifier) : KEY_NONE;
        // Exactly one of the two callbacks is set. The first row, LCTRL with O, joins the debug
        // group as a pressed key with no plain callback and MODIFIER_CALLBACKS[0], which calls
        // OpenAllDoors. "Scroll In" has no modifier: it joins group 1 as a held key, with ScrollIn
        // as its plain callback and null for the other.
        keyAddMapping(row.always ? 1 : KEYMAP_GROUP_DEBUG, modifier, key,
                      row.held ? KEYMAP_HELD : KEYMAP_PRESSED, row.modifier ? nullptr : row.effect,
                      row.modifier ? MODIFIER_CALLBACKS[i] : nullptr, row.description);
    }
}
