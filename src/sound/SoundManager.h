#pragma once
// The sound manager as the shell sees it: a start-up singleton reached
// through g_pSoundManager (null until the start-up makes it, and when it
// failed to initialise), given the listeners once a frame and then updated.

#include "Tessaro3/Core/Maths.h"

#include <cstdint>

class CSoundManager
{
public:
    virtual ~CSoundManager() = default;
    // Once a frame, after SetSoundListeners has stored the listeners.
    virtual void Update() {}
};

extern CSoundManager* g_pSoundManager;

constexpr int32_t MAX_SOUND_LISTENERS = 4;

// Stores up to MAX_SOUND_LISTENERS listeners for the next Update.
void SetSoundListeners(int32_t count, const FVEC3* positions, const FVEC3* orientations,
                       const FVEC3* velocities);

struct SoundListeners
{
    int32_t count;
    FVEC3 positions[MAX_SOUND_LISTENERS];
    FVEC3 orientations[MAX_SOUND_LISTENERS];
    FVEC3 velocities[MAX_SOUND_LISTENERS];
};
extern SoundListeners g_SoundListeners;
