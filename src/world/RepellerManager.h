#pragma once
// Repellers that push units apart.

#include <cstdint>

class CRepellerManager
{
public:
    explicit CRepellerManager(int32_t count);
    virtual ~CRepellerManager();
};
