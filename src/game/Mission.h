#pragma once
// The mission being played.

#include <cstdint>

class CMission
{
public:
    CMission();
    virtual ~CMission();
    // The same level started again: level start and shut-down keep loaded data.
    int32_t m_Replay = 0;
};
