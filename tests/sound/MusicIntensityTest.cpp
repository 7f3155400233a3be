/*
 * Events are posted by number and Update folds them into a level of one plus the sum of their
 * contributions, held at 4.9 while the sum itself stays uncapped. Each event number owns one
 * contribution, which a repeated post replaces and elapsed time wears down. The last test posts
 * from one thread while another updates.
 */
#include "sound/MusicIntensity.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(MusicIntensity, EventsReplaceTheirContributionAndTheLevelDecays)
{
    CMusicIntensity intensity;
    intensity.AddEvent(1);
    intensity.AddEvent(1);
    intensity.Update(0.0f);
    EXPECT_FLOAT_EQ(intensity.GetLevel(), 2.5f); // 1.5, not 3.0, plus one

    intensity.Reset();
    intensity.AddEvent(0); // 1.0
    intensity.AddEvent(6); // 1.0
    // The two contributions sum to 2.0 and 0.04 of decay takes 0.004 off that sum, shared equally
    // here, so each ends at 0.998.
    intensity.Update(0.04f);
    EXPECT_NEAR(intensity.GetLevel() - 1.0f, 1.996f, 1e-5);
    EXPECT_NEAR(intensity.GetContribution(0), 0.998f, 1e-6);
    EXPECT_NEAR(intensity.GetContribution(6), 0.998f, 1e-6);
}

TEST(MusicIntensity, TheLevelIsCappedWhileTheContributionsKeepTheirSum)
{
    CMusicIntensity intensity;
    for (uint32_t n : {0u, 1u, 4u, 6u})
        intensity.AddEvent(n); // 1.0 + 1.5 + 1.5 + 1.0 = 5.0
    intensity.Update(0.0f);
    // One plus 5.0 would be 6.0, so the cap decides this value.
    EXPECT_FLOAT_EQ(intensity.GetLevel(), 4.9f);
    float sum = 0;
    for (uint32_t n = 0; n < MUSIC_EVENT_COUNT; ++n)
        sum += intensity.GetContribution(n);
    EXPECT_NEAR(sum, 5.0f, 1e-5);
    // Decay never goes below zero; numbers past the table are ignored.
    intensity.Update(1000.0f);
    EXPECT_FLOAT_EQ(intensity.GetLevel(), 1.0f);
    intensity.AddEvent(10);
    intensity.SetLevel(3.0f);
    EXPECT_FLOAT_EQ(intensity.GetLevel(), 3.0f);
}

TEST(MusicIntensity, EventsPostedWhileUpdatingAreNotLost)
{
    CMusicIntensity intensity;
    std::thread updater(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                intensity.Update(0.0f);
        });
    for (int i = 0; i < 20000; ++i)
        intensity.AddEvent(uint32_t(i % 10));
    // The join comes before the reads, so no Update is still rescaling contributions while they
    // are checked.
    updater.join();
    // With no decay every posted value survives the rescaling exactly.
    for (uint32_t n = 0; n < MUSIC_EVENT_COUNT; ++n)
        EXPECT_FLOAT_EQ(intensity.GetContribution(n), CMusicIntensity::EVENT_VALUES[n]) << n;
}
} // namespace
