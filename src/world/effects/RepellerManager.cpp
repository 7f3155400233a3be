/*
 * Owns one array of records from construction to destruction; clearing it keeps the memory.
 */
#include "world/effects/RepellerManager.h"

#include "Tessaro3/Base/MemoryTracker.h"

CRepellerManager::CRepellerManager(int32_t count) : m_Count(0), m_Capacity(0), m_pRecords(nullptr)
{
    if (count <= 0)
        return;
    TrackedArray<RepellerRecord> records =
        TrackedNewArray<RepellerRecord>("CRepellerManager::CRepellerManager", MEMCAT_DEFAULT, count);
    if (!records)
        return;
    m_pRecords = records.release();
    // Set only once the allocation has succeeded, so a non-zero capacity means there is an array.
    m_Capacity = count;
}

CRepellerManager::~CRepellerManager()
{
    TrackedDeleteArray("CRepellerManager::~CRepellerManager", m_pRecords);
}

void CRepellerManager::Clear()
{
    // Flag bits other than bit 0 survive.
    for (int32_t i = 0; i < m_Count && i < m_Capacity; ++i)
        m_pRecords[i].flags &= ~1;
    m_Count = 0;
}
