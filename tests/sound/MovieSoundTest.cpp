// A movie's sound track reaches the game's mixer: what the decoder writes is
// what the device mixes, across the end of the ring, and pausing silences it.
#include "sound/MovieSound.h"
#include "platform/dsound/DSound.h"
#include "support/devices/OfflineSoundDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class MovieSoundTest : public OfflineSoundDeviceTest
{
protected:
    static std::vector<int16_t> Track(uint32_t frames, int16_t left, int16_t right)
    {
        std::vector<int16_t> samples;
        for (uint32_t i = 0; i < frames; ++i)
        {
            samples.push_back(left);
            samples.push_back(right);
        }
        return samples;
    }
};
} // namespace

TEST_F(MovieSoundTest, WrittenSamplesAreMixedAsTheyStand)
{
    CMovieSound sound(device);
    sound.Write(Track(8, 1, 1).data(), 8); // before Start: nothing to write into
    EXPECT_EQ(sound.GetBuffer(), nullptr);

    sound.Start(44100);
    ASSERT_NE(sound.GetBuffer(), nullptr);
    sound.Write(Track(64, 1200, -800).data(), 64);
    const std::vector<int16_t> out = Mix(64);
    for (uint32_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(out[2 * i], 1200) << i;
        EXPECT_EQ(out[2 * i + 1], -800) << i;
    }
}

TEST_F(MovieSoundTest, WritesWrapAroundTheRingAndPauseSilences)
{
    CMovieSound sound(device);
    sound.Start(1000); // a ring of 1000 frames
    sound.Write(Track(900, 100, 100).data(), 900);
    Mix(900);
    sound.Write(Track(200, 300, 300).data(), 200); // 100 frames at the end, 100 at the start
    const std::vector<int16_t> out = Mix(200);
    EXPECT_EQ(out[0], 300);
    EXPECT_EQ(out[2 * 150], 300);

    sound.SetPaused(1);
    uint32_t status = 0;
    sound.GetBuffer()->GetStatus(&status);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    sound.Stop();
    EXPECT_EQ(sound.GetBuffer(), nullptr);
}
