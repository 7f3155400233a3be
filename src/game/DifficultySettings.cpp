/*
 * Holds the factor table, neutral at 1.0 until set, and answers lookups by index.
 */
#include "game/DifficultySettings.h"

CDifficultySettings* g_pDifficultySettings = nullptr;

CDifficultySettings::CDifficultySettings()
{
    for (float& factor : factors)
        factor = 1.0f;
}

float CDifficultySettings::GetFactor(int32_t index) const
{
    if (!enabled)
        return 1.0f;
    // Replaced before the range check, so a level outside the table gives 1.0 too.
    if (index == CURRENT_LEVEL)
        index = level;
    if (index < 0 || index >= FACTOR_COUNT)
        return 1.0f;
    return factors[index] * scale;
}

void CDifficultySettings::SetFactor(int32_t index, float value)
{
    if (index >= 0 && index < FACTOR_COUNT)
        factors[index] = value;
}

int32_t getDifficultyLevel()
{
    return g_pDifficultySettings ? g_pDifficultySettings->level : 0;
}
