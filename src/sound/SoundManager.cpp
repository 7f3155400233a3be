#include "sound/SoundManager.h"

CSoundManager* g_pSoundManager = nullptr;
SoundListeners g_SoundListeners = {};

void SetSoundListeners(int32_t count, const FVEC3* positions, const FVEC3* orientations,
                       const FVEC3* velocities)
{
    if (count < 0)
        count = 0;
    if (count > MAX_SOUND_LISTENERS)
        count = MAX_SOUND_LISTENERS;
    g_SoundListeners.count = count;
    for (int32_t i = 0; i < count; ++i)
    {
        g_SoundListeners.positions[i] = positions ? positions[i] : FVEC3(0, 0, 0);
        g_SoundListeners.orientations[i] = orientations ? orientations[i] : FVEC3(0, 0, 0);
        g_SoundListeners.velocities[i] = velocities ? velocities[i] : FVEC3(0, 0, 0);
    }
}
