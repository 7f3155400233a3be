#pragma once
// A pool of one element type. The many small objects of a level are handed out
// by an index increment from one array built (and constructed) in advance, and
// released as one block when the level ends; once the array is used up, requests
// are served by single allocations. An element of the array is never handed out
// twice and never given back on its own: the slot stays used until FreeHeap.

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstddef>
#include <cstdint>

// What AllocateHeap needs to make a pool's heap.
struct FastAllocatorHeapInfo
{
    const char* name;  // matched against the pool-size text
    int32_t count;     // elements, when the text gives no other count
    int32_t category;  // memory category of the heap
    char** cursor;     // pool-size text cursor, or null
    int32_t alignment; // 0, or a power of two (16 in practice) up to 128
};

// Reads one pool's line of a pool-size text at the cursor: a word, and when it is
// the pool's name (letter case counts) or "UNKNOWN_RELEASE", the count after it,
// which replaces *count. Any other word is consumed and *count is kept.
void FastAllocatorReadPoolSize(char** cursor, const char* poolName, int32_t* count);

// Element types that own data give it back when a single element is deleted
// (the heap's elements are released by their destructors when the heap goes).
// Specialise with a Run that calls the type's release operation.
template <class T> struct FastAllocatorRelease
{
    static void Run(T*) {}
};

// Owner texts of a pool's allocations in the memory log. Element types name
// themselves with FAST_ALLOCATOR_OWNER_TEXTS(class, CEnvObject); others log the
// generic texts.
template <class T> struct FastAllocatorOwnerTexts
{
    static constexpr const char* New = "CFastAllocator<T>::New";
    static constexpr const char* NewArray = "CFastAllocator<T>::NewArray";
    static constexpr const char* AllocateHeap = "CFastAllocator<T>::AllocateHeap";
    static constexpr const char* AllocateAligned = "CFastAllocator<T>::AllocateAligned";
    static constexpr const char* FreeAlignedBlock = "CFastAllocator<T>::FreeAlignedBlock";
    static constexpr const char* FreeHeap = "CFastAllocator<T>::FreeHeap";
    static constexpr const char* Delete = "CFastAllocator<T>::Delete";
    static constexpr const char* DeleteArray = "CFastAllocator<T>::DeleteArray";
};

#define FAST_ALLOCATOR_OWNER_TEXTS(keyword, type)                                                            \
    template <> struct FastAllocatorOwnerTexts<type>                                                         \
    {                                                                                                        \
        static constexpr const char* New = "CFastAllocator<" #keyword " " #type ">::New";                    \
        static constexpr const char* NewArray = "CFastAllocator<" #keyword " " #type ">::NewArray";          \
        static constexpr const char* AllocateHeap = "CFastAllocator<" #keyword " " #type ">::AllocateHeap";  \
        static constexpr const char* AllocateAligned =                                                       \
            "CFastAllocator<" #keyword " " #type ">::AllocateAligned";                                       \
        static constexpr const char* FreeAlignedBlock =                                                      \
            "CFastAllocator<" #keyword " " #type ">::FreeAlignedBlock";                                      \
        static constexpr const char* FreeHeap = "CFastAllocator<" #keyword " " #type ">::FreeHeap";          \
        static constexpr const char* Delete = "CFastAllocator<" #keyword " " #type ">::Delete";              \
        static constexpr const char* DeleteArray = "CFastAllocator<" #keyword " " #type ">::DeleteArray";    \
    }

template <class T> class CFastAllocator
{
public:
    using Texts = FastAllocatorOwnerTexts<T>;

    // Global pools are plain data (category 9) before the program's entry runs.
    constexpr CFastAllocator() = default;
    ~CFastAllocator()
    {
        if (m_heap)
            FreeHeap();
    }
    CFastAllocator(const CFastAllocator&) = delete;
    CFastAllocator& operator=(const CFastAllocator&) = delete;

    // 1 on success (also for a count of 0 or less, which makes no heap); 0 when
    // the heap could not be obtained: the pool then serves every request alone.
    int AllocateHeap(FastAllocatorHeapInfo info)
    {
        if (info.cursor)
            FastAllocatorReadPoolSize(info.cursor, info.name, &info.count);
        // The old heap goes with the alignment it was made with.
        if (m_heap)
            FreeHeap();
        m_alignment = info.alignment;
        m_capacity = info.count;
        m_category = info.category;
        m_next = 0;
        m_overflow = 0;
        if (info.count <= 0)
            return 1;
        if (m_alignment)
        {
            AllocateAligned(info.count, &m_heap, info.category);
            return m_heap != nullptr;
        }
        m_heap = TrackedNewArray<T>(Texts::AllocateHeap, int(info.category), size_t(info.count)).release();
        return m_heap != nullptr;
    }

    void FreeHeap()
    {
        if (m_alignment)
            FreeAlignedBlock(m_capacity, &m_heap);
        else
            TrackedDeleteArray(Texts::FreeHeap, m_heap);
        m_capacity = 0;
        m_next = 0;
        m_overflow = 0;
        m_heap = nullptr;
        m_bypass = 0;
        m_mode = 0;
        m_alignment = 0;
        m_mode1Count = 0;
        m_category = MEMCAT_DEFAULT;
    }

    // Makes count default-constructed elements in one block, element 0 on the
    // pool's alignment. The byte before element 0 holds its distance from the
    // block's start (a full alignment when the block was aligned already), so
    // FreeAlignedBlock finds the block again. *out is null when it failed.
    void AllocateAligned(int32_t count, T** out, int32_t category)
    {
        *out = nullptr;
        const size_t alignment = EffectiveAlignment();
        if (count <= 0 || alignment == 0)
            return;
        SetAllocationOwner(__FILE__, __LINE__, Texts::AllocateAligned);
        uint8_t* raw =
            static_cast<uint8_t*>(::operator new[](size_t(count) * sizeof(T) + alignment, int(category)));
        if (!raw)
            return;
        const size_t distance = alignment - (reinterpret_cast<uintptr_t>(raw) % alignment);
        uint8_t* first = raw + distance;
        first[-1] = uint8_t(distance);
        T* elements = reinterpret_cast<T*>(first);
        for (int32_t i = 0; i < count; i++)
            new (int(category), static_cast<void*>(elements + i)) T;
        *out = elements;
    }

    void FreeAlignedBlock(int32_t count, T** pointer)
    {
        T* elements = *pointer;
        if (!elements)
            return;
        for (int32_t i = 0; i < count; i++)
            elements[i].~T();
        uint8_t* first = reinterpret_cast<uint8_t*>(elements);
        uint8_t* raw = first - first[-1];
        SetAllocationOwner(__FILE__, __LINE__, Texts::FreeAlignedBlock);
        ::operator delete[](raw);
        *pointer = nullptr;
    }

    // Null only when memory is exhausted.
    T* New()
    {
        if (m_mode == 1)
        {
            m_mode1Count++;
            return NewSingle(1);
        }
        if (m_next < m_capacity && !m_bypass && m_heap)
            return &m_heap[m_next++];
        m_overflow++;
        return NewSingle(1);
    }

    T* NewArray(int32_t count)
    {
        if (count <= 0)
            return nullptr;
        if (m_mode == 1)
        {
            m_mode1Count += count;
            return NewSingle(count);
        }
        if (int64_t(m_next) + count <= m_capacity && !m_bypass && m_heap)
        {
            T* elements = &m_heap[m_next];
            m_next += count;
            return elements;
        }
        m_overflow += count;
        return NewSingle(count);
    }

    void Delete(T** pointer)
    {
        T* element = *pointer;
        if (!element)
            return;
        FastAllocatorRelease<T>::Run(element);
        if (!InUsedHeap(element, 1))
        {
            if (SinglesAligned())
                FreeAlignedBlock(1, &element);
            else
                TrackedDelete(Texts::Delete, element);
        }
        *pointer = nullptr;
    }

    void DeleteArray(T** pointer, int32_t count)
    {
        T* elements = *pointer;
        if (!elements)
            return;
        if (!InUsedHeap(elements, count))
        {
            if (SinglesAligned())
                FreeAlignedBlock(count, &elements);
            else
                TrackedDeleteArray(Texts::DeleteArray, elements);
        }
        *pointer = nullptr;
    }

    // Mode 1 serves every request with a single allocation (the environment reader
    // uses it for data that must outlive the level's heap).
    void SetMode(int32_t mode) { m_mode = mode; }
    void SetBypass(int32_t bypass) { m_bypass = bypass; }

    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetNext() const { return m_next; }
    int32_t GetOverflowCount() const { return m_overflow; }
    int32_t GetCategory() const { return m_category; }
    T* GetHeap() const { return m_heap; }
    int32_t GetBypass() const { return m_bypass; }
    int32_t GetMode() const { return m_mode; }
    int32_t GetAlignment() const { return m_alignment; }
    int32_t GetMode1Count() const { return m_mode1Count; }

private:
    // The distance byte holds at most 255, so alignments stop at 128; an element
    // type that needs more than the pool's alignment gets its own.
    size_t EffectiveAlignment() const
    {
        size_t alignment = size_t(m_alignment);
        if (alignment == 0 || alignment > 128 || (alignment & (alignment - 1)))
            return 0;
        return alignment < alignof(T) ? alignof(T) : alignment;
    }

    // Alignments the tracked operators give anyway take the plain form, so a
    // single element is freed the same way whatever alignment the pool has
    // by then (a heap made again may have another).
    bool SinglesAligned() const { return EffectiveAlignment() > alignof(std::max_align_t); }

    T* NewSingle(int32_t count)
    {
        if (SinglesAligned())
        {
            T* element = nullptr;
            AllocateAligned(count, &element, MEMCAT_ALIGNED_POOL);
            return element;
        }
        if (count == 1)
            return TrackedNew<T>(Texts::New, int(m_category)).release();
        return TrackedNewArray<T>(Texts::NewArray, int(m_category), size_t(count)).release();
    }

    bool InUsedHeap(const T* elements, int32_t count) const
    {
        if (!m_heap)
            return false;
        const uintptr_t first = reinterpret_cast<uintptr_t>(m_heap);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_heap + m_next);
        const uintptr_t p = reinterpret_cast<uintptr_t>(elements);
        return p >= first && p + uintptr_t(count) * sizeof(T) <= end;
    }

    int32_t m_capacity = 0;
    int32_t m_next = 0;
    int32_t m_overflow = 0;
    int32_t m_category = MEMCAT_DEFAULT;
    T* m_heap = nullptr;
    int32_t m_bypass = 0;
    int32_t m_mode = 0;
    int32_t m_alignment = 0;
    int32_t m_mode1Count = 0;
};
