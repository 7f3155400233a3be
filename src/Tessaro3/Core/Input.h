#pragma once
// The input layer: keyboard (from the window's messages), mouse, up to eight
// game controllers and typed characters, turned into per-frame states that
// the game polls. The window procedure feeds it messages and activation; the
// frame calls InputUpdate first and the message loop calls InputEndFrame after
// each frame.

#include "platform/win/WinTypes.h"

#include <cstdint>

// Button states of keys and mouse buttons.
enum ButtonState : int32_t
{
    BUTTON_UP = 0,
    BUTTON_PRESSED = 1,  // went down in this frame
    BUTTON_HELD = 2,     // down since an earlier frame
    BUTTON_RELEASED = 3, // went up in this frame
    BUTTON_CLICKED = 4,  // went down and up within this frame
};

constexpr int32_t KEY_STATE_COUNT = 512;
constexpr int32_t MOUSE_BUTTON_COUNT = 8;
// The code of an unbound control: never down, always released.
constexpr int32_t KEY_NONE = 4422;

constexpr int32_t MAX_JOYSTICKS = 8;
constexpr int32_t JOYSTICK_INPUTS = 28;

// Controller input numbers.
enum JoystickInputId : int32_t
{
    JOY_BUTTON_0 = 0,
    JOY_HAT_UP = 12, // buttons 12-15, or the hat on a recognised pad
    JOY_HAT_RIGHT = 13,
    JOY_HAT_DOWN = 14,
    JOY_HAT_LEFT = 15,
    JOY_Y_NEGATIVE = 16,
    JOY_Y_POSITIVE = 17,
    JOY_Y_VALUE = 18,
    JOY_X_NEGATIVE = 19,
    JOY_X_POSITIVE = 20,
    JOY_X_VALUE = 21,
    JOY_RZ_NEGATIVE = 22,
    JOY_RZ_POSITIVE = 23,
    JOY_RZ_VALUE = 24,
    JOY_Z_NEGATIVE = 25,
    JOY_Z_POSITIVE = 26,
    JOY_Z_VALUE = 27,
};

// Controller input flags: 1 up, 6 just pressed, 4 held, 9 just released.
constexpr int32_t JOYFLAG_UP = 1;
constexpr int32_t JOYFLAG_WENT_DOWN = 2;
constexpr int32_t JOYFLAG_DOWN = 4;
constexpr int32_t JOYFLAG_WENT_UP = 8;

struct JoystickInput
{
    int32_t counter;
    int32_t flags;
    float value;
};

// Fields in the order the callers fill them.
struct RumbleRequest
{
    int16_t magnitudeA;
    int16_t magnitudeB;
    uint16_t duration; // ms
    int32_t strength;
    int32_t shape;   // 1 ramp down, 2 sine, other constant
    uint16_t period; // ms
};

struct RumbleRecord
{
    class IDirectInputEffect* effect;
    uint32_t start; // ms, 0 = none running
    uint32_t duration;
    int16_t magnitudeA;
    int16_t magnitudeB;
    int32_t strength;
    int32_t shape;
    uint16_t period;
};

// Text queue entries besides characters.
enum TextInputCode : int32_t
{
    TEXT_LEFT = 0x10000,
    TEXT_RIGHT = 0x20000,
    TEXT_UP = 0x30000,
    TEXT_DOWN = 0x40000,
    TEXT_HOME = 0x50000,
    TEXT_END = 0x60000,
    TEXT_INSERT = 0x70000,
    TEXT_DELETE = 0x80000,
    TEXT_PAGE_UP = 0x90000,
    TEXT_PAGE_DOWN = 0xa0000,
};
constexpr int32_t TEXT_QUEUE_SIZE = 512;

// Capture modes and states.
constexpr int32_t CAPTURE_KEYS = 1;
constexpr int32_t CAPTURE_CONTROLLERS = 2;

// State read directly by the game.
extern int32_t g_KeyStates[KEY_STATE_COUNT];
extern int32_t g_MouseButtonStates[MOUSE_BUTTON_COUNT];
extern int32_t g_CursorX;
extern int32_t g_CursorY;
// The mouse wheel's notches in this frame (positive: turned away from the user).
extern int32_t g_MouseWheelDelta;
extern int32_t g_JoystickCount;
extern JoystickInput g_JoystickInputs[MAX_JOYSTICKS][JOYSTICK_INPUTS];
extern uint8_t g_JoystickProductIds[MAX_JOYSTICKS][16];
extern int32_t g_PadIsRumblepad;
extern int32_t g_PadIsWingman;
extern float g_JoystickAxisThresholds[4]; // X, Y, Z, Rz
extern RumbleRecord g_Rumble[MAX_JOYSTICKS];
extern int32_t g_CaptureState;

// Life cycle. InputInitialise answers 1, or 0 when DirectInput could not be
// made (then only the keyboard works).
int32_t InputInitialise(HINSTANCE instance, HWND window);
void InputRelease();
void InputSetActive(int32_t active);
void InputAcquireMouse();
void InputUpdate();
void InputEndFrame();
void InputWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

// The steps of InputUpdate.
void PollJoysticks();
void ReadMouseData();
void UpdateInputCapture();
void UpdateLastInputTime();

// Queries: all answer 0 while a capture runs.
int32_t KeyDown(int32_t code);
int32_t KeyPressed(int32_t code);
int32_t KeyReleased(int32_t code);
int32_t MouseButtonDown(int32_t button);
int32_t MouseButtonPressed(int32_t button);
int32_t MouseButtonReleased(int32_t button);
void ClearKey(int32_t code);
void ClearKeyStates();
void ClearMouseButton(int32_t button);
void FlushMouseInput();
void SetCursorPosition(int32_t x, int32_t y);
// Puts the cursor back to the centre of the input layer's window.
void CentreCursorInWindow();

void SetJoystickAxisThresholds(float x, float y, float z, float rz);
void StartRumble(const RumbleRequest* request, int32_t controller);

// Writes the key's name (at most size characters with the terminator).
void GetKeyDisplayName(int32_t code, char16_t* buffer, int32_t size);
int32_t IsAssignableKey(int32_t code);

void StartInputCapture(int32_t modeFlags);
int32_t IsCapturingInput();
int32_t GetCapturedKey();
int32_t GetCapturedMouseButton();

void StartTextInput();
void StopTextInput();
int32_t PopTextInputChar();

// Waits until the player presses and releases a key or a mouse or controller
// button, the time-out (ms of the interface clock; 0 for none) passes, or the
// program is asked to quit. 1 when input ended the wait, else 0.
int32_t WaitForAnyInput(uint32_t timeoutMs);

float GetInputIdleTime();
void SetInputIdleOffset();
