#pragma once
// The ring of recent world events.

#include <cstdint>

class CWorldEventRing
{
public:
    explicit CWorldEventRing(int32_t events);
    virtual ~CWorldEventRing();
};
