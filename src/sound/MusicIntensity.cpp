/*
 * Keeps one contribution for each music event and turns their sum into a level that sinks with
 * time. AddEvent sets a contribution, Update shrinks them and stores the level, and GetLevel hands
 * it out. One mutex guards the changing values.
 */
#include "sound/MusicIntensity.h"

const float CMusicIntensity::EVENT_VALUES[MUSIC_EVENT_COUNT] = {1.0f, 1.5f, 0.6f, 0.6f, 1.5f,
                                                                0.2f, 1.0f, 1.2f, 1.1f, 0.6f};

void CMusicIntensity::Reset()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    level = 0.0f;
    zero = 0;
    for (float& c : contribution)
        c = 0.0f;
}

void CMusicIntensity::AddEvent(uint32_t n)
{
    if (n >= MUSIC_EVENT_COUNT)
        return;
    std::lock_guard<std::mutex> hold(m_Lock);
    contribution[n] = EVENT_VALUES[n];
}

void CMusicIntensity::Update(float frameDelta)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    float sum = 0.0f;
    for (float c : contribution)
        sum += c;
    float next = sum - frameDelta * 0.1f;
    if (next < 0.0f)
        next = 0.0f;
    if (sum != 0.0f)
    {
        // Keeps the contributions summing to next: 1.0 and 1.5 after 0.5 seconds give 2.45, so
        // each is scaled by 0.98.
        float scale = next / sum;
        for (float& c : contribution)
            c *= scale;
    }
    // The cap is on the level alone; the contributions keep their full sum.
    level = next > MUSIC_LEVEL_CAP ? MUSIC_LEVEL_CAP : next;
}

float CMusicIntensity::GetLevel()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return level + 1.0f;
}

void CMusicIntensity::SetLevel(float v)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    level = v - 1.0f;
}

float CMusicIntensity::GetContribution(uint32_t n)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return n < MUSIC_EVENT_COUNT ? contribution[n] : 0.0f;
}
