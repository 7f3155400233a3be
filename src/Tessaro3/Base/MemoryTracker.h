#pragma once
// Tracked allocation. Every heap allocation in the game names its owner and
// its memory category in the same expression that makes it, and hands back a
// holder that releases it through the tracked delete:
//
//     TrackedPtr<CObjective> objective = TrackedNew<CObjective>("CMission::AddObjective", MEMCAT_DEFAULT,
//     ...); TrackedArray<uint8_t> bytes = TrackedNewArray<uint8_t>("CLocale::Load", MEMCAT_DEFAULT, size);
//
// Both give null when memory is exhausted (after the failure is logged to
// "memory.log"); callers test for null. Where the engine keeps a named global
// pointer that owns its object, take it with `.release()` and free it with
// TrackedDelete("owner", pointer). The plain standard forms of new are tracked
// too (owner "??" unless declared) and throw std::bad_alloc as the language
// requires of them.

#include <cstddef>
#include <cstdint>
#include <new>

// Allocation kinds as they appear in records and log lines.
enum AllocKind : uint32_t
{
    ALLOC_UNKNOWN = 0,
    ALLOC_NEW = 1,
    ALLOC_NEW_ARRAY = 2,
    ALLOC_MALLOC = 3,
    ALLOC_CALLOC = 4,
    ALLOC_REALLOC = 5,
    ALLOC_DELETE = 6,
    ALLOC_DELETE_ARRAY = 7,
    ALLOC_FREE = 8,
};

constexpr int MEMORY_CATEGORY_COUNT = 82;

// Memory categories with a fixed meaning; the others are free for call sites.
enum MemoryCategory : int
{
    MEMCAT_DEFAULT = 9,
    MEMCAT_STRIPS = 43,
    MEMCAT_TEXTURE_LOAD = 44,
    MEMCAT_TEXTURE_BYTES = 46,
    MEMCAT_INDEX_BUFFER = 47,
    MEMCAT_VERTEX_BUFFER = 48,
    MEMCAT_SOUND_BUFFER = 49,
    MEMCAT_ALIGNED_POOL = 62,
};

// The owner the calling thread declares for its next tracked operation. It is
// set before every allocation, so it is written in place.
struct TrackedOwner
{
    const char* file;
    int32_t line;
    const char* text;
};
extern constinit thread_local TrackedOwner t_trackedOwner;

// The file and owner texts are kept by pointer until the tracker copies them
// into the block's record, which may be while the block lives: pass texts
// that outlive the block (string literals and __FILE__, as every site does).
inline void SetAllocationOwner(const char* file, int32_t line, const char* owner)
{
    t_trackedOwner = {file ? file : "??", line, owner ? owner : "??"};
}
void* TrackedAllocate(const char* file, int32_t line, const char* owner, uint32_t kind, size_t size);
void TrackedDeallocate(const char* file, int32_t line, const char* owner, uint32_t kind, void* address);
void SetAllocationPhase(uint32_t phase);
void SetMemoryReportMode(uint32_t mode);
void MemoryLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

void MemStatsClear();
void MemStatsSetCategory(int32_t category);
void MemStatsClearCategory();
void MemStatsAdd(int32_t category, int32_t bytes);

#define TRACK_OWNER(text) SetAllocationOwner(__FILE__, __LINE__, text)

// The category forms every allocation site uses. They are noexcept so that a
// new-expression that gets null skips the constructor and yields null.
void* operator new(std::size_t size, int category) noexcept;
void* operator new[](std::size_t size, int category) noexcept;
void operator delete(void* address, int category) noexcept;
void operator delete[](void* address, int category) noexcept;

// Placement construction into a block a pool already holds: records nothing.
inline void* operator new(std::size_t, int, void* address) noexcept
{
    return address;
}
inline void operator delete(void*, int, void*) noexcept {}

// Where a tracked allocation or release is made: the owner text and the
// caller's source position, taken implicitly from a string literal. Where the
// engine records a file text of its own in place of the source file name
// ("MemBuffers"), the site is written {"MemBuffers", "Owner::Text"}.
struct TrackedSite
{
    const char* owner;
    const char* file;
    int32_t line;
    // The built-ins, not std::source_location: clang 14 (the fuzz build) has
    // no std::source_location with the standard library it is given here.
    TrackedSite(const char* ownerText, int atLine = __builtin_LINE(),
                const char* atFile = __builtin_FILE()) noexcept
        : owner(ownerText), file(atFile), line(int32_t(atLine))
    {
    }
    TrackedSite(const char* fileText, const char* ownerText, int atLine = __builtin_LINE()) noexcept
        : owner(ownerText), file(fileText), line(int32_t(atLine))
    {
    }
};

// RAII holders whose release goes through the tracked delete with their owner named.
template <class T> struct TrackedDeleter
{
    const char* owner = "TrackedDeleter";
    void operator()(T* p) const noexcept
    {
        if (p)
        {
            SetAllocationOwner(__FILE__, __LINE__, owner);
            delete p;
        }
    }
};
template <class T> struct TrackedDeleter<T[]>
{
    const char* owner = "TrackedDeleter";
    void operator()(T* p) const noexcept
    {
        if (p)
        {
            SetAllocationOwner(__FILE__, __LINE__, owner);
            delete[] p;
        }
    }
};

// The owning holder: the part of std::unique_ptr the game uses (get, release,
// reset, ->, *, [] for arrays, tests against null, moves), without the weight
// of <memory> in every file that allocates.
template <class T, class Element> class TrackedHolder
{
public:
    TrackedHolder() noexcept = default;
    TrackedHolder(decltype(nullptr)) noexcept {}
    TrackedHolder(Element* pointer, TrackedDeleter<T> deleter) noexcept
        : m_pointer(pointer), m_deleter(deleter)
    {
    }
    TrackedHolder(TrackedHolder&& other) noexcept : m_pointer(other.release()), m_deleter(other.m_deleter) {}
    TrackedHolder& operator=(TrackedHolder&& other) noexcept
    {
        if (this != &other)
        {
            reset(other.release());
            m_deleter = other.m_deleter;
        }
        return *this;
    }
    TrackedHolder& operator=(decltype(nullptr)) noexcept
    {
        reset();
        return *this;
    }
    TrackedHolder(const TrackedHolder&) = delete;
    TrackedHolder& operator=(const TrackedHolder&) = delete;
    ~TrackedHolder() { reset(); }

    Element* get() const noexcept { return m_pointer; }
    Element* release() noexcept
    {
        Element* pointer = m_pointer;
        m_pointer = nullptr;
        return pointer;
    }
    void reset(Element* pointer = nullptr) noexcept
    {
        Element* old = m_pointer;
        m_pointer = pointer;
        if (old)
            m_deleter(old);
    }
    explicit operator bool() const noexcept { return m_pointer != nullptr; }
    Element* operator->() const noexcept { return m_pointer; }
    Element& operator*() const noexcept { return *m_pointer; }
    Element& operator[](size_t index) const noexcept { return m_pointer[index]; }
    friend bool operator==(const TrackedHolder& holder, decltype(nullptr)) noexcept
    {
        return !holder.m_pointer;
    }

private:
    Element* m_pointer = nullptr;
    TrackedDeleter<T> m_deleter;
};
template <class T> using TrackedPtr = TrackedHolder<T, T>;
template <class T> using TrackedArray = TrackedHolder<T[], T>;

// One object of T made under the site's owner and category; null when memory is exhausted.
template <class T, class... Args> TrackedPtr<T> TrackedNew(TrackedSite site, int category, Args&&... args)
{
    SetAllocationOwner(site.file, site.line, site.owner);
    T* object = new (category) T(static_cast<Args&&>(args)...);
    return TrackedPtr<T>(object, TrackedDeleter<T>{site.owner});
}

// `count` value-initialised elements of T; null when memory is exhausted.
template <class T> TrackedArray<T> TrackedNewArray(TrackedSite site, int category, size_t count)
{
    SetAllocationOwner(site.file, site.line, site.owner);
    T* elements = new (category) T[count]();
    return TrackedArray<T>(elements, TrackedDeleter<T[]>{site.owner});
}

// Release of an object or array owned by a named global pointer; clears the pointer.
template <class T> void TrackedDelete(TrackedSite site, T*& object) noexcept
{
    if (object)
    {
        SetAllocationOwner(site.file, site.line, site.owner);
        delete object;
        object = nullptr;
    }
}
template <class T> void TrackedDeleteArray(TrackedSite site, T*& elements) noexcept
{
    if (elements)
    {
        SetAllocationOwner(site.file, site.line, site.owner);
        delete[] elements;
        elements = nullptr;
    }
}

// Standard-container allocator that declares its owner before each allocation
// and release, so container storage shows up under a real name in the tracker.
template <class T> struct OwnedAllocator
{
    using value_type = T;
    const char* owner = "OwnedAllocator";

    OwnedAllocator() noexcept = default;
    explicit OwnedAllocator(const char* ownerText) noexcept : owner(ownerText) {}
    template <class U> OwnedAllocator(const OwnedAllocator<U>& other) noexcept : owner(other.owner) {}

    T* allocate(std::size_t n)
    {
        SetAllocationOwner(__FILE__, __LINE__, owner);
        void* p = ::operator new(n * sizeof(T), int(MEMCAT_DEFAULT));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept
    {
        SetAllocationOwner(__FILE__, __LINE__, owner);
        ::operator delete(static_cast<void*>(p));
    }
    template <class U> bool operator==(const OwnedAllocator<U>&) const noexcept { return true; }
};

// ---------------------------------------------------------------------------
// Inspection of the tracker, for tests and diagnostics only: the game itself
// never calls anything below this line.

// One record per live block (the tracker's own copy is handed out by value).
struct AllocUnit
{
    size_t reportedSize; // bytes asked for, 0 taken as 1
    size_t actualSize;   // equal to reportedSize: no guard bytes are added
    void* actualAddress;
    void* reportedAddress;
    char sourceFile[40]; // file name without folders, at most 39 characters
    char owner[40];      // at most 39 characters
    int32_t line;
    uint32_t kind;   // AllocKind
    uint32_t serial; // allocation counter at the request
    uint32_t phase;  // SetAllocationPhase at the request
    AllocUnit* next; // hash chain
    AllocUnit* prev;
};

// 1 and a copy of the record when the address is a live tracked block, else 0.
int TrackedFindRecord(const void* address, AllocUnit* out);
uint32_t TrackedLiveCount();
// Blocks of 256 records obtained, and records on the free list.
uint32_t TrackedRecordBlockCount();
uint32_t TrackedFreeRecordCount();
// The serial of the calling thread's latest request. Serials are unique and
// rise on each thread; threads take them in runs, so they interleave.
uint32_t TrackedAllocationCounter();
// The owner the next tracked operation of the calling thread will be recorded with.
void TrackedGetOwner(const char** file, int32_t* line, const char** owner);
uint32_t GetAllocationPhase();
uint32_t GetMemoryReportMode();
// The tracker's diagnostic switches, all off in the game.
void MemoryTrackerSetSwitches(int trace, int validate, int randomFill);

int32_t MemStatsGetBytes(int32_t category);
int32_t MemStatsGetCount(int32_t category);
int32_t MemStatsGetCategory();

// Observers may run on several allocating threads at once: they must not allocate or log.
// The log observer sees every line written to "memory.log" (without "\r\n");
// the release observer sees each block just before it goes back to the C library.
using MemoryLogObserver = void (*)(const char* line);
using TrackedReleaseObserver = void (*)(const void* block, size_t size);
void MemoryLogSetObserver(MemoryLogObserver observer);
void TrackedSetReleaseObserver(TrackedReleaseObserver observer);
