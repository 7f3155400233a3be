#pragma once
// Our DirectInput 8 stand-in: the object, the devices and the force-feedback
// effect the input layer calls, with DirectInput 8's result codes and state
// records, over SDL2 (relative mouse, SDL_Joystick and SDL_GameController,
// rumble). Controllers report -128..128 per axis after a dead zone, as the
// input layer sets them up; the hat reports hundredths of a degree.
//
// The interfaces are abstract so that a test can hand the input layer a
// recording fake through SetDirectInputFactory.

#include "platform/win/WinTypes.h"

#include <cstdint>

using HRESULT = int32_t;

constexpr uint32_t DIRECTINPUT_VERSION = 0x0800;

constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT DIERR_GENERIC = int32_t(0x80004005u);
constexpr HRESULT DIERR_INVALIDPARAM = int32_t(0x80070057u);
constexpr HRESULT DIERR_NOTACQUIRED = int32_t(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = int32_t(0x8007001Eu);
constexpr HRESULT DIERR_DEVICENOTREG = int32_t(0x80040154u);
constexpr HRESULT DIERR_UNSUPPORTED = int32_t(0x80004001u);

// Cooperative levels.
constexpr uint32_t DISCL_EXCLUSIVE = 0x01;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x02;
constexpr uint32_t DISCL_FOREGROUND = 0x04;
constexpr uint32_t DISCL_BACKGROUND = 0x08;
constexpr uint32_t DISCL_NOWINKEY = 0x10;

// Data formats the game sets.
enum DIDATAFORMAT_KIND : int32_t
{
    c_dfDIKeyboard = 1,
    c_dfDIMouse2 = 2,
    c_dfDIJoystick2 = 3,
};

// Device kinds for CreateDevice: the system keyboard and mouse, or the
// controller that EnumDevices reported under that instance number.
constexpr int32_t GUID_SysKeyboard = -1;
constexpr int32_t GUID_SysMouse = -2;

// Axes for the range, dead-zone and axis-mode properties.
enum DIAXIS : int32_t
{
    DIJOFS_X = 0,
    DIJOFS_Y = 4,
    DIJOFS_Z = 8,
    DIJOFS_RX = 12,
    DIJOFS_RY = 16,
    DIJOFS_RZ = 20,
    DIJOFS_SLIDER0 = 24,
    DIJOFS_SLIDER1 = 28,
};

// Standard extended mouse format: 20 bytes.
struct DIMOUSESTATE2
{
    int32_t lX, lY, lZ;
    uint8_t rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE2) == 20, "standard extended mouse format is 20 bytes");

// Standard extended joystick format (the position part; velocities, forces
// and accelerations that follow it in DirectInput's record are never read).
struct DIJOYSTATE2
{
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[128];
};

struct DIDEVCAPS
{
    uint32_t dwFlags;
    uint32_t dwAxes;
    uint32_t dwButtons;
    uint32_t dwPOVs;
};
constexpr uint32_t DIDC_ATTACHED = 0x01;
constexpr uint32_t DIDC_FORCEFEEDBACK = 0x100;
// Count of axes that can drive force feedback, reported in dwFlags' upper half
// by this stand-in (DirectInput asks each axis object).
constexpr uint32_t DIDC_FFAXES_SHIFT = 16;

struct DIDEVICEINSTANCEA
{
    int32_t guidInstance; // the number CreateDevice takes
    uint8_t guidProduct[16];
    char tszInstanceName[260];
    char tszProductName[260];
};

constexpr int32_t DIENUM_STOP = 0;
constexpr int32_t DIENUM_CONTINUE = 1;
using LPDIENUMDEVICESCALLBACKA = int32_t (*)(const DIDEVICEINSTANCEA* instance, void* context);

constexpr uint32_t DI8DEVCLASS_GAMECTRL = 4;
constexpr uint32_t DIEDFL_ATTACHEDONLY = 1;

constexpr int32_t DI_FFNOMINALMAX = 10000;

// A constant-force effect on one axis.
class IDirectInputEffect
{
public:
    // Sets the magnitude (-10000..10000) and direction and starts the effect.
    virtual HRESULT SetConstantForce(int32_t magnitude, int32_t direction) = 0;
    virtual HRESULT Stop() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDirectInputEffect() = default;
};

class IDirectInputDevice8
{
public:
    virtual HRESULT SetDataFormat(int32_t format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, uint32_t flags) = 0;
    // DIPROP_RANGE and DIPROP_DEADZONE on one axis (dead zone 0..10000).
    virtual HRESULT SetRange(int32_t axis, int32_t minimum, int32_t maximum) = 0;
    virtual HRESULT SetDeadZone(int32_t axis, int32_t deadZone) = 0;
    // DIPROP_AXISMODE relative (mouse).
    virtual HRESULT SetRelativeAxes() = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT Poll() = 0;
    virtual HRESULT GetDeviceState(uint32_t size, void* data) = 0;
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT CreateConstantForceEffect(IDirectInputEffect** effect) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDirectInputDevice8() = default;
};

class IDirectInput8
{
public:
    virtual HRESULT CreateDevice(int32_t kind, IDirectInputDevice8** device) = 0;
    virtual HRESULT EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context,
                                uint32_t flags) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDirectInput8() = default;
};

HRESULT DirectInput8Create(HINSTANCE instance, uint32_t version, IDirectInput8** out);

// Test seam: while set, DirectInput8Create asks this instead of SDL.
using DirectInputFactory = HRESULT (*)(IDirectInput8** out);
void SetDirectInputFactory(DirectInputFactory factory);

// The dead-zone mapping the controllers apply: a raw position in -1..1 gives
// the reported value in minimum..maximum (centre for |position| inside the
// dead zone, 0..10000 of the half range).
int32_t ApplyDeadZone(float position, int32_t deadZone, int32_t minimum, int32_t maximum);
