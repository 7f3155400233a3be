#pragma once
// The game's key codes: keyboard scan codes of set 1 (0..255), plus 256 for
// the extended keys (the ones that arrive with the 0xE0 prefix). Key states,
// key bindings and key files all use these numbers.

#include <cstdint>

constexpr int32_t KEY_CODE_COUNT = 512;
constexpr int32_t KEY_CODE_EXTENDED = 256;

// Key codes by name, for the keys code and tests name.
enum KeyCodeName : int32_t
{
    KEY_CODE_ESCAPE = 0x01,
    KEY_CODE_W = 0x11,
    KEY_CODE_RETURN = 0x1C,
    KEY_CODE_LEFT_CONTROL = 0x1D,
    KEY_CODE_A = 0x1E,
    KEY_CODE_LEFT_SHIFT = 0x2A,
    KEY_CODE_LEFT_ALT = 0x38,
    KEY_CODE_SPACE = 0x39,
    KEY_CODE_F10 = 0x44,
    KEY_CODE_RIGHT_CONTROL = KEY_CODE_EXTENDED + 0x1D,
    KEY_CODE_UP = KEY_CODE_EXTENDED + 0x48,
    KEY_CODE_LEFT = KEY_CODE_EXTENDED + 0x4B,
    KEY_CODE_RIGHT = KEY_CODE_EXTENDED + 0x4D,
    KEY_CODE_DOWN = KEY_CODE_EXTENDED + 0x50,
};

// The key code of an SDL scancode; 0 for keys the game has no code for.
int32_t KeyCodeFromSdlScancode(int32_t sdlScancode);
// The SDL scancode of a key code; 0 (unknown) for codes no key produces.
int32_t SdlScancodeFromKeyCode(int32_t keyCode);
