// The block decoder against values worked by hand, and the sound packer's
// encoder against the decoder: a decoded tone stays within a stated error.
#include "sound/PsAdpcmDecoder.h"
#include "sound/WaveDataSource.h"
#include "tools/common/AdpcmEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST(PsAdpcmDecoder, DecodesNibblesLowFirstAtTheTopOfAWord)
{
    uint8_t block[16] = {0x00};
    for (int i = 1; i < 16; ++i)
        block[i] = 0x21;
    WaveSourceState state;
    state.data = block;
    state.codec = WAVE_CODEC_ADPCM4;
    int16_t out[30] = {};
    PsAdpcmDecoder decoder;
    EXPECT_EQ(decoder.Decode(state, 30, out, false), 16u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(out[i], i % 2 == 0 ? 4096 : 8192) << i;
    EXPECT_EQ(state.data, block + 16);
}

TEST(PsAdpcmDecoder, DecodesWholeBlocksOnly)
{
    std::vector<uint8_t> data(64, 0);
    WaveSourceState state;
    state.data = data.data();
    state.codec = WAVE_CODEC_ADPCM4;
    std::vector<int16_t> out(60, 0x7777);
    PsAdpcmDecoder decoder;
    EXPECT_EQ(decoder.Decode(state, 45, out.data(), false), 16u);
    EXPECT_EQ(out[29], 0);
    EXPECT_EQ(out[30], 0x7777); // the half block asked for is not written
    state.codec = WAVE_CODEC_ADPCM8;
    state.data = data.data();
    EXPECT_EQ(decoder.Decode(state, 45, out.data(), false), 48u);
}

TEST(PsAdpcmDecoder, FiltersUseTheUnroundedHistoryAndClamp)
{
    // Filter 1 (0.9375, 0), shift 0: a first input of 7 x 4096 then zeros decays
    // by 0.9375 a sample from the unrounded value.
    uint8_t block[16] = {0x10, 0x07};
    WaveSourceState state;
    state.data = block;
    state.codec = WAVE_CODEC_ADPCM4;
    int16_t out[30];
    PsAdpcmDecoder decoder;
    decoder.Decode(state, 30, out, false);
    double y = 28672.0;
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_EQ(out[i], int16_t(std::nearbyint(y))) << i;
        y *= 0.9375;
    }
    // Filter 4 driven hard saturates at the top of the range.
    uint8_t hard[32] = {0x40, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77,
                        0x77, 0x77, 0x77, 0x77, 0x77, 0x40, 0x77, 0x77, 0x77, 0x77, 0x77,
                        0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    WaveSourceState saturated;
    saturated.data = hard;
    saturated.codec = WAVE_CODEC_ADPCM4;
    int16_t top[60];
    decoder.Decode(saturated, 60, top, false);
    EXPECT_EQ(top[59], 32767);
}

TEST(PsAdpcmDecoder, InterleavedBlocksFillAlternateSamplesAndKeepTwoHistories)
{
    // Left block filter 1 with a first value 4096, right block filter 0 with 8192s.
    uint8_t blocks[32] = {0x10, 0x01};
    blocks[16] = 0x00;
    for (int i = 17; i < 32; ++i)
        blocks[i] = 0x22;
    WaveSourceState state;
    state.data = blocks;
    state.codec = WAVE_CODEC_ADPCM4;
    int16_t out[60];
    PsAdpcmDecoder decoder;
    EXPECT_EQ(decoder.Decode(state, 60, out, true), 32u);
    EXPECT_EQ(out[0], 4096);
    EXPECT_EQ(out[2], 3840); // 4096 x 0.9375
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(out[2 * i + 1], 8192) << i;
    // The left channel's history stays with the left channel.
    EXPECT_FLOAT_EQ(state.s1[0], float(4096.0 * std::pow(0.9375, 29)));
    EXPECT_FLOAT_EQ(state.s1[1], 8192.0f);
}

TEST(AdpcmEncoder, DecodedTonesStayWithinTheStatedError)
{
    // A 440 Hz tone at half scale: 4-bit data comes back within 2% of full
    // scale at every sample (RMS within 0.5%), 8-bit data within 0.2%.
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lrint(16000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 22050.0)));
    for (bool eightBit : {false, true})
    {
        std::string adpcm = AdpcmEncodeMono(tone, eightBit);
        const uint32_t perBlock = eightBit ? 15 : 30;
        ASSERT_EQ(adpcm.size() % 16, 0u);
        ASSERT_EQ(adpcm.size() / 16, (tone.size() + perBlock - 1) / perBlock);
        WaveSourceState state;
        state.data = reinterpret_cast<const uint8_t*>(adpcm.data());
        state.codec = eightBit ? WAVE_CODEC_ADPCM8 : WAVE_CODEC_ADPCM4;
        std::vector<int16_t> out(adpcm.size() / 16 * perBlock);
        PsAdpcmDecoder decoder;
        EXPECT_EQ(decoder.Decode(state, uint32_t(out.size()), out.data(), false), adpcm.size());
        double worst = 0, squares = 0;
        for (size_t i = 0; i < tone.size(); ++i)
        {
            double e = std::fabs(double(out[i]) - tone[i]);
            worst = std::max(worst, e);
            squares += e * e;
        }
        double rms = std::sqrt(squares / tone.size());
        EXPECT_LT(worst, (eightBit ? 0.002 : 0.02) * 32768.0) << eightBit;
        EXPECT_LT(rms, (eightBit ? 0.001 : 0.005) * 32768.0) << eightBit;
    }
}

TEST(AdpcmEncoder, StereoBlocksInterleaveAndDecodeToTheirOwnSides)
{
    std::vector<int16_t> left(300), right(300);
    for (size_t i = 0; i < 300; ++i)
    {
        left[i] = int16_t(std::lrint(12000.0 * std::sin(double(i) * 0.05)));
        right[i] = int16_t(-left[i] / 2);
    }
    std::string adpcm = AdpcmEncodeStereo(left, right, false);
    ASSERT_EQ(adpcm.size(), 20u * 16);
    WaveSourceState state;
    state.data = reinterpret_cast<const uint8_t*>(adpcm.data());
    state.codec = WAVE_CODEC_ADPCM4;
    std::vector<int16_t> out(600);
    PsAdpcmDecoder decoder;
    decoder.Decode(state, 600, out.data(), true);
    for (size_t i = 0; i < 300; ++i)
    {
        EXPECT_NEAR(out[2 * i], left[i], 400) << i;
        EXPECT_NEAR(out[2 * i + 1], right[i], 400) << i;
    }
}
} // namespace
