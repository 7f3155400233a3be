/*
 * Checks a pool that builds its elements in one heap, hands them out in order and falls back to
 * single tracked allocations when the heap cannot serve a request. The fixture zeroes the Probe
 * counters and sends memory log lines to CountLine, so a test can require that nothing was logged.
 * Live block counts from the tracker show whether a delete really gave memory back or only retired
 * a heap element.
 */
#include "Tessaro3/Core/memory/FastAllocator.h"

#include "Tessaro3/Core/memory/PoolTable.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// The counters are static, so they add up over all instances and have to be reset between tests.
// Free is counted apart from the destructor, which lets a test tell an element's release from its
// destruction.
struct Probe
{
    static inline int constructed = 0;
    static inline int destroyed = 0;
    static inline int freed = 0;
    int value;
    Probe() : value(7) { constructed++; }
    ~Probe() { destroyed++; }
    void Free() { freed++; }
};

struct alignas(16) Matrix
{
    float m[16];
};

int s_lines = 0;
char s_lastLine[256];
void CountLine(const char* line)
{
    s_lines++;
    // The text is kept so that a failed zero-lines check can print what was logged; longer lines
    // are cut to 255 characters.
    snprintf(s_lastLine, sizeof(s_lastLine), "%s", line);
}

class FastAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Probe::constructed = Probe::destroyed = Probe::freed = 0;
        s_lines = 0;
        MemoryLogSetObserver(CountLine);
    }
    // Detaching the observer keeps lines logged outside these tests from reaching CountLine.
    void TearDown() override { MemoryLogSetObserver(nullptr); }
};

FastAllocatorHeapInfo Info(const char* name, int32_t count, int32_t alignment, char** cursor = nullptr)
{
    return FastAllocatorHeapInfo{name, count, 25, cursor, alignment};
}

} // namespace

FAST_ALLOCATOR_OWNER_TEXTS(struct, Probe);
// This specialisation has to stand before the first code that would instantiate the release for
// Probe. It makes releasing a Probe call its Free method.
template <> struct FastAllocatorRelease<Probe>
{
    static void Run(Probe* p) { p->Free(); }
};

TEST_F(FastAllocatorTest, HandsOutTheHeapInOrderThenOverflows)
{
    for (int32_t alignment : {0, 16})
    {
        SCOPED_TRACE(alignment);
        // SetUp runs once for both rounds, so the second round needs its own reset.
        Probe::constructed = 0;
        CFastAllocator<Probe> pool;
        ASSERT_EQ(1, pool.AllocateHeap(Info("Probes", 3, alignment)));
        EXPECT_EQ(3, Probe::constructed) << "the heap is built in advance";
        EXPECT_EQ(25, pool.GetCategory());
        Probe* heap = pool.GetHeap();
        ASSERT_NE(nullptr, heap);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(heap + i, pool.New());
        EXPECT_EQ(3, Probe::constructed) << "hand-out constructs nothing";

        Probe* single = pool.New();
        ASSERT_NE(nullptr, single);
        // The three heap elements are used up, so the fourth must lie outside the range from heap
        // to heap + 3.
        EXPECT_TRUE(single < heap || single >= heap + 3);
        EXPECT_EQ(1, pool.GetOverflowCount());
        EXPECT_EQ(7, single->value);
        // Without alignment the returned pointer is itself the tracked block. An aligned pointer
        // sits past the start of its raw block, so it is checked by address instead.
        if (alignment)
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(single) % 16);
        else
        {
            AllocUnit unit{};
            ASSERT_EQ(1, TrackedFindRecord(single, &unit));
            EXPECT_STREQ("CFastAllocator<struct Probe>::New", unit.owner);
            EXPECT_STREQ("FastAllocator.h", unit.sourceFile);
        }

        const uint32_t live = TrackedLiveCount();
        pool.Delete(&single);
        EXPECT_EQ(nullptr, single);
        EXPECT_EQ(live - 1, TrackedLiveCount());
        EXPECT_EQ(0, s_lines) << s_lastLine;
    }
}

TEST_F(FastAllocatorTest, DeletedHeapElementIsNeverHandedOutAgain)
{
    CFastAllocator<Probe> pool;
    ASSERT_EQ(1, pool.AllocateHeap(Info("Probes", 4, 0)));
    Probe* first = pool.New();
    // Delete clears the pointer it is given, so a copy is needed to recognise the element later.
    Probe* kept = first;
    const uint32_t live = TrackedLiveCount();
    pool.Delete(&first);
    EXPECT_EQ(nullptr, first);
    EXPECT_EQ(1, Probe::freed) << "the element's own release runs";
    EXPECT_EQ(0, Probe::destroyed);
    // The element's memory is part of the heap block, so no tracked block goes away.
    EXPECT_EQ(live, TrackedLiveCount());
    // Three of the four elements are still unused; a further New would overflow.
    for (int i = 0; i < 3; i++)
        EXPECT_NE(kept, pool.New());
    EXPECT_EQ(0, s_lines) << s_lastLine;

    pool.FreeHeap();
    // Freeing the heap destroys all four elements, including the one already released through
    // Free.
    EXPECT_EQ(4, Probe::destroyed);
    EXPECT_EQ(nullptr, pool.GetHeap());
    EXPECT_EQ(0, pool.GetCapacity());
    EXPECT_EQ(0, pool.GetNext());
    EXPECT_EQ(int32_t(MEMCAT_DEFAULT), pool.GetCategory());
}

TEST_F(FastAllocatorTest, EmptyCountMakesNoHeap)
{
    CFastAllocator<Probe> pool;
    // A count of zero is a success without a heap, so the very first New is already an overflow.
    EXPECT_EQ(1, pool.AllocateHeap(Info("Probes", 0, 16)));
    EXPECT_EQ(nullptr, pool.GetHeap());
    Probe* p = pool.New();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, pool.GetOverflowCount());
    pool.Delete(&p);
    EXPECT_EQ(0, s_lines) << s_lastLine;
}

TEST_F(FastAllocatorTest, AlignedBlockKeepsItsDistanceByte)
{
    CFastAllocator<Matrix> pool;
    ASSERT_EQ(1, pool.AllocateHeap(Info("Matrices", 0, 16))); // alignment only
    Matrix* block = nullptr;
    pool.AllocateAligned(5, &block, 69);
    const uint8_t* first = reinterpret_cast<const uint8_t*>(block);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 16);
    // The byte just before the aligned block holds the distance back to the raw block. A raw
    // address 8 past a 16-byte boundary gives 8, and one on a boundary gives 16, so there is room
    // for this byte in both cases.
    const uint8_t distance = first[-1];
    const void* raw = first - distance;
    AllocUnit unit{};
    ASSERT_EQ(1, TrackedFindRecord(raw, &unit)) << "the raw block is the tracked one";
    // Five matrices of 64 bytes plus 16 spare bytes for the shift make 336.
    EXPECT_EQ(5 * sizeof(Matrix) + 16, unit.reportedSize);
    if (reinterpret_cast<uintptr_t>(raw) % 16 == 0)
    {
        EXPECT_EQ(16, distance) << "an aligned block still moves a whole step";
    }

    pool.FreeAlignedBlock(5, &block);
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(0, TrackedFindRecord(raw, nullptr));
    pool.FreeAlignedBlock(5, &block); // nothing for a null pointer
    EXPECT_EQ(0, s_lines) << s_lastLine;
}

TEST_F(FastAllocatorTest, ArraysComeFromTheHeapWhileTheyFit)
{
    CFastAllocator<Matrix> pool;
    ASSERT_EQ(1, pool.AllocateHeap(Info("InstanceMatrices", 10, 16)));
    Matrix* a = pool.NewArray(4);
    Matrix* b = pool.NewArray(6);
    EXPECT_EQ(pool.GetHeap(), a);
    EXPECT_EQ(pool.GetHeap() + 4, b);
    Matrix* c = pool.NewArray(2);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c) % 16);
    // Overflow counts elements, not calls: 4 + 6 used up the heap of 10, and the one request for 2
    // adds 2.
    EXPECT_EQ(2, pool.GetOverflowCount());
    const uint32_t live = TrackedLiveCount();
    // The first array lies in the heap, so deleting it leaves the live count alone; the overflow
    // array has its own block and lowers it by one.
    pool.DeleteArray(&a, 4);
    EXPECT_EQ(live, TrackedLiveCount());
    pool.DeleteArray(&c, 2);
    EXPECT_EQ(live - 1, TrackedLiveCount());
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(nullptr, c);
    EXPECT_EQ(0, s_lines) << s_lastLine;
}

TEST_F(FastAllocatorTest, ModeOneAndBypassServeSingleAllocations)
{
    CFastAllocator<Probe> pool;
    ASSERT_EQ(1, pool.AllocateHeap(Info("Probes", 4, 0)));
    pool.SetMode(1);
    Probe* p = pool.New();
    // Mode 1 leaves the heap untouched and keeps its own count, apart from the overflow count.
    EXPECT_EQ(1, pool.GetMode1Count());
    EXPECT_EQ(0, pool.GetNext());
    EXPECT_EQ(0, pool.GetOverflowCount());
    pool.Delete(&p);
    pool.SetMode(0);
    pool.SetBypass(1);
    // Bypass also skips the heap, but its allocations do count as overflow.
    Probe* q = pool.New();
    EXPECT_EQ(0, pool.GetNext());
    EXPECT_EQ(1, pool.GetOverflowCount());
    pool.Delete(&q);
    EXPECT_EQ(0, s_lines) << s_lastLine;
}

TEST_F(FastAllocatorTest, RemakingAHeapReleasesTheOldOneByItsOwnAlignment)
{
    CFastAllocator<Probe> pool;
    const uint32_t live = TrackedLiveCount();
    ASSERT_EQ(1, pool.AllocateHeap(Info("Probes", 4, 16)));
    ASSERT_EQ(1, pool.AllocateHeap(Info("Probes", 6, 0)));
    EXPECT_EQ(0, s_lines) << s_lastLine;
    EXPECT_EQ(10, Probe::constructed);
    // The second AllocateHeap destroys the first 4 elements and builds 6 more, 10 in total,
    // leaving one live block. The old heap was aligned, so it must be found through its distance
    // byte; releasing it with the new alignment of 0 would pass an address the tracker does not
    // know.
    EXPECT_EQ(4, Probe::destroyed);
    EXPECT_EQ(live + 1, TrackedLiveCount());
    pool.FreeHeap();
    EXPECT_EQ(live, TrackedLiveCount());
}

TEST_F(FastAllocatorTest, PoolsReadTheirLinesOfThePoolSizeText)
{
    char text[] = "EnvInstances 3500\r\nUNKNOWN_RELEASE 100\r\nenvobjects 7\r\n";
    char* cursor = text;
    struct Step
    {
        PoolIndex pool;
        int32_t wantCount;
    };
    // All steps share one cursor, so their order must follow the text. A matching name takes its
    // number too, while a mismatch uses up one word and leaves the count at 2000.
    const Step steps[] = {
        {POOL_ENV_INSTANCES, 3500},  {POOL_ANIM_INSTANCES, 100},
        {POOL_ENV_OBJECTS, 2000},    // lower case is not its name
        {POOL_VERTEX_BUFFER, 2000},  // reads the "7" left behind
        {POOL_VBUFFER_OBJECT, 2000}, // text used up
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(g_PoolDefaults[step.pool].name);
        CFastAllocator<uint8_t> pool;
        FastAllocatorHeapInfo info = PoolHeapInfo(step.pool, &cursor);
        ASSERT_EQ(1, pool.AllocateHeap(info));
        EXPECT_EQ(step.wantCount, pool.GetCapacity());
        EXPECT_EQ(g_PoolDefaults[step.pool].category, pool.GetCategory());
        EXPECT_EQ(g_PoolDefaults[step.pool].alignment, pool.GetAlignment());
    }
    EXPECT_EQ(0, s_lines) << s_lastLine;
}

TEST_F(FastAllocatorTest, HeapThatCannotBeHadLeavesSingleAllocations)
{
    if (EngineSanitized())
        GTEST_SKIP() << "the address sanitizer stops on impossible requests";
    struct Big
    {
        uint8_t bytes[1 << 20];
    };
    CFastAllocator<Big> pool;
    // 2^30 elements of 2^20 bytes ask for 2^50 bytes, which is expected to fail.
    EXPECT_EQ(0, pool.AllocateHeap(FastAllocatorHeapInfo{"Big", 1 << 30, 19, nullptr, 0}));
    EXPECT_EQ(nullptr, pool.GetHeap());
    // The requested count stays after the failure, so a non-zero capacity does not prove there is
    // a heap; GetHeap does.
    EXPECT_EQ(1 << 30, pool.GetCapacity());
    EXPECT_EQ(1, s_lines);
    EXPECT_STREQ("Request for allocation failed. Out of memory.", s_lastLine);
    Big* one = pool.New();
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(1, pool.GetOverflowCount());
    pool.Delete(&one);
}
