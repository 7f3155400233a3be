// Player control of soldiers: the handlers of a local player's input step
// that turn its control states into the soldier's stance, the context action
// of the ACTION key, the target keys, the pause key, taking another soldier
// of the squad (by key, by cycling and after death) and the controller's
// force feedback.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/controls/KeyMappings.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerViewOverlay.h"
#include "records/StatRecords.h"
#include "units/PlayerUnitLink.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t SCREEN_GAME = 19;
constexpr int32_t SCREEN_PAUSE = 20;
constexpr uint32_t ENVFLAG_CUT_SCENE = 0x1;
// How long STANCE is held before a standing or kneeling soldier goes prone.
constexpr uint32_t PRONE_HOLD_MS = 250;
constexpr int32_t EVENT_QUERY_SCRIPT_ACTION = 35;
constexpr int32_t EVENT_SCRIPT_ACTION = 20;
constexpr int32_t EVENT_QUERY_SWITCH_SOLDIER = 40;
constexpr int32_t RUMBLE_EFFECTS = 20;

// The force-feedback effects: {motor 1, motor 2, ms, priority, mode, mode ms}.
const RumbleRequest RUMBLE_TABLE[RUMBLE_EFFECTS] = {
    {0, 32767, 200, 2, 0, 0},    {0, 16384, 300, 2, 0, 0},      {16384, 0, 200, 2, 0, 0},
    {0, 16384, 300, 2, 0, 0},    {15000, 8000, 300, 2, 0, 0},   {32767, 0, 1000, 2, 2, 2000},
    {256, 0, 2000, 2, 0, 0},     {0, 1024, 1000, 2, 2, 2000},   {32767, 0, 500, 2, 1, 0},
    {0, 16384, 500, 2, 1, 0},    {32767, 0, 300, 2, 0, 0},      {0, 1024, 1000, 2, 2, 2000},
    {0, 32767, 200, 2, 0, 0},    {0, 1024, 1000, 2, 2, 2000},   {1024, 0, 200, 2, 0, 0},
    {256, 0, 2000, 2, 0, 0},     {32767, 0, 300, 2, 0, 0},      {0, 8192, 200, 2, 0, 0},
    {8192, 16384, 300, 2, 0, 0}, {32767, 16384, 2000, 3, 1, 0},
};

// Reads 0 while no game clock exists. UpdateAutoSwitch slows this clock after a death, so it
// prefers the interface clock and comes here only when that one is missing.
uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

int32_t CutSceneRuns()
{
    return g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE) ? 1 : 0;
}

// Returns 0 and leaves args untouched when no level script is bound, so a caller that reads its
// answer from args must fill in its own default first.
int32_t LevelEvent(int32_t code, int32_t* args)
{
    return g_GameCalls.levelScriptBound() ? g_GameCalls.levelEvent(code, args) : 0;
}

// The control indexes m_ControlStates directly, so it must lie in 0..CONTROL_COUNT-1; a
// placeholder for no control must not be passed. The same holds for IsPressed.
int32_t IsDown(const CLocalPlayer& player, int32_t control)
{
    return (player.m_ControlStates[control] & CONTROL_STATE_DOWN) ? 1 : 0;
}

int32_t IsPressed(const CLocalPlayer& player, int32_t control)
{
    return (player.m_ControlStates[control] & CONTROL_STATE_PRESSED) ? 1 : 0;
}

// One of the player's three menu screens is open.
int32_t MenuStates(const CLocalPlayer& player)
{
    // The order screen is left out on purpose of this test: both readers below hand it on in a
    // field of its own, as the input lock.
    return player.m_WeaponScreenOpen || player.m_TransferScreenOpen || player.m_CrewScreenOpen ? 1 : 0;
}

// The soldier's view of the player who controls him.
void ReadLocalPlayer(const CLocalPlayer* player, PlayerUnitView* out)
{
    // Filled as a local and copied out in one piece, so a field not assigned here reaches the
    // soldier with the default of PlayerUnitView and not with a value from an earlier read.
    PlayerUnitView view;
    view.turnInput = player->m_TurnInput;
    view.forwardInput = player->m_ForwardInput;
    view.strafeInput = player->m_StrafeInput;
    view.aimYawInput = player->m_AimYawInput;
    view.aimPitchInput = player->m_AimPitchInput;
    view.lookYawRate = player->m_LookYawRate;
    view.mousePitchDelta = player->m_MouseDeltaY;
    view.controlMode = player->m_ControlMode;
    view.headViewWanted = player->m_HeadViewWanted;
    view.mouseAimed = player->m_MouseAimed;
    view.mouseAimedLast = player->m_MouseAimedLast;
    view.aimRate = player->m_Profile.aimRate;
    view.mouseAcceleration = player->m_Profile.mouseAcceleration;
    view.fireState = player->m_ControlStates[CONTROL_FIRE];
    // Both conditions are needed: an active player whose device index is still -1 has no input to
    // read.
    view.reading = player->m_Active && player->m_DeviceIndex != -1 ? 1 : 0;
    // Stricter than the field of the same name in ReadRuleInputs: here an open weapon,
    // give-and-take or crew screen also counts as off the play screen, while the rules get those
    // screens separately in menuStates.
    view.onPlayScreen = g_CurrentScreenId == SCREEN_GAME && !MenuStates(*player) ? 1 : 0;
    view.inputLocked = player->m_OrderScreenOpen;
    view.cameraMode = player->m_pCamera ? player->m_pCamera->m_Mode : 0;
    view.crewScreenOpen = player->m_CrewScreenOpen;
    view.sightDistance = player->m_SightDistance;
    view.sightHitPoint = player->m_SightHitPoint;
    *out = view;
}

// What the soldier's state rules read of his player.
int32_t ReadRuleInputs(const CHLOGrunt* soldier, GruntPlayerInputs* out)
{
    // For a soldier without a player the result is 0 and out is not written, so the caller must
    // test the result before using the inputs.
    const CLocalPlayer* player = soldier ? soldier->player : nullptr;
    if (!player)
        return 0;
    GruntPlayerInputs in;
    in.onPlayScreen = g_CurrentScreenId == SCREEN_GAME ? 1 : 0;
    in.busyScreen =
        g_CurrentScreenId == 18 || g_CurrentScreenId == SCREEN_PAUSE || g_CurrentScreenId == 25 ? 1 : 0;
    // The weapon, give-and-take and crew screens, and the order screen that
    // locks his input, keep him from walking while they are open.
    in.menuStates = MenuStates(*player);
    in.locked = player->m_OrderScreenOpen;
    // An open weapon screen shows up twice, here and within menuStates, so the rules can tell it
    // from the other two screens.
    in.weaponMenuOpen = player->m_WeaponScreenOpen;
    in.directTurn = player->m_MouseAimed;
    in.peekLeft = IsDown(*player, CONTROL_PEEK_LEFT);
    in.peekRight = IsDown(*player, CONTROL_PEEK_RIGHT);
    in.triggerHeld = IsDown(*player, CONTROL_FIRE);
    in.turn = player->m_TurnInput;
    in.forward = player->m_ForwardInput;
    in.strafe = player->m_StrafeInput;
    *out = in;
    return 1;
}

// The upper body's wishes come from his aiming and item-use queries.
void ReadUpperBodyWishes(CHLOGrunt* soldier, GruntUpperBodyWishes* out)
{
    GruntUpperBodyWishes wishes;
    wishes.wantsToFire = soldier->WantsToFire();
    wishes.opticsInUse = soldier->IsUsingBinoculars() || soldier->IsUsingLaserDesignator() ? 1 : 0;
    const CHLOItem* item = soldier->heldItem;
    const int32_t controlled = soldier->QueryState(1);
    // With empty hands, or when QueryState(1) answers 0, the goggles and radio wishes keep their
    // defaults; the fire and optics wishes above are set in either case.
    if (item && controlled)
    {
        const int32_t type = item->StatType();
        wishes.nightVisionInUse = type == STAT_NIGHT_VISION_GOGGLES && item->triggerPressed ? 1 : 0;
        // A radio counts as in use while its trigger is pressed, and also without the trigger
        // while the player is in control mode 1, the mode SwitchToSoldier ends through
        // LeaveFirstPersonView.
        wishes.radioInUse = type == STAT_RADIO && (item->triggerPressed ||
                                                   (soldier->player && soldier->player->m_ControlMode == 1))
                                ? 1
                                : 0;
    }
    *out = wishes;
}

} // namespace

void InstallPlayerUnitLinks()
{
    g_pfnReadPlayerUnitView = ReadLocalPlayer;
    g_GruntRuleLinks.playerInputs = ReadRuleInputs;
    g_GruntRuleLinks.upperBodyWishes = ReadUpperBodyWishes;
    InstallPlayerAimLinks();
}

CHLOGrunt* CLocalPlayer::GetSoldier() const
{
    // The IsGrunt test is what makes the static_cast valid; callers must expect null for a vehicle
    // as well as for no unit.
    return m_pControlledUnit && m_pControlledUnit->IsGrunt() ? static_cast<CHLOGrunt*>(m_pControlledUnit)
                                                             : nullptr;
}

void CLocalPlayer::UpdatePauseKey()
{
    CPlayerManager* manager = g_pPlayerManager;
    if (!manager || !manager->m_PauseEnabled || g_PlayerScreenCalls.screenFading())
        return;
    // The press is looked at only after the fade test, so a press made during a fade is dropped
    // rather than kept for later.
    if (!IsPressed(*this, CONTROL_PAUSE))
        return;
    if (g_CurrentScreenId != SCREEN_GAME && g_CurrentScreenId != SCREEN_PAUSE)
        return;
    // The pause menu may have been left by one of its entries: the screen
    // says whether the game is paused now.
    m_Paused = g_CurrentScreenId == SCREEN_PAUSE ? 0 : 1;
    if (!m_Paused)
    {
        if (g_CurrentScreenId != SCREEN_GAME)
            g_GameCalls.goToScreen(SCREEN_GAME);
        g_PlayerScreenCalls.clearMenuInputConsumed();
    }
    else if (g_CurrentScreenId != SCREEN_PAUSE)
        g_GameCalls.goToScreen(SCREEN_PAUSE);
}

void CLocalPlayer::UpdateStanceKey()
{
    CHLOGrunt* soldier = GetSoldier();
    // Control mode 2 leaves the stance alone, here and in UpdateMoveStance.
    if (!soldier || m_ControlMode == 2)
        return;
    // Swallows a press that is already under way. The latch is set along with it, so the frame of
    // the release neither toggles the crouch nor starts the prone timer's check; STANCE works
    // again once the key has read up and the latch has been cleared below.
    if (m_SuppressStance)
    {
        m_StanceLatch = 1;
        if (m_ControlStates[CONTROL_STANCE] & CONTROL_STATE_UP)
            m_SuppressStance = 0;
        return;
    }
    // Returns before the latch is examined, so a latched press stays latched for as long as ORDER
    // is held.
    if (IsDown(*this, CONTROL_ORDER))
        return;
    const int32_t state = m_ControlStates[CONTROL_STANCE];
    // One press gives one change of stance. Without the latch, a key still held after rising from
    // prone would pass the hold time and send him down again, and its release would toggle the
    // crouch.
    if (m_StanceLatch)
    {
        if (state & CONTROL_STATE_UP)
            m_StanceLatch = 0;
        return;
    }
    // While the key is down it is not yet known whether this is a tap or a hold, so the crouch
    // toggles only on release. With a press stamped at 1000, a release at 1200 toggles the crouch,
    // at 1250 the hold is not yet long enough, and at 1251 he goes prone.
    if (state & CONTROL_STATE_DOWN)
    {
        if (soldier->stance == STANCE_CRAWL)
        {
            soldier->TrySetStance(STANCE_KNEEL, 1);
            m_StanceLatch = 1;
        }
        else if (Now() - m_ControlPressTimes[CONTROL_STANCE] > PRONE_HOLD_MS)
        {
            GoProne();
            m_StanceLatch = 1;
        }
    }
    else if (state & CONTROL_STATE_RELEASED)
        soldier->ToggleCrouch();
}

void CLocalPlayer::GoProne()
{
    CHLOGrunt* soldier = GetSoldier();
    // A soldier in a vehicle is left as he is; UpdateStanceKey still latches the key, so the
    // attempt is not repeated every frame.
    if (soldier && !soldier->vehicle)
        soldier->TrySetStance(STANCE_CRAWL, 1);
}

void CLocalPlayer::UpdateMoveStance()
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || m_ControlMode == 2)
        return;
    // The length of the combined input decides, not either axis alone: strafe 0.5 with forward 0.5
    // gives about 0.707 and runs, while forward 0.6 alone walks.
    const float s = std::sqrt(m_StrafeInput * m_StrafeInput + m_ForwardInput * m_ForwardInput);
    if (s >= 0.7f && !IsDown(*this, CONTROL_WALK) && !soldier->MustWalk())
    {
        // A strong push does not raise a kneeling soldier: he is asked for the kneel again, and
        // only a walking one starts to run. A crawling soldier is not touched by either branch.
        if (soldier->stance == STANCE_KNEEL)
            soldier->TrySetStance(STANCE_KNEEL, 1);
        else if (soldier->stance == STANCE_WALK)
            soldier->TrySetStance(STANCE_RUN, 1);
    }
    else if (soldier->stance == STANCE_RUN)
        soldier->TrySetStance(STANCE_WALK, 1);
}

void CLocalPlayer::UpdateTargetKeys()
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || m_ControlMode != 0)
        return;
    // At most one target key acts per frame; when several are pressed together, left wins over
    // right and right over next.
    if (IsPressed(*this, CONTROL_TARGET_LEFT))
        soldier->SelectNextThreat();
    else if (IsPressed(*this, CONTROL_TARGET_RIGHT))
        soldier->SelectPreviousThreat();
    else if (IsPressed(*this, CONTROL_TARGET_NEXT))
        soldier->CycleThreat();
}

namespace
{
// A bound level script may forbid switching soldiers.
int32_t SwitchAllowed()
{
    if (!g_GameCalls.levelScriptBound())
        return 1;
    // The script answers through args[0], not through the event's result. It starts at 0, so a
    // bound script that does not write to it refuses the switch.
    int32_t args[1] = {0};
    LevelEvent(EVENT_QUERY_SWITCH_SOLDIER, args);
    return args[0] != 0 ? 1 : 0;
}
} // namespace

// Every way of changing soldiers ends here. The caller must pass a soldier that is not null and
// has already asked SwitchAllowed; the steps that concern the old soldier and the view run before
// SetControlledUnit replaces him.
int32_t CLocalPlayer::SwitchToSoldier(CHLOGrunt* next)
{
    CHLOGrunt* current = GetSoldier();
    if (current)
        current->StoreBasePose();
    if (m_ControlMode == 1)
    {
        LeaveFirstPersonView(0);
        m_HeadViewWanted = 0;
    }
    // The new soldier may himself be dying, so the flag is taken from his health instead of simply
    // being cleared.
    if (m_pCamera)
        m_pCamera->m_TargetDead = next->health <= 0.0f ? 1 : 0;
    // Ends a countdown begun by the old soldier's death and the slow motion that goes with it.
    // Left standing, the countdown would make UpdateAutoSwitch move on from the new soldier too.
    m_AutoSwitchTime = 0;
    if (g_pGameClock)
        g_pGameClock->SetTimeScale(1.0f);
    // The soldier left behind holds his place on his own.
    if (current && current->QueryState(5))
        m_ControlMode = 2;
    SetControlledUnit(next);
    resetPlayerOverlay(m_MapperPlayer);
    g_PlayerScreenCalls.refreshGameScreenUnit(this);
    next->RefreshGroundZone();
    return 1;
}

int32_t CLocalPlayer::SelectSquadMember(int32_t n)
{
    if (!SwitchAllowed())
        return 0;
    CHLOGrunt* next = g_PlayerScreenCalls.getSquadMember(n);
    // Refuses an empty squad entry, a soldier who is really dead and the one already controlled.
    // Health at or below 0 alone is no obstacle here.
    if (!next || next->IsReallyDead() || next == m_pControlledUnit)
        return 0;
    return SwitchToSoldier(next);
}

int32_t CLocalPlayer::CycleSquadMember(int32_t direction, int32_t flag)
{
    if (!SwitchAllowed())
        return 0;
    CHLOGrunt* current = GetSoldier();
    if (!current)
        return 0;
    CHLOGrunt* next = g_PlayerScreenCalls.cycleSquadMember(this, direction, flag);
    // The squad list answers with the player's own soldier when there is no other, so that result
    // counts as no switch.
    if (!next || next == current)
        return 0;
    return SwitchToSoldier(next);
}

void CLocalPlayer::UpdateGruntKeys()
{
    if (keyGetDebugMappingsActive() || IsDown(*this, CONTROL_ORDER))
        return;
    // Relies on the four GRUNT controls having consecutive ids: n = 3 tests CONTROL_GRUNT_1 + 2.
    // The lowest pressed number is the only one tried, even when its switch is refused.
    for (int32_t n = 1; n <= 4; ++n)
        if (IsPressed(*this, CONTROL_GRUNT_1 + n - 1))
        {
            SelectSquadMember(n);
            return;
        }
}

void CLocalPlayer::UpdateNextGruntKey()
{
    // Direction 0 is forward, and the flag 1 lets the cycle stop at a dying soldier, unlike the
    // automatic switch after death.
    if (IsPressed(*this, CONTROL_NEXT_GRUNT) && !IsDown(*this, CONTROL_ORDER))
        CycleSquadMember(0, 1);
}

void CLocalPlayer::UpdatePrevGruntKey()
{
    if (IsPressed(*this, CONTROL_PREV_GRUNT) && !IsDown(*this, CONTROL_ORDER))
        CycleSquadMember(1, 1);
}

void CLocalPlayer::UpdateAutoSwitch()
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier)
        return;
    // The countdown runs on the interface clock because the code below slows the game clock, which
    // would stretch the wait.
    const uint32_t now = g_pInterfaceClock ? g_pInterfaceClock->m_Time : Now();
    // Arms the countdown once per death, since a time that is already set blocks it; the free
    // camera prevents it altogether. A death at 20000 sets 25000, and the switch is tried from
    // 25001 on.
    if (soldier->health <= 0.0f && soldier->DiedRecently() && !m_AutoSwitchTime &&
        !(m_pCamera && m_pCamera->m_Mode == PLAYER_CAMERA_FREE))
    {
        m_AutoSwitchTime = now + 5000;
        if (m_pCamera)
            m_pCamera->m_TargetDead = 0;
    }
    // Really dead cuts the wait short: a time just past fails the test below, so the switch is
    // tried in this same call.
    if (soldier->IsReallyDead())
        m_AutoSwitchTime = now - 1;
    if (!m_AutoSwitchTime)
        return;
    if (now <= m_AutoSwitchTime)
    {
        // Each call takes half the interface clock's frame delta off the time scale, down to 0.2:
        // a delta of 0.02 lowers 1.0 to 0.99.
        if (g_pGameClock && g_pInterfaceClock)
            g_pGameClock->SetTimeScale(
                std::max(0.2f, g_pGameClock->GetTimeScale() - 0.5f * g_pInterfaceClock->GetFrameDelta()));
        return;
    }
    // Only a successful switch clears the time, so when the script refuses or nobody is available
    // this is tried again on each call. The flag 0 keeps dying soldiers out of the choice.
    CycleSquadMember(0, 0);
}

void CLocalPlayer::PlayRumble(int32_t effect, float strength)
{
    if (effect < 0 || effect >= RUMBLE_EFFECTS)
        return;
    // While a cut scene runs, effects play only on screens 5 to 7.
    if (CutSceneRuns() && (g_CurrentScreenId < 5 || g_CurrentScreenId > 7))
        return;
    // The clamp keeps the scaled magnitudes within the 16-bit range, as the table goes up to
    // 32767. Effect 1 at strength 0.5 drives motor 2 at about 8192 instead of 16384.
    const float s = std::clamp(strength, 0.0f, 1.0f);
    // Works on a copy, so the scaling never reaches the shared table.
    RumbleRequest request = RUMBLE_TABLE[effect];
    request.magnitudeA = int16_t(float(request.magnitudeA) * (1.0f / 32767.0f) * s * 32767.0f);
    request.magnitudeB = int16_t(float(request.magnitudeB) * (1.0f / 32767.0f) * s * 32767.0f);
    StartRumble(&request, m_DeviceIndex);
}
