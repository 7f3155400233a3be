/*
 * Exercises an allocator that hands out pieces of one tracked block by moving a used mark forward.
 * A request that does not fit returns null and leaves the mark alone, while saved positions,
 * Release and Reset move it back. A buffer can also be carved out of a parent, in which case it
 * adds no tracked allocation of its own. Every test builds its own buffers, so they can run in any
 * order.
 */
#include "Tessaro3/Core/memory/LinearBuffer.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(LinearBufferTest, AllocFailsWithoutChangingAnythingWhenFull)
{
    CLinearBuffer buffer(100, "Small");
    void* a = buffer.Alloc(60, 4);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(buffer.GetBlock(), a);
    // 60 is already a multiple of 4, so no padding is added and 60 + 41 = 101 misses the 100 bytes
    // by one. The next request for exactly 40 still succeeds, which shows the failure consumed
    // nothing.
    EXPECT_EQ(nullptr, buffer.Alloc(41, 4));
    EXPECT_EQ(60, buffer.GetUsed());
    EXPECT_EQ(40, buffer.GetFree());
    EXPECT_EQ(buffer.GetBlock() + 60, buffer.Alloc(40, 4));
    EXPECT_EQ(0, buffer.GetFree());
    EXPECT_EQ(nullptr, buffer.AllocAligned16(1));
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST(LinearBufferTest, AlignmentPadsFromTheCurrentEnd)
{
    CLinearBuffer buffer(256, "Aligned");
    ASSERT_NE(nullptr, buffer.Alloc(3, 1));
    uint8_t* p = static_cast<uint8_t*>(buffer.Alloc(8, 16));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    // The padding depends on the block's own address, so the expected use is measured from the
    // returned pointer. With a block on a 16-byte boundary, p sits at offset 16 and 24 bytes are
    // used.
    EXPECT_EQ(p + 8 - buffer.GetBlock(), buffer.GetUsed());
    EXPECT_EQ(buffer.GetSize(), buffer.GetUsed() + buffer.GetFree());
    void* q = buffer.AllocAligned16(5);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(q) % 16);
}

TEST(LinearBufferTest, SavedPositionsReturnTheBufferToEarlierUse)
{
    CLinearBuffer buffer(1000, "Positions");
    buffer.Alloc(100, 1);
    const int32_t index = buffer.PushPosition();
    EXPECT_EQ(0, index);
    buffer.Alloc(500, 1);
    const int32_t inner = buffer.PushPosition();
    EXPECT_EQ(1, inner);
    buffer.Alloc(300, 1);
    EXPECT_EQ(900, buffer.GetUsed());
    // Popping an outer position also discards those saved after it: use drops from 900 to 100 and
    // both slots are free again.
    buffer.PopToPosition(index);
    EXPECT_EQ(100, buffer.GetUsed());
    EXPECT_EQ(900, buffer.GetFree());
    EXPECT_EQ(0, buffer.GetSavedCount());
    buffer.PopToPosition(inner); // forgotten with the outer pop
    EXPECT_EQ(100, buffer.GetUsed());
}

TEST(LinearBufferTest, EleventhPushFailsCleanly)
{
    CLinearBuffer buffer(1000, "Deep");
    int32_t indices[10];
    for (int i = 0; i < 10; i++)
    {
        buffer.Alloc(10, 1);
        indices[i] = buffer.PushPosition();
        EXPECT_EQ(i, indices[i]);
    }
    // Moves use on to 110, past the last saved position of 100, so that a pop that does nothing
    // and a pop to index 9 give different results.
    buffer.Alloc(10, 1);
    const std::string name = buffer.GetName();
    EXPECT_EQ(-1, buffer.PushPosition());
    EXPECT_EQ(10, buffer.GetSavedCount());
    EXPECT_EQ(name, buffer.GetName()) << "nothing written past the saved positions";
    EXPECT_EQ(110, buffer.GetUsed());
    buffer.PopToPosition(-1);
    EXPECT_EQ(110, buffer.GetUsed()) << "a failed push's index returns nowhere";
    buffer.PopToPosition(indices[9]);
    EXPECT_EQ(100, buffer.GetUsed());
    EXPECT_EQ(9, buffer.PushPosition());
}

TEST(LinearBufferTest, ReleaseAndResetGiveBytesBack)
{
    CLinearBuffer buffer(200, "Release");
    buffer.Alloc(50, 1);
    buffer.Alloc(30, 1);
    buffer.Release(30);
    EXPECT_EQ(50, buffer.GetUsed());
    EXPECT_EQ(150, buffer.GetFree());
    // Release takes a byte count, and asking for 80 with only 50 in use stops at zero.
    buffer.Release(80);
    EXPECT_EQ(0, buffer.GetUsed());
    EXPECT_EQ(200, buffer.GetFree());
    buffer.Alloc(20, 1);
    buffer.PushPosition();
    buffer.Reset();
    EXPECT_EQ(0, buffer.GetUsed());
    EXPECT_EQ(200, buffer.GetFree());
    EXPECT_EQ(0, buffer.GetSavedCount());
}

TEST(LinearBufferTest, NamesBlockFillAndGuard)
{
    const std::string name31(31, 'n');
    const std::string name32(32, 'n');
    CLinearBuffer kept(16, name31.c_str());
    CLinearBuffer dropped(16, name32.c_str());
    EXPECT_EQ(name31, kept.GetName());
    EXPECT_STREQ("", dropped.GetName());

    for (int i = 0; i < 16; i++)
        EXPECT_EQ(0xFA, kept.GetBlock()[i]);
    // The guard follows the usable bytes directly and has no terminator, hence memcmp. It is part
    // of the tracked size: 16 + 4 = 20.
    EXPECT_EQ(0, memcmp(kept.GetBlock() + 16, "LBUF", 4));

    AllocUnit unit{};
    ASSERT_EQ(1, TrackedFindRecord(kept.GetBlock(), &unit));
    EXPECT_EQ(20u, unit.reportedSize);
    EXPECT_STREQ("MemBuffers", unit.sourceFile);
    EXPECT_STREQ("CLinearBuffer::CLinearBuffer", unit.owner);
    EXPECT_EQ(uint32_t(ALLOC_NEW_ARRAY), unit.kind);
}

TEST(LinearBufferTest, CarvedBuffersLiveInTheirParent)
{
    CLinearBuffer parent(1000, "Global Heap");
    parent.Alloc(3, 1);
    const uint32_t live = TrackedLiveCount();
    {
        CLinearBuffer child;
        child.CreateInside(&parent, 100, "Decal Part Heap");
        EXPECT_EQ(parent.GetBlock() + 4, child.GetBlock()) << "carving starts on a multiple of 4";
        // 3 bytes in use, 1 of padding, 100 for the child and 4 for the child's guard make 108.
        EXPECT_EQ(3 + 1 + 100 + 4, parent.GetUsed());
        EXPECT_EQ(1000 - 108, parent.GetFree());
        EXPECT_STREQ("Decal Part Heap", child.GetName());
        EXPECT_TRUE(child.GuardIntact());
        EXPECT_NE(nullptr, child.Alloc(100, 1));
        EXPECT_EQ(nullptr, child.Alloc(1, 1));
        EXPECT_EQ(live, TrackedLiveCount());
    }
    EXPECT_EQ(live, TrackedLiveCount()) << "a carved block goes back with its parent only";

    CLinearBuffer tooBig;
    tooBig.CreateInside(&parent, 1000, "Too Big");
    EXPECT_EQ(nullptr, tooBig.GetBlock());
    // Still 108: neither the child's destruction nor the refused carving moved the parent's mark.
    EXPECT_EQ(108, parent.GetUsed());
    EXPECT_EQ(nullptr, tooBig.Alloc(1, 1));
    EXPECT_EQ(-1, tooBig.PushPosition() - tooBig.PushPosition()) << "an empty buffer still counts positions";
    EXPECT_TRUE(parent.GuardIntact());
}
