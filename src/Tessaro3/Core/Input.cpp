/*
 * Turns window messages and DirectInput polling into per-frame states for keys, mouse buttons and
 * joystick inputs. Key presses arrive through InputWindowMessage, while InputUpdate polls the
 * joysticks and the mouse, then advances input capture and the idle timer from what they found.
 * InputEndFrame ages the key and mouse states, so it belongs after the frame's queries; a press
 * reads as new until then. While g_CaptureState is nonzero, the key and mouse queries answer 0 and
 * the joystick table stands still. Text input runs beside this through its own queue.
 */
#include "Tessaro3/Core/Input.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/MouseSmoother.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "platform/dinput/DInput.h"
#include "platform/time/PlatformTime.h"
#include "platform/win/Win.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

int32_t g_KeyStates[KEY_STATE_COUNT];
int32_t g_MouseButtonStates[MOUSE_BUTTON_COUNT];
int32_t g_CursorX = 0;
int32_t g_CursorY = 0;
int32_t g_MouseWheelDelta = 0;
int32_t g_JoystickCount = 0;
JoystickInput g_JoystickInputs[MAX_JOYSTICKS][JOYSTICK_INPUTS];
uint8_t g_JoystickProductIds[MAX_JOYSTICKS][16];
int32_t g_PadIsRumblepad = 0;
int32_t g_PadIsWingman = 0;
// Fractions of full deflection, in the order X, Y, Z, RZ. At 0.3 a raw X of 38 (0.297) is still
// neutral, while 39 (0.305) counts as positive.
float g_JoystickAxisThresholds[4] = {0.3f, 0.0f, 0.0f, 0.0f};
RumbleRecord g_Rumble[MAX_JOYSTICKS];
// 0 is idle, 1 waits until everything watched is let go, 2 waits for a new input, and 3 waits for
// that input to be let go.
int32_t g_CaptureState = 0;

namespace
{
IDirectInput8* s_DirectInput = nullptr;
IDirectInputDevice8* s_Keyboard = nullptr;
IDirectInputDevice8* s_Mouse = nullptr;
IDirectInputDevice8* s_Joysticks[MAX_JOYSTICKS];
HWND s_Window = nullptr;
int32_t s_WindowActive = 0;

int32_t s_CaptureMode = 0;
int32_t s_CaptureKeyActive = 0;
int32_t s_CaptureJoystickActive = 0;
int32_t s_CaptureMouseActive = 0;
// -1 means that nothing was recorded, here and for the mouse button.
int16_t s_CapturedKey = -1;
int16_t s_CapturedMouseButton = -1;

// A ring buffer: equal read and write positions mean empty.
int32_t s_TextQueue[TEXT_QUEUE_SIZE];
int32_t s_TextRead = 0;
int32_t s_TextWrite = 0;
int32_t s_TextEnabled = 0;

float s_LastInputTime = 0.0f;
float s_IdleOffset = 0.0f;
int32_t s_NewlyPressed = 0;
int32_t s_JoystickWentDown = 0;

constexpr uint32_t KEYBOARD_COOPERATION = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY;

int32_t PadFlag()
{
    // The two flags are shared by all joysticks, so one recognised pad changes how each device is
    // polled.
    return g_PadIsRumblepad || g_PadIsWingman;
}

void PushText(int32_t entry, int32_t repeat)
{
    if (!s_TextEnabled)
        return;
    // One message can stand for several key repeats and queues its entry that many times. Entries
    // that no longer fit are dropped.
    for (int32_t i = 0; i < repeat; ++i)
    {
        int32_t next = (s_TextWrite + 1) % TEXT_QUEUE_SIZE;
        if (next == s_TextRead)
            return; // full: one slot always stays empty
        s_TextQueue[s_TextWrite] = entry;
        s_TextWrite = next;
    }
}

void PressButton(int32_t& state)
{
    // Pressed and held states are left alone, so auto-repeat messages and repeated polls of a
    // button that is down do not count as new presses.
    if (state == BUTTON_UP || state == BUTTON_RELEASED || state == BUTTON_CLICKED)
        state = BUTTON_PRESSED;
}

void ReleaseButton(int32_t& state)
{
    // A press let go before AgeButtons has run becomes a click, which the queries report as both
    // pressed and released. A tap shorter than a frame is therefore not lost.
    if (state == BUTTON_PRESSED)
        state = BUTTON_CLICKED;
    else if (state == BUTTON_HELD)
        state = BUTTON_RELEASED;
}

// One frame later: a press is held, a release or click is over.
void AgeButtons(int32_t* states, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (states[i] == BUTTON_PRESSED)
        {
            states[i] = BUTTON_HELD;
            // Picked up by UpdateLastInputTime in the next InputUpdate, which restarts the idle
            // time.
            s_NewlyPressed = 1;
        }
        else if (states[i] == BUTTON_RELEASED || states[i] == BUTTON_CLICKED)
            states[i] = BUTTON_UP;
    }
}

int32_t ValidKey(int32_t code)
{
    return code >= 0 && code < KEY_STATE_COUNT;
}

int32_t ValidMouseButton(int32_t button)
{
    return button >= 0 && button < MOUSE_BUTTON_COUNT;
}

// Forgets the device and effect pointers without releasing them, so open devices have to go
// through InputRelease first.
void ResetJoystickTables()
{
    g_JoystickCount = 0;
    for (int32_t j = 0; j < MAX_JOYSTICKS; ++j)
    {
        s_Joysticks[j] = nullptr;
        for (JoystickInput& input : g_JoystickInputs[j])
            input = {0, JOYFLAG_UP, 0.0f};
        memset(g_JoystickProductIds[j], 0, sizeof(g_JoystickProductIds[j]));
        memset(&g_Rumble[j], 0, sizeof(g_Rumble[j]));
    }
}

void UpdateEntry(JoystickInput& input, int32_t active)
{
    if (active)
    {
        // The counter holds the number of active polls in a row, and the edges follow from it:
        // zero before an active poll means just gone down, nonzero before an inactive one means
        // just gone up.
        input.flags = input.counter == 0 ? (JOYFLAG_WENT_DOWN | JOYFLAG_DOWN) : JOYFLAG_DOWN;
        input.counter++;
    }
    else
    {
        input.flags = input.counter != 0 ? (JOYFLAG_WENT_UP | JOYFLAG_UP) : JOYFLAG_UP;
        input.counter = 0;
    }
}

// Splits a signed axis into two one-sided inputs with positive values. With a threshold of 0.3, a
// value of -0.5 gives 0.5 on the negative side and 0 on the positive. The threshold applies to the
// two sides only; the axis itself is active at any nonzero value.
void UpdateJoystickAxis(JoystickInput* inputs, int32_t valueId, int32_t negativeId, int32_t positiveId,
                        float threshold)
{
    float value = inputs[valueId].value;
    int32_t negative = value < -threshold;
    int32_t positive = value > threshold;
    inputs[negativeId].value = negative ? std::fabs(value) : 0.0f;
    inputs[positiveId].value = positive ? std::fabs(value) : 0.0f;
    UpdateEntry(inputs[valueId], value != 0.0f);
    UpdateEntry(inputs[negativeId], negative);
    UpdateEntry(inputs[positiveId], positive);
}

void UpdateJoystickButton(JoystickInput& input, int32_t down)
{
    if (down)
    {
        // The counter counts the press and its first held poll only: a
        // button held longer keeps its flags and its counter (the axes,
        // above, count every poll).
        if (input.flags == JOYFLAG_UP || input.flags == (JOYFLAG_WENT_UP | JOYFLAG_UP))
        {
            input.flags = JOYFLAG_WENT_DOWN | JOYFLAG_DOWN;
            input.counter++;
        }
        else if (input.flags == (JOYFLAG_WENT_DOWN | JOYFLAG_DOWN))
        {
            input.flags = JOYFLAG_DOWN;
            input.counter++;
        }
        input.value = 1.0f;
    }
    else
    {
        // The release edge lasts for one poll: the next poll with the button up turns it into
        // plain up.
        if (input.flags == JOYFLAG_DOWN || input.flags == (JOYFLAG_WENT_DOWN | JOYFLAG_DOWN))
            input.flags = JOYFLAG_WENT_UP | JOYFLAG_UP;
        else if (input.flags == (JOYFLAG_WENT_UP | JOYFLAG_UP))
            input.flags = JOYFLAG_UP;
        input.value = 0.0f;
        input.counter = 0;
    }
}

void UpdateRumble(int32_t index)
{
    RumbleRecord& rumble = g_Rumble[index];
    // A start of 0 marks a rumble that is not running, and devices without force feedback have no
    // effect object.
    if (!rumble.effect || rumble.start == 0)
        return;
    uint32_t elapsed = timeGetTime() - rumble.start;
    // A duration of 0 has no end. Clearing the strength on expiry lets a request of any strength
    // start next, since StartRumble turns down weaker ones.
    if (rumble.duration && elapsed > rumble.duration)
    {
        rumble.start = 0;
        rumble.strength = 0;
        rumble.effect->SetConstantForce(0, 0);
        return;
    }
    float a = float(rumble.magnitudeA) / 32768.0f;
    float b = float(rumble.magnitudeB) / 32768.0f;
    float factor = 1.0f;
    // A ramp needs an end and a wave a period; without them the force stays flat.
    if (rumble.shape == 1 && rumble.duration)
        factor = 1.0f - float(elapsed) / float(rumble.duration);
    else if (rumble.shape == 2 && rumble.period)
        factor =
            float(std::sin(double(elapsed % rumble.period) * 3.14159265358979323846 / double(rumble.period)));
    a *= factor;
    b *= factor;
    // There is one force to set, so B is used only when A is zero. The offset moves the force away
    // from zero: A at 16384 with factor 1 gives 2500 + 5050 = 7550.
    int32_t force = a != 0.0f ? int32_t(a * 5000.0f) : int32_t(b * 5000.0f);
    force += force < 0 ? -5050 : 5050;
    rumble.effect->SetConstantForce(force, 0);
}

// Records that some axis or button is in use, not which one. The flag is only raised here;
// UpdateInputCapture lowers it after reading it, so polling has to come first.
void CaptureJoystickInput(const DIJOYSTATE2& state)
{
    if (!(s_CaptureMode & CAPTURE_CONTROLLERS))
        return;
    int32_t active = state.lX != 0 || state.lY != 0 || state.lZ != 0 || state.lRz != 0;
    for (int32_t i = 0; i < 16 && !active; ++i)
        active = (state.rgbButtons[i] & 0x80) != 0;
    if (active)
        s_CaptureJoystickActive = 1;
}

void PollJoystick(int32_t index)
{
    IDirectInputDevice8* device = s_Joysticks[index];
    DIJOYSTATE2 state;
    device->Poll();
    HRESULT result = device->GetDeviceState(sizeof(state), &state);
    // A lost device is acquired again and read at the next poll; until then its inputs keep their
    // last values.
    if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED)
    {
        device->Acquire();
        return;
    }
    if (result < 0)
        return;
    // During capture the input table is left as it was, but the rumble still advances so that it
    // can run out.
    if (g_CaptureState != 0)
    {
        CaptureJoystickInput(state);
        UpdateRumble(index);
        return;
    }
    JoystickInput* inputs = g_JoystickInputs[index];
    // Dividing by 128 matches the range set when the device was opened and gives -1 to 1.
    inputs[JOY_X_VALUE].value = float(state.lX) / 128.0f;
    inputs[JOY_Y_VALUE].value = float(state.lY) / 128.0f;
    inputs[JOY_RZ_VALUE].value = float(state.lRz) / 128.0f;
    inputs[JOY_Z_VALUE].value = float(state.lZ) / 128.0f;
    if (PadFlag())
        inputs[JOY_Z_VALUE].value = 0.0f;
    UpdateJoystickAxis(inputs, JOY_X_VALUE, JOY_X_NEGATIVE, JOY_X_POSITIVE, g_JoystickAxisThresholds[0]);
    UpdateJoystickAxis(inputs, JOY_Y_VALUE, JOY_Y_NEGATIVE, JOY_Y_POSITIVE, g_JoystickAxisThresholds[1]);
    UpdateJoystickAxis(inputs, JOY_Z_VALUE, JOY_Z_NEGATIVE, JOY_Z_POSITIVE, g_JoystickAxisThresholds[2]);
    UpdateJoystickAxis(inputs, JOY_RZ_VALUE, JOY_RZ_NEGATIVE, JOY_RZ_POSITIVE, g_JoystickAxisThresholds[3]);
    // Assigned after the axis pass, so the slider shows in the Z value only; the flags and both
    // one-sided inputs remain those of a centred axis.
    if (PadFlag() && state.rglSlider[0] != 0)
        inputs[JOY_Z_VALUE].value = float(state.rglSlider[0]) / 128.0f;

    int32_t buttonCount = PadFlag() ? 12 : 16;
    for (int32_t i = 0; i < buttonCount; ++i)
        UpdateJoystickButton(inputs[i], (state.rgbButtons[i] & 0x80) != 0);
    if (PadFlag())
    {
        uint32_t pov = state.rgdwPOV[0];
        int32_t up = 0, right = 0, down = 0, left = 0;
        // A low word of 0xFFFF means that the hat is centred. Other values are hundredths of a
        // degree clockwise from up, so 9000 is right and 13500 is both right and down.
        if ((pov & 0xFFFF) != 0xFFFF)
        {
            up = pov >= 31500 || pov < 4500;
            right = pov >= 4500 && pov <= 13500;
            down = pov >= 13500 && pov <= 22500;
            left = pov >= 22500 && pov <= 31500;
        }
        UpdateJoystickButton(inputs[JOY_HAT_UP], up);
        UpdateJoystickButton(inputs[JOY_HAT_RIGHT], right);
        UpdateJoystickButton(inputs[JOY_HAT_DOWN], down);
        UpdateJoystickButton(inputs[JOY_HAT_LEFT], left);
    }
    for (int32_t i = 0; i < 16; ++i)
    {
        // A press that began in this poll counts as activity for the idle time.
        if (inputs[i].flags == (JOYFLAG_WENT_DOWN | JOYFLAG_DOWN))
            s_JoystickWentDown = 1;
    }
    UpdateRumble(index);
}

int32_t EnumJoystickCallback(const DIDEVICEINSTANCEA* instance, void*)
{
    if (g_JoystickCount >= MAX_JOYSTICKS)
        return DIENUM_STOP;
    IDirectInputDevice8* device = nullptr;
    if (s_DirectInput->CreateDevice(instance->guidInstance, &device) < 0 || !device)
    {
        DebugTrace("IDirectInput8::CreateDeviceEx FAILED\n");
        return DIENUM_CONTINUE;
    }
    DebugTrace("Found joystick \"%s\" - \"%s\"\n", instance->tszProductName, instance->tszInstanceName);
    // The count goes up only after the device is fully set up, so one that fails on the way leaves
    // its slot to the next.
    int32_t index = g_JoystickCount;
    memcpy(g_JoystickProductIds[index], instance->guidProduct, 16);
    char names[530];
    size_t length = 0;
    for (const char* text : {instance->tszProductName, " ", instance->tszInstanceName})
    {
        // Both names are joined in upper case so that the searches below ignore letter case. Text
        // that does not fit is cut, leaving room for the terminator.
        for (; *text && length + 1 < sizeof(names); ++text)
            names[length++] = char(*text >= 'a' && *text <= 'z' ? *text - 32 : *text);
    }
    names[length] = 0;
    // The longer name has to be tested first, because it also contains the shorter one.
    if (strstr(names, "LOGITECH WINGMAN RUMBLEPAD"))
        g_PadIsRumblepad = 1;
    else if (strstr(names, "LOGITECH WINGMAN"))
        g_PadIsWingman = 1;
    if (device->SetDataFormat(c_dfDIJoystick2) < 0)
    {
        DebugTrace("IDirectInputDevice8::SetDataFormat FAILED\n");
        device->Release();
        return DIENUM_CONTINUE;
    }
    // DirectInput needs exclusive access for force feedback, and the cooperative level has to be
    // set before the device is acquired.
    if (device->SetCooperativeLevel(s_Window, DISCL_EXCLUSIVE | DISCL_FOREGROUND) < 0)
    {
        DebugTrace("IDirectInputDevice8::SetCooperativeLevel FAILED\n");
        device->Release();
        return DIENUM_CONTINUE;
    }
    for (int32_t axis : {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RZ})
    {
        device->SetRange(axis, -128, 128);
        device->SetDeadZone(axis, 4000);
    }
    // The slider is set up only now because the pad flags depend on the name check above.
    if (PadFlag())
    {
        device->SetRange(DIJOFS_SLIDER0, -128, 128);
        device->SetDeadZone(DIJOFS_SLIDER0, 4000);
    }
    memset(&g_Rumble[index], 0, sizeof(g_Rumble[index]));
    device->Acquire();
    DIDEVCAPS caps;
    // Without force feedback the effect stays null, and UpdateRumble then skips this joystick.
    if (device->GetCapabilities(&caps) >= 0 && (caps.dwFlags & DIDC_FORCEFEEDBACK) &&
        (caps.dwFlags >> DIDC_FFAXES_SHIFT) > 0)
    {
        IDirectInputEffect* effect = nullptr;
        if (device->CreateConstantForceEffect(&effect) >= 0)
            g_Rumble[index].effect = effect;
    }
    s_Joysticks[index] = device;
    g_JoystickCount++;
    return DIENUM_CONTINUE;
}

void InitJoysticks()
{
    ResetJoystickTables();
    g_PadIsRumblepad = 0;
    g_PadIsWingman = 0;
    if (s_DirectInput)
        s_DirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumJoystickCallback, nullptr, DIEDFL_ATTACHEDONLY);
}

float GameSeconds()
{
    return g_pGameClock ? float(g_pGameClock->m_Time) / 1000.0f : 0.0f;
}

uint32_t InterfaceMilliseconds()
{
    // The interface clock moves only when it is ticked, so a loop that waits on this value has to
    // tick it itself. The system timer stands in before the clock exists.
    return g_pInterfaceClock ? g_pInterfaceClock->m_Time : timeGetTime();
}

int32_t QuitIsPending()
{
    MSG message;
    return PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) ||
           PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) ||
           PeekMessageA(&message, nullptr, WM_DESTROY, WM_DESTROY, PM_NOREMOVE);
}
} // namespace

int32_t InputInitialise(HINSTANCE instance, HWND window)
{
    // Stored before the joysticks are opened, because the enumeration callback needs the window
    // for the cooperative level.
    s_Window = window;
    ClearKeyStates();
    for (int32_t& state : g_MouseButtonStates)
        state = BUTTON_UP;
    s_TextRead = s_TextWrite = 0;
    s_TextEnabled = 0;
    g_CaptureState = 0;
    ResetJoystickTables();
    SetCapture(window);
    if (DirectInput8Create(instance, DIRECTINPUT_VERSION, &s_DirectInput) < 0 || !s_DirectInput)
    {
        s_DirectInput = nullptr;
        ReportError("DirectInput8Create : Failed");
        return 0; // the keyboard still works: its states come from the window
    }
    // The device's own key data is not read, since key states come from window messages. Acquiring
    // it puts the cooperative level into force, which disables the Windows key.
    if (s_DirectInput->CreateDevice(GUID_SysKeyboard, &s_Keyboard) >= 0 && s_Keyboard)
    {
        s_Keyboard->SetDataFormat(c_dfDIKeyboard);
        s_Keyboard->SetCooperativeLevel(window, KEYBOARD_COOPERATION);
        s_Keyboard->Acquire();
    }
    if (s_DirectInput->CreateDevice(GUID_SysMouse, &s_Mouse) >= 0 && s_Mouse)
    {
        s_Mouse->SetDataFormat(c_dfDIMouse2);
        // Relative axes make each reading the movement since the previous one, which is what the
        // mouse smoother is fed.
        s_Mouse->SetRelativeAxes();
        s_Mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
        s_Mouse->Acquire();
    }
    InitJoysticks();
    return 1;
}

void InputRelease()
{
    // Effects go before their devices and devices before the DirectInput object that made them.
    // Each pointer is cleared, so a second call finds nothing left to release.
    for (int32_t i = 0; i < MAX_JOYSTICKS; ++i)
    {
        if (g_Rumble[i].effect)
            g_Rumble[i].effect->Release();
        g_Rumble[i].effect = nullptr;
        if (s_Joysticks[i])
        {
            s_Joysticks[i]->Unacquire();
            s_Joysticks[i]->Release();
            s_Joysticks[i] = nullptr;
        }
    }
    g_JoystickCount = 0;
    for (IDirectInputDevice8** device : {&s_Keyboard, &s_Mouse})
    {
        if (*device)
        {
            (*device)->Unacquire();
            (*device)->Release();
            *device = nullptr;
        }
    }
    if (s_DirectInput)
        s_DirectInput->Release();
    s_DirectInput = nullptr;
    ReleaseCapture();
}

void InputSetActive(int32_t active)
{
    s_WindowActive = active;
    if (!active)
    {
        // Key-up messages go to whichever window has the focus now, so a key
        // held while the game lost it would stay down for ever: let go of it.
        for (int32_t& state : g_KeyStates)
            ReleaseButton(state);
    }
}

void InputAcquireMouse()
{
    if (!s_Mouse)
        return;
    // Follows the flag kept by InputSetActive, so that call has to come first when the window's
    // state changes.
    if (s_WindowActive)
        s_Mouse->Acquire();
    else
        s_Mouse->Unacquire();
}

void InputUpdate()
{
    // The order matters: both polls raise the states and flags that the capture step and the idle
    // timer then read and clear.
    PollJoysticks();
    ReadMouseData();
    UpdateInputCapture();
    UpdateLastInputTime();
}

void InputEndFrame()
{
    // A device with foreground cooperation loses its acquisition when the window loses focus, so
    // it is requested again every frame.
    if (s_Keyboard)
        s_Keyboard->Acquire();
    AgeButtons(g_KeyStates, KEY_STATE_COUNT);
    AgeButtons(g_MouseButtonStates, MOUSE_BUTTON_COUNT);
}

void InputWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Bits 16 to 23 are the scan code and bit 24 marks an extended key, so the latter is its scan
    // code plus 256. The left arrow, 75, becomes 331.
    int32_t key = int32_t((uint32_t(lParam) >> 16) & 0x1FF);
    int32_t repeat = int32_t(uint32_t(lParam) & 0xF);
    switch (message)
    {
    case WM_KEYDOWN:
    {
        // These navigation keys produce no WM_CHAR, so they enter the text queue here as codes of
        // their own. Other keys leave the code at 0 and reach the queue as characters.
        int32_t code = 0;
        switch (wParam)
        {
        case 0x21:
            code = TEXT_PAGE_UP;
            break;
        case 0x22:
            code = TEXT_PAGE_DOWN;
            break;
        case 0x23:
            code = TEXT_END;
            break;
        case 0x24:
            code = TEXT_HOME;
            break;
        case 0x25:
            code = TEXT_LEFT;
            break;
        case 0x26:
            code = TEXT_UP;
            break;
        case 0x27:
            code = TEXT_RIGHT;
            break;
        case 0x28:
            code = TEXT_DOWN;
            break;
        case 0x2d:
            code = TEXT_INSERT;
            break;
        case 0x2e:
            code = TEXT_DELETE;
            break;
        default:
            break;
        }
        if (code)
            PushText(code, repeat);
        PressButton(g_KeyStates[key]);
        break;
    }
    // Alt combinations change the key state but put nothing into the text queue.
    case WM_SYSKEYDOWN:
        PressButton(g_KeyStates[key]);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        ReleaseButton(g_KeyStates[key]);
        break;
    case WM_CHAR:
        PushText(int32_t(wParam), repeat);
        break;
    default:
        break;
    }
}

void PollJoysticks()
{
    for (int32_t i = 0; i < MAX_JOYSTICKS; ++i)
    {
        if (s_Joysticks[i])
            PollJoystick(i);
    }
}

void ReadMouseData()
{
    // Cleared before the early returns, so a failed read does not report the last notch again.
    g_MouseWheelDelta = 0;
    if (!s_Mouse)
        return;
    DIMOUSESTATE2 state;
    HRESULT result = s_Mouse->GetDeviceState(sizeof(state), &state);
    if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED)
    {
        s_Mouse->Acquire();
        return;
    }
    if (result < 0)
        return;
    POINT cursor = {0, 0};
    // The cursor comes from the system in screen coordinates and is converted to the window's,
    // while the device supplies the raw movement.
    GetCursorPos(&cursor);
    ScreenToClient(s_Window, &cursor);
    g_CursorX = cursor.x;
    g_CursorY = cursor.y;
    // The interface clock is used so that smoothing does not depend on the game clock's scale or
    // pauses.
    float frameDelta = g_pInterfaceClock ? g_pInterfaceClock->GetFrameDelta() : 0.0f;
    g_MouseSmoother.AddSample(float(state.lX), float(state.lY), frameDelta);
    // DirectInput counts the wheel in 120 units a notch.
    g_MouseWheelDelta = state.lZ / 120;
    for (int32_t i = 0; i < MOUSE_BUTTON_COUNT; ++i)
    {
        // Both helpers ignore a repeated state, so feeding them the current level at each poll
        // still yields one press and one release.
        if (state.rgbButtons[i] & 0x80)
            PressButton(g_MouseButtonStates[i]);
        else
            ReleaseButton(g_MouseButtonStates[i]);
    }
    // The screen is the window's client area until the render device sizes it.
    RECT client = {0, 0, 800, 600};
    GetClientRect(s_Window, &client);
    int32_t width = client.right > 0 ? client.right : 800;
    int32_t height = client.bottom > 0 ? client.bottom : 600;
    // The cursor may be outside the window, so it is held to the client area: a width of 800
    // allows 0 to 799.
    g_CursorX = g_CursorX < 0 ? 0 : (g_CursorX > width - 1 ? width - 1 : g_CursorX);
    g_CursorY = g_CursorY < 0 ? 0 : (g_CursorY > height - 1 ? height - 1 : g_CursorY);
}

void UpdateInputCapture()
{
    if (g_CaptureState == 0)
        return;
    s_CaptureKeyActive = 0;
    s_CaptureMouseActive = 0;
    if (s_CaptureMode & CAPTURE_KEYS)
    {
        for (int32_t code = 0; code < KEY_STATE_COUNT; ++code)
        {
            // A fresh press is still BUTTON_PRESSED here and counts from the next frame, once
            // AgeButtons has made it held. Released is included so that a key let go by then is
            // still caught.
            if (g_KeyStates[code] == BUTTON_HELD || g_KeyStates[code] == BUTTON_RELEASED)
            {
                s_CaptureKeyActive = 1;
                // The scan does not stop at the first match, so with several keys active the
                // highest code is kept.
                if (g_CaptureState == 2)
                    s_CapturedKey = int16_t(code);
            }
        }
    }
    // A mouse button is recorded only while capturing, as a key is: the
    // button still held from the click that started the capture would
    // otherwise stay recorded when the player then binds a key or a
    // controller input, and the caller could not tell which was bound.
    for (int32_t button = 0; button < MOUSE_BUTTON_COUNT; ++button)
    {
        if (g_MouseButtonStates[button] == BUTTON_HELD || g_MouseButtonStates[button] == BUTTON_RELEASED)
        {
            s_CaptureMouseActive = 1;
            if (g_CaptureState == 2)
                s_CapturedMouseButton = int16_t(button);
        }
    }
    // A normal capture runs 1, 2, 3, 0: the key that opened it is let go, a new input is made, and
    // that input is let go. Ending on the release keeps the bound key from acting at once.
    int32_t active = s_CaptureKeyActive || s_CaptureMouseActive || s_CaptureJoystickActive;
    if (g_CaptureState == 1 && !active)
        g_CaptureState = 2;
    else if (g_CaptureState == 2 && active)
        g_CaptureState = 3;
    else if (g_CaptureState == 3 && !active)
        g_CaptureState = 0;
    // Lowered only after use, because the joystick poll raises it before this function runs.
    s_CaptureJoystickActive = 0;
}

void UpdateLastInputTime()
{
    float now = GameSeconds();
    // The game time can jump back to 0 when its clock is reset; without this the idle time would
    // turn negative.
    if (now < s_LastInputTime)
        s_LastInputTime = now;
    if (s_JoystickWentDown || s_NewlyPressed)
    {
        s_LastInputTime = now;
        s_IdleOffset = 0.0f;
    }
    s_JoystickWentDown = 0;
    s_NewlyPressed = 0;
}

int32_t KeyDown(int32_t code)
{
    if (g_CaptureState != 0 || code == KEY_NONE || !ValidKey(code))
        return 0;
    // Also true in the frame in which the key is let go, as the state returns to up only in
    // AgeButtons.
    return g_KeyStates[code] != BUTTON_UP;
}

int32_t KeyPressed(int32_t code)
{
    if (g_CaptureState != 0 || code == KEY_NONE || !ValidKey(code))
        return 0;
    return g_KeyStates[code] == BUTTON_PRESSED || g_KeyStates[code] == BUTTON_CLICKED;
}

int32_t KeyReleased(int32_t code)
{
    if (g_CaptureState != 0)
        return 0;
    // An unassigned key counts as released, whereas KeyDown and KeyPressed answer 0 for it.
    if (code == KEY_NONE)
        return 1;
    if (!ValidKey(code))
        return 0;
    return g_KeyStates[code] == BUTTON_RELEASED || g_KeyStates[code] == BUTTON_CLICKED;
}

int32_t MouseButtonDown(int32_t button)
{
    if (g_CaptureState != 0 || !ValidMouseButton(button))
        return 0;
    return g_MouseButtonStates[button] != BUTTON_UP;
}

int32_t MouseButtonPressed(int32_t button)
{
    if (g_CaptureState != 0 || !ValidMouseButton(button))
        return 0;
    return g_MouseButtonStates[button] == BUTTON_PRESSED || g_MouseButtonStates[button] == BUTTON_CLICKED;
}

int32_t MouseButtonReleased(int32_t button)
{
    if (g_CaptureState != 0 || !ValidMouseButton(button))
        return 0;
    return g_MouseButtonStates[button] == BUTTON_RELEASED || g_MouseButtonStates[button] == BUTTON_CLICKED;
}

void ClearKey(int32_t code)
{
    // Going straight to up reports no release. If the key is still held, its next auto-repeat
    // message counts as a new press.
    if (ValidKey(code))
        g_KeyStates[code] = BUTTON_UP;
}

void ClearKeyStates()
{
    for (int32_t& state : g_KeyStates)
        state = BUTTON_UP;
}

void ClearMouseButton(int32_t button)
{
    // A button that is still down is pressed anew at the next ReadMouseData.
    if (ValidMouseButton(button))
        g_MouseButtonStates[button] = BUTTON_UP;
}

void FlushMouseInput()
{
    for (int32_t& state : g_MouseButtonStates)
        state = BUTTON_UP;
    MSG message;
    // Queued mouse messages are discarded too, so clicks made before the flush do not reach the
    // window afterwards.
    while (PeekMessageA(&message, s_Window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
    {
    }
}

void SetCursorPosition(int32_t x, int32_t y)
{
    SetCursorPos(x, y);
}

void CentreCursorInWindow()
{
    RECT rect;
    if (!s_Window || !GetWindowRect(s_Window, &rect))
        return;
    // The window rectangle is in screen coordinates, as the cursor call expects.
    SetCursorPosition((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

void SetJoystickAxisThresholds(float x, float y, float z, float rz)
{
    g_JoystickAxisThresholds[0] = x;
    g_JoystickAxisThresholds[1] = y;
    g_JoystickAxisThresholds[2] = z;
    g_JoystickAxisThresholds[3] = rz;
}

void StartRumble(const RumbleRequest* request, int32_t controller)
{
    if (!request || controller < 0 || controller >= MAX_JOYSTICKS)
        return;
    RumbleRecord& rumble = g_Rumble[controller];
    // A weaker request does not interrupt a stronger one; an equal one replaces it. The force
    // itself is set by UpdateRumble at the joystick's next poll.
    if (rumble.strength > request->strength)
        return;
    uint32_t now = timeGetTime();
    rumble.start = now ? now : 1; // 0 would read as "nothing running"
    rumble.duration = request->duration;
    rumble.magnitudeA = request->magnitudeA;
    rumble.magnitudeB = request->magnitudeB;
    rumble.strength = request->strength;
    rumble.shape = request->shape;
    rumble.period = request->period;
}

void GetKeyDisplayName(int32_t code, char16_t* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    buffer[0] = 0;
    // One above 511, the highest code that a key message can yield.
    if (code == 512)
    {
        const char16_t unknown[] = u"???";
        for (int32_t i = 0; i < 4 && i < size; ++i)
            buffer[i] = unknown[i];
        buffer[size - 1] = 0;
        return;
    }
    char16_t name[64];
    // Shifting the code by 16 rebuilds the layout of a key message, so bit 8 lands on the
    // extended-key flag, the reverse of InputWindowMessage.
    GetKeyNameTextW(int32_t(uint32_t(code) << 16), name, 64);
    int32_t written = 0;
    // 29 and 42 are the left Ctrl and left Shift keys; the prefix tells them from the right-hand
    // ones.
    if (code == 29 || code == 42)
    {
        for (const char16_t* p = u"Left "; *p && written + 1 < size; ++p)
            buffer[written++] = *p;
    }
    // One place is kept for the terminator: with a size of 6, "Left " fills the buffer and nothing
    // of the name follows.
    for (const char16_t* p = name; *p && written + 1 < size; ++p)
        buffer[written++] = *p;
    buffer[written] = 0;
}

int32_t IsAssignableKey(int32_t code)
{
    // Uses the same codes as g_KeyStates: 1 is Escape and 331 the left arrow. A code that is not
    // listed is accepted without a range check.
    static const int32_t RESERVED[] = {1,   14,  15,  28,  29,  42,  54,  56,  58,  69,  70, 285,
                                       312, 327, 328, 329, 331, 333, 335, 336, 337, 338, 339};
    for (int32_t reserved : RESERVED)
    {
        if (code == reserved)
            return 0;
    }
    return 1;
}

void StartInputCapture(int32_t modeFlags)
{
    s_CaptureMode = modeFlags;
    // Starts in the waiting state, so the key or button that opened the capture is not taken as
    // the new binding.
    g_CaptureState = 1;
    s_CaptureKeyActive = s_CaptureJoystickActive = s_CaptureMouseActive = 0;
    s_CapturedKey = -1;
    s_CapturedMouseButton = -1;
}

int32_t IsCapturingInput()
{
    return g_CaptureState != 0;
}

int32_t GetCapturedKey()
{
    // Remains readable after the capture has ended, until the next one starts. It is -1 if no key
    // was recorded, for example when a controller input was used.
    return s_CapturedKey;
}

int32_t GetCapturedMouseButton()
{
    return s_CapturedMouseButton;
}

void StartTextInput()
{
    // Text left over from an earlier session is dropped.
    s_TextRead = s_TextWrite = 0;
    s_TextEnabled = 1;
}

void StopTextInput()
{
    s_TextEnabled = 0;
}

int32_t PopTextInputChar()
{
    // 0 means that the queue is empty. Other entries are either characters or the codes of the
    // navigation keys.
    if (s_TextRead == s_TextWrite)
        return 0;
    int32_t entry = s_TextQueue[s_TextRead];
    s_TextRead = (s_TextRead + 1) % TEXT_QUEUE_SIZE;
    return entry;
}

// Blocks until an input has been pressed and let go again, and then returns 1. It returns 0 on
// timeout or when the program is asked to close. A timeout of 0 sets no limit.
int32_t WaitForAnyInput(uint32_t timeoutMs)
{
    MSG message;
    // Input queued before the wait is thrown away so that it cannot end it.
    while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
    {
    }
    while (PeekMessageA(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
    {
    }
    uint32_t start = InterfaceMilliseconds();
    int32_t keyWentDown = 0;
    int32_t joystickSeenDown[MAX_JOYSTICKS] = {};
    int32_t mouseSeenPressed[MOUSE_BUTTON_COUNT] = {};
    for (;;)
    {
        if (timeoutMs && InterfaceMilliseconds() - start > timeoutMs)
            return 0;
        // A close request must not wait for a key press that may never come;
        // the request stays queued for the message loop.
        if (QuitIsPending())
            return 0;
        for (int32_t j = 0; j < MAX_JOYSTICKS; ++j)
        {
            if (!s_Joysticks[j])
                continue;
            DIJOYSTATE2 state;
            s_Joysticks[j]->Poll();
            HRESULT result = s_Joysticks[j]->GetDeviceState(sizeof(state), &state);
            if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED)
            {
                s_Joysticks[j]->Acquire();
                continue;
            }
            if (result < 0)
                continue;
            int32_t anyDown = 0;
            for (int32_t i = 0; i < 16; ++i)
                anyDown |= (state.rgbButtons[i] & 0x80) != 0;
            // A button has to be seen down and then all 16 up, so the wait ends on the release.
            if (anyDown)
                joystickSeenDown[j] = 1;
            else if (joystickSeenDown[j])
                return 1;
        }
        ReadMouseData();
        // Only a click made during the wait counts, not one the frame before
        // left behind.
        for (int32_t i = 0; i < MOUSE_BUTTON_COUNT; ++i)
        {
            // AgeButtons does not run inside this loop, so a press stays BUTTON_PRESSED until its
            // release turns it into a click.
            if (g_MouseButtonStates[i] == BUTTON_PRESSED)
                mouseSeenPressed[i] = 1;
            else if (g_MouseButtonStates[i] == BUTTON_CLICKED && mouseSeenPressed[i])
                return 1;
        }
        // Key messages are taken out without being dispatched, so this press does not reach
        // g_KeyStates. A release counts only after some key went down during the wait.
        while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        {
            if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN)
                keyWentDown = 1;
            else if ((message.message == WM_KEYUP || message.message == WM_SYSKEYUP) && keyWentDown)
                return 1;
        }
        // The timeout reads this clock, which would stand still without a tick here.
        if (g_pInterfaceClock)
            g_pInterfaceClock->Tick();
    }
}

float GetInputIdleTime()
{
    return GameSeconds() - s_LastInputTime + s_IdleOffset;
}

void SetInputIdleOffset()
{
    // Makes the idle time read one second longer until the next input clears it.
    s_IdleOffset = 1.0f;
}
