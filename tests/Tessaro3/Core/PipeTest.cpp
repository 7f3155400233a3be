/*
 * Tests a byte queue that carries records of varying length, each stored behind an eight-byte
 * header. Write and Read return 1 or 0: a record goes in whole or not at all, and a reader with
 * too small a buffer gets the start of it and loses the rest. The last test runs a writer thread
 * against the reading test thread to show that records stay whole and in order.
 */
#include "Tessaro3/Core/Pipe.h"
#include "platform/thread/PlatformThread.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
class Pipe : public ::testing::Test
{
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs on a pipe that
    // was not created.
    void SetUp() override { ASSERT_EQ(pipe.Create(4096), 1); }
    CPipe pipe;
};
} // namespace

TEST_F(Pipe, RecordsComeBackInOrderWithTheirLengths)
{
    const char first[] = "one";
    const uint8_t second[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint32_t third = 0xDEADBEEF;
    ASSERT_EQ(pipe.Write(first, 3), 1);
    ASSERT_EQ(pipe.Write(second, sizeof(second)), 1);
    ASSERT_EQ(pipe.Write(&third, 4), 1);
    // 16 bytes of data and three eight-byte headers make 40.
    EXPECT_EQ(pipe.GetUsed(), 3 + 9 + 4 + 3 * 8);

    uint8_t out[20];
    int32_t length = -1;
    ASSERT_EQ(pipe.Read(out, &length, sizeof(out)), 1);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::memcmp(out, first, 3), 0);
    ASSERT_EQ(pipe.Read(out, &length, sizeof(out)), 1);
    EXPECT_EQ(length, 9);
    EXPECT_EQ(std::memcmp(out, second, 9), 0);
    ASSERT_EQ(pipe.Read(out, &length, sizeof(out)), 1);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::memcmp(out, &third, 4), 0);
    EXPECT_EQ(pipe.GetUsed(), 0);
}

TEST_F(Pipe, RecordLayoutIsMarkLengthDataLittleEndian)
{
    const uint8_t data[] = {0xAA, 0xBB};
    ASSERT_EQ(pipe.Write(data, 2), 1);
    const uint8_t expected[] = {0x04, 0x03, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0xAA, 0xBB};
    EXPECT_EQ(std::memcmp(pipe.GetBuffer(), expected, sizeof(expected)), 0);
}

TEST_F(Pipe, EmptyRecordTakesEightBytes)
{
    ASSERT_EQ(pipe.Write(nullptr, 0), 1);
    EXPECT_EQ(pipe.GetUsed(), 8);
    uint8_t out[4] = {9, 9, 9, 9};
    int32_t length = -1;
    ASSERT_EQ(pipe.Read(out, &length, sizeof(out)), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(out[0], 9);
}

TEST_F(Pipe, RecordMustLeaveAtLeastOneByteFree)
{
    // 4072 bytes and the header bring use to 4080, leaving 16 free of which only 15 may be taken.
    std::vector<uint8_t> big(4072, 0x11);
    ASSERT_EQ(pipe.Write(big.data(), 4072), 1);
    ASSERT_EQ(pipe.GetUsed(), 4080);
    const uint8_t small[8] = {};
    EXPECT_EQ(pipe.Write(small, 8), 0); // 4080 + 16 is not below 4096
    EXPECT_EQ(pipe.GetUsed(), 4080);
    EXPECT_EQ(pipe.Write(small, 7), 1);
    EXPECT_EQ(pipe.GetUsed(), 4095);

    CPipe fresh;
    ASSERT_EQ(fresh.Create(4096), 1);
    // Even an empty pipe refuses 4088 bytes, since the header brings it to the full 4096. 4087 is
    // the largest record.
    std::vector<uint8_t> largest(4088);
    EXPECT_EQ(fresh.Write(largest.data(), 4088), 0);
    EXPECT_EQ(fresh.Write(largest.data(), 4087), 1);
}

TEST_F(Pipe, FullPipeDropsNewRecordsAndKeepsTheOldOnes)
{
    const uint8_t command[20] = {7};
    int written = 0;
    while (pipe.Write(command, sizeof(command)))
        ++written;
    // Each command takes 20 + 8 = 28 bytes, so 146 of them use 4088 and another would need 4116.
    EXPECT_EQ(written, 4095 / 28);
    EXPECT_EQ(pipe.Write(command, sizeof(command)), 0);
    uint8_t out[20];
    int32_t length = 0;
    int read = 0;
    while (pipe.Read(out, &length, sizeof(out)))
    {
        EXPECT_EQ(out[0], 7);
        ++read;
    }
    EXPECT_EQ(read, written);
}

TEST_F(Pipe, ReadOnAnEmptyPipeLeavesItsOutputsAlone)
{
    uint8_t out[4] = {1, 2, 3, 4};
    int32_t length = 77;
    EXPECT_EQ(pipe.Read(out, &length, sizeof(out)), 0);
    EXPECT_EQ(length, 77);
    EXPECT_EQ(out[0], 1);
    // Without Create there is no buffer, and both directions simply return 0.
    CPipe unmade;
    EXPECT_EQ(unmade.Read(out, &length, sizeof(out)), 0);
    EXPECT_EQ(unmade.Write(out, 1), 0);
}

TEST_F(Pipe, ReaderNeverWritesPastTheBufferItGives)
{
    uint8_t payload[30];
    for (int i = 0; i < 30; ++i)
        payload[i] = uint8_t(i + 1);
    ASSERT_EQ(pipe.Write(payload, 30), 1);
    const uint32_t next = 0x12345678;
    ASSERT_EQ(pipe.Write(&next, 4), 1);

    uint8_t out[24];
    // Read is told of 20 bytes only. The last four keep 0xEE unless it writes too far.
    std::memset(out, 0xEE, sizeof(out));
    int32_t length = -1;
    ASSERT_EQ(pipe.Read(out, &length, 20), 1);
    // The length reported is what was copied, not the 30 bytes originally written.
    EXPECT_EQ(length, 20);
    EXPECT_EQ(std::memcmp(out, payload, 20), 0);
    for (int i = 20; i < 24; ++i)
        EXPECT_EQ(out[i], 0xEE) << "byte " << i;

    // The cut record is gone as a whole; the next one is intact.
    uint32_t value = 0;
    ASSERT_EQ(pipe.Read(&value, &length, 4), 1);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(value, next);
}

TEST_F(Pipe, RejectsNegativeLengthsAndClearDropsEverything)
{
    uint8_t data[4] = {};
    EXPECT_EQ(pipe.Write(data, -1), 0);
    // Adding the header size to this length overflows 32 bits, so a plain sum could turn negative
    // and appear to fit.
    EXPECT_EQ(pipe.Write(data, 0x7FFFFFFF), 0);
    EXPECT_EQ(pipe.Write(data, 4), 1);
    pipe.Clear();
    EXPECT_EQ(pipe.GetUsed(), 0);
    int32_t length = 0;
    EXPECT_EQ(pipe.Read(data, &length, 4), 0);
}

TEST(SoundCommandPipe, ExistsWithFourKilobytesBeforeAnyoneUsesIt)
{
    EXPECT_EQ(g_SoundCommandPipe.GetCapacity(), 4096);
}

TEST_F(Pipe, BufferIsRecordedUnderThePipesOwner)
{
    AllocUnit unit{};
    ASSERT_EQ(TrackedFindRecord(pipe.GetBuffer(), &unit), 1);
    EXPECT_STREQ(unit.sourceFile, "Pipe");
    EXPECT_STREQ(unit.owner, "CPipe::Create");
    EXPECT_EQ(unit.reportedSize, 4096u);
    EXPECT_EQ(unit.kind, uint32_t(ALLOC_NEW_ARRAY));
}

namespace
{
// Shared by both threads. The pipe is borrowed, and stop is atomic so that the reader can end the
// writer early.
struct Traffic
{
    CPipe* pipe;
    std::atomic<int> stop{0};
};

uint32_t WriteNumbers(void* argument)
{
    Traffic* traffic = static_cast<Traffic*>(argument);
    // i advances only after a successful write, so a full pipe delays a number but never skips it.
    for (uint32_t i = 0; i < 20000 && !traffic->stop.load();)
    {
        // The other words are derived from i, so a record mixed from two writes would contradict
        // itself.
        uint32_t record[5] = {i, ~i, i * 3u, i ^ 0x5A5A5A5Au, i + 7u};
        if (traffic->pipe->Write(record, sizeof(record)))
            ++i;
        else
            std::this_thread::yield();
    }
    return 0;
}
} // namespace

TEST_F(Pipe, WriterAndReaderThreadsNeverSeeAHalfRecord)
{
    Traffic traffic;
    traffic.pipe = &pipe;
    CPlatformThread writer;
    ASSERT_EQ(writer.Start(&WriteNumbers, &traffic, THREAD_PRIORITY_NORMAL), 1);
    uint32_t expected = 0;
    uint32_t record[5];
    int32_t length = 0;
    while (expected < 20000)
    {
        if (!pipe.Read(record, &length, sizeof(record)))
        {
            std::this_thread::yield();
            continue;
        }
        const bool whole =
            length == 20 && record[0] == expected && record[1] == ~expected && record[4] == expected + 7u;
        EXPECT_TRUE(whole) << "record " << expected;
        // Once one record is wrong the count is out of step, and going on would only repeat the
        // failure.
        if (!whole)
            break;
        ++expected;
    }
    // Must come before Join: after an early break nobody empties the pipe, and the writer would
    // retry for ever.
    traffic.stop.store(1);
    // traffic is a local and pipe belongs to the fixture, so the writer has to finish before
    // either goes away.
    writer.Join(nullptr);
    EXPECT_EQ(pipe.GetUsed(), 0);
}
