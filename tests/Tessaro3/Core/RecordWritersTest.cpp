/*
 * Checks the byte layout of bounds, event and key records. Each case writes into a temporary
 * stream, takes the bytes back through Written and compares 32-bit words that Word assembles with
 * the lowest byte first, whatever the byte order of the host.
 */
#include "Tessaro3/Core/files/RecordWriters.h"

#include "support/FloatBits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t> Written(FILE* stream)
{
    // The position after the last write is the size, so it must be read before the rewind.
    long size = ftell(stream);
    rewind(stream);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), stream), bytes.size());
    fclose(stream);
    return bytes;
}
uint32_t Word(const std::vector<uint8_t>& b, size_t index)
{
    // Bytes promote to int; the top one is made unsigned first so that shifting by 24 cannot reach
    // a sign bit.
    return b[4 * index] | (b[4 * index + 1] << 8) | (b[4 * index + 2] << 16) |
           (uint32_t(b[4 * index + 3]) << 24);
}

TEST(RecordWriters, RecordsAreLittleEndianWordsInFieldOrder)
{
    FrameBounds bounds{};
    bounds.box.Set(FVEC3(-1, -2, -3), FVEC3(1, 2, 3));
    bounds.sphere.Set(FVEC3(0.5f, 0, 0), 4.0f);
    FILE* stream = tmpfile();
    ASSERT_EQ(WriteBoundsRecords(&bounds, 1, stream), 1);
    std::vector<uint8_t> b = Written(stream);
    // 160 bytes are 40 words: words 12 to 35 hold six planes of four floats, 36 to 39 the sphere.
    ASSERT_EQ(b.size(), 160u);
    EXPECT_EQ(Word(b, 0), FloatBits(-1));
    EXPECT_EQ(Word(b, 5), FloatBits(3));
    EXPECT_EQ(Word(b, 12), FloatBits(bounds.box.planes[0].a));
    EXPECT_EQ(Word(b, 35), FloatBits(bounds.box.planes[5].d));
    EXPECT_EQ(Word(b, 36), FloatBits(0.5f));
    EXPECT_EQ(Word(b, 39), FloatBits(4.0f));

    stream = tmpfile();
    ASSERT_EQ(WriteEventRecord(1, 0.25f, FVEC3(7, 8, 9), stream), 1);
    b = Written(stream);
    ASSERT_EQ(b.size(), 40u);
    const uint32_t expected[10] = {1, FloatBits(0.25f), 0, 0, FloatBits(7), FloatBits(8), FloatBits(9), 0, 0,
                                   0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Word(b, size_t(i)), expected[i]) << i;

    POSROTKEY keys[2] = {{FVEC3(1, 2, 3), {0, 0, 0, 1}}, {FVEC3(4, 5, 6), {0.5f, 0.5f, 0.5f, 0.5f}}};
    stream = tmpfile();
    ASSERT_EQ(WriteTrackKeys(keys, 2, stream), 1);
    b = Written(stream);
    // Two keys of seven floats make 56 bytes, so word 7 starts the second key.
    ASSERT_EQ(b.size(), 56u);
    EXPECT_EQ(Word(b, 6), FloatBits(1));
    EXPECT_EQ(Word(b, 7), FloatBits(4));
    EXPECT_EQ(Word(b, 13), FloatBits(0.5f));
}
} // namespace
