/*
 * Declares a polymorphic manager constructed from a tracer count and handed its clock separately.
 */
#pragma once
// Anti-aircraft tracers.

#include <cstdint>

class CGameClock;

class CAATracerManager
{
public:
    explicit CAATracerManager(int32_t tracers);
    virtual ~CAATracerManager();
    void SetClock(CGameClock* clock);
};
