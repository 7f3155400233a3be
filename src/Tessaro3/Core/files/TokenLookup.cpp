/*
 * Keeps key and value entries in an array of fixed capacity and finds them by binary search. Add
 * only appends and marks the table unsorted; the next Find sorts it first. Sorting moves entries,
 * so an index or entry pointer taken earlier may then mean another entry.
 */
#include "Tessaro3/Core/files/TokenLookup.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <cstdlib>

namespace
{
int CompareKeys(const void* a, const void* b)
{
    uint32_t ka = static_cast<const TokenEntry*>(a)->key;
    uint32_t kb = static_cast<const TokenEntry*>(b)->key;
    // Compared rather than subtracted: 0xFFFFFFFF minus 1 read as a signed number is -2, which
    // would put the larger key first.
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}
} // namespace

CTokenLookup::~CTokenLookup()
{
    Destroy();
}

void CTokenLookup::Create(int32_t capacity)
{
    Destroy();
    if (capacity <= 0)
        return;
    m_entries = TrackedNewArray<TokenEntry>("CTokenLookup::Create", MEMCAT_DEFAULT, size_t(capacity));
    // A failed allocation leaves the capacity at 0, so Add refuses entries instead of writing
    // through null.
    m_capacity = m_entries ? capacity : 0;
}

int CTokenLookup::Add(int32_t value, uint32_t key, int32_t extra)
{
    if (m_count >= m_capacity)
        return 0;
    m_entries[m_count++] = TokenEntry{key, value, extra};
    m_sorted = 0;
    return 1;
}

const TokenEntry* CTokenLookup::GetEntry(int32_t index) const
{
    return (index >= 0 && index < m_count) ? &m_entries[index] : nullptr;
}

// qsort gives no order among equal keys, so with duplicates Find may return any one of them.
void CTokenLookup::Sort()
{
    if (m_count > 1)
        qsort(m_entries.get(), size_t(m_count), sizeof(TokenEntry), CompareKeys);
    m_sorted = 1;
}

int32_t CTokenLookup::Find(uint32_t key)
{
    if (!m_sorted)
        Sort();
    if (m_count <= 0)
        return -1;
    int32_t low = 0;
    int32_t high = m_count - 1;
    // Both ends are tested on each turn, so the key can only lie strictly between them. With keys
    // 2, 5, 7, 9, 12 and 9 wanted, the middle is index 2 (7), low becomes 2, and the one entry
    // left between 2 and 4 is index 3.
    for (;;)
    {
        if (m_entries[low].key == key)
            return low;
        if (m_entries[high].key == key)
            return high;
        if (high - low <= 2)
        {
            // Only the one entry between the ends is left to look at, if any.
            if (low + 1 < high && m_entries[low + 1].key == key)
                return low + 1;
            return -1;
        }
        int32_t mid = low + (high - low) / 2;
        if (m_entries[mid].key == key)
            return mid;
        if (key < m_entries[mid].key)
            high = mid;
        else
            low = mid;
    }
}

int32_t CTokenLookup::FindByName(const char* name)
{
    return Find(HashStringNoCase(name));
}

void CTokenLookup::Destroy()
{
    m_entries.reset();
    m_sorted = 0;
    m_capacity = 0;
    m_count = 0;
}
