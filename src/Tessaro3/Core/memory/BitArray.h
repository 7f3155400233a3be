#pragma once
// A bit set over 32-bit words. The number of bits is kept by the owner: bit b
// is bit (b AND 31) of word (b >> 5).

#include "Tessaro3/Base/MemoryTracker.h"
#include <cstdint>

class CBitArray
{
public:
    CBitArray() = default;
    explicit CBitArray(uint32_t bits);
    ~CBitArray();
    CBitArray(const CBitArray&) = delete;
    CBitArray& operator=(const CBitArray&) = delete;

    // (Re)makes the words for bits bits, all clear.
    void Allocate(uint32_t bits);

    // Words for bits bits; a bit array for no bits has none.
    static uint32_t WordCount(uint32_t bits) { return bits ? ((bits - 1) >> 5) + 1 : 0; }

    uint32_t* GetWords() const { return m_pBits.get(); }
    void Set(uint32_t bit) { m_pBits[bit >> 5] |= 1u << (bit & 31); }
    void Clear(uint32_t bit) { m_pBits[bit >> 5] &= ~(1u << (bit & 31)); }
    bool Test(uint32_t bit) const { return (m_pBits[bit >> 5] >> (bit & 31)) & 1u; }

private:
    void Release();

    TrackedArray<uint32_t> m_pBits;
};
