// The tracked allocation operators. They replace the global operators for the
// whole process (the GL driver and the audio thread allocate through them too),
// so the tracker's state is plain zero-initialised data that exists before any
// constructor runs.
//
// Threads allocate side by side: the hash chains are split into 64 stripes by a
// hash of the block's address, each under its own spin lock; each thread keeps
// a small cache of free records and a run of serial numbers of its own. Most
// blocks are short-lived and released by the thread that made them, so a new
// block's record first goes into its thread's table of recent blocks, which
// only that thread touches on its common path (no locked instruction): one
// slot for each hash of the address, whose earlier block moves into the chains,
// as the whole table does when the thread ends. Whoever needs
// another thread's recent blocks (a release from another thread, an
// inspection) stops every thread's table: it flags them, runs a process-wide
// memory barrier (membarrier) so that each owner either is seen inside its
// table or sees the flag, then waits for the owners to step out. Where the
// kernel has no membarrier, owners take their table's lock instead.
// The tracker never allocates through itself: records come in blocks from
// malloc, and the log is formatted into a static buffer and written with stdio.

#include "Tessaro3/Base/MemoryTracker.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/FillPattern.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TrackedRecords.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

constexpr uint32_t HASH_SIZE = 4096;
constexpr uint32_t STRIPE_COUNT = 64;
constexpr uint32_t BUCKETS_PER_STRIPE = HASH_SIZE / STRIPE_COUNT;
constexpr uint32_t RECORDS_PER_BLOCK = 256;
// A thread's record cache takes this many from the shared store at a time and
// gives this many back once it holds three times as many.
constexpr uint32_t CACHE_BATCH = 32;
// Serial numbers a thread reserves at a time.
constexpr uint32_t SERIAL_RUN = 64;
// A thread's table of recent blocks: a new block takes the slot of its
// address's hash, and the block it finds there moves into the chains.
constexpr uint32_t RECENT_SLOTS = 64;
constexpr uint32_t FILL_NEW = 0xFEEDFACE;
constexpr uint32_t FILL_RELEASED = 0xDEADBEEF;
constexpr int TEXT_LENGTH = 40;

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
        while (m_held.exchange(true, std::memory_order_acquire))
        {
            int spins = 0;
            while (m_held.load(std::memory_order_relaxed))
            {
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

struct LockGuard
{
    explicit LockGuard(TrackerLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~LockGuard() { m_lock.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    TrackerLock& m_lock;
};

using Owner = TrackedOwner;

// One stripe of the hash chains, on cache lines of its own.
struct alignas(64) Stripe
{
    TrackerLock lock;
    uint32_t live;
    AllocUnit* buckets[BUCKETS_PER_STRIPE];
};

// What each thread keeps to itself: free records, its run of serials, the
// last file name it stripped, and the owner of its next operation (so a driver
// thread's allocation never takes the owner the main thread has just set).
struct ThreadState
{
    // The recent blocks' records, one slot for each hash of their address.
    AllocUnit* recent[RECENT_SLOTS];
    std::atomic<int> inside;  // the owner works on its table
    std::atomic<int> stopped; // another thread has stopped the table
    TrackerLock tableLock;    // held by whoever stops the table, or by the owner while it is stopped
    int listed;               // on the list of threads whose tables others stop
    ThreadState* nextListed;
    AllocUnit* records;
    uint32_t recordCount;
    uint32_t serialNext;
    uint32_t serialEnd;
    uint32_t lastSerial;
    const char* lastFile;
    char lastFileText[TEXT_LENGTH]; // the last file name stripped, as a record holds it
    int registered;                 // its cache goes back to the store when the thread ends
    int ended;                      // past that point the thread uses the store directly
};

constinit Stripe s_stripes[STRIPE_COUNT] = {};

// The shared record store.
constinit TrackerLock s_storeLock;
constinit AllocUnit* s_freeList = nullptr;
constinit AllocUnit** s_blocks = nullptr;
constinit uint32_t s_listedCount = 0; // blocks in s_blocks
constinit std::atomic<uint32_t> s_blockCount{0};

constinit std::atomic<uint32_t> s_serialsReserved{0};
constinit std::atomic<uint32_t> s_phase{0};
constinit std::atomic<uint32_t> s_reportMode{2};
constinit std::atomic<int> s_trace{0};
constinit std::atomic<int> s_validate{0};
constinit std::atomic<int> s_randomFill{0};
// Any of the three switches on: every operation takes the full path.
constinit std::atomic<int> s_fullPath{0};
constinit std::atomic<MemoryLogObserver> s_logObserver{nullptr};
constinit std::atomic<TrackedReleaseObserver> s_releaseObserver{nullptr};

} // namespace

constinit thread_local TrackedOwner t_trackedOwner = {"??", 0, "??"};

namespace
{
constinit thread_local ThreadState t_state = {};

// The threads with a table of recent blocks, under their own lock.
constinit TrackerLock s_listLock;
constinit ThreadState* s_listed = nullptr;
// Whether stopping the tables can rely on membarrier; fixed before any thread is listed.
constinit bool s_barrier = false;

constinit std::atomic<int32_t> s_statBytes[MEMORY_CATEGORY_COUNT] = {};
constinit std::atomic<int32_t> s_statCount[MEMORY_CATEGORY_COUNT] = {};
constinit std::atomic<int32_t> s_statCategory{-1};

// The log line buffer and the random fill's generator are shared: each has a lock.
constinit TrackerLock s_logLock;
constinit char s_logLine[4096] = {};
constinit TrackerLock s_randomLock;

void ResetOwner()
{
    t_trackedOwner = {"??", 0, "??"};
}

// The bucket number the trace reports.
uint32_t Bucket(const void* address)
{
    return uint32_t(reinterpret_cast<uintptr_t>(address) >> 4) & (HASH_SIZE - 1);
}

// Where a block's record is chained: every bit of the address takes part, so
// blocks of different threads' heaps (alike in their low bits) spread over
// the stripes.
struct ChainPlace
{
    Stripe& stripe;
    AllocUnit*& head;
};

ChainPlace PlaceOf(const void* address)
{
    const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(address)) >> 4) * 0x9E3779B97F4A7C15ull;
    const uint32_t index = uint32_t(h >> 52); // 12 bits
    Stripe& stripe = s_stripes[index / BUCKETS_PER_STRIPE];
    return {stripe, stripe.buckets[index % BUCKETS_PER_STRIPE]};
}

__attribute__((noinline)) void ReserveSerials(ThreadState& t)
{
    t.serialNext = s_serialsReserved.fetch_add(SERIAL_RUN, std::memory_order_relaxed) + 1;
    t.serialEnd = t.serialNext + SERIAL_RUN;
}

inline __attribute__((always_inline)) uint32_t NextSerial()
{
    ThreadState& t = t_state;
    if (t.serialNext == t.serialEnd) [[unlikely]]
        ReserveSerials(t);
    t.lastSerial = t.serialNext++;
    return t.lastSerial;
}

// A random fill's pattern, for the diagnostic switch.
uint32_t RandomPattern()
{
    LockGuard guard(s_randomLock);
    return uint32_t(Rand15() & 0xFF) | uint32_t(Rand15() & 0xFF) << 8 | uint32_t(Rand15() & 0xFF) << 16 |
           uint32_t(Rand15() & 0xFF) << 24;
}

inline __attribute__((always_inline)) void FillBlock(void* block, size_t size, uint32_t pattern)
{
    if (s_randomFill.load(std::memory_order_relaxed)) [[unlikely]]
        pattern = RandomPattern();
    FillPattern(block, size, pattern);
}

// The text (at most 39 characters) and zeros after it, so a record holds
// nothing of its last use.
void CopyText(char* out, const char* text)
{
    const size_t length = strnlen(text, TEXT_LENGTH - 1);
    memcpy(out, text, length);
    memset(out + length, 0, TEXT_LENGTH - length);
}

const char* StripFileFolders(const char* file)
{
    return file ? StripFolders(file) : "??";
}

// The record's file name. Owners pass __FILE__ (texts that never change), so
// the same few come again and again: each thread keeps the last one ready.
void CopyFileText(char* out, const char* file)
{
    ThreadState& t = t_state;
    if (file != t.lastFile || !t.lastFileText[0])
    {
        t.lastFile = file;
        CopyText(t.lastFileText, StripFileFolders(file));
    }
    memcpy(out, t.lastFileText, TEXT_LENGTH);
}

void WriteLogLine(const char* text)
{
    if (MemoryLogObserver observer = s_logObserver.load(std::memory_order_acquire))
        observer(text);
    FILE* file = fopen("memory.log", "ab");
    if (!file)
        return;
    fprintf(file, "%s\r\n", text);
    fclose(file);
}

__attribute__((format(printf, 1, 0))) void LogLineV(const char* format, va_list args)
{
    LockGuard guard(s_logLock);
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

// Every stripe at once, in order (the only place that holds more than one).
void LockAllStripes()
{
    for (Stripe& stripe : s_stripes)
        stripe.lock.lock();
}

void UnlockAllStripes()
{
    for (Stripe& stripe : s_stripes)
        stripe.lock.unlock();
}

void ValidateChains()
{
    LockAllStripes();
    uint32_t found = 0;
    uint32_t live = 0;
    for (const Stripe& stripe : s_stripes)
    {
        live += stripe.live;
        for (const AllocUnit* head : stripe.buckets)
            for (const AllocUnit* unit = head; unit; unit = unit->next)
                found++;
    }
    UnlockAllStripes();
    if (found != live)
    {
        LogLine("Memory tracking hash table corrupt!");
        LogLine("While validting all allocation units, %d allocation unit(s) were found to have problems", 1);
    }
}

// A new block of 256 records onto the store's free list. The caller holds the store lock.
bool GrowStore()
{
    AllocUnit* block = static_cast<AllocUnit*>(calloc(RECORDS_PER_BLOCK, sizeof(AllocUnit)));
    if (!block)
        return false;
    for (uint32_t i = RECORDS_PER_BLOCK; i-- > 0;)
    {
        block[i].next = s_freeList;
        s_freeList = &block[i];
    }
    s_blockCount.fetch_add(1, std::memory_order_relaxed);
    // A block that cannot be listed is used all the same.
    void* grown = realloc(static_cast<void*>(s_blocks), (s_listedCount + 1) * sizeof(AllocUnit*));
    if (grown)
    {
        s_blocks = static_cast<AllocUnit**>(grown);
        s_blocks[s_listedCount++] = block;
    }
    return true;
}

// A new record keeps its site's texts as pointers (sites name string literals,
// which live as long as the program) until it moves into the chains or is
// inspected: most blocks are released before either, and their texts are
// never copied. The last byte of the file text marks such a record: a copied
// text always ends in zeros.
constexpr char TEXTS_KEPT = 1;

void KeepTexts(AllocUnit* unit, const char* file, const char* owner)
{
    memcpy(unit->sourceFile, &file, sizeof(file));
    memcpy(unit->owner, &owner, sizeof(owner));
    unit->sourceFile[TEXT_LENGTH - 1] = TEXTS_KEPT;
}

void WriteTexts(AllocUnit* unit)
{
    if (unit->sourceFile[TEXT_LENGTH - 1] != TEXTS_KEPT)
        return;
    const char* file;
    const char* owner;
    memcpy(&file, unit->sourceFile, sizeof(file));
    memcpy(&owner, unit->owner, sizeof(owner));
    CopyFileText(unit->sourceFile, file);
    CopyText(unit->owner, owner ? owner : "??");
}

// The key whose destructor hands a thread's table and cache back when the
// thread ends, made once with the membarrier registration.
pthread_key_t s_threadKey;
pthread_once_t s_threadKeyOnce = PTHREAD_ONCE_INIT;
void CreateThreadKey();

// --- Recent blocks ------------------------------------------------------------

inline __attribute__((always_inline)) uint32_t RecentSlot(const void* address)
{
    const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(address)) >> 4) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> 58) & (RECENT_SLOTS - 1);
}

void ChainRecord(AllocUnit* unit)
{
    WriteTexts(unit);
    const ChainPlace place = PlaceOf(unit->reportedAddress);
    LockGuard guard(place.stripe.lock);
    unit->next = place.head;
    unit->prev = nullptr;
    if (place.head)
        place.head->prev = unit;
    place.head = unit;
    place.stripe.live++;
}

// The caller works on the table (its owner inside it, or the table stopped).
inline __attribute__((always_inline)) AllocUnit* TakeRecent(ThreadState& t, const void* address)
{
    AllocUnit*& slot = t.recent[RecentSlot(address)];
    AllocUnit* const unit = slot;
    if (!unit || unit->reportedAddress != address)
        return nullptr;
    slot = nullptr;
    return unit;
}

__attribute__((noinline)) void MoveRecentToChains(ThreadState& t)
{
    for (AllocUnit*& unit : t.recent)
        if (unit)
        {
            ChainRecord(unit);
            unit = nullptr;
        }
}

// The block that holds the slot moves into the chains.
__attribute__((noinline)) void ChainRecentSlot(AllocUnit*& slot)
{
    ChainRecord(slot);
    slot = nullptr;
}

inline __attribute__((always_inline)) void PutRecent(ThreadState& t, AllocUnit* unit)
{
    AllocUnit*& slot = t.recent[RecentSlot(unit->reportedAddress)];
    if (slot) [[unlikely]]
        ChainRecentSlot(slot);
    slot = unit;
}

// The owner's entry to its table when the table is stopped or the kernel has no membarrier.
__attribute__((noinline)) void EnterTableLocked(ThreadState& t)
{
    t.tableLock.lock();
}

__attribute__((noinline)) void LeaveTableLocked(ThreadState& t)
{
    t.tableLock.unlock();
}

// The owner's entry to its table: a flag and a compiler fence, or the table's
// lock when the table is stopped or the kernel has no membarrier. It answers
// whether the owner took the lock, which LeaveTable is given.
inline __attribute__((always_inline)) bool EnterTable(ThreadState& t)
{
    if (s_barrier) [[likely]]
    {
        t.inside.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (!t.stopped.load(std::memory_order_acquire)) [[likely]]
            return false;
        t.inside.store(0, std::memory_order_release);
    }
    EnterTableLocked(t);
    return true;
}

inline __attribute__((always_inline)) void LeaveTable(ThreadState& t, bool locked)
{
    if (locked) [[unlikely]]
        LeaveTableLocked(t);
    else
        t.inside.store(0, std::memory_order_release);
}

// Every listed thread's table stopped: the caller may read and change them
// all, and the chains under their stripe locks.
void StopAllTables()
{
    // A thread that has made no block of its own learns here whether the
    // owners rely on membarrier.
    pthread_once(&s_threadKeyOnce, CreateThreadKey);
    s_listLock.lock();
    for (ThreadState* t = s_listed; t; t = t->nextListed)
    {
        t->tableLock.lock();
        t->stopped.store(1, std::memory_order_relaxed);
    }
    if (s_barrier)
    {
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
        for (ThreadState* t = s_listed; t; t = t->nextListed)
        {
            int spins = 0;
            while (t->inside.load(std::memory_order_acquire))
                if (++spins >= 64)
                    sched_yield();
        }
    }
}

void RestartAllTables()
{
    for (ThreadState* t = s_listed; t; t = t->nextListed)
    {
        t->stopped.store(0, std::memory_order_release);
        t->tableLock.unlock();
    }
    s_listLock.unlock();
}

// A block's record taken off whichever thread's table holds it. Tables stopped.
AllocUnit* TakeRecentOfAnyThread(const void* address)
{
    for (ThreadState* t = s_listed; t; t = t->nextListed)
        if (AllocUnit* unit = TakeRecent(*t, address))
            return unit;
    return nullptr;
}

const AllocUnit* FindRecentOfAnyThread(const void* address)
{
    for (ThreadState* t = s_listed; t; t = t->nextListed)
    {
        const AllocUnit* unit = t->recent[RecentSlot(address)];
        if (unit && unit->reportedAddress == address)
            return unit;
    }
    return nullptr;
}

uint32_t CountRecentOfAllThreads()
{
    uint32_t count = 0;
    for (ThreadState* t = s_listed; t; t = t->nextListed)
        for (const AllocUnit* unit : t->recent)
            count += unit ? 1 : 0;
    return count;
}

uint32_t CountLive()
{
    StopAllTables();
    uint32_t live = CountRecentOfAllThreads();
    for (Stripe& stripe : s_stripes)
    {
        LockGuard guard(stripe.lock);
        live += stripe.live;
    }
    RestartAllTables();
    return live;
}

// A thread's table moves into the chains, and its cache of records goes back
// to the store, when the thread ends.
void ThreadEnds(void*)
{
    ThreadState& t = t_state;
    {
        LockGuard list(s_listLock);
        MoveRecentToChains(t);
        for (ThreadState** link = &s_listed; *link; link = &(*link)->nextListed)
            if (*link == &t)
            {
                *link = t.nextListed;
                break;
            }
        t.listed = 0;
    }
    LockGuard guard(s_storeLock);
    while (AllocUnit* unit = t.records)
    {
        t.records = unit->next;
        unit->next = s_freeList;
        s_freeList = unit;
    }
    t.recordCount = 0;
    t.ended = 1;
}

void CreateThreadKey()
{
    pthread_key_create(&s_threadKey, ThreadEnds);
    s_barrier = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

// Refills the calling thread's cache from the store (growing it when empty).
void RefillCache(ThreadState& t)
{
    if (!t.registered)
    {
        t.registered = 1;
        pthread_once(&s_threadKeyOnce, CreateThreadKey);
        pthread_setspecific(s_threadKey, &t);
        LockGuard list(s_listLock);
        t.nextListed = s_listed;
        s_listed = &t;
        t.listed = 1;
    }
    LockGuard guard(s_storeLock);
    if (!s_freeList && !GrowStore())
        return;
    for (uint32_t i = 0; i < CACHE_BATCH && s_freeList; i++)
    {
        AllocUnit* unit = s_freeList;
        s_freeList = unit->next;
        unit->next = t.records;
        t.records = unit;
        t.recordCount++;
    }
}

// A free record, or null when no block of records could be obtained.
AllocUnit* TakeRecord()
{
    ThreadState& t = t_state;
    if (t.ended)
    {
        LockGuard guard(s_storeLock);
        if (!s_freeList && !GrowStore())
            return nullptr;
        AllocUnit* unit = s_freeList;
        s_freeList = unit->next;
        return unit;
    }
    if (!t.records)
        RefillCache(t);
    AllocUnit* unit = t.records;
    if (unit)
    {
        t.records = unit->next;
        t.recordCount--;
    }
    return unit;
}

__attribute__((noinline)) void GiveBackToStore(AllocUnit* unit)
{
    LockGuard guard(s_storeLock);
    unit->next = s_freeList;
    s_freeList = unit;
}

// A batch of the thread's cache back to the store.
__attribute__((noinline)) void GiveBackBatch(ThreadState& t)
{
    LockGuard guard(s_storeLock);
    for (uint32_t i = 0; i < CACHE_BATCH; i++)
    {
        AllocUnit* back = t.records;
        t.records = back->next;
        back->next = s_freeList;
        s_freeList = back;
    }
    t.recordCount -= CACHE_BATCH;
}

inline __attribute__((always_inline)) void GiveBackRecord(AllocUnit* unit)
{
    ThreadState& t = t_state;
    if (t.ended) [[unlikely]]
    {
        GiveBackToStore(unit);
        return;
    }
    unit->next = t.records;
    t.records = unit;
    if (++t.recordCount >= 3 * CACHE_BATCH) [[unlikely]]
        GiveBackBatch(t);
}

// Every field of the record: a field added to it must be added here.
static_assert(sizeof(AllocUnit) == 2 * sizeof(size_t) + 4 * sizeof(void*) + 2 * 40 + 4 * sizeof(uint32_t),
              "AllocUnit gained a field that FillRecord does not set");

void FillRecord(AllocUnit* unit, void* block, size_t size, const char* file, int32_t line, const char* owner,
                uint32_t kind, uint32_t serial)
{
    unit->reportedSize = size;
    unit->actualSize = size;
    unit->actualAddress = block;
    unit->reportedAddress = block;
    KeepTexts(unit, file, owner);
    unit->line = line;
    unit->kind = kind;
    unit->serial = serial;
    unit->phase = s_phase.load(std::memory_order_relaxed);
    unit->next = nullptr;
    unit->prev = nullptr;
}

// The caller holds the place's stripe lock.
AllocUnit* FindRecord(const ChainPlace& place, const void* address)
{
    for (AllocUnit* unit = place.head; unit; unit = unit->next)
        if (unit->reportedAddress == address)
            return unit;
    return nullptr;
}

AllocUnit* UnchainRecord(const void* address)
{
    const ChainPlace place = PlaceOf(address);
    LockGuard guard(place.stripe.lock);
    AllocUnit* unit = FindRecord(place, address);
    if (unit)
    {
        if (unit->prev)
            unit->prev->next = unit->next;
        else
            place.head = unit->next;
        if (unit->next)
            unit->next->prev = unit->prev;
        place.stripe.live--;
    }
    return unit;
}

// The trace's lines, out of the common path.
__attribute__((noinline, cold)) void TraceAllocation(const char* file, int32_t line, const char* owner,
                                                     uint32_t kind, size_t size, uint32_t serial)
{
    char ownerText[160];
    char sizeText[64];
    FormatOwner(ownerText, sizeof(ownerText), file, line, owner);
    FormatSize(sizeText, sizeof(sizeText), size);
    LogLine("%05d %-40s %8s            : %s", int(serial), ownerText, KindText(kind), sizeText);
}

__attribute__((noinline, cold)) void TraceAllocated(const void* block)
{
    char address[32];
    snprintf(address, sizeof(address), "%010llX", static_cast<unsigned long long>(uintptr_t(block)));
    LogLine("                                                                 OK: %s (hash: %d)", address,
            int(Bucket(block)));
}

__attribute__((noinline, cold)) void TraceRelease(const char* file, int32_t line, const char* owner,
                                                  uint32_t kind, const void* address)
{
    char ownerText[160];
    char addressText[32];
    FormatOwner(ownerText, sizeof(ownerText), file, line, owner);
    snprintf(addressText, sizeof(addressText), "%010llX",
             static_cast<unsigned long long>(uintptr_t(address)));
    LogLine("      %-40s %8s(%s)", ownerText, KindText(kind), addressText);
}

// alignment 0: plain malloc.
void* AllocateTracked(const char* file, int32_t line, const char* owner, uint32_t kind, size_t size,
                      size_t alignment)
{
    const uint32_t serial = NextSerial();
    if (size == 0)
        size = 1;
    const bool trace = s_trace.load(std::memory_order_relaxed);

    if (trace) [[unlikely]]
        TraceAllocation(file, line, owner, kind, size, serial);

    AllocUnit* unit = TakeRecord();
    if (!unit)
    {
        Fail(kFailRecords);
        return nullptr;
    }

    void* block = nullptr;
    if (alignment > alignof(std::max_align_t))
    {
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

    FillRecord(unit, block, size, file, line, owner, kind, serial);
    FillBlock(block, size, FILL_NEW);

    ThreadState& t = t_state;
    if (t.listed)
    {
        const bool locked = EnterTable(t);
        PutRecent(t, unit);
        LeaveTable(t, locked);
    }
    else
        ChainRecord(unit);

    if (trace) [[unlikely]]
        TraceAllocated(block);
    if (s_validate.load(std::memory_order_relaxed)) [[unlikely]]
        ValidateChains();

    ResetOwner();
    return block;
}

void DeallocateTracked(const char* file, int32_t line, const char* owner, uint32_t kind, void* address)
{
    if (s_trace.load(std::memory_order_relaxed)) [[unlikely]]
        TraceRelease(file, line, owner, kind, address);

    AllocUnit* unit = nullptr;
    ThreadState& t = t_state;
    if (t.listed)
    {
        const bool locked = EnterTable(t);
        unit = TakeRecent(t, address);
        LeaveTable(t, locked);
    }
    if (!unit)
        unit = UnchainRecord(address);
    if (!unit)
    {
        // Another thread's recent block, or none.
        StopAllTables();
        unit = TakeRecentOfAnyThread(address);
        if (!unit)
            unit = UnchainRecord(address);
        RestartAllTables();
    }
    if (!unit)
    {
        Fail(kFailRelease);
        return;
    }

    FillBlock(unit->actualAddress, unit->actualSize, FILL_RELEASED);
    if (TrackedReleaseObserver observer = s_releaseObserver.load(std::memory_order_acquire))
        observer(unit->actualAddress, unit->actualSize);
    free(unit->actualAddress);
    GiveBackRecord(unit);

    if (s_validate.load(std::memory_order_relaxed))
        ValidateChains();
    ResetOwner();
}

// The operators' common case: a thread with records in its cache and a table
// of recent blocks, no diagnostic switch on, no alignment asked for. It does
// what the full path does in that case, with the block obtained first, so that
// little is kept across the C library's call.
inline __attribute__((always_inline)) bool TakesShortPath(const ThreadState& t)
{
    return t.listed && !s_fullPath.load(std::memory_order_relaxed);
}

inline __attribute__((always_inline)) void* KeepNewBlock(ThreadState& t, uint32_t kind, void* block,
                                                         size_t size)
{
    AllocUnit* unit = t.records;
    t.records = unit->next;
    t.recordCount--;
    const Owner owner = t_trackedOwner;
    FillRecord(unit, block, size, owner.file, owner.line, owner.text, kind, NextSerial());
    FillPattern(block, size, FILL_NEW);
    const bool locked = EnterTable(t);
    PutRecent(t, unit);
    LeaveTable(t, locked);
    ResetOwner();
    return block;
}

// The operators: the owner is the calling thread's declared one.
__attribute__((noinline)) void* OperatorAllocateFull(uint32_t kind, size_t size, size_t alignment)
{
    const Owner owner = t_trackedOwner;
    return AllocateTracked(owner.file, owner.line, owner.text, kind, size, alignment);
}

__attribute__((noinline)) void OperatorReleaseFull(uint32_t kind, void* address)
{
    const Owner owner = t_trackedOwner;
    DeallocateTracked(owner.file, owner.line, owner.text, kind, address);
}

inline __attribute__((always_inline)) void* OperatorAllocate(uint32_t kind, size_t size, size_t alignment)
{
    ThreadState& t = t_state;
    if (alignment == 0 && TakesShortPath(t) && t.records) [[likely]]
    {
        const size_t asked = size ? size : 1;
        if (void* block = malloc(asked)) [[likely]]
            return KeepNewBlock(t, kind, block, asked);
    }
    return OperatorAllocateFull(kind, size, alignment);
}

inline __attribute__((always_inline)) void OperatorRelease(uint32_t kind, void* address)
{
    if (!address)
        return;
    ThreadState& t = t_state;
    if (TakesShortPath(t)) [[likely]]
    {
        const bool locked = EnterTable(t);
        AllocUnit* unit = TakeRecent(t, address);
        LeaveTable(t, locked);
        if (unit) [[likely]]
        {
            const size_t size = unit->actualSize;
            FillPattern(address, size, FILL_RELEASED);
            if (TrackedReleaseObserver observer = s_releaseObserver.load(std::memory_order_acquire))
                observer(address, size);
            GiveBackRecord(unit);
            ResetOwner();
            free(address);
            return;
        }
    }
    OperatorReleaseFull(kind, address);
}

// The standard throwing forms: the new-handler gets its chance, then bad_alloc.
void* AllocateOrThrow(uint32_t kind, size_t size, size_t alignment)
{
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

void* TrackedAllocate(const char* file, int32_t line, const char* owner, uint32_t kind, size_t size)
{
    return AllocateTracked(file, line, owner, kind, size, 0);
}

void TrackedDeallocate(const char* file, int32_t line, const char* owner, uint32_t kind, void* address)
{
    DeallocateTracked(file, line, owner, kind, address);
}

void SetAllocationPhase(uint32_t phase)
{
    s_phase.store(phase, std::memory_order_relaxed);
}

void SetMemoryReportMode(uint32_t mode)
{
    s_reportMode.store(mode, std::memory_order_relaxed);
}

void MemoryLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLineV(format, args);
    va_end(args);
}

void MemStatsClear()
{
    for (int i = 0; i < MEMORY_CATEGORY_COUNT; i++)
    {
        s_statBytes[i].store(0, std::memory_order_relaxed);
        s_statCount[i].store(0, std::memory_order_relaxed);
    }
}

void MemStatsSetCategory(int32_t category)
{
    s_statCategory.store(category, std::memory_order_relaxed);
}

void MemStatsClearCategory()
{
    s_statCategory.store(-1, std::memory_order_relaxed);
}

void MemStatsAdd(int32_t category, int32_t bytes)
{
    if (category < 0 || category >= MEMORY_CATEGORY_COUNT)
        return;
    s_statBytes[category].fetch_add(bytes, std::memory_order_relaxed);
    s_statCount[category].fetch_add(1, std::memory_order_relaxed);
}

// --- Inspection -------------------------------------------------------------

int TrackedFindRecord(const void* address, AllocUnit* out)
{
    StopAllTables();
    const AllocUnit* unit = FindRecentOfAnyThread(address);
    const ChainPlace place = PlaceOf(address);
    place.stripe.lock.lock();
    if (!unit)
        unit = FindRecord(place, address);
    if (unit && out)
    {
        *out = *unit;
        WriteTexts(out);
    }
    place.stripe.lock.unlock();
    RestartAllTables();
    return unit ? 1 : 0;
}

uint32_t TrackedLiveCount()
{
    return CountLive();
}

uint32_t TrackedCopyLiveRecords(AllocUnit* out, uint32_t capacity)
{
    uint32_t live = 0;
    const auto copy = [&](const AllocUnit* unit)
    {
        if (out && live < capacity)
        {
            out[live] = *unit;
            out[live].next = out[live].prev = nullptr;
            WriteTexts(&out[live]);
        }
        live++;
    };
    StopAllTables();
    for (ThreadState* t = s_listed; t; t = t->nextListed)
        for (const AllocUnit* unit : t->recent)
            if (unit)
                copy(unit);
    for (Stripe& stripe : s_stripes)
    {
        LockGuard guard(stripe.lock);
        for (const AllocUnit* head : stripe.buckets)
            for (const AllocUnit* unit = head; unit; unit = unit->next)
                copy(unit);
    }
    RestartAllTables();
    return live;
}

uint32_t TrackedRecordBlockCount()
{
    return s_blockCount.load(std::memory_order_relaxed);
}

// Every record obtained is either live (on a chain) or free (in the store or
// a thread's cache).
uint32_t TrackedFreeRecordCount()
{
    LockGuard guard(s_storeLock);
    return s_blockCount.load(std::memory_order_relaxed) * RECORDS_PER_BLOCK - CountLive();
}

uint32_t TrackedAllocationCounter()
{
    return t_state.lastSerial;
}

void TrackedGetOwner(const char** file, int32_t* line, const char** owner)
{
    if (file)
        *file = t_trackedOwner.file;
    if (line)
        *line = t_trackedOwner.line;
    if (owner)
        *owner = t_trackedOwner.text;
}

uint32_t GetAllocationPhase()
{
    return s_phase.load(std::memory_order_relaxed);
}

uint32_t GetMemoryReportMode()
{
    return s_reportMode.load(std::memory_order_relaxed);
}

void MemoryTrackerSetSwitches(int trace, int validate, int randomFill)
{
    s_trace.store(trace, std::memory_order_relaxed);
    s_validate.store(validate, std::memory_order_relaxed);
    s_randomFill.store(randomFill, std::memory_order_relaxed);
    s_fullPath.store(trace || validate || randomFill, std::memory_order_relaxed);
}

int32_t MemStatsGetBytes(int32_t category)
{
    if (category < 0 || category >= MEMORY_CATEGORY_COUNT)
        return 0;
    return s_statBytes[category].load(std::memory_order_relaxed);
}

int32_t MemStatsGetCount(int32_t category)
{
    if (category < 0 || category >= MEMORY_CATEGORY_COUNT)
        return 0;
    return s_statCount[category].load(std::memory_order_relaxed);
}

int32_t MemStatsGetCategory()
{
    return s_statCategory.load(std::memory_order_relaxed);
}

void MemoryLogSetObserver(MemoryLogObserver observer)
{
    s_logObserver.store(observer, std::memory_order_release);
}

void TrackedSetReleaseObserver(TrackedReleaseObserver observer)
{
    s_releaseObserver.store(observer, std::memory_order_release);
}

// --- The global operators ---------------------------------------------------

void* operator new(std::size_t size, int) noexcept
{
    return OperatorAllocate(ALLOC_NEW, size, 0);
}

void* operator new[](std::size_t size, int) noexcept
{
    return OperatorAllocate(ALLOC_NEW_ARRAY, size, 0);
}

void operator delete(void* address, int) noexcept
{
    OperatorRelease(ALLOC_DELETE, address);
}

void operator delete[](void* address, int) noexcept
{
    OperatorRelease(ALLOC_DELETE_ARRAY, address);
}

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

void operator delete(void* address, std::align_val_t, const std::nothrow_t&) noexcept
{
    OperatorRelease(ALLOC_DELETE, address);
}

void operator delete[](void* address, std::align_val_t, const std::nothrow_t&) noexcept
{
    OperatorRelease(ALLOC_DELETE_ARRAY, address);
}
