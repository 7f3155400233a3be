#pragma once
// The option table the command line fills: 32 one-byte slots indexed by the
// letter AND 0x1F (so a letter and its capital are one option), read by every
// part of the game.

#include <cstdint>

constexpr int32_t OPTION_SLOTS = 32;

// Each slot: 0 not set, 1 set without a value, else the value character.
extern uint8_t g_Options[OPTION_SLOTS];

// Flags the command line sets for other parts of the game to read.
extern int32_t g_AllUnitsLocal;    // n: with p, every soldier counts as the local players'
extern int32_t g_NoTexturePreload; // t
extern int32_t g_ScriptQueryFlag;  // i: read by level scripts
extern int32_t g_CheatMode;        // x

int32_t IsOptionSet(int32_t letter);
int32_t GetOptionValue(int32_t letter);
void SetOption(int32_t letter, int32_t value);
void ClearOption(int32_t letter);
