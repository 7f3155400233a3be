#pragma once
// Emitters attached to instances.

#include <cstdint>

class CAttachedEmitters
{
public:
    CAttachedEmitters(int32_t count, int32_t perInstance);
    virtual ~CAttachedEmitters();
};
