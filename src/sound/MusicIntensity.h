#pragma once
// The music intensity: combat events set contributions that sum to a level,
// which sinks back by 0.1 a second. The I-Music source reads the level when a
// section ends to choose the next section.
//
// AddEvent runs on the main thread while Update runs on the sound thread; a
// small lock keeps an event posted during an update from being lost under the
// update's rescaling.

#include <cstdint>
#include <mutex>

constexpr uint32_t MUSIC_EVENT_COUNT = 10;
constexpr float MUSIC_LEVEL_CAP = 3.9f;

class CMusicIntensity
{
public:
    CMusicIntensity() { Reset(); }

    void Reset();
    // Sets event n's contribution to its value (it replaces, it does not add);
    // numbers past the table are ignored.
    void AddEvent(uint32_t n);
    // Decays the level by frameDelta x 0.1 and rescales the contributions.
    void Update(float frameDelta);
    // level + 1: 1.0 .. 4.9.
    float GetLevel();
    void SetLevel(float v);
    float GetContribution(uint32_t n);

    static const float EVENT_VALUES[MUSIC_EVENT_COUNT];

private:
    std::mutex m_Lock;
    float level = 0.0f;
    uint8_t zero = 0;
    float contribution[MUSIC_EVENT_COUNT] = {};
};
