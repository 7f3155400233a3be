/*
 * Turns ADPCM blocks into 16-bit samples. Decode takes the channel histories from the source
 * state, unpacks each block's header and inputs, and lets DecodeBlock run the prediction filter.
 * It then writes the histories and the data position back, so that the next call carries on where
 * this one stopped.
 */
#include "sound/PsAdpcmDecoder.h"

#include "sound/WaveDataSource.h"

#include <cmath>
#include <utility>

const float ADPCM_FILTERS[ADPCM_FILTER_COUNT][2] = {
    {0.0f, 0.0f}, {0.9375f, 0.0f}, {1.796875f, -0.8125f}, {1.53125f, -0.859375f}, {1.90625f, -0.9375f},
};

void PsAdpcmDecoder::DecodeBlock(const int16_t* inputs, int16_t* destination, uint32_t count,
                                 bool interleaved)
{
    // A shift of 4 gives 1/16, so an input of 4096 adds 256.
    const float scale = std::ldexp(1.0f, -int(m_Shift));
    const uint32_t stride = interleaved ? 2 : 1;
    for (uint32_t i = 0; i < count; ++i)
    {
        float y = float(inputs[i]) * scale + m_F1 * m_S1 + m_F2 * m_S2;
        float rounded = std::nearbyint(y);
        int32_t sample = rounded < -32768.0f ? -32768 : (rounded > 32767.0f ? 32767 : int32_t(rounded));
        *destination = int16_t(sample);
        destination += stride;
        // The older value must move along before m_S1 is replaced. The history keeps the
        // unrounded, unclamped value, so rounding does not feed into later samples.
        m_S2 = m_S1;
        m_S1 = y;
    }
}

uint32_t PsAdpcmDecoder::Decode(WaveSourceState& state, uint32_t sampleCount, int16_t* destination,
                                bool interleaved)
{
    const bool eightBit = state.codec == WAVE_CODEC_ADPCM8;
    const uint32_t perBlock = eightBit ? ADPCM_SAMPLES_8BIT : ADPCM_SAMPLES_4BIT;
    // Samples short of a block are left out: 100 at 30 a block make 3 blocks, 90 samples.
    const uint32_t blocks = sampleCount / perBlock;
    m_S1 = state.s1[0];
    m_S2 = state.s2[0];
    m_OtherS1 = state.s1[1];
    m_OtherS2 = state.s2[1];
    const uint8_t* data = state.data;
    int16_t inputs[ADPCM_SAMPLES_4BIT];
    int16_t* pairStart = destination;
    for (uint32_t b = 0; b < blocks; ++b)
    {
        uint8_t header = data[0];
        uint32_t filter = header >> 4;
        // Filter numbers past the table do not occur in our data; they decode as the last one.
        if (filter >= ADPCM_FILTER_COUNT)
            filter = ADPCM_FILTER_COUNT - 1;
        m_F1 = ADPCM_FILTERS[filter][0];
        m_F2 = ADPCM_FILTERS[filter][1];
        m_Shift = header & 0x0F;
        if (eightBit)
        {
            for (uint32_t i = 0; i < ADPCM_SAMPLES_8BIT; ++i)
                inputs[i] = int16_t(uint16_t(data[1 + i]) << 8);
        }
        else
        {
            for (uint32_t i = 0; i < 15; ++i)
            {
                // Moving the nibble to the top puts its sign bit in place: 0xF becomes 0xF000,
                // which is -4096.
                inputs[2 * i] = int16_t(uint16_t(data[1 + i] & 0x0F) << 12);
                inputs[2 * i + 1] = int16_t(uint16_t(data[1 + i] >> 4) << 12);
            }
        }
        if (interleaved)
        {
            bool right = (b & 1) != 0;
            DecodeBlock(inputs, pairStart + (right ? 1 : 0), perBlock, true);
            // A left and a right block fill the same stretch, so the start moves on only after the
            // right one.
            if (right)
                pairStart += 2 * perBlock;
            // Each call starts on the left channel, and the swap after a block brings in the other
            // channel's history.
            std::swap(m_S1, m_OtherS1);
            std::swap(m_S2, m_OtherS2);
        }
        else
        {
            DecodeBlock(inputs, destination, perBlock, false);
            destination += perBlock;
        }
        data += ADPCM_BLOCK_BYTES;
    }
    state.data = data;
    state.s1[0] = m_S1;
    state.s2[0] = m_S2;
    state.s1[1] = m_OtherS1;
    state.s2[1] = m_OtherS2;
    return blocks * ADPCM_BLOCK_BYTES;
}
