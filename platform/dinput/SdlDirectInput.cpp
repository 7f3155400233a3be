/*
 * Serves keyboard, mouse and game controllers through DirectInput 8 style interfaces on top of
 * SDL. DirectInput8Create starts SDL's subsystems and hands out one static object, whose
 * CreateDevice lends slots from a fixed array; each device in turn contains its single force
 * effect, so Release frees slots and handles but no memory. A caller sets a data format, acquires
 * the device, then polls and reads it. Controller readings are turned into positions from -1 to 1
 * and go through ApplyDeadZone into the range set for that axis.
 */
#include "platform/dinput/DInput.h"
#include "platform/win/WinSdl.h"

#include <SDL.h>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t MAX_CONTROLLERS = 8;
constexpr int32_t AXIS_SLOTS = 8; // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
// A constant force is refreshed by every poll while it runs; each refresh
// keeps the motors going a little longer than a slow frame.
constexpr uint32_t RUMBLE_REFRESH_MS = 250;

// While this is set, DirectInput8Create passes the request to it and starts nothing in SDL.
DirectInputFactory s_Factory = nullptr;

// Turns the byte offset of a 32-bit axis field into an index for the per-axis arrays: 20 gives
// slot 5 (Rz), while 6 is not a multiple of four and gives -1. Callers must test for -1 before
// indexing.
int32_t AxisSlot(int32_t axis)
{
    return (axis >= 0 && axis <= DIJOFS_SLIDER1 && axis % 4 == 0) ? axis / 4 : -1;
}

// Lives inside its CSdlDevice and borrows that device's SDL handles; it must not close them.
class CSdlEffect final : public IDirectInputEffect
{
public:
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
    int32_t inUse = 0;

    // The sign is dropped because both motors get the same strength and cannot show a direction.
    // With a nominal maximum of 10000, a magnitude of -5000 becomes 5000 * 65535 / 10000 = 32767.
    HRESULT SetConstantForce(int32_t magnitude, int32_t) override
    {
        if (!joystick)
            return DIERR_INPUTLOST;
        uint32_t strength = uint32_t(magnitude < 0 ? -magnitude : magnitude);
        // The limit has to come before the scaling: 10001 would give 65541, which wraps to 5 in 16
        // bits and would nearly stop the motors.
        if (strength > uint32_t(DI_FFNOMINALMAX))
            strength = DI_FFNOMINALMAX;
        uint16_t motor = uint16_t(strength * 65535u / uint32_t(DI_FFNOMINALMAX));
        // A zero strength is sent with a zero duration, which ends the rumble at once instead of
        // leaving it to time out.
        int result = controller
                         ? SDL_GameControllerRumble(controller, motor, motor, motor ? RUMBLE_REFRESH_MS : 0)
                         : SDL_JoystickRumble(joystick, motor, motor, motor ? RUMBLE_REFRESH_MS : 0);
        return result == 0 ? DI_OK : DIERR_GENERIC;
    }
    HRESULT Stop() override { return SetConstantForce(0, 0); }
    uint32_t Release() override
    {
        // The motors are stopped while the handle is still set, since SetConstantForce refuses to
        // work without one.
        if (joystick)
            Stop();
        joystick = nullptr;
        controller = nullptr;
        inUse = 0;
        return 0;
    }
};

class CSdlDevice final : public IDirectInputDevice8
{
public:
    int32_t kind = 0; // GUID_SysKeyboard, GUID_SysMouse or a controller number
    int32_t inUse = 0;
    int32_t acquired = 0;
    // Zero means that no format was chosen yet, and Acquire then fails. The value is only tested
    // against zero; the layout GetDeviceState writes follows from kind.
    int32_t format = 0;
    SDL_Joystick* joystick = nullptr;
    // Set only for pads SDL has a mapping for. The joystick field is then the controller's own
    // handle, so just the controller is closed.
    SDL_GameController* controller = nullptr;
    int32_t rangeMin[AXIS_SLOTS];
    int32_t rangeMax[AXIS_SLOTS];
    int32_t deadZone[AXIS_SLOTS];
    CSdlEffect effect;

    // Prepares a free slot for a new owner. It overwrites the handles without closing them, so
    // Release must have run on the previous use. With the default range of 0 to 65535 a centred
    // axis reads 32768.
    void Reset(int32_t deviceKind)
    {
        kind = deviceKind;
        inUse = 1;
        acquired = 0;
        format = 0;
        joystick = nullptr;
        controller = nullptr;
        for (int32_t i = 0; i < AXIS_SLOTS; ++i)
        {
            rangeMin[i] = 0;
            rangeMax[i] = 65535;
            deadZone[i] = 0;
        }
    }

    HRESULT SetDataFormat(int32_t dataFormat) override
    {
        if (acquired)
            return DIERR_GENERIC;
        format = dataFormat;
        return DI_OK;
    }
    HRESULT SetCooperativeLevel(HWND, uint32_t flags) override
    {
        // Exactly one of the two sharing flags must be given; both or neither is an error. The
        // window and the other flags are not looked at, and nothing is stored.
        int32_t exclusive = (flags & DISCL_EXCLUSIVE) != 0, shared = (flags & DISCL_NONEXCLUSIVE) != 0;
        return exclusive != shared ? DI_OK : DIERR_INVALIDPARAM;
    }
    HRESULT SetRange(int32_t axis, int32_t minimum, int32_t maximum) override
    {
        int32_t slot = AxisSlot(axis);
        // The range must grow strictly, so equal bounds are refused. A new range may be set while
        // the device is acquired and applies from the next read.
        if (slot < 0 || minimum >= maximum)
            return DIERR_INVALIDPARAM;
        rangeMin[slot] = minimum;
        rangeMax[slot] = maximum;
        return DI_OK;
    }
    HRESULT SetDeadZone(int32_t axis, int32_t zone) override
    {
        int32_t slot = AxisSlot(axis);
        // The zone is in ten-thousandths of the travel from the centre: 2500 ignores the first
        // quarter, and 10000 keeps the axis at its centre.
        if (slot < 0 || zone < 0 || zone > 10000)
            return DIERR_INVALIDPARAM;
        deadZone[slot] = zone;
        return DI_OK;
    }
    HRESULT SetRelativeAxes() override { return kind == GUID_SysMouse ? DI_OK : DIERR_UNSUPPORTED; }
    HRESULT Acquire() override
    {
        if (!format)
            return DIERR_INVALIDPARAM;
        if (joystick && !SDL_JoystickGetAttached(joystick))
            return DIERR_INPUTLOST;
        // Old input is dropped only on the change from unacquired to acquired. A repeated Acquire
        // still succeeds but leaves the movement gathered since the last read in place.
        if (!acquired && kind == GUID_SysMouse)
        {
            TakeMouseMotion(nullptr, nullptr); // movement and clicks count from the acquisition
            TakeMouseButtons();
        }
        acquired = 1;
        return DI_OK;
    }
    HRESULT Unacquire() override
    {
        if (!acquired)
            return DI_NOEFFECT;
        acquired = 0;
        return DI_OK;
    }
    // Refreshes SDL's joystick state; GetDeviceState does not do this itself, so a caller polls
    // first to read fresh values. DI_NOEFFECT is the normal successful answer here, not an error.
    HRESULT Poll() override
    {
        if (!acquired)
            return DIERR_NOTACQUIRED;
        if (joystick)
        {
            SDL_JoystickUpdate();
            if (!SDL_JoystickGetAttached(joystick))
            {
                // Losing the controller also ends the acquisition, so later polls and reads report
                // DIERR_NOTACQUIRED until Acquire succeeds again.
                acquired = 0;
                return DIERR_INPUTLOST;
            }
        }
        return DI_NOEFFECT;
    }
    HRESULT GetDeviceState(uint32_t size, void* data) override;
    HRESULT GetCapabilities(DIDEVCAPS* caps) override
    {
        if (!caps)
            return DIERR_INVALIDPARAM;
        memset(caps, 0, sizeof(*caps));
        caps->dwFlags = DIDC_ATTACHED;
        if (joystick)
        {
            caps->dwAxes = uint32_t(SDL_JoystickNumAxes(joystick));
            caps->dwButtons = uint32_t(SDL_JoystickNumButtons(joystick));
            caps->dwPOVs = uint32_t(SDL_JoystickNumHats(joystick));
            // One force axis is reported in the shifted field, matching an effect that has
            // strength but no direction.
            if (SDL_JoystickHasRumble(joystick))
                caps->dwFlags |= DIDC_FORCEFEEDBACK | (1u << DIDC_FFAXES_SHIFT);
        }
        return DI_OK;
    }
    HRESULT CreateConstantForceEffect(IDirectInputEffect** out) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (!joystick || !SDL_JoystickHasRumble(joystick))
            return DIERR_UNSUPPORTED;
        // There is one effect per device, so a second call hands out the same object again. It
        // stays usable only until the device is released.
        effect.joystick = joystick;
        effect.controller = controller;
        effect.inUse = 1;
        *out = &effect;
        return DI_OK;
    }
    uint32_t Release() override
    {
        // The effect goes first, because stopping the motors needs a handle that is still open.
        if (effect.inUse)
            effect.Release();
        if (controller)
            SDL_GameControllerClose(controller);
        else if (joystick)
            SDL_JoystickClose(joystick);
        controller = nullptr;
        joystick = nullptr;
        inUse = 0;
        acquired = 0;
        return 0;
    }

private:
    int32_t Axis(int32_t slot, float position) const
    {
        return ApplyDeadZone(position, deadZone[slot], rangeMin[slot], rangeMax[slot]);
    }
    void ReadJoystick(DIJOYSTATE2* state) const;
};

float Position(int16_t raw)
{
    // The raw range is lopsided: 32767 gives exactly 1, but -32768 gives slightly less than -1 and
    // is cut to -1, so both ends reach the full range.
    float p = float(raw) / 32767.0f;
    return p < -1.0f ? -1.0f : p;
}

// Angles are hundredths of a degree, clockwise from up, so right and down together give 13500.
// Centred and contradictory directions, such as left with right, fall to the default, which means
// no direction.
uint32_t HatAngle(uint8_t hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return 0xFFFFFFFFu;
    }
}

// The caller must have made sure that joystick is set; the plain joystick path uses it without a
// test.
void CSdlDevice::ReadJoystick(DIJOYSTATE2* state) const
{
    memset(state, 0, sizeof(*state));
    // The cleared value 0 would mean "up", so every hat has to be marked as centred explicitly.
    for (uint32_t& pov : state->rgdwPOV)
        pov = 0xFFFFFFFFu;
    // The order must match the numbers AxisSlot returns, because ranges and dead zones are stored
    // under the same index.
    int32_t* axes[AXIS_SLOTS] = {&state->lX,  &state->lY,  &state->lZ,           &state->lRx,
                                 &state->lRy, &state->lRz, &state->rglSlider[0], &state->rglSlider[1]};
    if (controller)
    {
        // A recognised pad: left stick X/Y, right stick Z/Rz (the usual pad
        // layout), triggers on the sliders, face and shoulder buttons first and
        // the pad's cross also as buttons 12-15 and as the hat.
        static const SDL_GameControllerAxis AXIS_OF_SLOT[AXIS_SLOTS] = {
            SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
            SDL_CONTROLLER_AXIS_INVALID,     SDL_CONTROLLER_AXIS_INVALID,     SDL_CONTROLLER_AXIS_RIGHTY,
            SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
        // Slots without a pad axis still go through Axis, so they rest at the centre of their
        // range, 32768 by default, and not at 0. Triggers only run from 0 to 1 and therefore use
        // the upper half of their range.
        for (int32_t slot = 0; slot < AXIS_SLOTS; ++slot)
        {
            float p = AXIS_OF_SLOT[slot] == SDL_CONTROLLER_AXIS_INVALID
                          ? 0.0f
                          : Position(SDL_GameControllerGetAxis(controller, AXIS_OF_SLOT[slot]));
            *axes[slot] = Axis(slot, p);
        }
        // The place in this table is the button number the caller sees. The four cross directions
        // must stay at 12 to 15, because the hat is built from those entries below.
        static const SDL_GameControllerButton BUTTONS[] = {SDL_CONTROLLER_BUTTON_A,
                                                           SDL_CONTROLLER_BUTTON_B,
                                                           SDL_CONTROLLER_BUTTON_X,
                                                           SDL_CONTROLLER_BUTTON_Y,
                                                           SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                           SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                           SDL_CONTROLLER_BUTTON_BACK,
                                                           SDL_CONTROLLER_BUTTON_START,
                                                           SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                           SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                                                           SDL_CONTROLLER_BUTTON_GUIDE,
                                                           SDL_CONTROLLER_BUTTON_MISC1,
                                                           SDL_CONTROLLER_BUTTON_DPAD_UP,
                                                           SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                                           SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                           SDL_CONTROLLER_BUTTON_DPAD_LEFT};
        for (size_t i = 0; i < sizeof(BUTTONS) / sizeof(BUTTONS[0]); ++i)
            state->rgbButtons[i] = SDL_GameControllerGetButton(controller, BUTTONS[i]) ? 0x80 : 0;
        uint8_t hat = SDL_HAT_CENTERED;
        if (state->rgbButtons[12])
            hat |= SDL_HAT_UP;
        if (state->rgbButtons[13])
            hat |= SDL_HAT_RIGHT;
        if (state->rgbButtons[14])
            hat |= SDL_HAT_DOWN;
        if (state->rgbButtons[15])
            hat |= SDL_HAT_LEFT;
        state->rgdwPOV[0] = HatAngle(hat);
        return;
    }
    // A plain joystick: its axes in order X, Y, Z, Rz, then the sliders.
    static const int32_t SLOT_OF_AXIS[] = {0, 1, 2, 5, 6, 7};
    int32_t axisCount = SDL_JoystickNumAxes(joystick);
    // Every slot is first set to rest, so axes the joystick lacks read as centred; the loop after
    // this overwrites those that exist. The fourth axis, index 3, lands in slot 5, and axes after
    // the sixth are ignored.
    for (int32_t slot = 0; slot < AXIS_SLOTS; ++slot)
        *axes[slot] = Axis(slot, 0.0f);
    for (int32_t i = 0; i < axisCount && i < int32_t(sizeof(SLOT_OF_AXIS) / sizeof(SLOT_OF_AXIS[0])); ++i)
        *axes[SLOT_OF_AXIS[i]] = Axis(SLOT_OF_AXIS[i], Position(SDL_JoystickGetAxis(joystick, i)));
    int32_t buttons = SDL_JoystickNumButtons(joystick);
    for (int32_t i = 0; i < buttons && i < 128; ++i)
        state->rgbButtons[i] = SDL_JoystickGetButton(joystick, i) ? 0x80 : 0;
    int32_t hats = SDL_JoystickNumHats(joystick);
    for (int32_t i = 0; i < hats && i < 4; ++i)
        state->rgdwPOV[i] = HatAngle(SDL_JoystickGetHat(joystick, i));
}

// The device kind decides which structure is written, and the size must match it exactly;
// otherwise nothing is written.
HRESULT CSdlDevice::GetDeviceState(uint32_t size, void* data)
{
    if (!data)
        return DIERR_INVALIDPARAM;
    if (!acquired)
        return DIERR_NOTACQUIRED;
    if (kind == GUID_SysMouse)
    {
        if (size != sizeof(DIMOUSESTATE2))
            return DIERR_INVALIDPARAM;
        DIMOUSESTATE2* state = static_cast<DIMOUSESTATE2*>(data);
        memset(state, 0, sizeof(*state));
        int32_t dx = 0, dy = 0;
        // Movement is taken, not just looked at, so each bit of motion is reported by one read and
        // a second reader would get only what came after.
        TakeMouseMotion(&dx, &dy);
        state->lX = dx;
        state->lY = dy;
        state->lZ = TakeMouseWheelUnits();
        const uint32_t buttons = TakeMouseButtons();
        for (int32_t i = 0; i < 5; ++i)
            state->rgbButtons[i] = (buttons & (1u << i)) ? 0x80 : 0;
        return DI_OK;
    }
    if (kind == GUID_SysKeyboard)
    {
        if (size != 256)
            return DIERR_INVALIDPARAM;
        memset(data, 0, 256); // key states come from the window's messages
        return DI_OK;
    }
    if (size != sizeof(DIJOYSTATE2))
        return DIERR_INVALIDPARAM;
    if (!joystick || !SDL_JoystickGetAttached(joystick))
    {
        acquired = 0;
        return DIERR_INPUTLOST;
    }
    ReadJoystick(static_cast<DIJOYSTATE2*>(data));
    return DI_OK;
}

class CSdlDirectInput final : public IDirectInput8
{
public:
    // Any free slot serves any kind of device; keyboard and mouse have no reserved place.
    CSdlDevice devices[2 + MAX_CONTROLLERS];
    // Set while SDL's subsystems are held. It makes DirectInput8Create refuse a second object, and
    // Release clears it so that the object can be made again.
    int32_t started = 0;

    HRESULT CreateDevice(int32_t kind, IDirectInputDevice8** out) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        CSdlDevice* device = nullptr;
        for (CSdlDevice& slot : devices)
        {
            // The slot is only picked here. Reset marks it as used after the controller has
            // opened, so a failed open leaves it free.
            if (!slot.inUse)
            {
                device = &slot;
                break;
            }
        }
        if (!device)
            return DIERR_GENERIC;
        if (kind >= 0)
        {
            // A value of zero or more is an index into SDL's current device list, the same number
            // EnumDevices reports as guidInstance.
            if (kind >= SDL_NumJoysticks())
                return DIERR_DEVICENOTREG;
            // If the mapped controller cannot be opened, the code falls back to the plain
            // joystick, which is read without the pad layout.
            SDL_GameController* controller =
                SDL_IsGameController(kind) ? SDL_GameControllerOpen(kind) : nullptr;
            SDL_Joystick* joystick =
                controller ? SDL_GameControllerGetJoystick(controller) : SDL_JoystickOpen(kind);
            if (!joystick)
                return DIERR_DEVICENOTREG;
            device->Reset(kind);
            device->joystick = joystick;
            device->controller = controller;
        }
        else if (kind == GUID_SysKeyboard || kind == GUID_SysMouse)
            device->Reset(kind);
        else
            return DIERR_DEVICENOTREG;
        *out = device;
        return DI_OK;
    }

    HRESULT EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context,
                        uint32_t) override
    {
        if (!callback)
            return DIERR_INVALIDPARAM;
        if (deviceClass != DI8DEVCLASS_GAMECTRL)
            return DI_OK;
        SDL_JoystickUpdate();
        int32_t count = SDL_NumJoysticks();
        for (int32_t i = 0; i < count; ++i)
        {
            // The record is a local that is cleared and refilled for each device, so the callback
            // must copy whatever it wants to keep.
            DIDEVICEINSTANCEA instance;
            memset(&instance, 0, sizeof(instance));
            instance.guidInstance = i;
            // The product id as DirectInput builds it for a USB device:
            // product and vendor in the first word, then "PIDVID".
            uint32_t ids = (uint32_t(SDL_JoystickGetDeviceProduct(i)) << 16) | SDL_JoystickGetDeviceVendor(i);
            // The low byte goes first: vendor 0x1234 with product 0x5678 is stored as 34 12 78 56.
            // Bytes 4 to 9 stay zero.
            for (int32_t b = 0; b < 4; ++b)
                instance.guidProduct[b] = uint8_t(ids >> (8 * b));
            memcpy(instance.guidProduct + 10, "PIDVID", 6);
            const char* name = SDL_IsGameController(i) ? SDL_GameControllerNameForIndex(i) : nullptr;
            if (!name)
                name = SDL_JoystickNameForIndex(i);
            SDL_strlcpy(instance.tszInstanceName, name ? name : "", sizeof(instance.tszInstanceName));
            SDL_strlcpy(instance.tszProductName, name ? name : "", sizeof(instance.tszProductName));
            if (callback(&instance, context) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }

    uint32_t Release() override
    {
        // Devices are closed before SDL's subsystems shut down, since closing handles needs them
        // running.
        for (CSdlDevice& device : devices)
        {
            if (device.inUse)
                device.Release();
        }
        if (started)
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
        started = 0;
        return 0;
    }
};

CSdlDirectInput s_DirectInput;
} // namespace

// Example: position 0.5 with a dead zone of 2000 and a range of -1000 to 1000 has centre 0 and
// half range 1000; (0.5 - 0.2) / 0.8 = 0.375, so the result is 375.
int32_t ApplyDeadZone(float position, int32_t deadZone, int32_t minimum, int32_t maximum)
{
    // The half range as a double: centre and span stay exact for any range.
    double half = (double(maximum) - double(minimum)) / 2.0;
    double centre = double(minimum) + half;
    double magnitude = std::fabs(double(position));
    double zone = double(deadZone) / 10000.0;
    // With a full zone of 10000, all positions from -1 to 1 end here, which also keeps the
    // division below from dividing by zero.
    if (magnitude <= zone)
        return int32_t(std::floor(centre + 0.5));
    // The travel left outside the zone is stretched to the whole half range, so the value starts
    // at the centre without a jump and still reaches the end.
    double scaled = (magnitude - zone) / (1.0 - zone);
    if (scaled > 1.0)
        scaled = 1.0;
    double value = position < 0 ? centre - scaled * half : centre + scaled * half;
    return int32_t(std::floor(value + 0.5));
}

HRESULT DirectInput8Create(HINSTANCE, uint32_t version, IDirectInput8** out)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (version != DIRECTINPUT_VERSION)
        return DIERR_INVALIDPARAM;
    if (s_Factory)
        return s_Factory(out);
    if (s_DirectInput.started)
        return DIERR_GENERIC; // one object per program
    // The second attempt leaves out haptics, so input still works where SDL cannot start them.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) != 0 &&
        SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
        return DIERR_GENERIC;
    s_DirectInput.started = 1;
    *out = &s_DirectInput;
    return DI_OK;
}

// Affects only later calls of DirectInput8Create; null goes back to the SDL object.
void SetDirectInputFactory(DirectInputFactory factory)
{
    s_Factory = factory;
}
