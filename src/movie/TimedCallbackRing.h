#pragma once
// Callbacks scheduled on the game clocks.

#include <cstdint>

class CGameClock;

class CTimedCallbackRing
{
public:
    explicit CTimedCallbackRing(int32_t records);
    ~CTimedCallbackRing();
    CTimedCallbackRing(const CTimedCallbackRing&) = delete;
    CTimedCallbackRing& operator=(const CTimedCallbackRing&) = delete;

    void SetClocks(CGameClock* gameClock, CGameClock* realClock);
};
