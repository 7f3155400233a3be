/*
 * Exercises the factor lookup: neutral factors by default, then per-level factors multiplied by a
 * common scale, with 1.0 for an index out of range or while disabled.
 */
#include "game/DifficultySettings.h"

#include <gtest/gtest.h>

TEST(DifficultySettings, DefaultsAndFactors)
{
    CDifficultySettings settings;
    EXPECT_EQ(settings.enabled, 1);
    EXPECT_EQ(settings.level, 1);
    for (int32_t i = 0; i < CDifficultySettings::FACTOR_COUNT; ++i)
        EXPECT_EQ(settings.GetFactor(i), 1.0f);
    // As a level start sets them.
    const float perLevel[4] = {0.4f, 0.8f, 1.3f, 1.6f};
    for (int32_t i = 0; i < 4; ++i)
        settings.SetFactor(i, perLevel[i]);
    settings.level = 3;
    settings.scale = 2.0f;
    // Level 3 picks 1.6, doubled by the scale to 3.2; index 0 gives 0.4 x 2 = 0.8.
    EXPECT_FLOAT_EQ(settings.GetFactor(CDifficultySettings::CURRENT_LEVEL), 3.2f);
    EXPECT_FLOAT_EQ(settings.GetFactor(0), 0.8f);
    EXPECT_EQ(settings.GetFactor(8), 1.0f);
    EXPECT_EQ(settings.GetFactor(-1), 1.0f);
    settings.enabled = 0;
    EXPECT_EQ(settings.GetFactor(CDifficultySettings::CURRENT_LEVEL), 1.0f);

    g_pDifficultySettings = &settings;
    EXPECT_EQ(getDifficultyLevel(), 3);
    g_pDifficultySettings = nullptr;
}
