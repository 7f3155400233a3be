#pragma once
// The bump arena the order table's items are cut from: emptied for every view,
// so queuing an item costs one bump and nothing is freed item by item.

#include <cstddef>
#include <cstdint>

class CLinearBuffer;

class CItemArena
{
public:
    // Every item starts on this boundary: items hold pointers and the
    // build is 64-bit.
    static constexpr int32_t ITEM_ALIGNMENT = 8;

    // Records the size; the memory comes with Init.
    explicit CItemArena(int32_t size);
    CItemArena(const CItemArena&) = delete;
    CItemArena& operator=(const CItemArena&) = delete;

    // Takes the bytes from the pool (the Global Heap when null); 1.
    int32_t Init(CLinearBuffer* pool);
    // The next n bytes (rounded up to the item alignment), or null when they
    // do not fit; nothing is reported.
    void* Alloc(int32_t n)
    {
        const int64_t rounded = (int64_t(n) + ITEM_ALIGNMENT - 1) & ~int64_t(ITEM_ALIGNMENT - 1);
        if (!m_pStart || n < 0 || rounded > m_pEnd - m_pNext)
            return nullptr;
        uint8_t* item = m_pNext;
        m_pNext += rounded;
        return item;
    }
    void Reset() { m_pNext = m_pStart; }
    // Forgets the memory (the pool owns it).
    void Release();

    int32_t GetSize() const { return m_Size; }
    int32_t GetUsed() const { return int32_t(m_pNext - m_pStart); }

private:
    CLinearBuffer* m_pPool;
    int32_t m_Size;
    uint8_t* m_pStart;
    uint8_t* m_pEnd;
    uint8_t* m_pNext;
};
