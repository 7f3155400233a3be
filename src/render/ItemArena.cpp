/*
 * Gives the bump arena its block from a pool and lets go of it again.
 */
#include "render/ItemArena.h"

#include "Tessaro3/Core/memory/LinearBuffer.h"

CItemArena::CItemArena(int32_t size)
    : m_pPool(nullptr), m_Size(size > 0 ? size : 0), m_pStart(nullptr), m_pEnd(nullptr), m_pNext(nullptr)
{
}

int32_t CItemArena::Init(CLinearBuffer* pool)
{
    m_pPool = pool ? pool : g_pGlobalHeap;
    // With no pool, or when its Alloc yields null, all three pointers stay null and
    // CItemArena::Alloc refuses every request.
    m_pStart = m_pPool ? static_cast<uint8_t*>(m_pPool->Alloc(m_Size, ITEM_ALIGNMENT)) : nullptr;
    m_pEnd = m_pStart ? m_pStart + m_Size : nullptr;
    m_pNext = m_pStart;
    return 1;
}

void CItemArena::Release()
{
    m_pPool = nullptr;
    m_pStart = m_pEnd = m_pNext = nullptr;
}
