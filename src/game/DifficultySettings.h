#pragma once
// The difficulty level and its factors.

#include <cstdint>

class CDifficultySettings
{
public:
    CDifficultySettings();
    virtual ~CDifficultySettings();
};
