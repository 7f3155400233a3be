#pragma once
// The tracked allocator's live blocks at one moment, counted by where they
// were made: the owner the allocation declared and its source position. Two
// counts taken around some work show what the work left behind, and whose it
// is. The count keeps its records outside the tracked heap, so that holding
// it adds no live block of its own.
//
// Blocks whose owner was never declared ("??") are left out: every block of
// the game names its owner, and the undeclared ones are the libraries' (the
// GL driver compiles and keeps a variant of its draw code for each new
// combination of states a frame happens to use).

#include "Tessaro3/Base/TrackedRecords.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

class LiveBlocks
{
public:
    LiveBlocks()
    {
        uint32_t live = TrackedLiveCount();
        for (;;)
        {
            // More blocks may come while the copy is made (other threads allocate).
            m_capacity = live + 256;
            m_records = static_cast<AllocUnit*>(std::malloc(sizeof(AllocUnit) * m_capacity));
            live = TrackedCopyLiveRecords(m_records, m_capacity);
            if (live <= m_capacity)
                break;
            std::free(m_records);
        }
        m_count = 0;
        for (uint32_t i = 0; i < live; ++i)
            if (std::strcmp(m_records[i].owner, "??") != 0)
                m_records[m_count++] = m_records[i];
        std::sort(m_records, m_records + m_count, Before);
    }
    ~LiveBlocks() { std::free(m_records); }
    LiveBlocks(const LiveBlocks&) = delete;
    LiveBlocks& operator=(const LiveBlocks&) = delete;

    // The places whose count of live blocks differs in `later`, a line each
    // with the change ("+2 x owner (file:line)"); empty when none does.
    std::string Changes(const LiveBlocks& later) const
    {
        std::string text;
        uint32_t i = 0, j = 0;
        while (i < m_count || j < later.m_count)
        {
            const AllocUnit& place = i == m_count                               ? later.m_records[j]
                                     : j == later.m_count                       ? m_records[i]
                                     : Before(later.m_records[j], m_records[i]) ? later.m_records[j]
                                                                                : m_records[i];
            int32_t change = 0;
            for (; i < m_count && Same(m_records[i], place); ++i)
                --change;
            for (; j < later.m_count && Same(later.m_records[j], place); ++j)
                ++change;
            if (change)
                text += (change > 0 ? "+" : "") + std::to_string(change) + " x " + place.owner + " (" +
                        place.sourceFile + ":" + std::to_string(place.line) + ")\n";
        }
        return text;
    }

private:
    static int Compare(const AllocUnit& a, const AllocUnit& b)
    {
        if (int order = std::strcmp(a.owner, b.owner))
            return order;
        if (int order = std::strcmp(a.sourceFile, b.sourceFile))
            return order;
        return a.line < b.line ? -1 : a.line > b.line ? 1 : 0;
    }
    static bool Before(const AllocUnit& a, const AllocUnit& b) { return Compare(a, b) < 0; }
    static bool Same(const AllocUnit& a, const AllocUnit& b) { return Compare(a, b) == 0; }

    AllocUnit* m_records = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
};
