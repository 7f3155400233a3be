/*
 * Checks the translation of SDL input into DirectInput's terms: key codes, axis positions,
 * buttons, hat angles and result codes. The key and dead-zone tests call plain functions with
 * tables of known values. The controller test drives a virtual SDL joystick and reads it back
 * through a DirectInput device, so a value passes from SDL through Poll and the axis scaling into
 * the state structure. A device needs its data format before it can be acquired, and must be
 * acquired before its state can be read.
 */
#include "platform/dinput/DInput.h"
#include "platform/win/KeyCodes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

TEST(KeyCodesTest, ScanCodesOfSetOneWithExtendedKeysAbove256)
{
    struct Case
    {
        SDL_Scancode sdl;
        int32_t code;
    };
    // An extended key has the code of its plain partner plus 256: Return is 28 and keypad Enter
    // 284, left Ctrl 29 and right Ctrl 285, keypad 7 is 71 and Home 327. An unknown key gives 0.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_TAB, 15},
        {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69},
        {SDL_SCANCODE_SCROLLLOCK, 70},
        {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 284},
        {SDL_SCANCODE_RCTRL, 285},
        {SDL_SCANCODE_KP_DIVIDE, 309},
        {SDL_SCANCODE_RALT, 312},
        {SDL_SCANCODE_HOME, 327},
        {SDL_SCANCODE_UP, 328},
        {SDL_SCANCODE_PAGEUP, 329},
        {SDL_SCANCODE_LEFT, 331},
        {SDL_SCANCODE_RIGHT, 333},
        {SDL_SCANCODE_END, 335},
        {SDL_SCANCODE_DOWN, 336},
        {SDL_SCANCODE_PAGEDOWN, 337},
        {SDL_SCANCODE_INSERT, 338},
        {SDL_SCANCODE_DELETE, 339},
        {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_NONUSHASH, 43},
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_KP_MULTIPLY, 55},
        {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_F13, 100},
        {SDL_SCANCODE_F24, 118},
        {SDL_SCANCODE_LANG1, 242},
        {SDL_SCANCODE_PRINTSCREEN, 311},
        {SDL_SCANCODE_PAUSE, 325},
        {SDL_SCANCODE_LGUI, 347},
        {SDL_SCANCODE_APPLICATION, 349},
        {SDL_SCANCODE_AC_BACK, 362},
        {SDL_SCANCODE_MUTE, 288},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeFromSdlScancode(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);
}

TEST(KeyCodesTest, EveryCodeBelongsToOneKeyAndMapsBack)
{
    std::set<int32_t> seen;
    // Goes through SDL's whole scancode range, so a new table entry that collides with an old one
    // is caught even if the table above does not list it.
    for (int32_t sc = 1; sc < SDL_NUM_SCANCODES; ++sc)
    {
        int32_t code = KeyCodeFromSdlScancode(sc);
        // Code 0 means that the key has no code. The NONUSHASH key is left out because its code,
        // 43, may belong to another key as well, and a shared code can map back to just one of
        // them.
        if (!code || sc == SDL_SCANCODE_NONUSHASH)
            continue;
        EXPECT_LT(code, KEY_CODE_COUNT);
        // insert reports false in second when the code is already in the set, which means two keys
        // share it.
        EXPECT_TRUE(seen.insert(code).second) << "code " << code << " twice";
        EXPECT_EQ(SdlScancodeFromKeyCode(code), sc);
    }
    // A number that belongs to no key must give the unknown key.
    EXPECT_EQ(SdlScancodeFromKeyCode(4422), SDL_SCANCODE_UNKNOWN);
}

TEST(DeadZoneTest, FortyPercentDeadZoneOverTheGameRange)
{
    struct Case
    {
        float position;
        int32_t expected;
    };
    // A dead zone of 4000 is 40 percent of the travel. What lies beyond it is stretched over the
    // full range: 0.7 gives (0.7 - 0.4) / 0.6 = 0.5, so 64 of 128, and 0.55 gives a quarter, 32.
    // Positions past the end, such as 1.5, are held at the limit.
    const Case cases[] = {{0.0f, 0},     {0.4f, 0},  {-0.4f, 0},   {0.25f, 0},  {1.0f, 128},
                          {-1.0f, -128}, {0.7f, 64}, {-0.7f, -64}, {0.55f, 32}, {1.5f, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(ApplyDeadZone(c.position, 4000, -128, 128), c.expected) << c.position;
    // Without a dead zone the default range is 0..65535 with the centre in the middle.
    EXPECT_EQ(ApplyDeadZone(0.0f, 0, 0, 65535), 32768);
    EXPECT_EQ(ApplyDeadZone(-1.0f, 0, 0, 65535), 0);
}

namespace
{
// Gives each test its own DirectInput object and one virtual joystick with 4 axes, 16 buttons and
// 1 hat, so no real hardware is needed.
struct ControllerFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &input), DI_OK);
        deviceIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 4, 16, 1);
        ASSERT_GE(deviceIndex, 0) << SDL_GetError();
    }
    void TearDown() override
    {
        // TearDown runs even after a failed assertion in SetUp, so the object may still be null
        // here.
        if (input)
            input->Release(); // releases the devices first
        SDL_JoystickDetachVirtual(deviceIndex);
    }
    IDirectInput8* input = nullptr;
    int32_t deviceIndex = -1;
};

// Enumeration callback: context points to the caller's counter, and the return value asks for the
// next device.
int32_t CountControllers(const DIDEVICEINSTANCEA*, void* context)
{
    ++*static_cast<int32_t*>(context);
    return DIENUM_CONTINUE;
}
} // namespace

TEST_F(ControllerFixture, AxesThroughTheDeadZoneAndHatAngles)
{
    int32_t found = 0;
    input->EnumDevices(DI8DEVCLASS_GAMECTRL, CountControllers, &found, DIEDFL_ATTACHEDONLY);
    // At least one and not exactly one, because real controllers may be plugged into the machine.
    EXPECT_GE(found, 1);

    // The test does not release this device itself; it goes with the input object in TearDown.
    IDirectInputDevice8* device = nullptr;
    ASSERT_EQ(input->CreateDevice(deviceIndex, &device), DI_OK);
    ASSERT_EQ(device->SetDataFormat(c_dfDIJoystick2), DI_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    for (int32_t axis : {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RZ})
    {
        ASSERT_EQ(device->SetRange(axis, -128, 128), DI_OK);
        ASSERT_EQ(device->SetDeadZone(axis, 4000), DI_OK);
    }
    DIJOYSTATE2 state;
    // Everything is set up by now except the acquisition, so this result can be put down to that
    // alone.
    EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), DIERR_NOTACQUIRED);
    ASSERT_EQ(device->Acquire(), DI_OK);

    // SDL finds a joystick by its instance id just while it is open, so a non-null result also
    // shows that the DirectInput device has opened the stick.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(deviceIndex));
    ASSERT_NE(joystick, nullptr);
    // SDL axes run from -32768 to 32767. -8000 is about -0.24 and falls inside the 40 percent dead
    // zone, -22937 is about -0.7 and gives -64, and 18022 is about 0.55 and gives 32.
    SDL_JoystickSetVirtualAxis(joystick, 0, 32767);  // X full right
    SDL_JoystickSetVirtualAxis(joystick, 1, -8000);  // Y inside the dead zone
    SDL_JoystickSetVirtualAxis(joystick, 2, -22937); // Z at -0.7
    SDL_JoystickSetVirtualAxis(joystick, 3, 18022);  // Rz at 0.55
    SDL_JoystickSetVirtualButton(joystick, 3, 1);
    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_RIGHTUP);
    // A value set on a virtual stick shows up with SDL's next joystick update, so each read in
    // this test follows a Poll.
    device->Poll();
    ASSERT_EQ(device->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 128);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, -64);
    EXPECT_EQ(state.lRz, 32);
    // A pressed button reads 0x80, not 1; its untouched neighbour must stay 0.
    EXPECT_EQ(state.rgbButtons[3], 0x80);
    EXPECT_EQ(state.rgbButtons[2], 0);
    // Hat angles are hundredths of a degree, clockwise from up, so up-right at 45 degrees is 4500.
    EXPECT_EQ(state.rgdwPOV[0], 4500u);

    // The other seven directions and the centre. Up is angle 0, so a centred hat needs a value of
    // its own, with all bits set.
    const struct
    {
        uint8_t hat;
        uint32_t angle;
    } hats[] = {{SDL_HAT_UP, 0},         {SDL_HAT_RIGHT, 9000},          {SDL_HAT_RIGHTDOWN, 13500},
                {SDL_HAT_DOWN, 18000},   {SDL_HAT_LEFTDOWN, 22500},      {SDL_HAT_LEFT, 27000},
                {SDL_HAT_LEFTUP, 31500}, {SDL_HAT_CENTERED, 0xFFFFFFFFu}};
    for (const auto& h : hats)
    {
        SDL_JoystickSetVirtualHat(joystick, 0, h.hat);
        device->Poll();
        ASSERT_EQ(device->GetDeviceState(sizeof(state), &state), DI_OK);
        EXPECT_EQ(state.rgdwPOV[0], h.angle) << int(h.hat);
    }
    // The size must fit the data format that was set; 4 bytes does not.
    EXPECT_EQ(device->GetDeviceState(4, &state), DIERR_INVALIDPARAM);
}

TEST(DirectInputTest, OnlyVersion8IsServedAndTheMouseReportsTwentyBytes)
{
    IDirectInput8* input = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, &input), DIERR_INVALIDPARAM);
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &input), DI_OK);
    IDirectInputDevice8* mouse = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse), DI_OK);
    EXPECT_EQ(mouse->Acquire(), DIERR_INVALIDPARAM); // no data format set
    mouse->SetDataFormat(c_dfDIMouse2);
    EXPECT_EQ(mouse->SetRelativeAxes(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Twenty bytes: three 4-byte axes and eight one-byte buttons.
    DIMOUSESTATE2 state;
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(mouse->Unacquire(), DI_OK);
    // Giving up the mouse closes the state again, although it could be read a moment ago.
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DIERR_NOTACQUIRED);
    input->Release();
}
