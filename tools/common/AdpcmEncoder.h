#pragma once
// The ADPCM encoder of the sound tools: for each block of 30 (4-bit) or 15
// (8-bit) samples it tries every filter of the decoder's table and every
// shift, runs the decoder's own arithmetic on the quantised inputs, and keeps
// the filter and shift of least squared error. The decoder's history is
// carried from block to block exactly as the game decodes it.

#include "sound/PsAdpcmDecoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AdpcmHistory
{
    float s1 = 0.0f;
    float s2 = 0.0f;
};

// One block into out (16 bytes) from count samples (missing ones read as 0).
inline void AdpcmEncodeBlock(const int16_t* samples, size_t count, bool eightBit, AdpcmHistory& history,
                             uint8_t* out)
{
    const uint32_t perBlock = eightBit ? ADPCM_SAMPLES_8BIT : ADPCM_SAMPLES_4BIT;
    const int32_t lowest = eightBit ? -128 : -8;
    const int32_t highest = eightBit ? 127 : 7;
    const float unit = eightBit ? 256.0f : 4096.0f;
    double bestError = -1.0;
    uint8_t bestBlock[ADPCM_BLOCK_BYTES] = {};
    AdpcmHistory bestHistory;
    for (uint32_t filter = 0; filter < ADPCM_FILTER_COUNT; ++filter)
    {
        const float f1 = ADPCM_FILTERS[filter][0];
        const float f2 = ADPCM_FILTERS[filter][1];
        for (uint32_t shift = 0; shift <= 12; ++shift)
        {
            const float scale = std::ldexp(1.0f, -int(shift));
            float s1 = history.s1, s2 = history.s2;
            double error = 0.0;
            uint8_t block[ADPCM_BLOCK_BYTES] = {};
            block[0] = uint8_t((filter << 4) | shift);
            for (uint32_t i = 0; i < perBlock; ++i)
            {
                float target = i < count ? float(samples[i]) : 0.0f;
                float predicted = f1 * s1 + f2 * s2;
                float wanted = (target - predicted) / (unit * scale);
                int32_t q = int32_t(std::lrint(wanted));
                q = q < lowest ? lowest : (q > highest ? highest : q);
                int16_t input = int16_t(uint16_t(q) << (eightBit ? 8 : 12));
                // The decoder's expression, in its order.
                float y = float(input) * scale + f1 * s1 + f2 * s2;
                float rounded = std::nearbyint(y);
                rounded = rounded < -32768.0f ? -32768.0f : (rounded > 32767.0f ? 32767.0f : rounded);
                double e = double(target) - double(rounded);
                error += e * e;
                s2 = s1;
                s1 = y;
                if (eightBit)
                    block[1 + i] = uint8_t(q);
                else if (i % 2 == 0)
                    block[1 + i / 2] = uint8_t(q & 0x0F);
                else
                    block[1 + i / 2] |= uint8_t((q & 0x0F) << 4);
            }
            if (bestError < 0.0 || error < bestError)
            {
                bestError = error;
                std::copy(block, block + ADPCM_BLOCK_BYTES, bestBlock);
                bestHistory = {s1, s2};
            }
        }
    }
    std::copy(bestBlock, bestBlock + ADPCM_BLOCK_BYTES, out);
    history = bestHistory;
}

// Mono samples into whole blocks (the last one padded with silence).
inline std::string AdpcmEncodeMono(const std::vector<int16_t>& samples, bool eightBit)
{
    const size_t perBlock = eightBit ? ADPCM_SAMPLES_8BIT : ADPCM_SAMPLES_4BIT;
    std::string out;
    AdpcmHistory history;
    for (size_t i = 0; i < samples.size(); i += perBlock)
    {
        uint8_t block[ADPCM_BLOCK_BYTES];
        AdpcmEncodeBlock(samples.data() + i, samples.size() - i, eightBit, history, block);
        out.append(reinterpret_cast<const char*>(block), ADPCM_BLOCK_BYTES);
    }
    return out;
}

// Two channels of equal length into blocks interleaved left, right.
inline std::string AdpcmEncodeStereo(const std::vector<int16_t>& left, const std::vector<int16_t>& right,
                                     bool eightBit)
{
    const size_t perBlock = eightBit ? ADPCM_SAMPLES_8BIT : ADPCM_SAMPLES_4BIT;
    std::string out;
    AdpcmHistory historyLeft, historyRight;
    size_t frames = left.size() > right.size() ? left.size() : right.size();
    std::vector<int16_t> l(left), r(right);
    l.resize(frames, 0);
    r.resize(frames, 0);
    for (size_t i = 0; i < frames; i += perBlock)
    {
        uint8_t block[ADPCM_BLOCK_BYTES];
        AdpcmEncodeBlock(l.data() + i, frames - i, eightBit, historyLeft, block);
        out.append(reinterpret_cast<const char*>(block), ADPCM_BLOCK_BYTES);
        AdpcmEncodeBlock(r.data() + i, frames - i, eightBit, historyRight, block);
        out.append(reinterpret_cast<const char*>(block), ADPCM_BLOCK_BYTES);
    }
    return out;
}
