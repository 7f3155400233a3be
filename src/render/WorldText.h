#pragma once
// Texts placed in the world.

#include <cstdint>

class CWorldText
{
public:
    explicit CWorldText(int32_t texts);
    virtual ~CWorldText();
};
