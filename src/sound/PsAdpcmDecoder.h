#pragma once
// Decoder of the 16-byte ADPCM blocks of the sound data: a header byte (filter
// number in the high 4 bits, shift in the low 4) and 15 bytes of 4-bit (30
// samples, low nibble first) or 8-bit (15 samples) inputs, with the filter
// pairs of the PlayStation SPU ADPCM scheme. Stereo data interleaves blocks:
// left, right, left, right.

#include <cstdint>

struct WaveSourceState;

constexpr uint32_t ADPCM_BLOCK_BYTES = 16;
constexpr uint32_t ADPCM_SAMPLES_4BIT = 30;
constexpr uint32_t ADPCM_SAMPLES_8BIT = 15;
constexpr uint32_t ADPCM_FILTER_COUNT = 5;

// Codec numbers of WaveSourceState::codec.
constexpr uint32_t WAVE_CODEC_ADPCM4 = 0;
constexpr uint32_t WAVE_CODEC_ADPCM8 = 1;
constexpr uint32_t WAVE_CODEC_RAW = 3;

extern const float ADPCM_FILTERS[ADPCM_FILTER_COUNT][2];

class PsAdpcmDecoder
{
public:
    // Decodes whole blocks only: sampleCount / 30 (4-bit) or / 15 (8-bit)
    // blocks from state.data into destination (sampleCount int16 values at
    // most). Interleaved, blocks alternate between the two channels of
    // stereo output. Advances state.data, keeps the histories in the state
    // and returns the ADPCM bytes used.
    uint32_t Decode(WaveSourceState& state, uint32_t sampleCount, int16_t* destination, bool interleaved);

    // One block's inputs, already scaled to the top of a 16-bit word; writes
    // count samples, every sample or every other one.
    void DecodeBlock(const int16_t* inputs, int16_t* destination, uint32_t count, bool interleaved);

private:
    float m_S1 = 0, m_S2 = 0;           // the channel being decoded
    float m_OtherS1 = 0, m_OtherS2 = 0; // the other channel of stereo data
    float m_F1 = 0, m_F2 = 0;
    uint32_t m_Shift = 0;
};
