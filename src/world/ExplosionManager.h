/*
 * Declares a polymorphic class that is constructed from one integer count.
 */
#pragma once
// Running explosions.

#include <cstdint>

class CExplosionManager
{
public:
    explicit CExplosionManager(int32_t explosions);
    virtual ~CExplosionManager();
};
