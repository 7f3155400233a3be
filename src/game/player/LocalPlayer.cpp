/*
 * Turns a player's keyboard, mouse and joystick state into turn, move and aim inputs, and applies
 * them to the unit he controls and to his camera. Update reads the axes first, then the control
 * states, then mixes in the mouse, and ends in ProcessInput, which picks the key handlers that the
 * open screens and the unit's health allow. UpdateView then matches the camera mode to the wanted
 * view, steers the look or the third-person aim, and traces the sight line last. Control mode 1
 * goes with the first-person view, 0 with the outside view, and 2 leaves the soldier to his own
 * orders until a key or movement takes him back. m_MouseAimedLast carries over from frame to frame
 * which device aims.
 */
#include "game/player/LocalPlayer.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/MouseSmoother.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/LocalSide.h"
#include "game/controls/ControlMapper.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerViewOverlay.h"
#include "movie/CameraManager.h"
#include "records/StatRecords.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/Sky.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Raised by GetAxisValue when a key, not a stick, supplied the value. It is global and stays set,
// so a caller clears it before the read it wants to judge and tests it straight after.
int32_t g_KeyboardMoved = 0;

namespace
{
// The environment flag that says the keyboard and mouse are in use.
constexpr uint32_t ENVFLAG_KEYBOARD_MOUSE = 0x4;
// While this is set, the first-person view comes and goes without touching the control mode, the
// look inputs are zeroed and the sight line is not traced.
constexpr uint32_t ENVFLAG_CUT_SCENE = 0x1;
// An instance flagged so is a soldier kept out of the squad's choice.
constexpr uint32_t EIFLAG_HIDDEN_SQUAD_MEMBER = 0x20000;
// The sight line tests everything solid from the zone it starts in.
constexpr uint32_t SIGHT_LINE_FLAGS = QFLAG_ZONE_CALLER;
constexpr int32_t CAMERA_MODE_FREE = 3;
constexpr int32_t SCREEN_IN_GAME = 19;
constexpr int32_t SCREEN_PAUSE_MENU = 20;
constexpr int32_t EVENT_ZOOM_CHANGED_CODE = 56;

// Without a clock the time is 0, so press times and timers are then stamped 0.
uint32_t GameTime()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

int32_t GameClockRuns()
{
    return g_pGameClock && g_pGameClock->m_Running;
}

void SetKeyboardMouseFlag(int32_t on)
{
    if (!g_pEnvironment)
        return;
    if (on)
        g_pEnvironment->m_EnvFlags |= ENVFLAG_KEYBOARD_MOUSE;
    else
        g_pEnvironment->m_EnvFlags &= ~ENVFLAG_KEYBOARD_MOUSE;
}

// Both indices are range-checked, so a device of -1 or a code beyond the table gives null instead
// of a read outside it.
const JoystickInput* JoystickInputOf(int32_t device, int32_t number)
{
    if (device < 0 || device >= MAX_JOYSTICKS || number < 0 || number >= JOYSTICK_INPUTS)
        return nullptr;
    return &g_JoystickInputs[device][number];
}

// A rate-mode aim input: the axis integrated over the frame with a squared
// response.
float IntegrateAim(float current, float axis)
{
    // The sign is taken apart from the square so that both directions work. With the axis at 1 and
    // a frame delta of 0.1, v is 0.1 and the step 0.01 * 15 = 0.15, so the seventh frame from 0
    // reaches the limit of 1. A resting axis adds nothing and the aim stays where it was.
    const float v = axis * GameFrameDelta();
    const float next = current + (v < 0.0f ? -1.0f : 1.0f) * v * v * 15.0f;
    return std::clamp(next, -1.0f, 1.0f);
}

// The mouse accumulator takes a fifth of the scaled movement; the input takes
// it while no other device aims.
void AccumulateMouse(float scaled, float& accumulator, float& input, int32_t& aimed)
{
    // A scaled movement of 0.5 moves the accumulator by 0.1. An input that is already non-zero
    // came from another device: it wins, and the accumulator is emptied so that the mouse later
    // starts from level and not from an old offset.
    accumulator = std::clamp(accumulator + 0.2f * scaled, -1.0f, 1.0f);
    if (input == 0.0f)
    {
        input = accumulator;
        if (input != 0.0f)
            aimed = 1;
    }
    else
        accumulator = 0.0f;
}
// The world angles of the gun at a rider's seat (its connector's pitch, yaw
// and roll); false for a rider at a seat without one.
bool SeatWeaponAngles(CHLOGrunt* rider, FVEC3& angles)
{
    return rider->vehicle && rider->vehicle->GetWeaponConnectorPos(&angles, rider->GetSeatMount()) != 0;
}
} // namespace

// Tells which held controls take a soldier back from control mode 2. The two range tests depend on
// the order of the control numbers, so a control inserted inside a range joins the list. Turning
// and moving forward or back are tested in Update from the axis values.
int32_t IsModeLeavingControl(int32_t control)
{
    return control == CONTROL_FIRE || control == CONTROL_ACTION || control == CONTROL_STANCE ||
           (control >= CONTROL_STRAFE_LEFT && control <= CONTROL_HEAD_TOGGLE) || control == CONTROL_ORDER ||
           control == CONTROL_INVENTORY || control == CONTROL_PEEK_LEFT || control == CONTROL_PEEK_RIGHT ||
           (control >= CONTROL_SHORTCUT_1 && control <= CONTROL_SHORTCUT_5);
}

CLocalPlayer::CLocalPlayer()
{
    ResetProfileSettings();
    ResetControlStates();
}

CLocalPlayer::~CLocalPlayer()
{
    DestroyScreens();
}

void CLocalPlayer::ResetProfileSettings()
{
    m_Profile = PlayerInputSettings{};
}

// Every control starts as up, so a key already held at this moment counts as a fresh press in the
// next UpdateControlStates.
void CLocalPlayer::ResetControlStates()
{
    std::fill(std::begin(m_ControlStates), std::end(m_ControlStates), CONTROL_STATE_UP);
    std::fill(std::begin(m_ControlPressTimes), std::end(m_ControlPressTimes), 0u);
}

// Puts the player at the start of a level. The camera and unit pointers are simply dropped, with
// none of the hand-over that SetControlledUnit does, so both have to be given again afterwards.
// The screens are created last, once their open flags are cleared.
void CLocalPlayer::Init()
{
    m_pCamera = nullptr;
    m_pControlledUnit = nullptr;
    m_TurnInput = m_ForwardInput = m_PrevTurnInput = m_PrevForwardInput = m_StrafeInput = 0.0f;
    m_AimYawInput = m_AimPitchInput = m_PrevAimYawInput = m_PrevAimPitchInput = 0.0f;
    m_AutoSwitchTime = 0;
    m_ControlMode = 0;
    m_HeadLook = FVEC3(0.0f, 0.0f, 0.0f);
    m_HeadViewWanted = m_ObjectivesOpen = m_Paused = 0;
    m_ContextAction = 0;
    // The orders and screens of a level before start afresh: the all-follow
    // key's next order is follow again.
    m_pSelectedMember = nullptr;
    m_SquadFollowing = 0;
    m_AdvanceFacing = 0.0f;
    m_PointingView = m_SavedHeadViewWanted = 0;
    m_WeaponScreenOpen = m_TransferScreenOpen = m_CrewScreenOpen = m_OrderScreenOpen = 0;
    m_NightVisionToggled = 0;
    m_pTransferPartner = nullptr;
    m_SwaySteadyUntil = m_ZoomTime = m_FirstPersonTime = 0;
    ClearZoomAndSway();
    m_MouseYaw = m_MousePitch = m_MouseDeltaX = m_MouseDeltaY = 0.0f;
    m_MouseAimed = m_MouseAimedLast = 0;
    m_Active = 1;
    m_StanceLatch = 1;
    // Bit 1 stands for keyboard and mouse, bit 2 for the joystick. Both may be set together here,
    // while SelectInputDevice leaves just one of them.
    m_InputDevices |= 1;
    SetKeyboardMouseFlag(1);
    if (g_JoystickCount > 0)
        m_InputDevices |= 2;
    CreateWeaponScreen();
    CreateCrewScreen();
    CreateOrderScreen();
}

// Goes through the mapping slots of a control and returns 1 at the first one whose device is
// enabled and answers to the flags. Empty slots and codes of a kind beyond the mouse buttons are
// skipped. A player whose device index is -1 has no controls.
int32_t CLocalPlayer::TestControl(int32_t control, int32_t flags)
{
    if (m_DeviceIndex == -1 || !g_pControlMapper)
        return 0;
    for (int32_t slot = 0; slot < g_pControlMapper->m_Slots; ++slot)
    {
        const int32_t code = g_pControlMapper->GetMapping(m_MapperPlayer, slot, control);
        if (code == INPUT_NONE || InputKind(code) > INPUT_KIND_MOUSE_BUTTON)
            continue;
        const int32_t value = InputValue(code);
        int32_t hit = 0;
        switch (InputKind(code))
        {
        case INPUT_KIND_KEY:
            if (m_InputDevices & 1)
            {
                // With several flags set, just one key test is made, in the order pressed, down,
                // released. The joystick case below accepts a match on any of the flags.
                if (flags & CONTROL_STATE_PRESSED)
                    hit = KeyPressed(value);
                else if (flags & CONTROL_STATE_DOWN)
                    hit = KeyDown(value);
                else if (flags & CONTROL_STATE_RELEASED)
                    hit = KeyReleased(value);
            }
            break;
        case INPUT_KIND_JOY_AXIS:
        case INPUT_KIND_JOY_BUTTON:
            if (m_InputDevices & 2)
                if (const JoystickInput* input = JoystickInputOf(m_DeviceIndex, value))
                    hit = (input->flags & flags) != 0;
            break;
        case INPUT_KIND_MOUSE_BUTTON:
            // A mouse button is tested for being held whatever the flags ask. UpdateControlStates
            // asks for DOWN alone and works out the press and release steps itself, so they come
            // out for the mouse too.
            if (m_InputDevices & 1)
                hit = MouseButtonDown(value);
            break;
        default:
            break;
        }
        if (hit)
            return 1;
    }
    return 0;
}

// Joins two opposite controls into one signed value, sticks before keys and the negative control
// before the positive. With the forward key held, forward and backward give -1; with both keys
// held the result is still -1. When the second control is CONTROL_NONE, the first one's value
// comes back with its own sign.
float CLocalPlayer::GetAxisValue(int32_t negative, int32_t positive)
{
    if (m_DeviceIndex == -1 || !g_pControlMapper)
        return 0.0f;
    const int32_t slots = g_pControlMapper->m_Slots;
    auto axisOf = [&](int32_t control)
    {
        float value = 0.0f;
        for (int32_t slot = 0; slot < slots; ++slot)
        {
            const int32_t code = g_pControlMapper->GetMapping(m_MapperPlayer, slot, control);
            if (code != INPUT_NONE && InputKind(code) == INPUT_KIND_JOY_AXIS)
                if (const JoystickInput* input = JoystickInputOf(m_DeviceIndex, InputValue(code)))
                    value = input->value;
        }
        // A deflected stick takes the aim over from the mouse, so Update starts the mouse
        // accumulators from 0 the next time it reads the mouse.
        if (value != 0.0f)
            m_MouseAimedLast = 0;
        return value;
    };
    auto keyOf = [&](int32_t control)
    {
        for (int32_t slot = 0; slot < slots; ++slot)
        {
            const int32_t code = g_pControlMapper->GetMapping(m_MapperPlayer, slot, control);
            if (code != INPUT_NONE && InputKind(code) == INPUT_KIND_KEY && KeyDown(InputValue(code)))
            {
                // Keys are all or nothing, so one gives the full 1.0. The flag lets the caller
                // tell it from a fully deflected stick.
                g_KeyboardMoved = 1;
                return 1.0f;
            }
        }
        return 0.0f;
    };
    float value = axisOf(negative);
    if (positive != CONTROL_NONE)
    {
        if (value != 0.0f)
            return -value;
        value = axisOf(positive);
    }
    if (value != 0.0f)
        return value;
    value = keyOf(negative);
    if (positive != CONTROL_NONE)
    {
        if (value != 0.0f)
            return -value;
        value = keyOf(positive);
    }
    return value;
}

// Steps each control through up, pressed and down, down, released and up, and back to up, one step
// per call. A press and a release therefore each show for exactly one call, and a second call
// within a frame would use them up early.
void CLocalPlayer::UpdateControlStates(int32_t takeOver)
{
    for (int32_t control = 0; control < CONTROL_COUNT; ++control)
    {
        int32_t& state = m_ControlStates[control];
        if (TestControl(control, CONTROL_STATE_DOWN))
        {
            if (state & CONTROL_STATE_UP)
            {
                state = CONTROL_STATE_PRESSED | CONTROL_STATE_DOWN;
                // The time is stamped on the press alone, not while the control stays down, so the
                // length of a hold can be measured from it.
                m_ControlPressTimes[control] = GameTime();
            }
            else if (state & CONTROL_STATE_PRESSED)
                state = CONTROL_STATE_DOWN;
            const int32_t cutScene = g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE);
            // This is tested for as long as the control is held, not just on the press, so a key
            // that was down before mode 2 began ends it as well.
            if (takeOver == 1 && !cutScene && m_ControlMode == 2 && IsModeLeavingControl(control))
                SetControlMode(0);
        }
        else if (state & CONTROL_STATE_DOWN)
            state = CONTROL_STATE_UP | CONTROL_STATE_RELEASED;
        else if (state & CONTROL_STATE_RELEASED)
            state = CONTROL_STATE_UP;
    }
}

float CLocalPlayer::GetDriverOrTurnAxis()
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || !soldier->IsVehicleDriver())
        return GetAxisValue(CONTROL_TURN_LEFT, CONTROL_TURN_RIGHT);
    // A driver steers with the strafe keys, and with the turn keys (the
    // ones the driving prompts name) while the strafe keys rest; with the
    // joystick read, its turn axis comes first and the strafe keys (not the
    // stick) stand in while it rests.
    if (!(m_InputDevices & 2u))
    {
        const float strafe = GetAxisValue(CONTROL_STRAFE_LEFT, CONTROL_STRAFE_RIGHT);
        return strafe != 0.0f ? strafe : GetAxisValue(CONTROL_TURN_LEFT, CONTROL_TURN_RIGHT);
    }
    const float turn = GetAxisValue(CONTROL_TURN_LEFT, CONTROL_TURN_RIGHT);
    if (turn != 0.0f || !(m_InputDevices & 1u))
        return turn;
    // The flag is cleared around this one read to learn whether a key or the stick gave the strafe
    // value. The earlier state is then merged back, because Update tests the same flag after this
    // call to see whether a key turned the soldier.
    const int32_t movedBefore = g_KeyboardMoved;
    g_KeyboardMoved = 0;
    const float strafe = GetAxisValue(CONTROL_STRAFE_LEFT, CONTROL_STRAFE_RIGHT);
    const int32_t fromKey = g_KeyboardMoved;
    g_KeyboardMoved = movedBefore | fromKey;
    return fromKey ? strafe : 0.0f;
}

// Runs one frame of input. The order matters: the sticks and keys are read before the mouse, which
// fills just what they left at 0, and ProcessInput comes last so that its handlers work on this
// frame's values.
void CLocalPlayer::Update()
{
    if (!m_Active)
        return;
    if (g_JoystickCount <= 0)
        m_InputDevices &= ~2u;
    m_PrevTurnInput = m_TurnInput;
    m_PrevForwardInput = m_ForwardInput;
    m_PrevAimYawInput = m_AimYawInput;
    m_PrevAimPitchInput = m_AimPitchInput;
    m_TurnInput = m_ForwardInput = m_StrafeInput = 0.0f;
    // With rate aiming on and the mouse not aiming last, the aim is kept, since IntegrateAim
    // builds on the previous value. Otherwise it starts each frame from 0.
    if (!(m_Profile.aimRate && !m_MouseAimedLast))
        m_AimYawInput = m_AimPitchInput = 0.0f;

    // Cleared before the turn is read and copied right after it. The forward and strafe reads that
    // follow raise the same flag and would otherwise pass for a turn.
    g_KeyboardMoved = 0;
    m_TurnInput = GetDriverOrTurnAxis();
    const int32_t keyboardTurned = g_KeyboardMoved;
    m_ForwardInput = GetAxisValue(CONTROL_FORWARD, CONTROL_BACKWARD);
    // The yaw aim input steers a mounted weapon only; on foot it stays 0.
    m_AimYawInput = 0.0f;
    const float pitchSign = m_InvertJoystickPitch ? -1.0f : 1.0f;
    // In this branch the stick moves the aim step by step from its present value. In the other its
    // deflection is the aim itself, so letting go brings the gun back to level.
    if (m_MouseAimedLast || m_Profile.aimRate)
        m_AimPitchInput =
            IntegrateAim(m_AimPitchInput, pitchSign * GetAxisValue(CONTROL_AIM_PITCH_AXIS, CONTROL_NONE));
    else
        m_AimPitchInput = pitchSign * GetAxisValue(CONTROL_AIM_PITCH_AXIS, CONTROL_NONE);
    m_StrafeInput = GetAxisValue(CONTROL_STRAFE_LEFT, CONTROL_STRAFE_RIGHT);
    UpdateControlStates(1);
    m_MouseAimed = 0;

    // The mouse is left out while the game clock stands and while the camera flies free. The
    // accumulated values and m_MouseAimedLast then keep what they had.
    if (m_pCamera && GameClockRuns() && m_pCamera->m_Mode != CAMERA_MODE_FREE)
    {
        m_MouseDeltaY = 0.0f;
        // Turning with a key ends mouse aiming at once and drops what the mouse had accumulated,
        // so the gun does not hold an old mouse pitch during the turn.
        if (keyboardTurned)
        {
            m_MouseAimed = m_MouseAimedLast = 0;
            m_MouseYaw = m_MousePitch = 0.0f;
        }
        else
        {
            // The mouse did not aim in the last frame, or a stick has moved since, so its
            // accumulation starts again from level.
            if (!m_MouseAimedLast)
                m_MouseYaw = m_MousePitch = 0.0f;
            float dx = 0.0f;
            float dy = 0.0f;
            g_MouseSmoother.GetSmoothed(&dx, &dy);
            // The mouse turns the soldier just when no key or stick does. Sensitivity is a
            // divisor: a movement of 10 at sensitivity 5 gives 2, at 10 it gives 1, so higher
            // settings turn more slowly. Both sensitivities must not be 0.
            if (m_TurnInput == 0.0f && dx != 0.0f)
            {
                m_TurnInput = dx / m_Profile.sensitivityX;
                m_MouseAimed = 1;
            }
            m_MouseDeltaX = dx / m_Profile.sensitivityX;
            m_MouseDeltaY = (m_Profile.invertMouse ? -dy : dy) / m_Profile.sensitivityY;
            AccumulateMouse(m_MouseDeltaY, m_MousePitch, m_AimPitchInput, m_MouseAimed);
            m_MouseAimedLast = m_MouseAimed;
        }
    }
    // Recentring keeps the cursor from running into the window's edge, where it could move no
    // further. On other screens and in cheat mode the cursor is left where it is.
    if (m_MouseAimed && !g_CheatMode && g_CurrentScreenId == SCREEN_IN_GAME)
        CentreCursorInWindow();
    const int32_t cutScene = g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE);
    // Mouse turning counts here too, because it has already been written into m_TurnInput.
    // Strafing is not tested, as its keys take the soldier back through UpdateControlStates.
    if (!cutScene && m_ControlMode == 2 && (m_TurnInput != 0.0f || m_ForwardInput != 0.0f))
        SetControlMode(0);
    ProcessInput();
}

// The screens that show the game view behind them.
int32_t IsGameViewScreen(int32_t screen)
{
    // Numbers outside 1 to 53 count as showing the game: 0 and 54 give 1, while 21, inside the
    // range but not listed below, gives 0.
    if (screen < 1 || screen > 53)
        return 1;
    switch (screen)
    {
    case 17:
    case 18:
    case 19:
    case 20:
    case 25:
    case 30:
    case 31:
    case 38:
    case 41:
    case 42:
    case 49:
    case 52:
        return 1;
    default:
        return 0;
    }
}

// Runs the key handlers in layers: each early return marks a state in which the handlers after it
// must not act. Where a new handler is placed decides whether it works in cut scenes, with a
// screen open or with a dead unit.
void CLocalPlayer::ProcessInput()
{
    if (!m_pControlledUnit || !IsGameViewScreen(g_CurrentScreenId))
        return;
    if (m_pCamera)
    {
        const CHLOGrunt* soldier = GetSoldier();
        const int32_t peek = soldier && soldier->action == 136   ? 1
                             : soldier && soldier->action == 137 ? 2
                                                                 : 0;
        // The side look is set every pass, so it returns to 0 as soon as the peeking action ends.
        // The first-person camera always gets 0.
        m_pCamera->SetSideLook(m_pCamera->m_Mode == PLAYER_CAMERA_HEAD ? 0 : peek);
    }
    // These two keys come before the cut-scene test, so they are still handled while a cut scene
    // plays.
    UpdatePauseKey();
    UpdateObjectivesKey();
    const int32_t cutScene = g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE);
    // The pause menu keeps the soldier as he is.
    if (cutScene || g_CurrentScreenId == SCREEN_PAUSE_MENU)
        return;
    // An open weapon screen takes only the fire-mode keys.
    if (m_TransferScreenOpen)
        return;
    if (m_WeaponScreenOpen || m_CrewScreenOpen)
    {
        UpdateFireModeKeys();
        return;
    }
    UpdateInventoryKey();
    // Cleared ahead of the branches below, so that an action found in an earlier frame does not
    // linger when UpdateContextAction is skipped, as with the order screen open or a dead unit.
    m_ContextAction = 0;
    // IsUnit has to be tested first, as health exists only on CHLOUnit and the cast is valid for
    // nothing else.
    const bool alive =
        m_pControlledUnit->IsUnit() && static_cast<CHLOUnit*>(m_pControlledUnit)->health > 0.0f;
    // The open order screen takes the order keys, the stance and the view.
    if (m_OrderScreenOpen)
    {
        UpdateAutoSwitch();
        if (!alive)
            return;
        UpdateOrderKeys();
        UpdateStanceKey();
        UpdateView();
        UpdateGoKey();
        return;
    }
    UpdateAutoSwitch();
    if (alive)
    {
        UpdateStanceKey();
        UpdateMoveStance();
        UpdateContextAction();
        UpdateGoKey();
        UpdateTargetKeys();
        UpdateOrderKeys();
        UpdateView();
    }
    // These handlers stand outside the alive test, so they still run once the controlled unit has
    // died.
    UpdateNextGruntKey();
    UpdatePrevGruntKey();
    UpdateGruntKeys();
}

// Decides whether the first-person view is wanted and brings the camera in line with that. In
// control mode 2 outside a cut scene the view is left alone and just the sight line is refreshed.
void CLocalPlayer::UpdateView()
{
    const int32_t cutScene = g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE);
    if (m_ControlMode == 2 && !cutScene)
    {
        UpdateSightLine();
        return;
    }
    UpdateHeadToggle();
    // UpdateZoom stands first in the condition so that it runs even when no level script is bound.
    // The other tests decide only whether the script hears of the change.
    if (UpdateZoom() && g_GameCalls.levelScriptBound() && m_pControlledUnit)
    {
        int32_t args[1] = {m_pControlledUnit->id};
        g_GameCalls.levelEvent(EVENT_ZOOM_CHANGED_CODE, args);
    }
    CHLOGrunt* soldier = GetSoldier();
    int32_t wanted = 0;
    if (m_pControlledUnit)
    {
        // The wish starts from the player's toggle. A raised item forces the view on without
        // changing m_HeadViewWanted, so releasing the trigger brings back the view he had chosen.
        // Action 113 comes last and overrules both.
        wanted = m_HeadViewWanted;
        if (const CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr)
        {
            const int32_t type = item->StatType();
            const bool raises = type == STAT_BINOCULARS || type == STAT_NIGHT_VISION_GOGGLES ||
                                type == STAT_RADIO || type == STAT_LASER_DESIGNATOR;
            if (raises && item->triggerPressed && !soldier->IsIncapacitated())
                wanted = 1;
        }
        if (soldier && soldier->action == 113)
            wanted = 0;
    }
    // Just the follow camera switches to first person; any other mode stays as it is, however much
    // the view is wanted.
    if (m_pCamera && m_pCamera->m_Mode == PLAYER_CAMERA_FOLLOW && wanted)
        EnterFirstPersonView();
    if (m_pCamera && m_pCamera->m_Mode == PLAYER_CAMERA_HEAD)
    {
        if (wanted)
            UpdateHeadLook();
        else
            LeaveFirstPersonView(1);
    }
    else if (!cutScene)
        ApplyThirdPersonAim();
    // Traced after the look has been updated, so that the line follows this frame's view angles.
    UpdateSightLine();
    // A slight stick movement keeps his targets: 0.5 is below the limit, 0.7 is above it and drops
    // them. Mouse aiming and the rate mode drop them whatever the size of the input.
    if (soldier && (m_MouseAimed || m_Profile.aimRate || std::fabs(m_TurnInput) > 0.66f ||
                    std::fabs(m_AimPitchInput) > 0.66f))
        soldier->ForgetTargets();
}

void CLocalPlayer::UpdateHeadToggle()
{
    if (m_Active && TestControlPressed(CONTROL_HEAD_TOGGLE))
        m_HeadViewWanted = !m_HeadViewWanted;
    // The wish itself is cleared, not just held back, so the view does not return by itself once
    // he recovers or leaves the vehicle.
    CHLOGrunt* soldier = GetSoldier();
    if (soldier && soldier->IsIncapacitated())
        m_HeadViewWanted = 0;
    // Passengers have no first-person view; a gunner looks along his gun.
    if (soldier && soldier->vehicle && !soldier->IsVehicleGunner() && soldier->action != 64)
        m_HeadViewWanted = 0;
}

// Records the wish and nothing more; the camera changes when UpdateView next runs. In control mode
// 2 the request is dropped outside cut scenes.
void CLocalPlayer::RequestFirstPersonView()
{
    const int32_t cutScene = g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE);
    if (m_ControlMode == 2 && !cutScene)
        return;
    m_HeadViewWanted = 1;
}

// The wish is cleared along with the view, since UpdateView would otherwise enter it again on its
// next pass.
void CLocalPlayer::EndScopeView()
{
    m_HeadViewWanted = 0;
    LeaveFirstPersonView(1);
}

void CLocalPlayer::EnterFirstPersonView()
{
    if (!m_pCamera || !m_pControlledUnit)
        return;
    m_pCamera->SetMode(PLAYER_CAMERA_HEAD);
    m_FirstPersonTime = GameTime();
    const int32_t cutScene = g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE);
    if (!cutScene)
        SetControlMode(1);
    // The body would fill the view: it is hidden while the view is on.
    if (CEnvInstance* instance = m_pControlledUnit->instance)
    {
        // Remembers whether the body was visible before. LeaveFirstPersonView shows it again only
        // in that case, so a body hidden for another reason stays hidden.
        m_SavedInstanceState = !(instance->m_Flags & EIFLAG_HIDDEN);
        instance->m_Flags |= EIFLAG_HIDDEN;
    }
    m_HeadLook = FVEC3(0.0f, 0.0f, 0.0f);
    CHLOGrunt* soldier = GetSoldier();
    if (soldier && soldier->vehicle && soldier->action != 64)
        SeatWeaponAngles(soldier, m_HeadLook);
    else if (soldier)
    {
        // The body turns to where he aimed; the head and weapon look ahead.
        FVEC3 aim;
        // The aim is read before the look and aim points are reset below, because the body's turn
        // is worked out from it.
        soldier->GetAimDirection(&aim);
        if (soldier->QueryState(16))
        {
            soldier->SetLookPoint(FVEC3(0.0f, 0.0f, 0.0f));
            soldier->SetAimPoint(FVEC3(0.0f, 0.0f, 0.0f));
            if (!g_SplitScreenSettings.m_SplitScreen && soldier->action != 64)
            {
                FVEC3 body;
                soldier->GetRotation(body);
                // The aim's yaw moves into the body: a body at 350 with an aim of 20 makes 370,
                // which wraps to 10. The aim's own yaw is then zeroed, or the turn would count
                // twice. In split screen the body stays and the aim keeps its yaw.
                body.y = WrapAngle360(body.y + aim.y);
                soldier->SetRotation(body);
                aim.y = 0.0f;
            }
            soldier->aim = aim;
            soldier->SetFacePoint(aim);
        }
        m_HeadLook = soldier->aim + soldier->headAngles;
    }
    UnsettleSway();
    // The field of view is set before UpdateHeadLook, which scales the look speed by it.
    SetEntryFieldOfView();
    UpdateHeadLook();
}

// Undoes EnterFirstPersonView: camera mode, control mode, body, field of view and fog. It returns
// at once unless the first-person camera is on, so it may be called at any time. With retarget 0
// the camera keeps its present target.
void CLocalPlayer::LeaveFirstPersonView(int32_t retarget)
{
    if (!m_pCamera || m_pCamera->m_Mode != PLAYER_CAMERA_HEAD)
        return;
    m_pCamera->SetMode(m_pCamera->m_PreviousMode);
    const int32_t cutScene = g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE);
    if (!cutScene)
        SetControlMode(0);
    if (m_pControlledUnit && m_pControlledUnit->instance && m_SavedInstanceState)
        m_pControlledUnit->instance->m_Flags &= ~EIFLAG_HIDDEN;
    if (retarget)
        m_pCamera->SetTarget(m_pControlledUnit);
    if (g_pCameraManager)
        g_pCameraManager->SetFieldOfView(m_pCamera->m_CameraId, 70.0f);
    // The boosts are zeroed before SnapFog is called, so that the fog settles without them.
    m_FogNearBoost = m_FogFarBoost = 0.0f;
    if (g_pSky)
        g_pSky->SnapFog();
    // Hands the look over to the outside aim. The factor 0.02 is the inverse of the 50 degrees in
    // ApplyThirdPersonAim: a pitch of 25 becomes 0.5 and turns into 25 again there. It must happen
    // before m_HeadLook is cleared.
    m_MouseYaw = m_HeadLook.y * 0.02f;
    m_MousePitch = m_HeadLook.x * 0.02f;
    m_HeadLook = FVEC3(0.0f, 0.0f, 0.0f);
}

// Moves the look by the stick, the mouse or the turn keys, passes it to the soldier's aim or the
// gunner's mount, and sets the camera from the result. The mouse is read just while both look axes
// rest.
void CLocalPlayer::UpdateHeadLook()
{
    CCameraManager* manager = g_pCameraManager;
    if (!m_pCamera || !manager || !m_pControlledUnit)
        return;
    // Zooming in slows the look: half speed at 70 degrees.
    const float k = manager->GetFieldOfView(m_pCamera->m_CameraId) * (1.0f / 70.0f) * 0.5f;
    float y = GetAxisValue(CONTROL_HEAD_YAW_AXIS, CONTROL_NONE);
    float p = GetAxisValue(CONTROL_HEAD_PITCH_AXIS, CONTROL_NONE);
    if (y == 0.0f && p == 0.0f)
    {
        float dx = 0.0f;
        float dy = 0.0f;
        g_MouseSmoother.GetSmoothed(&dx, &dy);
        y = 3.0f * dx / m_Profile.sensitivityX;
        p = 3.0f * dy / m_Profile.sensitivityY;
        if (m_Profile.invertMouse)
            p = -p;
    }
    // The turn keys turn the look while the stick and the mouse rest, as
    // they turn the soldier outside the view.
    if (y == 0.0f)
        y = GetAxisValue(CONTROL_TURN_LEFT, CONTROL_TURN_RIGHT);
    if (g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE))
        y = p = 0.0f;
    // Overwrites the turn Update had read, so that the turn input matches the look for the rest of
    // the frame.
    m_TurnInput = y;
    if (m_InvertJoystickPitch)
        p = -p;
    m_LookYawRate = 0.0f;
    // Without mouse acceleration the mouse acts in proportion. Otherwise the input is squared with
    // its sign kept, so -0.5 becomes -0.25 and small movements are finer.
    auto response = [&](float v)
    {
        if (m_MouseAimedLast && !m_Profile.mouseAcceleration)
            return v;
        return (v < 0.0f ? -1.0f : 1.0f) * v * v;
    };
    // How hard the view swings: it keeps a raised rifle's aim unsteady.
    auto swing = [&](float v) { return m_MouseAimedLast ? std::min(std::fabs(response(v)), 1.0f) : v * v; };
    // The larger of the two swings counts, so a diagonal movement is no more unsteady than its
    // stronger part.
    const float intensity = std::max(y != 0.0f ? swing(y) : 0.0f, p != 0.0f ? swing(p) : 0.0f);
    CHLOGrunt* soldier = GetSoldier();
    const bool riding = soldier && soldier->vehicle && soldier->action != 64;
    // A gunner's look starts from where his mount points (its yaw and pitch).
    const int32_t mount = riding && soldier->IsVehicleGunner() ? soldier->GetSeatMount() : -1;
    FVEC3 angles = riding ? FVEC3(0.0f, 0.0f, 0.0f) : m_HeadLook;
    if (mount >= 0)
    {
        FVEC3 current;
        soldier->vehicle->GetMountAngles(mount, &current);
        // The mount keeps yaw in x and pitch in z, while a look has pitch in x and yaw in y. The
        // AimMount call below swaps them back, so the two lines must change together.
        angles = FVEC3(current.z, current.x, 0.0f);
    }
    const float step = GameFrameDelta();
    if (y != 0.0f)
    {
        // The rate holds direction and zoom but not the size of y. At 70 degrees k is 0.5, so a
        // step of 0.1 gives 8.645. The branch below multiplies by the size of y when it turns the
        // look itself.
        m_LookYawRate = step * (y < 0.0f ? -1.0f : 1.0f) * k * 172.9f;
        // On foot the body turns by the look (the soldier's turning step
        // reads the rate); anything else turns the look itself.
        if (!soldier || soldier->vehicle)
            angles.y += m_LookYawRate * std::fabs(y);
    }
    if (p != 0.0f)
        angles.x += step * response(p) * k * 224.77f;
    // Brings the angles into -180 to 180 before the limits apply: 350 becomes 530, wraps to 170
    // and ends as -10. Left at 350, a slightly raised or lowered pitch would be clamped to 50.
    angles.x = WrapAngle360(angles.x + 180.0f) - 180.0f;
    angles.y = WrapAngle360(angles.y + 180.0f) - 180.0f;
    FVEC3 look(0.0f, 0.0f, 0.0f);
    if (soldier && !riding)
    {
        soldier->ClampAim(&angles, 1.0f);
        angles.x = std::clamp(angles.x, -50.0f, 50.0f);
        // Stored before the aim error and the sway are added. They shift the aim of this frame
        // alone and do not pile up in the look.
        m_HeadLook = angles;
        UpdateRaisedRifleSway(intensity);
        const FVEC3 aimed = angles + soldier->aimError + m_SwayOffset;
        if (soldier->QueryState(16))
        {
            soldier->SetFacePoint(aimed);
            soldier->SetAimPoint(FVEC3(0.0f, 0.0f, 0.0f));
        }
        else
            soldier->SetAimPoint(aimed);
        FVEC3 body;
        soldier->GetRotation(body);
        // The view is built from the soldier's actual aim and head angles, not from the angles
        // just asked for, so the camera shows where he really points.
        look = FVEC3(body.x + soldier->aim.x + soldier->headAngles.x - 2.0f * soldier->groundSlope,
                     WrapAngle360(body.y + soldier->aim.y + soldier->headAngles.y), 0.0f);
    }
    else if (mount >= 0)
    {
        // The gunner turns his mount (in its order: yaw, roll, pitch) and
        // looks along its gun.
        if (!(g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE)))
            soldier->vehicle->AimMount(mount, FVEC3(angles.y, 0.0f, angles.x), 1);
        // The roll is dropped so that the horizon stays level when the vehicle tilts.
        if (SeatWeaponAngles(soldier, look))
            look.z = 0.0f;
    }
    else
    {
        // ClampAim is not asked here, so the fixed pitch limit is the only one. The yaw is
        // relative to the body: a body at 300 and a look of 90 make 390, which wraps to 30.
        angles.x = std::clamp(angles.x, -50.0f, 50.0f);
        m_HeadLook = angles;
        FVEC3 body;
        m_pControlledUnit->GetRotation(body);
        look = FVEC3(angles.x, WrapAngle360(body.y + angles.y), 0.0f);
    }
    manager->SetViewAngles(m_pCamera->m_CameraId, look);
}

void CLocalPlayer::ApplyThirdPersonAim()
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier)
        return;
    // The inputs run from -1 to 1 and span 50 degrees to each side, so 0.5 aims 25 degrees off
    // level before the soldier's aim error is added.
    const FVEC3 angles = FVEC3(m_AimPitchInput * 50.0f, m_AimYawInput * 50.0f, 0.0f) + soldier->aimError;
    if (soldier->QueryState(16))
    {
        soldier->SetFacePoint(angles);
        soldier->SetAimPoint(FVEC3(0.0f, 0.0f, 0.0f));
    }
    else
        soldier->SetAimPoint(angles);
}

// Finds what the first-person view points at. The object and distance are reset first, so 99900
// with no object means nothing was found. The old object is kept in previous to tell whether the
// sight has moved to another one.
void CLocalPlayer::UpdateSightLine()
{
    m_SightOverhead = 0;
    CHLO* previous = m_pSightedObject;
    m_pSightedObject = nullptr;
    m_SightDistance = 99900.0f;
    CCameraManager* manager = g_pCameraManager;
    const int32_t cutScene = g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE);
    if (!m_pCamera || m_pCamera->m_Mode != PLAYER_CAMERA_HEAD || cutScene || !manager || !g_pEnvironment ||
        !m_pControlledUnit)
    {
        m_SightPoint = FVEC3(0.0f, 0.0f, 0.0f);
        return;
    }
    const int32_t camera = m_pCamera->m_CameraId;
    const FVEC3* position = manager->GetCamera(camera);
    const FVEC3* angles = manager->GetViewAngles(camera);
    if (!position || !angles)
        return;
    const FVEC3 origin = *position;
    FVEC3 direction;
    DirectionFromAngles(*angles, direction);
    // The line ends where the fog closes, as nothing beyond it can be seen; without a sky it is
    // 10000 long.
    const float reach = g_pSky ? g_pSky->GetFogEnd() : 10000.0f;
    const FVEC3 end = origin + direction * reach;
    CEnvInstance* own = m_pControlledUnit->instance;
    // The line starts within the player's own body, which would be the first thing hit. It is made
    // passable for the trace, and its former state is put back before the result is looked at, so
    // both outcomes restore it.
    const int32_t ownWas = own ? own->SetCollidable(0, 1) : 0;
    CEnvInstance* zone =
        m_pControlledUnit->zone ? m_pControlledUnit->zone : g_pEnvironment->FindZoneAt(origin);
    // The zone found so far belongs to the unit, but the eye may lie across a zone border.
    // Following the way from the unit's position to the eye gives the zone the line really starts
    // in.
    if (zone && own)
    {
        FVEC3 at;
        own->GetPosition(at);
        zone = g_pEnvironment->TraceZone(zone, at, origin);
    }
    CollisionResult hit;
    hit.Clear();
    const int32_t hits =
        g_pEnvironment->LineTest(zone, origin, end, &hit, SIGHT_LINE_FLAGS, nullptr) && hit.hit;
    if (own)
        own->SetCollidable(ownWas, 1);
    if (!hits)
    {
        m_SightPoint = FVEC3(0.0f, 0.0f, 0.0f);
        m_SightedSince = 0;
        return;
    }
    const FVEC3 point = hit.GetWorldPoint();
    CHLO* object = hit.instance ? hit.instance->m_pOwner : nullptr;
    m_SightHitPoint = point;
    // The time restarts only when the object changes, so it tells how long the same one has been
    // in sight. Scenery without an owner counts as null.
    if (object != previous)
        m_SightedSince = GameTime();
    m_pSightedObject = object;
    const FVEC3 back = origin - point;
    m_SightDistance = Length(back);
    // The marker is drawn 10 units nearer the eye than the hit: at a distance of 200 the way back
    // is scaled by 0.05. A distance of 0 skips the division.
    m_SightPoint = point + (m_SightDistance > 0.0f ? back * (10.0f / m_SightDistance) : back);
    setOverlaySightPoint(m_SightPoint, m_Viewport);
}

// Moves the player to another unit, or to none when given null. The same unit again changes
// nothing. The old unit is released before the new one is linked, and the camera keeps its old
// target when there is no new one.
void CLocalPlayer::SetControlledUnit(CHLO* unit)
{
    if (unit == m_pControlledUnit)
        return;
    if (m_pCamera && g_pCameraManager)
        g_pCameraManager->SetFieldOfView(m_pCamera->m_CameraId, 70.0f);
    if (m_pControlledUnit && m_pControlledUnit->IsUnit())
    {
        CHLOUnit* old = static_cast<CHLOUnit*>(m_pControlledUnit);
        // The link is cleared only if it still names this player, as another may have taken the
        // unit over in the meantime.
        if (old->player == this)
            old->player = nullptr;
        // Stops the unit left behind, which would otherwise keep the speed of the last input.
        old->currentSpeed = 0.0f;
    }
    m_pControlledUnit = unit;
    if (unit && unit->IsUnit())
        static_cast<CHLOUnit*>(unit)->player = this;
    if (unit && m_pCamera)
        m_pCamera->SetTarget(unit);
    m_ContextAction = 0;
    m_SwaySteadyUntil = 0;
}

void CLocalPlayer::TakeFirstSquadMember()
{
    if (!g_pHLOManager || int8_t(LocalSide) < 0)
        return;
    // The squad's first soldier by id (the order of their placements) whom this player may take: a
    // soldier (or prisoner) of his slot, alive or still dying, not hidden
    // and not another player's.
    CHLOGrunt* first = nullptr;
    for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); object;
         object = object->next)
    {
        CHLOGrunt* soldier = static_cast<CHLOGrunt*>(object);
        if (soldier->instance && (soldier->instance->m_Flags & EIFLAG_HIDDEN_SQUAD_MEMBER))
            continue;
        if (soldier->IsReallyDead() || !soldier->QueryState(5))
            continue;
        if (soldier->player || soldier->GetFriendlySlot() != m_MapperPlayer)
            continue;
        // The whole list is walked, since its order need not be that of the ids: 12, 7, 9 yields
        // 7. If no soldier qualifies, the present unit stays.
        if (!first || soldier->id < first->id)
            first = soldier;
    }
    if (first)
        SetControlledUnit(first);
}

// Changes the mode only while there is a soldier who passes QueryState(5). Otherwise the call does
// nothing, so a caller cannot take the new mode for granted.
void CLocalPlayer::SetControlMode(int32_t mode)
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || !soldier->QueryState(5))
        return;
    if (m_ControlMode == 2 && mode != 2)
    {
        // Taking the soldier back ends the orders his own mind followed.
        // He leaves his leader through the link's own operation, so that the
        // leader no longer lists him and keeps room for another follower.
        soldier->SetAimPoint(FVEC3(0.0f, 0.0f, 0.0f));
        soldier->SetLeader(nullptr);
        // Just the route scan and the waypoint behaviour are replaced by holding position; any
        // other state he was in carries on under the player.
        if (soldier->moveState == MOVESTATE_ROUTE_SCANNING)
            soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
        if (soldier->behaviour == BEHAVIOUR_FOLLOW_WAYPOINTS)
            soldier->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    }
    m_ControlMode = mode;
}

// Picks one device group and drops the other: flags of 1 or 3 select keyboard and mouse, anything
// without bit 1 the joystick. The environment flag is kept in step.
void CLocalPlayer::SelectInputDevice(int32_t flags)
{
    m_InputDevices = (flags & 1) ? 1u : 2u;
    SetKeyboardMouseFlag(flags & 1);
}

// Each new shot moves the end to 500 clock units from now, so steady fire keeps the notice up. The
// position is stored as given; no direction is worked out here.
void CLocalPlayer::NoteIncomingFire(const FVEC3& position)
{
    m_IncomingFireUntil = GameTime() + 500;
    m_IncomingFireDirection = position;
}

// Writes 12 bytes: the tag's hash, the active flag and the device bits, each as a little-endian
// 32-bit value. The caller provides the room and goes on at the returned cursor. ReadSave uses the
// same offsets, so both must change together.
uint8_t* CLocalPlayer::WriteSave(uint8_t* cursor) const
{
    StoreLE32(cursor, HashString("PLAYER_SAVE"));
    StoreLE32(cursor + 4, m_Active);
    StoreLE32(cursor + 8, m_InputDevices);
    return cursor + 12;
}

// Steps over the tag at offset 0 and takes the two values from 4 and 8. It returns the cursor 12
// bytes on, where the next record begins.
const uint8_t* CLocalPlayer::ReadSave(const uint8_t* cursor)
{
    m_Active = LoadLE32(cursor + 4);
    m_InputDevices = LoadLE32(cursor + 8);
    return cursor + 12;
}
