/*
 * Holds the option table and masks each letter to a slot from 0 to 31.
 */
#include "Tessaro3/Core/Options.h"

uint8_t g_Options[OPTION_SLOTS];
int32_t g_AllUnitsLocal = 0;
int32_t g_NoTexturePreload = 0;
int32_t g_ScriptQueryFlag = 0;
int32_t g_CheatMode = 0;

int32_t IsOptionSet(int32_t letter)
{
    return g_Options[letter & 0x1F] != 0;
}

int32_t GetOptionValue(int32_t letter)
{
    return g_Options[letter & 0x1F];
}

void SetOption(int32_t letter, int32_t value)
{
    // Zero is stored as 1, since a 0 would read as not set.
    g_Options[letter & 0x1F] = uint8_t(value ? value : 1);
}

void ClearOption(int32_t letter)
{
    g_Options[letter & 0x1F] = 0;
}
