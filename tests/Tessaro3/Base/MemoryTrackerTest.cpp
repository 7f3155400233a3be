/*
 * Tests the tracker behind the global new and delete operators: the fill patterns, the records
 * with their owners, the log lines, the statistics and the work of several threads. Most tests
 * declare an owner, make a request and read the record back by address. The fixture installs two
 * observers that copy log lines and released bytes into static storage, and takes them out again
 * afterwards. Since library containers allocate through the tracker as well, the order in which a
 * test builds strings and vectors, reads counters and switches tracing matters.
 */
#include "Tessaro3/Base/MemoryTracker.h"

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TrackedRecords.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// Observers run inside the tracker: they copy into static storage only.
constexpr int kMaxLines = 16;
char s_loggedLines[kMaxLines][512];
int s_lineCount = 0;
uint8_t s_releasedBytes[128];
size_t s_releasedSize = 0;

// Keeps the first sixteen lines, each cut to 511 characters. Later lines are dropped and the count
// stays at sixteen, so the index never leaves the array.
void CollectLine(const char* line)
{
    if (s_lineCount < kMaxLines)
        snprintf(s_loggedLines[s_lineCount++], sizeof(s_loggedLines[0]), "%s", line);
}

// Stores the full size but at most 128 bytes, so a test that compares contents must keep its
// blocks within that. The bytes seen here already carry the released pattern.
void CollectRelease(const void* block, size_t size)
{
    s_releasedSize = size;
    memcpy(s_releasedBytes, block, size < sizeof(s_releasedBytes) ? size : sizeof(s_releasedBytes));
}

class MemoryTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_lineCount = 0;
        s_releasedSize = 0;
        MemoryLogSetObserver(CollectLine);
        TrackedSetReleaseObserver(CollectRelease);
    }
    void TearDown() override
    {
        MemoryLogSetObserver(nullptr);
        TrackedSetReleaseObserver(nullptr);
        // The switches are, in order, the trace, the validation of the chains and the random fill.
        // Clearing them here keeps a test that stopped early from changing the next one.
        MemoryTrackerSetSwitches(0, 0, 0);
        SetAllocationPhase(0);
    }
    // An index past the count gives a marker text, so a missing line shows up as a mismatch and
    // not as a stale line from an earlier test.
    static std::string Line(int i) { return i < s_lineCount ? s_loggedLines[i] : std::string("<no line>"); }
    // A missing record fails the test but does not stop it; the caller then gets a zeroed unit.
    static AllocUnit Record(const void* p)
    {
        AllocUnit unit{};
        EXPECT_EQ(1, TrackedFindRecord(p, &unit));
        return unit;
    }
    static void ExpectOwnerAtRest()
    {
        const char* file = nullptr;
        const char* owner = nullptr;
        int32_t line = -1;
        TrackedGetOwner(&file, &line, &owner);
        EXPECT_STREQ("??", file);
        EXPECT_EQ(0, line);
        EXPECT_STREQ("??", owner);
    }
};

std::vector<uint8_t> BlockBytes(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Both patterns are four bytes repeated from the start of the block and cut off at its end: six
// bytes read CE FA ED FE CE FA when new and EF BE AD DE EF BE when released.
TEST_F(MemoryTrackerTest, NewAndReleasedBlocksCarryTheirPatterns)
{
    struct Case
    {
        size_t size;
        std::vector<uint8_t> fresh;
        std::vector<uint8_t> released;
    };
    // The pattern's bytes over n bytes, for the blocks filled in runs of 32.
    const auto repeated = [](std::vector<uint8_t> word, size_t n)
    {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; i++)
            bytes[i] = word[i % 4];
        return bytes;
    };
    const std::vector<uint8_t> fresh = {0xCE, 0xFA, 0xED, 0xFE}, released = {0xEF, 0xBE, 0xAD, 0xDE};
    const Case cases[] = {
        {1, {0xCE}, {0xEF}},
        {4, {0xCE, 0xFA, 0xED, 0xFE}, {0xEF, 0xBE, 0xAD, 0xDE}},
        {6, {0xCE, 0xFA, 0xED, 0xFE, 0xCE, 0xFA}, {0xEF, 0xBE, 0xAD, 0xDE, 0xEF, 0xBE}},
        {11,
         {0xCE, 0xFA, 0xED, 0xFE, 0xCE, 0xFA, 0xED, 0xFE, 0xCE, 0xFA, 0xED},
         {0xEF, 0xBE, 0xAD, 0xDE, 0xEF, 0xBE, 0xAD, 0xDE, 0xEF, 0xBE, 0xAD}},
        {32, repeated(fresh, 32), repeated(released, 32)},
        {77, repeated(fresh, 77), repeated(released, 77)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        void* p = ::operator new(c.size, int(MEMCAT_DEFAULT));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.fresh, BlockBytes(p, c.size));
        ::operator delete(p);
        // The size must match before the bytes are compared, or the comparison could read what an
        // earlier release left in the static buffer.
        ASSERT_EQ(c.size, s_releasedSize);
        EXPECT_EQ(c.released, std::vector<uint8_t>(s_releasedBytes, s_releasedBytes + c.size));
    }
}

TEST_F(MemoryTrackerTest, RecordsSizeKindOwnerAndPhase)
{
    SetAllocationPhase(1);
    SetAllocationOwner("C:\\Quillon\\game\\Mission.cpp", 42, "CMission::AddObjective");
    // A request for zero bytes is recorded as one byte and still gets an address of its own.
    void* zero = ::operator new(0, int(MEMCAT_DEFAULT));
    ExpectOwnerAtRest();
    AllocUnit unit = Record(zero);
    EXPECT_EQ(1u, unit.reportedSize);
    EXPECT_EQ(1u, unit.actualSize);
    EXPECT_EQ(zero, unit.reportedAddress);
    EXPECT_EQ(zero, unit.actualAddress);
    EXPECT_STREQ("Mission.cpp", unit.sourceFile);
    EXPECT_STREQ("CMission::AddObjective", unit.owner);
    EXPECT_EQ(42, unit.line);
    EXPECT_EQ(uint32_t(ALLOC_NEW), unit.kind);
    EXPECT_EQ(1u, unit.phase);

    void* array = ::operator new[](16, int(MEMCAT_DEFAULT));
    AllocUnit arrayUnit = Record(array);
    EXPECT_EQ(uint32_t(ALLOC_NEW_ARRAY), arrayUnit.kind);
    EXPECT_STREQ("??", arrayUnit.sourceFile);
    EXPECT_STREQ("??", arrayUnit.owner);
    // Serials rise by one per request, so this holds only while nothing between the two requests
    // allocates.
    EXPECT_EQ(unit.serial + 1, arrayUnit.serial);

    // The address is kept as a number because the pointer itself may not be used once its block is
    // released.
    const volatile uintptr_t arrayAddress = reinterpret_cast<uintptr_t>(array);
    SetAllocationOwner("Other.cpp", 7, "Other::Release");
    ::operator delete[](array);
    ExpectOwnerAtRest();
    EXPECT_EQ(0, TrackedFindRecord(reinterpret_cast<void*>(arrayAddress), nullptr));
    ::operator delete(zero);
}

TEST_F(MemoryTrackerTest, FileNamesLoseTheirFoldersAndTextsAreCut)
{
    const std::string fifty(50, 'x');
    struct Case
    {
        const char* file;
        const char* owner;
        std::string wantFile;
        std::string wantOwner;
    };
    const Case cases[] = {
        {"C:\\src\\Core\\Buffer.cpp", "A::B", "Buffer.cpp", "A::B"},
        {"/work/src/Core/Buffer.cpp", "A::B", "Buffer.cpp", "A::B"},
        {"src\\mixed/Core\\dir/Buffer.cpp", "A::B", "dir/Buffer.cpp", "A::B"},
        {"Plain.cpp", fifty.c_str(), "Plain.cpp", std::string(39, 'x')},
        {fifty.c_str(), "A::B", std::string(39, 'x'), "A::B"},
        {nullptr, nullptr, "??", "??"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wantFile);
        SetAllocationOwner(c.file, 1, c.owner);
        void* p = ::operator new(8, int(MEMCAT_DEFAULT));
        AllocUnit unit = Record(p);
        EXPECT_EQ(c.wantFile, unit.sourceFile);
        EXPECT_EQ(c.wantOwner, unit.owner);
        ::operator delete(p);
    }
}

// Releasing null does nothing, not even use up the owner, so the next real request is still
// recorded under Keep.cpp.
TEST_F(MemoryTrackerTest, DeleteOfNullKeepsTheDeclaredOwner)
{
    SetAllocationOwner("Keep.cpp", 9, "Keep::Me");
    ::operator delete(static_cast<void*>(nullptr));
    ::operator delete[](static_cast<void*>(nullptr));
    void* p = ::operator new(4, int(MEMCAT_DEFAULT));
    AllocUnit unit = Record(p);
    EXPECT_STREQ("Keep.cpp", unit.sourceFile);
    EXPECT_STREQ("Keep::Me", unit.owner);
    ::operator delete(p);
    EXPECT_EQ(0, s_lineCount);
}

TEST_F(MemoryTrackerTest, SecondReleaseIsRefusedAndLogged)
{
    void* keep = ::operator new(32, int(MEMCAT_DEFAULT));
    void* p = ::operator new(32, int(MEMCAT_DEFAULT));
    const uint32_t live = TrackedLiveCount();
    // The volatile copy holds the address for the second release, which must reach the tracker as
    // a real call.
    void* volatile again = p;
    ::operator delete(p);
    ASSERT_EQ(0, s_lineCount);
    // Clear the size the first release stored; if it is still zero after the second one, the
    // release observer was not called.
    s_releasedSize = 0;
    SetAllocationOwner("Twice.cpp", 3, "Twice::Release");
    ::operator delete(again);
    ExpectOwnerAtRest();
    EXPECT_EQ(live - 1, TrackedLiveCount());
    EXPECT_EQ(0u, s_releasedSize) << "nothing may be filled or freed";
    ASSERT_EQ(1, s_lineCount);
    EXPECT_EQ("Request to deallocate RAM that was never allocated", Line(0));
    EXPECT_EQ(1, TrackedFindRecord(keep, nullptr));
    ::operator delete(keep);
}

TEST_F(MemoryTrackerTest, RecordStoreGrowsByBlocksOf256AndNeverShrinks)
{
    std::vector<void*> blocks;
    // The vector's own buffer takes a record, so it is reserved before the counts are read. If it
    // had to grow inside the loop, the free record count would no longer match.
    blocks.reserve(1024);
    const uint32_t freeRecords = TrackedFreeRecordCount();
    const uint32_t storeBlocks = TrackedRecordBlockCount();
    // Use up every free record. The store must not grow yet; only the next request adds a block of
    // 256 and takes one from it, which leaves 255.
    for (uint32_t i = 0; i < freeRecords; i++)
        blocks.push_back(::operator new(8, int(MEMCAT_DEFAULT)));
    EXPECT_EQ(0u, TrackedFreeRecordCount());
    EXPECT_EQ(storeBlocks, TrackedRecordBlockCount());

    blocks.push_back(::operator new(8, int(MEMCAT_DEFAULT)));
    EXPECT_EQ(storeBlocks + 1, TrackedRecordBlockCount());
    EXPECT_EQ(255u, TrackedFreeRecordCount());
    EXPECT_EQ(1, TrackedFindRecord(blocks.back(), nullptr));

    for (void* p : blocks)
        ::operator delete(p);
    EXPECT_EQ(storeBlocks + 1, TrackedRecordBlockCount());
    // All records taken here are free again, together with the 256 of the added block, which is
    // kept.
    EXPECT_EQ(freeRecords + 256, TrackedFreeRecordCount());
}

TEST_F(MemoryTrackerTest, StandardFormsAreTrackedToo)
{
    // The alignment exceeds the default one, so new and delete take their aligned forms.
    struct alignas(64) Wide
    {
        uint8_t bytes[64];
    };
    // Without parentheses the bytes are left uninitialised, so the tracker's fill pattern can
    // still be read in them below.
    Wide* wide = new Wide;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 64);
    AllocUnit unit = Record(wide);
    EXPECT_EQ(sizeof(Wide), unit.reportedSize);
    EXPECT_EQ(0xCE, wide->bytes[0]);
    const volatile uintptr_t wideAddress = reinterpret_cast<uintptr_t>(wide);
    delete wide;
    EXPECT_EQ(0, TrackedFindRecord(reinterpret_cast<void*>(wideAddress), nullptr));

    int* nothrow = new (std::nothrow) int[3];
    EXPECT_EQ(uint32_t(ALLOC_NEW_ARRAY), Record(nothrow).kind);
    delete[] nothrow;

    // A hundred characters don't fit inside the string object, so its text comes from the heap.
    std::string text(100, 'q'); // library allocations come through the tracker
    EXPECT_EQ(1, TrackedFindRecord(text.data(), nullptr));
    EXPECT_EQ(0, s_lineCount);
}

TEST_F(MemoryTrackerTest, ExhaustedMemoryGivesNullOrBadAllocAfterTheLog)
{
    if (EngineSanitized())
        GTEST_SKIP() << "the address sanitizer stops on impossible requests";
    // Half the address range can't be granted, so each request below fails for certain.
    const size_t impossible = SIZE_MAX / 2;
    const uint32_t counter = TrackedAllocationCounter();
    const uint32_t freeRecords = TrackedFreeRecordCount();
    SetAllocationOwner("Big.cpp", 1, "Big::Alloc");
    // The form with a category returns null on failure, as the nothrow form does; the plain and
    // aligned forms throw.
    EXPECT_EQ(nullptr, ::operator new(impossible, int(MEMCAT_DEFAULT)));
    ExpectOwnerAtRest();
    EXPECT_EQ(counter + 1, TrackedAllocationCounter()) << "failed requests count";
    EXPECT_EQ(freeRecords, TrackedFreeRecordCount()) << "the record is not lost";
    ASSERT_EQ(1, s_lineCount);
    EXPECT_EQ("Request for allocation failed. Out of memory.", Line(0));

    EXPECT_EQ(nullptr, ::operator new(impossible, std::nothrow));
    EXPECT_THROW((void)::operator new(impossible), std::bad_alloc);
    EXPECT_THROW((void)::operator new[](impossible, std::align_val_t(64)), std::bad_alloc);
}

TEST_F(MemoryTrackerTest, TraceWritesAllocationAndReleaseLines)
{
    MemoryTrackerSetSwitches(1, 0, 0);
    SetAllocationOwner("D:\\q2\\Core\\Heap.cpp", 12, "Heap::Grow");
    void* p = ::operator new(1234567, int(MEMCAT_DEFAULT));
    char serial[16];
    // Read straight after the request, the counter is that request's serial.
    snprintf(serial, sizeof(serial), "%05u", TrackedAllocationCounter());
    char address[32];
    snprintf(address, sizeof(address), "%010llX", static_cast<unsigned long long>(uintptr_t(p)));
    // The hash drops the lowest four bits of the address and keeps the next twelve: 0x12345670
    // gives 0x567, which is 1383.
    const uintptr_t bucket = (reinterpret_cast<uintptr_t>(p) >> 4) & 0xFFF;
    SetAllocationOwner("Heap.cpp", 13, "Heap::Shrink");
    ::operator delete(p);
    void* small = ::operator new(1000, int(MEMCAT_DEFAULT));
    void* kilo = ::operator new(2048, int(MEMCAT_DEFAULT));
    // Stop the trace before the checks, whose strings allocate and would add lines of their own.
    MemoryTrackerSetSwitches(0, 0, 0);
    ::operator delete(small);
    ::operator delete(kilo);

    ASSERT_GE(s_lineCount, 7);
    char want[256];
    // Sizes get thousands separators and a scaled form: 1,234,567 / 1,048,576 is 1.18M and 2,048
    // is 2.00K, while 1,000 stays below one K and is given in bytes.
    snprintf(want, sizeof(want), "%s %-40s %8s            : %s", serial, "Heap.cpp(00012)::Heap::Grow", "new",
             " 1,234,567 (   1.18M)");
    EXPECT_EQ(want, Line(0));
    EXPECT_EQ(std::string(65, ' ') + "OK: " + address + " (hash: " + std::to_string(bucket) + ")", Line(1));
    snprintf(want, sizeof(want), "      %-40s %8s(%s)", "Heap.cpp(00013)::Heap::Shrink", "delete", address);
    EXPECT_EQ(want, Line(2));
    EXPECT_NE(std::string::npos, Line(3).find("     1,000 bytes     "));
    EXPECT_NE(std::string::npos, Line(5).find("     2,048 (   2.00K)"));
}

// With validation on, sound chains must pass through allocations and releases without a line in
// the log.
TEST_F(MemoryTrackerTest, ValidationFindsNothingWrongInSoundChains)
{
    MemoryTrackerSetSwitches(0, 1, 0);
    void* a = ::operator new(24, int(MEMCAT_DEFAULT));
    void* b = ::operator new[](48, int(MEMCAT_DEFAULT));
    ::operator delete(a);
    ::operator delete[](b);
    EXPECT_EQ(0, s_lineCount) << Line(0);
}

TEST_F(MemoryTrackerTest, RandomFillTakesFourBytesOfTheSharedGenerator)
{
    // Draw the four expected bytes first, then seed again with the same value so that the tracker
    // draws the same ones. Six bytes take the four in order and then the first two again.
    SeedRand15(1234);
    uint8_t want[4];
    for (uint8_t& b : want)
        b = uint8_t(Rand15() & 0xFF);
    SeedRand15(1234);
    MemoryTrackerSetSwitches(0, 0, 1);
    void* p = ::operator new(6, int(MEMCAT_DEFAULT));
    MemoryTrackerSetSwitches(0, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{want[0], want[1], want[2], want[3], want[0], want[1]}), BlockBytes(p, 6));
    ::operator delete(p);
}

TEST_F(MemoryTrackerTest, StatisticsAddUpPerCategory)
{
    MemStatsClear();
    MemStatsAdd(MEMCAT_VERTEX_BUFFER, 3200);
    MemStatsAdd(MEMCAT_VERTEX_BUFFER, 3200);
    MemStatsAdd(MEMORY_CATEGORY_COUNT, 5); // outside the tables: ignored
    MemStatsAdd(-1, 5);
    EXPECT_EQ(6400, MemStatsGetBytes(MEMCAT_VERTEX_BUFFER));
    EXPECT_EQ(2, MemStatsGetCount(MEMCAT_VERTEX_BUFFER));
    EXPECT_EQ(0, MemStatsGetBytes(MEMCAT_INDEX_BUFFER));

    // No category is set at this point, which reads as -1.
    EXPECT_EQ(-1, MemStatsGetCategory());
    MemStatsSetCategory(MEMCAT_TEXTURE_LOAD);
    EXPECT_EQ(int32_t(MEMCAT_TEXTURE_LOAD), MemStatsGetCategory());
    MemStatsClearCategory();
    EXPECT_EQ(-1, MemStatsGetCategory());

    MemStatsClear();
    EXPECT_EQ(0, MemStatsGetBytes(MEMCAT_VERTEX_BUFFER));
    EXPECT_EQ(0, MemStatsGetCount(MEMCAT_VERTEX_BUFFER));

    // The test relies on finding mode 2 and puts it back at the end; another test that changes the
    // mode has to do the same.
    EXPECT_EQ(2u, GetMemoryReportMode());
    SetMemoryReportMode(1);
    EXPECT_EQ(1u, GetMemoryReportMode());
    SetMemoryReportMode(2);
}

TEST_F(MemoryTrackerTest, LogLinesEndWithCarriageReturnAndLineFeed)
{
    // Other test programs share the folder and log too: look for our own line.
    char marker[64];
    // The process id and a stack address tell this line from those of other programs writing to
    // the same log.
    snprintf(marker, sizeof(marker), "log check %d %p", int(getpid()), static_cast<void*>(marker));
    const std::string want = std::string(marker) + "\r\n";
    bool found = false;
    // Another program may disturb the shared log between the write and the read, so the line gets
    // up to three tries.
    for (int attempt = 0; attempt < 3 && !found; attempt++)
    {
        MemoryLog("%s", marker);
        // Binary mode keeps the carriage return and line feed as they were written.
        FILE* file = fopen("memory.log", "rb");
        if (!file)
            continue;
        std::string text;
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0)
            text.append(chunk, n);
        fclose(file);
        found = text.find(want) != std::string::npos;
    }
    EXPECT_TRUE(found);
    // The observer gets the line without its line end, unlike the log on disk.
    EXPECT_EQ(marker, Line(0));
}

// A thread keeps its newest blocks' records to itself; another thread must
// still find them, with their texts, and may release them, whether the maker
// still runs, has passed its limit of recent blocks, or has ended.
TEST_F(MemoryTrackerTest, BlocksOfAnotherThreadAreFoundAndReleased)
{
    struct Case
    {
        const char* name;
        int blocks;
        bool makerEnds;
    };
    const Case cases[] = {
        {"one block, maker running", 1, false},
        {"more blocks than a thread keeps to itself", 100, false},
        {"maker ended", 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The vector has its full size before the thread starts, so the maker only fills in
        // elements. Waiting for the promise makes them visible to this thread.
        std::vector<void*> blocks(size_t(c.blocks));
        std::promise<void> made;
        std::promise<void> released;
        std::thread maker(
            [&]
            {
                for (int i = 0; i < c.blocks; i++)
                {
                    SetAllocationOwner("D:\\work\\Maker.cpp", i + 1, "Maker::Make");
                    blocks[size_t(i)] = ::operator new(size_t(24 + i), int(MEMCAT_DEFAULT));
                }
                made.set_value();
                if (!c.makerEnds)
                    released.get_future().wait();
            });
        made.get_future().wait();
        if (c.makerEnds)
            maker.join();

        const uint32_t live = TrackedLiveCount();
        for (int i = 0; i < c.blocks; i++)
        {
            const AllocUnit unit = Record(blocks[size_t(i)]);
            // Size and line differ for each block, so a record mixed up with another block's would
            // be noticed.
            EXPECT_EQ(size_t(24 + i), unit.reportedSize);
            EXPECT_STREQ("Maker.cpp", unit.sourceFile);
            EXPECT_STREQ("Maker::Make", unit.owner);
            EXPECT_EQ(i + 1, unit.line);
        }
        for (void* p : blocks)
        {
            const volatile uintptr_t address = reinterpret_cast<uintptr_t>(p);
            ::operator delete(p);
            EXPECT_EQ(0, TrackedFindRecord(reinterpret_cast<void*>(address), nullptr));
        }
        EXPECT_EQ(live - uint32_t(c.blocks), TrackedLiveCount());
        EXPECT_EQ(0, s_lineCount) << Line(0);

        // A maker still waiting has to be let go and joined before the thread object is destroyed,
        // since destroying a joinable thread ends the program. So nothing above may leave the loop
        // early.
        if (!c.makerEnds)
        {
            released.set_value();
            maker.join();
        }
    }
}

// The copy of every live record holds the blocks still in a thread's table
// of recent blocks and those already in the chains (more than a table keeps,
// and all of an ended thread's), each with its owner; a buffer too short
// takes as many as fit and the answer still counts them all.
TEST_F(MemoryTrackerTest, EveryLiveBlockIsCopiedWithItsOwner)
{
    std::vector<void*> blocks;
    std::thread maker(
        [&]
        {
            for (int i = 0; i < 3; i++)
            {
                SetAllocationOwner(__FILE__, i + 1, "Ended::Make");
                // The block is requested before push_back runs, so it takes the declared owner
                // ahead of any growth of the vector.
                blocks.push_back(::operator new(size_t(40), int(MEMCAT_DEFAULT)));
            }
        });
    maker.join();
    for (int i = 0; i < 100; i++)
    {
        SetAllocationOwner(__FILE__, i + 1, "Here::Make");
        blocks.push_back(::operator new(size_t(48), int(MEMCAT_DEFAULT)));
    }
    // The count is read before the records' buffer is allocated, so the copy finds one more. The
    // 64 spare entries leave room for it.
    const uint32_t live = TrackedLiveCount();
    std::vector<AllocUnit> records(live + 64);
    const uint32_t copied = TrackedCopyLiveRecords(records.data(), uint32_t(records.size()));
    EXPECT_EQ(live + 1, copied) << "the records' own buffer is live too";
    int ended = 0, here = 0;
    for (uint32_t i = 0; i < copied; i++)
    {
        ended += std::strcmp(records[i].owner, "Ended::Make") == 0 && records[i].reportedSize == 40;
        here += std::strcmp(records[i].owner, "Here::Make") == 0 && records[i].reportedSize == 48;
    }
    EXPECT_EQ(3, ended);
    EXPECT_EQ(100, here);

    AllocUnit few[3];
    // The third entry is a guard: the call is told of two, so this byte pattern must remain.
    std::memset(&few[2], 0x5A, sizeof few[2]);
    EXPECT_EQ(copied, TrackedCopyLiveRecords(few, 2));
    EXPECT_EQ(0x5A, reinterpret_cast<const uint8_t*>(&few[2])[0]) << "nothing is written past the capacity";
    EXPECT_NE(few[1].reportedAddress, nullptr);

    for (void* p : blocks)
        ::operator delete(p);
    EXPECT_EQ(0, s_lineCount) << Line(0);
}

TEST_F(MemoryTrackerTest, ThreadsAllocatingTogetherKeepTheTableWhole)
{
    const uint32_t live = TrackedLiveCount();
    std::atomic<int> failures{0};
    // Runs on three threads at once. Each keeps its own 32 slots and counts failures in a shared
    // atomic, which is checked after the joins.
    auto work = [&failures](int seed)
    {
        void* held[32] = {};
        for (int i = 0; i < 20000; i++)
        {
            // Seven is odd, so 32 rounds in a row visit each slot once and a block lives for 32
            // rounds: with seed 1, slot 1 is filled at round 0 and replaced at round 32.
            const int slot = (i * 7 + seed) & 31;
            if (held[slot])
                ::operator delete(held[slot]);
            held[slot] = ::operator new(size_t(16 + (i & 63)), int(MEMCAT_DEFAULT));
            // The first byte of the fill pattern shows that the block was filled before it was
            // handed out.
            if (!held[slot] || static_cast<uint8_t*>(held[slot])[0] != 0xCE)
                failures++;
        }
        for (void* p : held)
            ::operator delete(p);
    };
    std::thread a(work, 1);
    std::thread b(work, 2);
    work(3);
    a.join();
    b.join();
    EXPECT_EQ(0, failures.load());
    // Each thread released all it held, so the live count must be back where it began.
    EXPECT_EQ(live, TrackedLiveCount());
    EXPECT_EQ(0, s_lineCount) << Line(0);
}

} // namespace
