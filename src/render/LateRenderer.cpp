/*
 * Queues instances in a fixed array through Add; Flush then passes them in order to one shared
 * render callback and empties the queue.
 */
#include "render/LateRenderer.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"

CLateRenderer::InstanceRenderFn CLateRenderer::s_pfnRender = nullptr;

CLateRenderer::CLateRenderer() : m_Flushing(0), m_Count(0), m_Capacity(0), m_pEntries(nullptr)
{
    TrackedArray<Entry> entries =
        TrackedNewArray<Entry>("CLateRenderer::CLateRenderer", MEMCAT_DEFAULT, CAPACITY);
    if (!entries)
    {
        LogError("CLateRenderer::CLateRenderer", "out of memory for %d entries", int(CAPACITY));
        // The capacity stays 0 here, so Add drops everything and Flush has nothing to draw.
        return;
    }
    m_pEntries = entries.release();
    m_Capacity = CAPACITY;
}

CLateRenderer::~CLateRenderer()
{
    TrackedDeleteArray("CLateRenderer::~CLateRenderer", m_pEntries);
}

void CLateRenderer::Add(CEnvInstance* instance, int32_t flag)
{
    if (m_Count >= m_Capacity)
        return;
    m_pEntries[m_Count++] = Entry{flag, instance};
}

void CLateRenderer::Flush()
{
    m_Flushing = 1;
    // The count is read again on each pass, so an instance the callback adds is drawn in this same
    // flush.
    for (int32_t i = 0; i < m_Count; ++i)
        if (s_pfnRender && m_pEntries[i].instance)
            s_pfnRender(m_pEntries[i].instance, nullptr, m_pEntries[i].flag == 0 ? 2u : 0u);
    m_Count = 0;
    m_Flushing = 0;
}
