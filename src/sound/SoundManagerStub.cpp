/*
 * Initialisation always reports success, and starting or stopping the sound thread does nothing.
 */
#include "sound/SoundManager.h"

int32_t CSoundManager::Initialise()
{
    return 1;
}

void StartSoundThread() {}

void StopSoundThread() {}
