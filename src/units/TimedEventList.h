#pragma once
// Events due at a game time.

#include <cstdint>

class CTimedEventList
{
public:
    explicit CTimedEventList(int32_t slots);
    virtual ~CTimedEventList();
};
