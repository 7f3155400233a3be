/*
 * Keeps a tree of profiling entries in which a parent points to its first child and siblings form
 * a linked list. Reset and the destructor recurse through both links, while CProfHop steps along
 * one level and descends on Enter. GetHop allocates a hop that starts at the root's first child
 * and goes back through ReleaseHop.
 */
#include "Tessaro3/Core/Profile.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/time/PlatformTime.h"

#include <cstring>

uint32_t g_ProfileFrameCounter = 0;
uint64_t g_ProfileStartStamp = 0;
CProfEntry g_ProfileRoot("TOP_OF_TREE", nullptr);

uint64_t ReadCycleCounter()
{
    // Stamps only need to be monotonic and fine-grained; the performance
    // counter serves, and tests can drive it.
    int64_t count = 0;
    QueryPerformanceCounter(&count);
    return uint64_t(count);
}

CProfEntry::CProfEntry(const char* name, CProfEntry* parent)
    : m_Name(name), m_Counters(), m_Totals(), m_StartStamp(0), m_Extra(0), m_Parent(parent),
      m_FirstChild(nullptr), m_NextSibling(nullptr), m_FrameValues()
{
    Reset();
}

CProfEntry::~CProfEntry()
{
    // Deleting the first child also deletes its later siblings through their own destructors, so
    // linked entries must come from the tracked allocator.
    if (m_FirstChild)
    {
        TrackedDelete({"profile", "CProfEntry::~CProfEntry"}, m_FirstChild);
        m_FirstChild = nullptr;
    }
    if (m_NextSibling)
    {
        TrackedDelete({"profile", "CProfEntry::~CProfEntry"}, m_NextSibling);
        m_NextSibling = nullptr;
    }
}

void CProfEntry::Reset()
{
    std::memset(m_Counters, 0, sizeof(m_Counters));
    std::memset(m_FrameValues, 0, sizeof(m_FrameValues));
    if (m_FirstChild)
        m_FirstChild->Reset();
    if (m_NextSibling)
        m_NextSibling->Reset();
    // Taken after the recursion, so a parent is stamped after its children. m_Totals and m_Extra
    // keep their values.
    m_StartStamp = ReadCycleCounter();
}

void CProfHop::Begin(CProfEntry* entry)
{
    m_Parent = entry;
    m_Current = entry ? entry->m_FirstChild : nullptr;
}

CProfEntry* CProfHop::Next()
{
    // The hop steps past the entry it returns, so a following Enter descends into the next
    // sibling, not the returned entry.
    CProfEntry* entry = m_Current;
    if (m_Current)
        m_Current = m_Current->m_NextSibling;
    return entry;
}

void CProfHop::Enter()
{
    if (m_Current && m_Current->m_FirstChild)
    {
        m_Parent = m_Current;
        m_Current = m_Current->m_FirstChild;
    }
}

CProfHop* CProfManager::GetHop()
{
    CProfHop* hop = TrackedNew<CProfHop>("CProfManager::GetHop", MEMCAT_DEFAULT).release();
    if (hop)
        hop->Begin(&g_ProfileRoot);
    return hop;
}

void CProfManager::ReleaseHop(CProfHop* hop)
{
    if (!hop)
        return;
    TrackedDelete("CProfManager::ReleaseHop", hop);
}

void ProfileReset()
{
    g_ProfileRoot.Reset();
    g_ProfileFrameCounter = 0;
    g_ProfileStartStamp = ReadCycleCounter();
}

void CountProfiledFrame()
{
    ++g_ProfileFrameCounter;
}
