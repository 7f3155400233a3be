/*
 * Checks that a bit array packs its bits into 32-bit words that start at zero, and reads the
 * memory tracker to see the size, owner and number of its blocks.
 */
#include "Tessaro3/Core/memory/BitArray.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <gtest/gtest.h>

TEST(BitArrayTest, WordsCoverTheBitsAndStartClear)
{
    struct Case
    {
        uint32_t bits;
        uint32_t words;
    };
    for (const Case c : {Case{1, 1}, Case{32, 1}, Case{33, 2}, Case{64, 2}, Case{65, 3}})
    {
        SCOPED_TRACE(c.bits);
        CBitArray bits(c.bits);
        EXPECT_EQ(c.words, CBitArray::WordCount(c.bits));
        AllocUnit unit{};
        ASSERT_EQ(1, TrackedFindRecord(bits.GetWords(), &unit));
        EXPECT_EQ(c.words * 4u, unit.reportedSize);
        EXPECT_STREQ("CBitArray::Allocate", unit.owner);
        for (uint32_t w = 0; w < c.words; w++)
            EXPECT_EQ(0u, bits.GetWords()[w]);
    }
}

TEST(BitArrayTest, BitsMapOntoWordsAndMasks)
{
    CBitArray bits(70);
    bits.Set(0);
    bits.Set(33);
    bits.Set(69);
    EXPECT_EQ(0x1u, bits.GetWords()[0]);
    EXPECT_EQ(0x2u, bits.GetWords()[1]);
    // Bit 69 falls in word 2, since 69 = 2 * 32 + 5, and bit 5 there is 0x20.
    EXPECT_EQ(0x20u, bits.GetWords()[2]);
    EXPECT_TRUE(bits.Test(33));
    bits.Clear(33);
    EXPECT_FALSE(bits.Test(33));
}

TEST(BitArrayTest, NoBitsMeansNoWordsAndReallocationLosesNothing)
{
    CBitArray none(0);
    EXPECT_EQ(nullptr, none.GetWords());

    const uint32_t live = TrackedLiveCount();
    CBitArray bits;
    bits.Allocate(40);
    bits.Set(3);
    bits.Allocate(40);
    // One more live block, not two: the second call releases the first block and starts again from
    // clear bits.
    EXPECT_EQ(live + 1, TrackedLiveCount());
    EXPECT_FALSE(bits.Test(3));
}
