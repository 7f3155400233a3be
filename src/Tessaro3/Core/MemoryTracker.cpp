// The tracked allocation operators. They replace the global operators for the
// whole process (the GL driver and the audio thread allocate through them too),
// so the tracker's state is plain zero-initialised data that exists before any
// constructor runs, and every operation takes the tracker's spin lock.
//
// The tracker never allocates through itself: records come in blocks from
// malloc, and the log is formatted into a static buffer and written with stdio.

#include "Tessaro3/Core/MemoryTracker.h"

#include "Tessaro3/Core/ByteOrder.h"
#include "Tessaro3/Core/Random.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <type_traits>

namespace
{

// Has to stay a power of two: Bucket masks with HASH_SIZE - 1 instead of dividing.
constexpr uint32_t HASH_SIZE = 4096;
constexpr uint32_t RECORDS_PER_BLOCK = 256;
constexpr uint32_t FILL_NEW = 0xFEEDFACE;
constexpr uint32_t FILL_RELEASED = 0xDEADBEEF;
// Includes the terminator and equals the size of the record's sourceFile and owner arrays, which
// CopyText fills without being told their size.
constexpr int TEXT_LENGTH = 40;

// Indexed by the allocation kind, so the order of the texts has to follow the ALLOC_ values. Entry
// 0 also serves kinds beyond the table.
const char* const kKindText[] = {"Unknown", "new",    "new[]",    "malloc", "calloc",
                                 "realloc", "delete", "delete[]", "free"};

const char* const kFailRecords = "Unable to allocate RAM for internal memory tracking data";
const char* const kFailAllocate = "Request for allocation failed. Out of memory.";
const char* const kFailRelease = "Request to deallocate RAM that was never allocated";

// A spin lock: constant-initialised, so it works during static initialisation
// and exit, and cheap when nobody else holds it (the usual case).
class TrackerLock
{
public:
    void lock()
    {
        // Acquire pairs with the release in unlock, so the new holder sees all tracker state the
        // previous holder wrote.
        while (m_held.exchange(true, std::memory_order_acquire))
        {
            int spins = 0;
            // Waiting only reads the flag. Repeating the exchange here would make the waiting
            // cores fight over the cache line and slow down the holder.
            while (m_held.load(std::memory_order_relaxed))
            {
                // The first 63 rounds stay on the processor, since the lock is usually held
                // briefly. From the 64th on the thread yields, so that a holder that was scheduled
                // out can run and release it.
                if (++spins < 64)
                {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
                else
                    sched_yield();
            }
        }
    }
    void unlock()
    {
        m_held.store(false, std::memory_order_release);
    }

private:
    std::atomic<bool> m_held{false};
};

// Releases the lock on each way out of a scope. The lock is not recursive: a thread that takes it
// again while holding it spins forever, which is why the functions named Locked expect it to be
// held already.
struct LockGuard
{
    explicit LockGuard(TrackerLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~LockGuard() { m_lock.unlock(); }
    TrackerLock& m_lock;
};

// The texts are kept as pointers, not copies, until an operation writes them into a record.
struct Owner
{
    const char* file;
    int32_t line;
    const char* text;
};

constinit TrackerLock s_lock;
// Heads of doubly linked chains of live records. A record is either in one of these chains or on
// s_freeList, apart from the moment AllocateLocked is filling it.
constinit AllocUnit* s_hashTable[HASH_SIZE] = {};
constinit AllocUnit* s_freeList = nullptr;
constinit AllocUnit** s_blocks = nullptr;
constinit uint32_t s_blockCount = 0;  // blocks obtained
constinit uint32_t s_listedCount = 0; // blocks in s_blocks
// Whenever the lock is free, s_freeCount + s_liveCount equals s_blockCount * RECORDS_PER_BLOCK.
// One block with 10 live allocations leaves 246 free records.
constinit uint32_t s_freeCount = 0;
constinit uint32_t s_liveCount = 0;
constinit uint32_t s_allocationCounter = 0;
constinit uint32_t s_phase = 0;
constinit uint32_t s_reportMode = 2;
constinit int s_trace = 0;
constinit int s_validate = 0;
constinit int s_randomFill = 0;
constinit MemoryLogObserver s_logObserver = nullptr;
constinit TrackedReleaseObserver s_releaseObserver = nullptr;

// Each thread declares the owner of its own next operation, so a driver thread's
// allocation never takes the owner the main thread has just set.
constinit thread_local Owner t_owner = {"??", 0, "??"};

constinit int32_t s_statBytes[MEMORY_CATEGORY_COUNT] = {};
constinit int32_t s_statCount[MEMORY_CATEGORY_COUNT] = {};
constinit int32_t s_statCategory = -1;

// One buffer shared by all threads, so it may only be touched under the lock. Longer lines are cut
// to 4095 characters.
constinit char s_logLine[4096] = {};

// A tracker setting read or written under the lock.
template <class T> T ReadLocked(const T& value)
{
    // The value comes in by reference so that the copy is made here, under the lock. A by-value
    // parameter would be read before the lock is taken.
    LockGuard guard(s_lock);
    return value;
}

// type_identity keeps the second argument out of type deduction: T comes from the target alone,
// and a plain -1 or nullptr converts to it.
template <class T> void WriteLocked(T& target, std::type_identity_t<T> value)
{
    LockGuard guard(s_lock);
    target = value;
}

void ResetOwner()
{
    t_owner = {"??", 0, "??"};
}

uint32_t Bucket(const void* address)
{
    // The low four bits are dropped because malloc's blocks are usually 16-byte aligned and those
    // bits would carry no information. Address 0x12345670 becomes 0x1234567, and the mask leaves
    // bucket 0x567.
    return uint32_t(reinterpret_cast<uintptr_t>(address) >> 4) & (HASH_SIZE - 1);
}

// Whole words of the pattern from the start (little-endian: CE FA ED FE for
// 0xFEEDFACE), then the pattern's lowest bytes for the remaining 1 to 3.
void FillBlock(void* block, size_t size, uint32_t pattern)
{
    // Four random bytes are drawn once for each block and then repeated through it like the fixed
    // pattern.
    if (s_randomFill)
        pattern = uint32_t(Rand15() & 0xFF) | uint32_t(Rand15() & 0xFF) << 8 |
                  uint32_t(Rand15() & 0xFF) << 16 | uint32_t(Rand15() & 0xFF) << 24;
    uint8_t* bytes = static_cast<uint8_t*>(block);
    uint8_t little[4];
    // Going through bytes gives the same memory contents on either byte order. Both halves of pair
    // are equal, so it needs no such care.
    StoreLE32(little, pattern);
    uint32_t word;
    memcpy(&word, little, 4);
    const uint64_t pair = uint64_t(word) | uint64_t(word) << 32;
    size_t i = 0;
    // A block of 15 bytes gets one pair at 0 to 7, one word at 8 to 11, and then the pattern's
    // three lowest bytes at 12 to 14. Nothing is written past size.
    for (; i + 8 <= size; i += 8)
        memcpy(bytes + i, &pair, 8);
    if (i + 4 <= size)
    {
        memcpy(bytes + i, &word, 4);
        i += 4;
    }
    for (int b = 0; i < size; i++, b++)
        bytes[i] = little[b];
}

void CopyText(char* out, const char* text)
{
    // strnlen stops after 39 characters, so a longer text is cut and the terminator still fits.
    const size_t length = strnlen(text, TEXT_LENGTH - 1);
    memcpy(out, text, length);
    out[length] = 0;
}

const char* StripFileFolders(const char* file)
{
    return file ? StripFolders(file) : "??";
}

// Owners pass __FILE__, so the same few texts come again and again: the last
// one stripped is remembered (under the lock).
constinit const char* s_lastFile = nullptr;
constinit const char* s_lastStripped = nullptr;

const char* StripFileFoldersCached(const char* file)
{
    // Compares pointers, not texts. This relies on the text behind a pointer staying the same, as
    // it does for string literals.
    if (file != s_lastFile)
    {
        s_lastFile = file;
        s_lastStripped = StripFileFolders(file);
    }
    return s_lastStripped;
}

void WriteLogLine(const char* text)
{
    // The observer runs under the tracker's lock, so it must not allocate with new, delete
    // anything or call a function that takes the lock: it would wait for itself. It gets the line
    // even when the file cannot be opened.
    if (s_logObserver)
        s_logObserver(text);
    // Opening and closing the file for each line hands the line to the system at once, so the log
    // keeps its last lines if the process dies.
    FILE* file = fopen("memory.log", "ab");
    if (!file)
        return;
    fprintf(file, "%s\r\n", text);
    fclose(file);
}

// The caller holds the lock.
__attribute__((format(printf, 1, 0))) void LogLineV(const char* format, va_list args)
{
    vsnprintf(s_logLine, sizeof(s_logLine), format, args);
    WriteLogLine(s_logLine);
}

__attribute__((format(printf, 1, 2))) void LogLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLineV(format, args);
    va_end(args);
}

// A failure raised inside the tracker ends there: logged, owner back at rest.
void Fail(const char* text)
{
    // Passed as an argument and not as the format, so a percent sign in the text would be printed
    // as it is.
    LogLine("%s", text);
    ResetOwner();
}

// 1234567 -> "1,234,567".
void FormatWithCommas(char* out, size_t outSize, size_t value)
{
    char digits[32];
    int count = snprintf(digits, sizeof(digits), "%zu", value);
    size_t o = 0;
    for (int i = 0; i < count && o + 1 < outSize; i++)
    {
        // A comma goes in where the digits still to come are a multiple of three. For 1234567 that
        // is before index 1 (6 left) and index 4 (3 left). The size test keeps room for the comma,
        // a digit and the terminator.
        if (i > 0 && (count - i) % 3 == 0 && o + 2 < outSize)
            out[o++] = ',';
        out[o++] = digits[i];
    }
    out[o] = 0;
}

void FormatSize(char* out, size_t outSize, size_t size)
{
    char number[40];
    FormatWithCommas(number, sizeof(number), size);
    // The three forms are equally wide, which keeps the log's columns aligned. 1024 still counts
    // as bytes, while 1536 gives "1,536" followed by 1.50K.
    if (size <= 1024)
        snprintf(out, outSize, "%10s bytes     ", number);
    else if (size <= 1048576)
        snprintf(out, outSize, "%10s (%7.2fK)", number, double(size) / 1024.0);
    else
        snprintf(out, outSize, "%10s (%7.2fM)", number, double(size) / 1048576.0);
}

const char* KindText(uint32_t kind)
{
    return kind < sizeof(kKindText) / sizeof(kKindText[0]) ? kKindText[kind] : kKindText[0];
}

void FormatOwner(char* out, size_t outSize, const char* file, int32_t line, const char* owner)
{
    snprintf(out, outSize, "%s(%05d)::%s", StripFileFolders(file), line, owner ? owner : "??");
}

// Counts the records in all chains and compares the sum with s_liveCount, so it must run after
// both have been updated. It visits each live record on each call, which is why it depends on a
// switch.
void ValidateChains()
{
    uint32_t found = 0;
    for (uint32_t i = 0; i < HASH_SIZE; i++)
        for (AllocUnit* unit = s_hashTable[i]; unit; unit = unit->next)
            found++;
    if (found != s_liveCount)
    {
        LogLine("Memory tracking hash table corrupt!");
        LogLine("While validting all allocation units, %d allocation unit(s) were found to have problems", 1);
    }
}

// A record from the free list, refilled a block of 256 at a time. Null when no
// block could be obtained.
AllocUnit* TakeRecord()
{
    if (!s_freeList)
    {
        AllocUnit* block = static_cast<AllocUnit*>(calloc(RECORDS_PER_BLOCK, sizeof(AllocUnit)));
        if (!block)
            return nullptr;
        // Pushing in index order leaves the last record of the block at the head, so it is handed
        // out first.
        for (uint32_t i = 0; i < RECORDS_PER_BLOCK; i++)
        {
            block[i].next = s_freeList;
            s_freeList = &block[i];
        }
        s_freeCount += RECORDS_PER_BLOCK;
        s_blockCount++;
        // A block that cannot be listed is used all the same.
        void* grown = realloc(static_cast<void*>(s_blocks), (s_listedCount + 1) * sizeof(AllocUnit*));
        // When realloc fails, the old list is still valid and s_blocks must keep pointing to it.
        // The block's records are already on the free list by then.
        if (grown)
        {
            s_blocks = static_cast<AllocUnit**>(grown);
            s_blocks[s_listedCount++] = block;
        }
    }
    AllocUnit* unit = s_freeList;
    s_freeList = unit->next;
    s_freeCount--;
    unit->next = nullptr; // the rest is zero since the record was given back
    return unit;
}

// ZeroRecord names every field: a field added to the record must be added there.
static_assert(sizeof(AllocUnit) == 2 * sizeof(size_t) + 4 * sizeof(void*) + 2 * 40 + 4 * sizeof(uint32_t),
              "AllocUnit gained a field that ZeroRecord does not clear");

// Zeroed field by field: a memset of the whole record compiles to a string
// store whose start-up cost was the largest single part of a small release.
void ZeroRecord(AllocUnit* unit)
{
    unit->reportedSize = 0;
    unit->actualSize = 0;
    unit->actualAddress = nullptr;
    unit->reportedAddress = nullptr;
    memset(unit->sourceFile, 0, sizeof(unit->sourceFile));
    memset(unit->owner, 0, sizeof(unit->owner));
    unit->line = 0;
    unit->kind = 0;
    unit->serial = 0;
    unit->phase = 0;
    unit->next = nullptr;
    unit->prev = nullptr;
}

void GiveBackRecord(AllocUnit* unit)
{
    // Clearing must come before linking, because ZeroRecord also resets next. TakeRecord relies on
    // free records being zero apart from that link.
    ZeroRecord(unit);
    unit->next = s_freeList;
    s_freeList = unit;
    s_freeCount++;
}

// Matches only the exact address that was handed out. A pointer into the middle of a block is not
// found.
AllocUnit* FindRecord(const void* address)
{
    for (AllocUnit* unit = s_hashTable[Bucket(address)]; unit; unit = unit->next)
        if (unit->reportedAddress == address)
            return unit;
    return nullptr;
}

// The caller holds the lock. alignment 0: plain malloc.
void* AllocateLocked(const char* file, int32_t line, const char* owner, uint32_t kind, size_t size,
                     size_t alignment)
{
    // Counted before anything can fail, so a failed request uses up a number and leaves a gap in
    // the serials of the records.
    s_allocationCounter++;
    // malloc(0) may answer null, which would look like a failure here, and new must give a
    // distinct address even for zero bytes. The record and the statistics of the trace then show 1
    // byte.
    if (size == 0)
        size = 1;

    // Logged before the attempt. A request line without the later OK line therefore marks an
    // allocation that did not succeed.
    if (s_trace)
    {
        char ownerText[160];
        char sizeText[64];
        FormatOwner(ownerText, sizeof(ownerText), file, line, owner);
        FormatSize(sizeText, sizeof(sizeText), size);
        LogLine("%05d %-40s %8s            : %s", int(s_allocationCounter), ownerText, KindText(kind),
                sizeText);
    }

    // The record is secured before the memory, so no block can leave the tracker without one. Such
    // a block could not be released again.
    AllocUnit* unit = TakeRecord();
    if (!unit)
    {
        Fail(kFailRecords);
        return nullptr;
    }

    void* block = nullptr;
    // malloc already satisfies alignments up to max_align_t. Larger powers of two also meet
    // posix_memalign's demand for a multiple of the pointer size.
    if (alignment > alignof(std::max_align_t))
    {
        // posix_memalign reports failure by its result and need not set the pointer, so it is
        // cleared here for the common test below.
        if (posix_memalign(&block, alignment, size) != 0)
            block = nullptr;
    }
    else
        block = malloc(size);
    if (!block)
    {
        // The record goes back to the store rather than being lost with the request.
        GiveBackRecord(unit);
        Fail(kFailAllocate);
        return nullptr;
    }

    unit->reportedSize = size;
    unit->actualSize = size;
    unit->actualAddress = block;
    unit->reportedAddress = block;
    unit->kind = kind;
    unit->line = line;
    unit->serial = s_allocationCounter;
    unit->phase = s_phase;
    CopyText(unit->sourceFile, StripFileFoldersCached(file));
    CopyText(unit->owner, owner ? owner : "??");

    // A reference to the table's slot: assigning to head changes the table itself. New records go
    // to the front, where a short-lived block is found quickly.
    AllocUnit*& head = s_hashTable[Bucket(block)];
    unit->next = head;
    unit->prev = nullptr;
    if (head)
        head->prev = unit;
    head = unit;
    s_liveCount++;

    // Fills the whole block, so memory that is read before it is written shows a recognisable
    // pattern instead of leftovers.
    FillBlock(block, size, FILL_NEW);

    if (s_trace)
    {
        char address[32];
        snprintf(address, sizeof(address), "%010llX", static_cast<unsigned long long>(uintptr_t(block)));
        LogLine("                                                                 OK: %s (hash: %d)", address,
                int(Bucket(block)));
    }
    if (s_validate)
        ValidateChains();

    // A declared owner counts for one operation. Without this reset the thread's next undeclared
    // allocation would be booked to the same owner.
    ResetOwner();
    return block;
}

// Looks up the record, fills and frees the memory, then unlinks the record and recycles it. The
// kind is only written to the trace and not compared with the one stored at allocation.
void DeallocateLocked(const char* file, int32_t line, const char* owner, uint32_t kind, void* address)
{
    if (s_trace)
    {
        char ownerText[160];
        char addressText[32];
        FormatOwner(ownerText, sizeof(ownerText), file, line, owner);
        snprintf(addressText, sizeof(addressText), "%010llX",
                 static_cast<unsigned long long>(uintptr_t(address)));
        LogLine("      %-40s %8s(%s)", ownerText, KindText(kind), addressText);
    }

    AllocUnit* unit = FindRecord(address);
    // An unknown address is logged and left alone: passing it to free could corrupt the heap, and
    // its size is not known.
    if (!unit)
    {
        Fail(kFailRelease);
        return;
    }

    // The order matters: the fill and the observer need the memory while it still belongs to the
    // tracker. The observer sees the block already filled, and runs under the lock like the log
    // observer.
    FillBlock(unit->actualAddress, unit->actualSize, FILL_RELEASED);
    if (s_releaseObserver)
        s_releaseObserver(unit->actualAddress, unit->actualSize);
    free(unit->actualAddress);

    // A record without a predecessor is the head of its chain, so the table slot has to move on to
    // the next record. The freed address serves only as a number for finding that slot.
    if (unit->prev)
        unit->prev->next = unit->next;
    else
        s_hashTable[Bucket(address)] = unit->next;
    if (unit->next)
        unit->next->prev = unit->prev;
    s_liveCount--;
    GiveBackRecord(unit);

    if (s_validate)
        ValidateChains();
    ResetOwner();
}

// The operators: the owner is the calling thread's declared one.
void* OperatorAllocate(uint32_t kind, size_t size, size_t alignment)
{
    // The owner belongs to the calling thread, so it can be copied before the lock is taken.
    const Owner owner = t_owner;
    LockGuard guard(s_lock);
    return AllocateLocked(owner.file, owner.line, owner.text, kind, size, alignment);
}

void OperatorRelease(uint32_t kind, void* address)
{
    // Deleting null is legal and does nothing. The declared owner is kept for the next real
    // operation.
    if (!address)
        return;
    const Owner owner = t_owner;
    LockGuard guard(s_lock);
    DeallocateLocked(owner.file, owner.line, owner.text, kind, address);
}

// The standard throwing forms: the new-handler gets its chance, then bad_alloc.
void* AllocateOrThrow(uint32_t kind, size_t size, size_t alignment)
{
    // Each round takes the lock only inside OperatorAllocate. The handler runs without it and may
    // therefore release memory through these operators. It has to free something, install another
    // handler or throw, otherwise the loop goes on.
    for (;;)
    {
        if (void* block = OperatorAllocate(kind, size, alignment))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateOrNull(uint32_t kind, size_t size, size_t alignment) noexcept
{
    for (;;)
    {
        if (void* block = OperatorAllocate(kind, size, alignment))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            return nullptr;
        // The function is noexcept, so an exception leaving the handler, typically bad_alloc,
        // would end the program. It is turned into a null result.
        try
        {
            handler();
        }
        catch (...)
        {
            return nullptr;
        }
    }
}

} // namespace

void SetAllocationOwner(const char* file, int32_t line, const char* owner)
{
    // Null texts are replaced here, so the operators never pass null on as file or owner. The
    // pointers must stay valid until the thread's next tracked operation.
    t_owner = {file ? file : "??", line, owner ? owner : "??"};
}

void* TrackedAllocate(const char* file, int32_t line, const char* owner, uint32_t kind, size_t size)
{
    LockGuard guard(s_lock);
    // The arguments name the owner directly, but AllocateLocked still resets the thread's declared
    // one.
    return AllocateLocked(file, line, owner, kind, size, 0);
}

void TrackedDeallocate(const char* file, int32_t line, const char* owner, uint32_t kind, void* address)
{
    LockGuard guard(s_lock);
    // Null is not filtered out here as it is for the operators: it matches no record and is logged
    // as a failed release.
    DeallocateLocked(file, line, owner, kind, address);
}

void SetAllocationPhase(uint32_t phase)
{
    WriteLocked(s_phase, phase);
}

void SetMemoryReportMode(uint32_t mode)
{
    WriteLocked(s_reportMode, mode);
}

void MemoryLog(const char* format, ...)
{
    LockGuard guard(s_lock);
    va_list args;
    va_start(args, format);
    LogLineV(format, args);
    va_end(args);
}

void MemStatsClear()
{
    LockGuard guard(s_lock);
    memset(s_statBytes, 0, sizeof(s_statBytes));
    memset(s_statCount, 0, sizeof(s_statCount));
}

// Stored for MemStatsGetCategory only. MemStatsAdd books under the category it is given.
void MemStatsSetCategory(int32_t category)
{
    WriteLocked(s_statCategory, category);
}

void MemStatsClearCategory()
{
    WriteLocked(s_statCategory, -1);
}

void MemStatsAdd(int32_t category, int32_t bytes)
{
    if (category < 0 || category >= MEMORY_CATEGORY_COUNT)
        return;
    LockGuard guard(s_lock);
    s_statBytes[category] += bytes;
    // Counts calls, so a call with negative bytes also adds one.
    s_statCount[category] += 1;
}

// --- Inspection -------------------------------------------------------------

int TrackedFindRecord(const void* address, AllocUnit* out)
{
    LockGuard guard(s_lock);
    const AllocUnit* unit = FindRecord(address);
    if (!unit)
        return 0;
    // Copied under the lock, because another thread may release the block and have the record
    // recycled right afterwards. The copy's next and prev are not fit for following. A null out
    // just tests whether the address is tracked.
    if (out)
        *out = *unit;
    return 1;
}

uint32_t TrackedLiveCount()
{
    return ReadLocked(s_liveCount);
}

uint32_t TrackedRecordBlockCount()
{
    return ReadLocked(s_blockCount);
}

uint32_t TrackedFreeRecordCount()
{
    return ReadLocked(s_freeCount);
}

uint32_t TrackedAllocationCounter()
{
    return ReadLocked(s_allocationCounter);
}

void TrackedGetOwner(const char** file, int32_t* line, const char** owner)
{
    // Needs no lock: t_owner is the calling thread's own.
    if (file)
        *file = t_owner.file;
    if (line)
        *line = t_owner.line;
    if (owner)
        *owner = t_owner.text;
}

uint32_t GetAllocationPhase()
{
    return ReadLocked(s_phase);
}

uint32_t GetMemoryReportMode()
{
    return ReadLocked(s_reportMode);
}

void MemoryTrackerSetSwitches(int trace, int validate, int randomFill)
{
    // The three switches change under one lock, so no operation runs with a mixture of old and new
    // settings.
    LockGuard guard(s_lock);
    s_trace = trace;
    s_validate = validate;
    s_randomFill = randomFill;
}

int32_t MemStatsGetBytes(int32_t category)
{
    if (category < 0 || category >= MEMORY_CATEGORY_COUNT)
        return 0;
    // The range test has to come first, since the call already forms a reference to the element.
    return ReadLocked(s_statBytes[category]);
}

int32_t MemStatsGetCount(int32_t category)
{
    if (category < 0 || category >= MEMORY_CATEGORY_COUNT)
        return 0;
    return ReadLocked(s_statCount[category]);
}

int32_t MemStatsGetCategory()
{
    return ReadLocked(s_statCategory);
}

void MemoryLogSetObserver(MemoryLogObserver observer)
{
    WriteLocked(s_logObserver, observer);
}

void TrackedSetReleaseObserver(TrackedReleaseObserver observer)
{
    WriteLocked(s_releaseObserver, observer);
}

// --- The global operators ---------------------------------------------------

void* operator new(std::size_t size, int) noexcept
{
    // Makes a single attempt without the new-handler. As the operator is noexcept, a new
    // expression using it tests for null and skips the constructor.
    return OperatorAllocate(ALLOC_NEW, size, 0);
}

void* operator new[](std::size_t size, int) noexcept
{
    return OperatorAllocate(ALLOC_NEW_ARRAY, size, 0);
}

// Chosen by a new expression only when the constructor throws after the matching operator
// new(size, int). An ordinary delete uses the forms without the extra argument.
void operator delete(void* address, int) noexcept
{
    OperatorRelease(ALLOC_DELETE, address);
}

void operator delete[](void* address, int) noexcept
{
    OperatorRelease(ALLOC_DELETE_ARRAY, address);
}

// Each form of new needs its delete counterpart here too. A block from another allocator has no
// record, so releasing it here would only log a failure and not free it.
void* operator new(std::size_t size)
{
    return AllocateOrThrow(ALLOC_NEW, size, 0);
}

void* operator new[](std::size_t size)
{
    return AllocateOrThrow(ALLOC_NEW_ARRAY, size, 0);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(ALLOC_NEW, size, 0);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(ALLOC_NEW_ARRAY, size, 0);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    // The alignment is used for this request only and is not stored in the record.
    return AllocateOrThrow(ALLOC_NEW, size, size_t(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(ALLOC_NEW_ARRAY, size, size_t(alignment));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(ALLOC_NEW, size, size_t(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(ALLOC_NEW_ARRAY, size, size_t(alignment));
}

void operator delete(void* address) noexcept
{
    OperatorRelease(ALLOC_DELETE, address);
}

void operator delete[](void* address) noexcept
{
    OperatorRelease(ALLOC_DELETE_ARRAY, address);
}

// The size passed in is ignored, since the record knows the size that was requested.
void operator delete(void* address, std::size_t) noexcept
{
    OperatorRelease(ALLOC_DELETE, address);
}

void operator delete[](void* address, std::size_t) noexcept
{
    OperatorRelease(ALLOC_DELETE_ARRAY, address);
}

void operator delete(void* address, const std::nothrow_t&) noexcept
{
    OperatorRelease(ALLOC_DELETE, address);
}

void operator delete[](void* address, const std::nothrow_t&) noexcept
{
    OperatorRelease(ALLOC_DELETE_ARRAY, address);
}

// The alignment is not needed: memory from posix_memalign is released with free like any other
// block.
void operator delete(void* address, std::align_val_t) noexcept
{
    OperatorRelease(ALLOC_DELETE, address);
}

void operator delete[](void* address, std::align_val_t) noexcept
{
    OperatorRelease(ALLOC_DELETE_ARRAY, address);
}

void operator delete(void* address, std::size_t, std::align_val_t) noexcept
{
    OperatorRelease(ALLOC_DELETE, address);
}

void operator delete[](void* address, std::size_t, std::align_val_t) noexcept
{
    OperatorRelease(ALLOC_DELETE_ARRAY, address);
}

// Called when a constructor throws in an aligned nothrow new, so that the block does not stay
// behind as live.
void operator delete(void* address, std::align_val_t, const std::nothrow_t&) noexcept
{
    OperatorRelease(ALLOC_DELETE, address);
}

void operator delete[](void* address, std::align_val_t, const std::nothrow_t&) noexcept
{
    OperatorRelease(ALLOC_DELETE_ARRAY, address);
}
