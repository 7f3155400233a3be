#pragma once
// Groups of particles and their owners.

#include <cstdint>

class CGameClock;

using GameCallbackLookup = void* (*)(const char* name);
using GameCallbackKeyLookup = int32_t (*)(void* callback);

class CParticleGroupManager
{
public:
    CParticleGroupManager(int32_t groups, float gravity);
    virtual ~CParticleGroupManager();
    void SetClock(CGameClock* clock);
    void SetGameCallbacks(GameCallbackLookup lookup, GameCallbackKeyLookup keyLookup);
    void Update();
    // The groups' game callbacks of the frame.
    void RunCallbacks();
};
