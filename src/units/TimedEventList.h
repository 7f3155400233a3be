#pragma once
// Events due at a game time.

#include <cstdint>

class CTimedEventList
{
public:
    explicit CTimedEventList(int32_t slots);
    virtual ~CTimedEventList();
    // Forgets every pending event (a stage ends).
    virtual void Clear();
};
