#pragma once
// The game's key codes: keyboard scan codes of set 1 (0..255), plus 256 for
// the extended keys (the ones that arrive with the 0xE0 prefix). Key states,
// key bindings and key files all use these numbers.

#include <cstdint>

constexpr int32_t KEY_CODE_COUNT = 512;
constexpr int32_t KEY_CODE_EXTENDED = 256;

// The key code of an SDL scancode; 0 for keys the game has no code for.
int32_t KeyCodeFromSdlScancode(int32_t sdlScancode);
// The SDL scancode of a key code; 0 (unknown) for codes no key produces.
int32_t SdlScancodeFromKeyCode(int32_t keyCode);
