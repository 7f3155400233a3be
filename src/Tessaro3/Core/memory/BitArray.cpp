/*
 * Creates and frees the zeroed word array behind a bit set; the constructor goes through Allocate
 * too.
 */
#include "Tessaro3/Core/memory/BitArray.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstring>

CBitArray::CBitArray(uint32_t bits)
{
    Allocate(bits);
}

CBitArray::~CBitArray()
{
    Release();
}

void CBitArray::Release()
{
    m_pBits.reset();
}

void CBitArray::Allocate(uint32_t bits)
{
    // Words already held go first, so a second Allocate loses nothing.
    Release();
    // 40 bits need ((40 - 1) >> 5) + 1 = 2 words; 0 bits leave no array.
    const uint32_t words = WordCount(bits);
    if (!words)
        return;
    m_pBits = TrackedNewArray<uint32_t>("CBitArray::Allocate", int(MEMCAT_DEFAULT), words);
    if (m_pBits)
        memset(m_pBits.get(), 0, words * sizeof(uint32_t));
}
