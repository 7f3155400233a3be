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
    // 1 when the sound output could be opened; without it the game runs silent.
    virtual int32_t Initialise();
    // The language of speech: 0..4, or 6 for the US variant of language 0.
    virtual void SetSpeechLanguage(int32_t language) { m_SpeechLanguage = language; }
    int32_t GetSpeechLanguage() const { return m_SpeechLanguage; }
    // Once a frame, after SetSoundListeners has stored the listeners.
    virtual void Update() {}

protected:
    int32_t m_SpeechLanguage = 0;
};

// The sound thread: started as the last step of the start-up, told to stop
// (and joined) at shut-down.
void StartSoundThread();
void StopSoundThread();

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
