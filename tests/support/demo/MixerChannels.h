#pragma once
// What the running game's mixer plays: whether one of its channels holds a
// sample of the level's sound cache, by the sample's name.

#include "sound/SoundManager.h"

#include <cstdint>
#include <initializer_list>

// Whether a channel plays one of the named samples.
inline bool SampleOnAChannel(std::initializer_list<const char*> names)
{
    if (!g_pSoundManager)
        return false;
    for (const char* name : names)
    {
        const CWaveDataSource* sample = g_pSoundManager->FindSampleNode(g_pSoundManager->GetSampleId(name));
        for (uint32_t c = 0; sample && c < g_pSoundManager->channelCount; ++c)
            if (const SoundChannel* channel = g_pSoundManager->GetChannel(c);
                channel && channel->source == sample)
                return true;
    }
    return false;
}

inline bool SampleOnAChannel(const char* name)
{
    return SampleOnAChannel({name});
}
