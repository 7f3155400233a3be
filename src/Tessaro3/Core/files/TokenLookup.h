#pragma once
// A table from 32-bit keys (usually case-blind name hashes) to values, sorted
// by key on first look-up and searched by halving.

#include "Tessaro3/Base/MemoryTracker.h"
#include <cstdint>

struct TokenEntry
{
    uint32_t key;
    int32_t value;
    int32_t extra;
};

class CTokenLookup
{
public:
    CTokenLookup() = default;
    ~CTokenLookup();

    CTokenLookup(const CTokenLookup&) = delete;
    CTokenLookup& operator=(const CTokenLookup&) = delete;

    // Room for capacity entries, all zero; any earlier table is freed.
    void Create(int32_t capacity);
    // 1, or 0 (nothing stored) when the table is full.
    int Add(int32_t value, uint32_t key, int32_t extra);
    // Null outside the entries held.
    const TokenEntry* GetEntry(int32_t index) const;
    void Sort();
    // The index of an entry with the key, or -1.
    int32_t Find(uint32_t key);
    int32_t FindByName(const char* name);
    void Destroy();

    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }

private:
    int32_t m_sorted = 0;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    TrackedArray<TokenEntry> m_entries;
};
