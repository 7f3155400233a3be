#pragma once
// The difficulty level (0 to 3) and its table of per-difficulty factors.

#include <cstdint>

class CDifficultySettings
{
public:
    static constexpr int32_t FACTOR_COUNT = 8;
    // The factor index that means "the current level's".
    static constexpr int32_t CURRENT_LEVEL = 4;

    CDifficultySettings();
    virtual ~CDifficultySettings() = default;

    // 1.0 while disabled; otherwise the factor at the index (4: the current
    // level's) times the scale. Indexes outside the table give 1.0.
    float GetFactor(int32_t index) const;
    void SetFactor(int32_t index, float value);

    int32_t enabled = 1;
    int32_t level = 1;
    float factors[FACTOR_COUNT];
    float scale = 1.0f;
};

// Made by the start-up.
extern CDifficultySettings* g_pDifficultySettings;

// The current difficulty level (0 to 3).
int32_t getDifficultyLevel();
