/*
 * Runs the input layer against fake DirectInput devices and hand-made window messages. Keys and
 * text arrive through InputWindowMessage, while mouse and controller states are polled by
 * InputUpdate; InputEndFrame then settles the one-frame edges into held or up. The input layer
 * keeps its state in globals, so the fixture initialises it with a factory that hands out the fake
 * and releases it after each test. The order of Key, InputUpdate and InputEndFrame calls within a
 * test stands for the frames of the game loop and decides which edges are seen.
 */
#include "Tessaro3/Core/Input.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/MouseSmoother.h"
#include "platform/dinput/DInput.h"
#include "platform/time/PlatformTime.h"
#include "platform/win/Win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Fake devices: the mouse and controllers report whatever the test put in
// their state; the effect records the forces it was given.
struct FakeEffect : IDirectInputEffect
{
    // Forces are kept in order of arrival, so a test reads the latest one with back().
    HRESULT SetConstantForce(int32_t magnitude, int32_t) override
    {
        forces.push_back(magnitude);
        return DI_OK;
    }
    HRESULT Stop() override { return DI_OK; }
    uint32_t Release() override { return 0; }
    std::vector<int32_t> forces;
};

struct FakeDevice : IDirectInputDevice8
{
    HRESULT SetDataFormat(int32_t) override { return DI_OK; }
    HRESULT SetCooperativeLevel(HWND, uint32_t) override { return DI_OK; }
    HRESULT SetRange(int32_t, int32_t, int32_t) override { return DI_OK; }
    HRESULT SetDeadZone(int32_t, int32_t zone) override
    {
        deadZone = zone;
        return DI_OK;
    }
    HRESULT SetRelativeAxes() override { return DI_OK; }
    HRESULT Acquire() override
    {
        acquired = 1;
        return DI_OK;
    }
    HRESULT Unacquire() override
    {
        acquired = 0;
        return DI_OK;
    }
    HRESULT Poll() override { return DI_OK; }
    HRESULT GetDeviceState(uint32_t size, void* data) override
    {
        // Reads fail until Acquire is called, which lets a test take the device away by clearing
        // the flag.
        if (!acquired)
            return DIERR_NOTACQUIRED;
        // The size of the requested state tells mouse from controller; for other sizes the call
        // succeeds and leaves the buffer untouched.
        if (size == sizeof(DIMOUSESTATE2))
        {
            if (!mouseScript.empty())
            {
                mouse = mouseScript.front();
                mouseScript.erase(mouseScript.begin());
            }
            // Time passes inside the read, so a time-out can expire while the code under test is
            // still in its waiting loop.
            if (msPerRead)
                PlatformTimeAdvanceCounter(msPerRead);
            memcpy(data, &mouse, size);
        }
        else if (size == sizeof(DIJOYSTATE2))
            memcpy(data, &joystick, size);
        return DI_OK;
    }
    HRESULT GetCapabilities(DIDEVCAPS* caps) override
    {
        *caps = {DIDC_ATTACHED | DIDC_FORCEFEEDBACK | (1u << DIDC_FFAXES_SHIFT), 4, 16, 1};
        return DI_OK;
    }
    // The effect is a member of the device, as the devices are members of FakeDirectInput; their
    // Release methods therefore free nothing.
    HRESULT CreateConstantForceEffect(IDirectInputEffect** effect) override
    {
        *effect = &this->effect;
        return DI_OK;
    }
    uint32_t Release() override { return 0; }

    int32_t acquired = 0;
    int32_t deadZone = 0;
    DIMOUSESTATE2 mouse = {};
    std::vector<DIMOUSESTATE2> mouseScript; // one state per read, then the last one stays
    int64_t msPerRead = 0;                  // time each read takes (manual counter at 1 kHz)
    DIJOYSTATE2 joystick = {};
    FakeEffect effect;
};

struct FakeDirectInput : IDirectInput8
{
    HRESULT CreateDevice(int32_t kind, IDirectInputDevice8** device) override
    {
        *device = kind == GUID_SysMouse ? &mouse : kind == GUID_SysKeyboard ? &keyboard : &pad;
        return DI_OK;
    }
    // Reports exactly one controller and ignores the callback's answer.
    HRESULT EnumDevices(uint32_t, LPDIENUMDEVICESCALLBACKA callback, void* context, uint32_t) override
    {
        DIDEVICEINSTANCEA instance = {};
        strcpy(instance.tszProductName, productName);
        strcpy(instance.tszInstanceName, productName);
        callback(&instance, context);
        return DI_OK;
    }
    uint32_t Release() override { return 0; }

    FakeDevice keyboard, mouse, pad;
    const char* productName = "Test Stick";
};

// The factory takes nothing but the output pointer, so the current fake reaches it through this
// variable.
FakeDirectInput* s_Fake = nullptr;

HRESULT MakeFake(IDirectInput8** out)
{
    *out = s_Fake;
    return DI_OK;
}

LPARAM KeyParam(int32_t code)
{
    // Builds the lParam of a key message: repeat count 1 in the low word, scan code from bit 16
    // up. The ninth bit is the extended-key flag, so 256 + 56 is the right Alt where 56 is the
    // left.
    return LPARAM(1 | ((code & 0x1FF) << 16));
}

class InputTest : public ::testing::Test
{
protected:
    // The factory has to be set before InputInitialise, which creates the devices. A test wanting
    // another product name calls InputRelease first and then this again.
    void Start(const char* productName = "Test Stick")
    {
        fake.productName = productName;
        s_Fake = &fake;
        SetDirectInputFactory(MakeFake);
        ASSERT_EQ(InputInitialise(nullptr, nullptr), 1);
        SetJoystickAxisThresholds(0.3f, 0.0f, 0.0f, 0.0f);
        InputSetActive(1);
    }
    void SetUp() override { Start(); }
    void TearDown() override
    {
        // Released while the fake still exists, since the input layer holds pointers into it.
        InputRelease();
        SetDirectInputFactory(nullptr);
        g_pInterfaceClock = nullptr;
        g_pGameClock = nullptr;
    }
    // Once what was held is let go the capture waits for the next input
    // (state 2); the key pressed then is captured (state 3), no mouse button.
    void ExpectNextKeyCaptured(int32_t code)
    {
        // A key released this frame still counts as active; ending the frame makes it up, and only
        // then can the update move on to state 2.
        InputEndFrame();
        InputUpdate();
        EXPECT_EQ(g_CaptureState, 2);
        Key(WM_KEYDOWN, code);
        InputEndFrame();
        InputUpdate();
        EXPECT_EQ(g_CaptureState, 3);
        EXPECT_EQ(GetCapturedKey(), code);
        EXPECT_EQ(GetCapturedMouseButton(), -1);
    }
    void Key(uint32_t message, int32_t code, uintptr_t vk = 0)
    {
        InputWindowMessage(message, vk, KeyParam(code));
    }
    const JoystickInput& Joy(int32_t id) { return g_JoystickInputs[0][id]; }

    FakeDirectInput fake;
};
} // namespace

TEST_F(InputTest, KeyEdgeStatesAcrossFrames)
{
    const int32_t A = 30;
    Key(WM_KEYDOWN, A);
    EXPECT_EQ(g_KeyStates[A], BUTTON_PRESSED);
    EXPECT_EQ(KeyPressed(A), 1);
    EXPECT_EQ(KeyDown(A), 1);
    EXPECT_EQ(KeyReleased(A), 0);
    InputEndFrame();
    EXPECT_EQ(g_KeyStates[A], BUTTON_HELD);
    Key(WM_KEYDOWN, A); // auto-repeat keeps it held
    EXPECT_EQ(g_KeyStates[A], BUTTON_HELD);
    EXPECT_EQ(KeyPressed(A), 0);
    Key(WM_KEYUP, A);
    EXPECT_EQ(g_KeyStates[A], BUTTON_RELEASED);
    EXPECT_EQ(KeyReleased(A), 1);
    // A key still counts as down in the frame of its release; the end of the frame makes it up.
    EXPECT_EQ(KeyDown(A), 1);
    InputEndFrame();
    EXPECT_EQ(g_KeyStates[A], BUTTON_UP);

    // Pressed and released between two frames: seen as both for one frame.
    Key(WM_KEYDOWN, A);
    Key(WM_KEYUP, A);
    EXPECT_EQ(g_KeyStates[A], BUTTON_CLICKED);
    EXPECT_EQ(KeyPressed(A), 1);
    EXPECT_EQ(KeyReleased(A), 1);
    EXPECT_EQ(KeyDown(A), 1);
    InputEndFrame();
    EXPECT_EQ(g_KeyStates[A], BUTTON_UP);

    // Alt and F10 arrive as system keys; extended keys land above 256.
    Key(WM_SYSKEYDOWN, 68);
    Key(WM_SYSKEYDOWN, 256 + 56);
    EXPECT_EQ(g_KeyStates[68], BUTTON_PRESSED);
    EXPECT_EQ(g_KeyStates[312], BUTTON_PRESSED);
    Key(WM_SYSKEYUP, 68);
    EXPECT_EQ(g_KeyStates[68], BUTTON_CLICKED);

    EXPECT_EQ(KeyDown(KEY_NONE), 0);
    EXPECT_EQ(KeyPressed(KEY_NONE), 0);
    // The absent key behaves like one that is up, yet it answers 1 to the released query.
    EXPECT_EQ(KeyReleased(KEY_NONE), 1);
}

TEST_F(InputTest, KeysHeldWhenTheWindowLosesTheFocusAreReleased)
{
    Key(WM_KEYDOWN, 17);
    InputEndFrame();
    Key(WM_KEYDOWN, 31);
    // The window gets no key-up messages once the focus is gone, so deactivation has to release
    // the keys itself. Key 17 was held and becomes released; 31 went down in this same frame and
    // becomes clicked, so neither edge is lost.
    InputSetActive(0);
    EXPECT_EQ(g_KeyStates[17], BUTTON_RELEASED);
    EXPECT_EQ(g_KeyStates[31], BUTTON_CLICKED);
    InputEndFrame();
    EXPECT_EQ(KeyDown(17), 0);
    EXPECT_EQ(KeyDown(31), 0);
}

TEST_F(InputTest, MouseButtonEdgesAndCursorClamp)
{
    // DirectInput marks a pressed button with the high bit of its byte.
    fake.mouse.mouse.rgbButtons[0] = 0x80;
    InputUpdate();
    EXPECT_EQ(g_MouseButtonStates[0], BUTTON_PRESSED);
    EXPECT_EQ(MouseButtonPressed(0), 1);
    InputEndFrame();
    InputUpdate();
    EXPECT_EQ(g_MouseButtonStates[0], BUTTON_HELD);
    fake.mouse.mouse.rgbButtons[0] = 0;
    InputUpdate();
    EXPECT_EQ(MouseButtonReleased(0), 1);
    InputEndFrame();
    EXPECT_EQ(MouseButtonDown(0), 0);
    // No window: the screen is 800 x 600 and the cursor stays on it.
    EXPECT_GE(g_CursorX, 0);
    EXPECT_LE(g_CursorX, 799);
    EXPECT_LE(g_CursorY, 599);
    // An unacquired mouse is acquired again and its frame skipped.
    fake.mouse.acquired = 0;
    fake.mouse.mouse.rgbButtons[1] = 0x80;
    // This read fails and only brings the device back, so the button shows up one update later.
    InputUpdate();
    EXPECT_EQ(g_MouseButtonStates[1], BUTTON_UP);
    InputUpdate();
    EXPECT_EQ(g_MouseButtonStates[1], BUTTON_PRESSED);
}

TEST_F(InputTest, SmootherGivesMovementPerThirtiethOfASecondAndNothingWithoutTime)
{
    CMouseSmoother smoother;
    float dx = -1.0f, dy = -1.0f;
    // With no samples both outputs are still written: the -1 values must turn into 0.
    smoother.GetSmoothed(&dx, &dy);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(dy, 0.0f);
    smoother.AddSample(6.0f, -3.0f, 0.02f); // weight 0.6
    smoother.GetSmoothed(&dx, &dy);
    EXPECT_FLOAT_EQ(dx, 20.0f);
    EXPECT_FLOAT_EQ(dy, -10.0f);
    // Without elapsed time the result is zero, even though the timed sample before it gave 20 and
    // -10.
    smoother.AddSample(6.0f, -3.0f, 0.0f); // the interface clock did not move
    smoother.GetSmoothed(&dx, &dy);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(dy, 0.0f);
}

TEST_F(InputTest, ControllerAxesThresholdsAndEdges)
{
    EXPECT_EQ(g_JoystickCount, 1);
    EXPECT_EQ(fake.pad.deadZone, 4000);
    DIJOYSTATE2& s = fake.pad.joystick;
    // All ones means a centred hat; a zero would read as pushed up.
    for (uint32_t& pov : s.rgdwPOV)
        pov = 0xFFFFFFFFu;
    s.lX = 32; // 0.25: the value is active, neither direction (threshold 0.3)
    s.lY = 32; // 0.25: active and positive (threshold 0)
    InputUpdate();
    EXPECT_FLOAT_EQ(Joy(JOY_X_VALUE).value, 0.25f);
    // The flags combine a state with an edge: 4 is active and 1 is up, 2 is added on the first
    // active poll and 8 on the first idle one. A press thus runs 6, 4, 9, 1.
    EXPECT_EQ(Joy(JOY_X_VALUE).flags, 6);
    EXPECT_EQ(Joy(JOY_X_NEGATIVE).flags, 1);
    EXPECT_EQ(Joy(JOY_X_POSITIVE).flags, 1);
    EXPECT_EQ(Joy(JOY_Y_POSITIVE).flags, 6);
    EXPECT_FLOAT_EQ(Joy(JOY_Y_POSITIVE).value, 0.25f);
    EXPECT_EQ(Joy(JOY_Y_NEGATIVE).flags, 1);

    // Crossing to the other side is no new press for the signed value, which goes on with flags 4
    // and counter 2. The negative direction starts fresh with 6. Directions report a size, 64 /
    // 128 = 0.5, where the value keeps its sign.
    s.lX = -64;
    InputUpdate();
    EXPECT_EQ(Joy(JOY_X_VALUE).flags, 4);
    EXPECT_EQ(Joy(JOY_X_VALUE).counter, 2);
    EXPECT_EQ(Joy(JOY_X_NEGATIVE).flags, 6);
    EXPECT_FLOAT_EQ(Joy(JOY_X_NEGATIVE).value, 0.5f);
    EXPECT_FLOAT_EQ(Joy(JOY_X_VALUE).value, -0.5f);

    s.lX = 0;
    s.lY = 0;
    InputUpdate();
    EXPECT_EQ(Joy(JOY_X_VALUE).flags, 9);
    EXPECT_EQ(Joy(JOY_X_NEGATIVE).flags, 9);
    EXPECT_EQ(Joy(JOY_X_NEGATIVE).value, 0.0f);
    InputUpdate();
    EXPECT_EQ(Joy(JOY_X_VALUE).flags, 1);

    s.rgbButtons[5] = 0x80;
    InputUpdate();
    EXPECT_EQ(Joy(5).flags, 6);
    EXPECT_EQ(Joy(5).value, 1.0f);
    InputUpdate();
    EXPECT_EQ(Joy(5).flags, 4);
    EXPECT_EQ(Joy(5).counter, 2);
    // Held on: the button keeps its flags and its counter, while a held axis
    // direction counts on.
    s.lX = -64;
    // The axis was at rest, so its first poll here counts 1 and the fifth 5, while the button
    // stays at the 2 it reached earlier.
    for (int32_t poll = 0; poll < 5; ++poll)
        InputUpdate();
    EXPECT_EQ(Joy(5).flags, 4);
    EXPECT_EQ(Joy(5).counter, 2);
    EXPECT_EQ(Joy(JOY_X_NEGATIVE).counter, 5);
    s.lX = 0;
    s.rgbButtons[5] = 0;
    InputUpdate();
    EXPECT_EQ(Joy(5).flags, 9);
    EXPECT_EQ(Joy(5).counter, 0);
}

TEST_F(InputTest, HatOnARecognisedPadDrivesInputs12To15)
{
    // The pad is recognised by its product name during initialisation, so the default stick from
    // SetUp has to be released and input started again.
    InputRelease();
    Start("Logitech WingMan RumblePad");
    EXPECT_EQ(g_PadIsRumblepad, 1);
    struct Case
    {
        uint32_t pov;
        int32_t up, right, down, left;
    };
    // Angles are hundredths of a degree, clockwise from up. The rows pin the sector edges: 4499 is
    // still up alone and 4500 is right alone, while 13500 sets both right and down.
    const Case cases[] = {
        {0, 1, 0, 0, 0},     {4500, 0, 1, 0, 0},        {9000, 0, 1, 0, 0},  {13500, 0, 1, 1, 0},
        {18000, 0, 0, 1, 0}, {22500, 0, 0, 1, 1},       {27000, 0, 0, 0, 1}, {31500, 1, 0, 0, 1},
        {4499, 1, 0, 0, 0},  {0xFFFFFFFFu, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        fake.pad.joystick.rgdwPOV[0] = c.pov;
        InputUpdate();
        EXPECT_EQ(Joy(JOY_HAT_UP).value, float(c.up)) << c.pov;
        EXPECT_EQ(Joy(JOY_HAT_RIGHT).value, float(c.right)) << c.pov;
        EXPECT_EQ(Joy(JOY_HAT_DOWN).value, float(c.down)) << c.pov;
        EXPECT_EQ(Joy(JOY_HAT_LEFT).value, float(c.left)) << c.pov;
    }
    // On a pad the Z inputs stay up and input 27 carries the first slider.
    fake.pad.joystick.lZ = 100;
    fake.pad.joystick.rglSlider[0] = 64;
    InputUpdate();
    EXPECT_EQ(Joy(JOY_Z_POSITIVE).flags, 1);
    EXPECT_EQ(Joy(JOY_Z_VALUE).flags, 1);
    EXPECT_FLOAT_EQ(Joy(JOY_Z_VALUE).value, 0.5f);
}

TEST_F(InputTest, RumbleStrongerWinsAndEnds)
{
    PlatformTimeUseManualCounter(1000, 1000);
    // The fourth field is the strength that decides which rumble runs. The weak request has twice
    // the amplitude but strength 1 against 5, so it loses.
    RumbleRequest strong = {16384, 0, 100, 5, 0, 0};
    StartRumble(&strong, 0);
    RumbleRequest weak = {32767, 0, 100, 1, 0, 0};
    StartRumble(&weak, 0); // ignored: a stronger rumble runs
    InputUpdate();
    ASSERT_FALSE(fake.pad.effect.forces.empty());
    // Half amplitude gives 16384 / 32768 x 5000 = 2500, to which a fixed 5050 is added.
    EXPECT_EQ(fake.pad.effect.forces.back(), 2500 + 5050);
    // One millisecond past the duration of 100: the next update sends a zero force and clears the
    // slot's start.
    PlatformTimeAdvanceCounter(101);
    InputUpdate();
    EXPECT_EQ(fake.pad.effect.forces.back(), 0);
    EXPECT_EQ(g_Rumble[0].start, 0u);
    PlatformTimeUseRealCounter();
}

TEST_F(InputTest, TextQueueKeeps511EntriesAndEditingKeys)
{
    InputWindowMessage(WM_CHAR, 'x', 1);
    EXPECT_EQ(PopTextInputChar(), 0); // not enabled
    StartTextInput();
    InputWindowMessage(WM_CHAR, 'h', 3); // repeat count 3
    // Arrow and editing keys produce no WM_CHAR, so they enter the queue from the key-down
    // message, in order with the typed characters.
    Key(WM_KEYDOWN, 256 + 0x4B, 0x25);   // Left
    Key(WM_KEYDOWN, 256 + 0x53, 0x2e);   // Delete
    EXPECT_EQ(PopTextInputChar(), 'h');
    EXPECT_EQ(PopTextInputChar(), 'h');
    EXPECT_EQ(PopTextInputChar(), 'h');
    EXPECT_EQ(PopTextInputChar(), TEXT_LEFT);
    EXPECT_EQ(PopTextInputChar(), TEXT_DELETE);
    EXPECT_EQ(PopTextInputChar(), 0);
    for (int32_t i = 0; i < 600; ++i)
        InputWindowMessage(WM_CHAR, uintptr_t(0x4E00 + i), 1);
    int32_t count = 0;
    // Zero means an empty queue and ends the loop. The unbroken run from 0x4E00 shows that a full
    // queue drops the newest characters and keeps the oldest.
    while (int32_t c = PopTextInputChar())
    {
        EXPECT_EQ(c, 0x4E00 + count);
        ++count;
    }
    EXPECT_EQ(count, 511);
    StopTextInput();
    InputWindowMessage(WM_CHAR, 'y', 1);
    EXPECT_EQ(PopTextInputChar(), 0);
}

TEST_F(InputTest, CaptureWaitsForReleaseThenRecordsTheNextHeldKey)
{
    Key(WM_KEYDOWN, 20);
    InputEndFrame(); // 20 is held when the capture starts
    StartInputCapture(CAPTURE_KEYS);
    EXPECT_EQ(IsCapturingInput(), 1);
    InputUpdate();
    // State 1 lasts as long as something is held, so a key already down when the capture starts
    // cannot be taken for the answer.
    EXPECT_EQ(g_CaptureState, 1);
    EXPECT_EQ(KeyDown(20), 0); // every query answers 0 during a capture
    Key(WM_KEYUP, 20);
    InputUpdate(); // 20 is released this frame: still active
    ExpectNextKeyCaptured(44);
    // The captured key has to be let go and the frame ended before the capture switches itself
    // off, which spares the game a stray key press.
    Key(WM_KEYUP, 44);
    InputUpdate();
    InputEndFrame();
    InputUpdate();
    EXPECT_EQ(g_CaptureState, 0);
    EXPECT_EQ(IsCapturingInput(), 0);
}

TEST_F(InputTest, TheClickThatStartsACaptureIsNotTakenForTheBinding)
{
    fake.mouse.mouse.rgbButtons[0] = 0x80;
    InputUpdate();
    InputEndFrame(); // the menu click is held when the capture starts
    StartInputCapture(CAPTURE_KEYS | CAPTURE_CONTROLLERS);
    InputUpdate();
    EXPECT_EQ(g_CaptureState, 1);
    fake.mouse.mouse.rgbButtons[0] = 0;
    InputUpdate();
    ExpectNextKeyCaptured(44);

    // A mouse button pressed while capturing is recorded.
    StartInputCapture(CAPTURE_KEYS);
    // Key 44 is still down from the helper and would hold the new capture in state 1.
    Key(WM_KEYUP, 44);
    InputUpdate();
    InputEndFrame();
    InputUpdate();
    EXPECT_EQ(g_CaptureState, 2);
    fake.mouse.mouse.rgbButtons[2] = 0x80;
    InputUpdate();
    // The press is carried over the end of a frame, so the button is held when the next update
    // records it.
    InputEndFrame();
    InputUpdate();
    EXPECT_EQ(g_CaptureState, 3);
    EXPECT_EQ(GetCapturedMouseButton(), 2);
    fake.mouse.mouse.rgbButtons[2] = 0;
}

TEST_F(InputTest, AssignableKeysAndNames)
{
    // The main Enter (28) is refused while keypad Enter, the same scan code with the extended bit
    // (256 + 28), is allowed. Extended Delete, 256 + 83, is refused too.
    EXPECT_EQ(IsAssignableKey(28), 0);
    EXPECT_EQ(IsAssignableKey(284), 1);
    EXPECT_EQ(IsAssignableKey(339), 0);
    EXPECT_EQ(IsAssignableKey(30), 1);
    char16_t name[32];
    // Key codes have nine bits, so 512 is the first one past the end and gets the placeholder
    // name.
    GetKeyDisplayName(512, name, 32);
    EXPECT_EQ(std::u16string(name), u"???");
    GetKeyDisplayName(29, name, 32);
    EXPECT_EQ(std::u16string(name), u"Left Ctrl");
    GetKeyDisplayName(30, name, 32);
    EXPECT_EQ(std::u16string(name), u"A");
    // The last argument counts the terminator, leaving room for three characters.
    GetKeyDisplayName(29, name, 4);
    EXPECT_EQ(std::u16string(name), u"Lef");
}

TEST_F(InputTest, WaitForAnyInputEndsOnAQuitRequest)
{
    // No window and no time-out: only the quit can end the wait.
    PostQuitMessage(0);
    EXPECT_EQ(WaitForAnyInput(0), 0);
    MSG message;
    // The wait must leave the quit message in the queue, or the main loop would never see it.
    // Taking it out here also keeps it from reaching later tests.
    ASSERT_EQ(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE), 1); // still queued for the loop
    EXPECT_EQ(message.message, WM_QUIT);
}

TEST_F(InputTest, WaitForAnyInputEndsOnAClickMadeDuringTheWaitOnly)
{
    PlatformTimeUseManualCounter(1000, 1000);
    // Each mouse read moves the manual counter by 10 ms, so both time-outs below run on simulated
    // time.
    fake.mouse.msPerRead = 10;
    // A click the last frame left behind does not end the wait: the time-out does.
    g_MouseButtonStates[0] = BUTTON_CLICKED;
    EXPECT_EQ(WaitForAnyInput(100), 0);
    // Pressed at one read and released at the next.
    DIMOUSESTATE2 down = {}, up = {};
    down.rgbButtons[1] = 0x80;
    // Both reads fall inside the wait with no end of frame between them, so press and release
    // merge into a click.
    fake.mouse.mouseScript = {down, up};
    EXPECT_EQ(WaitForAnyInput(1000), 1);
    EXPECT_EQ(g_MouseButtonStates[1], BUTTON_CLICKED);
    fake.mouse.msPerRead = 0;
    PlatformTimeUseRealCounter();
}

TEST_F(InputTest, RumbleShapesAndTheirDegenerateForms)
{
    struct Case
    {
        int16_t a, b;
        uint16_t duration;
        int32_t shape;
        uint16_t period;
        int64_t elapsed;
        int32_t force;
    };
    // The ramp loses force in proportion to time: 100 of 200 ms leaves 1250. The wave follows
    // sin(pi x elapsed / period), so it peaks at half the period, and 2500 x 0.7071 truncates to
    // 1767. The 5050 takes the sign of the force.
    const Case cases[] = {
        {16384, 0, 200, 1, 0, 100, 1250 + 5050},    // ramp down, half way
        {16384, 0, 0, 1, 0, 100, 2500 + 5050},      // a ramp without an end stays flat
        {16384, 0, 0, 2, 200, 100, 2500 + 5050},    // sine at its peak
        {16384, 0, 0, 2, 200, 50, 1767 + 5050},     // sin(pi / 4)
        {16384, 0, 0, 2, 0, 50, 2500 + 5050},       // a wave without a period stays flat
        {0, -16384, 0, 0, 0, 10, -2500 - 5050},     // B drives when A is 0
        {-16384, 32767, 0, 0, 0, 10, -2500 - 5050}, // A wins when set
    };
    for (const Case& c : cases)
    {
        PlatformTimeUseManualCounter(1000, 5000);
        // Several cases have no duration and so never end; clearing the strength keeps the
        // previous rumble from outranking the new request.
        g_Rumble[0].strength = 0;
        RumbleRequest request = {c.a, c.b, c.duration, 1, c.shape, c.period};
        StartRumble(&request, 0);
        PlatformTimeAdvanceCounter(c.elapsed);
        InputUpdate();
        ASSERT_FALSE(fake.pad.effect.forces.empty());
        EXPECT_EQ(fake.pad.effect.forces.back(), c.force) << c.shape << " " << c.elapsed;
    }
    PlatformTimeUseRealCounter();
}
