#pragma once
// The profiler tree: named entries under one root, "TOP_OF_TREE", walked by
// the overlay with a hop iterator.

#include <cstdint>

class CProfEntry
{
public:
    CProfEntry(const char* name, CProfEntry* parent);
    ~CProfEntry();
    CProfEntry(const CProfEntry&) = delete;
    CProfEntry& operator=(const CProfEntry&) = delete;

    // Clears this entry's counters, then those of its whole subtree and of the
    // siblings after it, stamping each with the cycle counter.
    void Reset();

    const char* m_Name;
    uint32_t m_Counters[10];
    uint32_t m_Totals[4];
    uint64_t m_StartStamp;
    uint32_t m_Extra;
    CProfEntry* m_Parent;
    CProfEntry* m_FirstChild;
    CProfEntry* m_NextSibling;
    uint32_t m_FrameValues[3];
};

class CProfHop
{
public:
    void Begin(CProfEntry* entry);
    int32_t IsDone() const { return m_Current == nullptr; }
    CProfEntry* Next();
    int32_t HasNext() const { return m_Current && m_Current->m_NextSibling; }
    void Enter();

    CProfEntry* m_Parent = nullptr;
    CProfEntry* m_Current = nullptr;
};

class CProfManager
{
public:
    // A hop begun on the root; null when it cannot be allocated.
    static CProfHop* GetHop();
    static void ReleaseHop(CProfHop* hop);
};

extern CProfEntry g_ProfileRoot;
extern uint32_t g_ProfileFrameCounter;
extern uint64_t g_ProfileStartStamp;

uint64_t ReadCycleCounter();
void ProfileReset();
void CountProfiledFrame();
