/*
 * Checks a ring allocator whose block is carved from a linear buffer: the layout of its records,
 * the release of the oldest ones when room runs out, and requests it must refuse. Put stores an id
 * in the first bytes of each record, and the release and visit callbacks read it back, so the
 * tests can follow which records are alive and in what order they go. Most tests also check that
 * the guards around the memory are intact.
 */
#include "Tessaro3/Core/memory/RingBuffer.h"

#include "Tessaro3/Core/memory/LinearBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// The release callback has no user pointer, so the ids go to a global that SetUp empties for each
// test.
std::vector<int> s_released;

void CollectReleased(void* data, int32_t)
{
    int id;
    memcpy(&id, data, sizeof(id));
    s_released.push_back(id);
}

void CollectVisited(void* data, int32_t size, void* user)
{
    int id;
    memcpy(&id, data, sizeof(id));
    auto* out = static_cast<std::vector<std::pair<int, int>>*>(user);
    out->push_back({id, size});
}

std::vector<std::pair<int, int>> Visit(CRingBuffer& ring)
{
    std::vector<std::pair<int, int>> visited;
    ring.ForEach(CollectVisited, &visited);
    return visited;
}

// The id fills the first four bytes, so size must be at least 4. A refused request gives null and
// writes nothing.
void* Put(CRingBuffer& ring, int id, int32_t size)
{
    void* p = ring.Alloc(size);
    if (p)
        memcpy(p, &id, sizeof(id));
    return p;
}

class RingBufferTest : public ::testing::Test
{
protected:
    RingBufferTest() : heap(4096, "Ring Parent") { ring.CreateInside(&heap, 256); }
    void SetUp() override { s_released.clear(); }
    // Declared before ring, so it is destroyed after it and the block outlives the ring that uses
    // it.
    CLinearBuffer heap;
    CRingBuffer ring;
};

} // namespace

TEST_F(RingBufferTest, RecordsAreRoundedToSixteenWithAHeader)
{
    ASSERT_NE(nullptr, ring.GetBlock());
    // 1 byte and the 8-byte header make 9, rounded up to 16. The 9 bytes asked for next make 17,
    // rounded to 32, which puts the write position at 48.
    uint8_t* a = static_cast<uint8_t*>(ring.Alloc(1));
    EXPECT_EQ(ring.GetBlock() + 8, a);
    EXPECT_EQ(16, ring.GetWrite());
    uint8_t* b = static_cast<uint8_t*>(ring.Alloc(9));
    EXPECT_EQ(a + 16, b);
    EXPECT_EQ(48, ring.GetWrite());
    // The header stores the size of the whole record, 32, not the 9 bytes asked for.
    const uint8_t header[8] = {'A', 'R', 'E', 'C', 32, 0, 0, 0};
    EXPECT_EQ(0, memcmp(b - 8, header, 8));
    // What is left is kept as one free run with its own header: 256 - 48 = 208.
    const uint8_t run[8] = {'F', 'R', 'E', 'C', 208, 0, 0, 0};
    EXPECT_EQ(0, memcmp(ring.GetBlock() + 48, run, 8));
    EXPECT_EQ(2, ring.GetCount());
    EXPECT_EQ(0, memcmp(ring.GetBlock() + 256, "RBUF", 4));
}

TEST_F(RingBufferTest, FullRingReleasesOnlyItsOldestRecordsInOrder)
{
    ring.SetReleaseCallback(CollectReleased);
    // Records of 48 bytes: five fit before the free run's header needs room.
    // The sixth needs a run of more than 56 bytes at the start: two records.
    int id = 0;
    for (; id < 5; id++)
        ASSERT_NE(nullptr, Put(ring, id, 40));
    EXPECT_TRUE(s_released.empty());
    ASSERT_NE(nullptr, Put(ring, id++, 40));
    EXPECT_EQ((std::vector<int>{0, 1}), s_released);
    // The sixth record used 48 of the 96 bytes reclaimed. The 48 left are too few for a record and
    // a header, so record 2 goes as well.
    ASSERT_NE(nullptr, Put(ring, id++, 40));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), s_released);
    // A larger record reclaims as many as it needs, still oldest first.
    ASSERT_NE(nullptr, Put(ring, id++, 100));
    // 100 + 8 rounds to 112. The 48 bytes left free grow to 96 with record 3, still too few, and
    // to 144 with record 4.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), s_released);

    const auto visited = Visit(ring);
    ASSERT_EQ(size_t(ring.GetCount()), visited.size());
    // The visitor is given the rounded room without the header, so 100 shows up as 112 - 8 = 104.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{5, 40}, {6, 40}, {7, 104}}), visited);
    EXPECT_TRUE(ring.GuardIntact());
    EXPECT_TRUE(heap.GuardIntact());
}

TEST_F(RingBufferTest, LongUseKeepsOrderAndStaysInsideTheBlock)
{
    ring.SetReleaseCallback(CollectReleased);
    int expectedNext = 0;
    for (int id = 0; id < 500; id++)
    {
        // Sizes run from 4 to 93 in a scattered order, so the wrap falls at varying places.
        ASSERT_NE(nullptr, Put(ring, id, 4 + (id * 37) % 90));
        // expectedNext runs on over the whole loop: a skipped, repeated or early release breaks
        // the count, and afterwards it is the id of the oldest record alive.
        for (int r : s_released)
            ASSERT_EQ(expectedNext++, r) << "released out of order";
        s_released.clear();
        const auto visited = Visit(ring);
        ASSERT_EQ(size_t(ring.GetCount()), visited.size());
        ASSERT_EQ(id, visited.back().first);
        ASSERT_EQ(expectedNext, visited.front().first);
    }
    EXPECT_TRUE(ring.GuardIntact());
}

TEST_F(RingBufferTest, TooLargeRequestFailsInsteadOfLoopingForEver)
{
    Put(ring, 1, 16);
    // 233 + 8 = 241 rounds to 256, the whole block. 232 + 8 = 240 leaves 16 bytes for the header
    // of the free run.
    EXPECT_EQ(nullptr, ring.Alloc(233)); // 256-byte record: never fits beside a header
    EXPECT_EQ(nullptr, ring.Alloc(-1));
    // Refused requests must not release anything on the way.
    EXPECT_EQ(1, ring.GetCount());
    EXPECT_NE(nullptr, ring.Alloc(232)); // the largest record that fits
    // Still one, because record 1 was released to make room for the large one.
    EXPECT_EQ(1, ring.GetCount());
    EXPECT_TRUE(ring.GuardIntact());
}

TEST_F(RingBufferTest, EmptyRingVisitsNothingAndResetForgetsTheCallback)
{
    EXPECT_TRUE(Visit(ring).empty());
    ring.ForEach(nullptr, nullptr);
    ring.SetReleaseCallback(CollectReleased);
    for (int id = 0; id < 20; id++)
        Put(ring, id, 40);
    ASSERT_FALSE(s_released.empty());
    ring.Reset();
    // Emptied after Reset, so the check at the end sees just what the second round of records
    // releases.
    s_released.clear();
    EXPECT_TRUE(Visit(ring).empty());
    for (int id = 0; id < 20; id++)
        Put(ring, id, 40);
    // Twenty records of 48 bytes overflow the ring again, so a callback that survived Reset would
    // have left ids here.
    EXPECT_TRUE(s_released.empty());
}

TEST(RingBufferCarvingTest, RingWithoutRoomHasNoBlock)
{
    CLinearBuffer heap(100, "Small Parent");
    CRingBuffer ring;
    ring.CreateInside(&heap, 200);
    EXPECT_EQ(nullptr, ring.GetBlock());
    EXPECT_EQ(nullptr, ring.Alloc(1));
    EXPECT_TRUE(Visit(ring).empty());
}

// Records hold pointers: whatever the parent's carving offset, they start on
// 8 bytes.
TEST(RingBufferCarvingTest, RecordsStartOnEightBytesWhereverTheParentCarves)
{
    // 0 leaves the parent as it is; the other values shift the place where the ring is carved.
    for (int32_t before : {0, 4, 8, 12})
    {
        CLinearBuffer heap(1024, "Ring Parent");
        if (before)
            heap.Alloc(before, 4);
        CRingBuffer ring;
        ring.CreateInside(&heap, 256);
        ASSERT_NE(nullptr, ring.GetBlock()) << before;
        for (int32_t size : {1, 20, 33})
            EXPECT_EQ(reinterpret_cast<uintptr_t>(ring.Alloc(size)) % 8, 0u) << before << " " << size;
        EXPECT_TRUE(ring.GuardIntact());
        EXPECT_TRUE(heap.GuardIntact());
    }
}
