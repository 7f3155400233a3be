#pragma once
// A fixed pool of repeller records; the level shut-down empties it.

#include <cstdint>

struct RepellerRecord
{
    // Bit 0: active.
    int32_t flags = 0;
};

class CRepellerManager
{
public:
    // With 0 repellers the manager holds no array; a failed allocation leaves
    // the capacity 0.
    explicit CRepellerManager(int32_t count);
    virtual ~CRepellerManager();
    CRepellerManager(const CRepellerManager&) = delete;
    CRepellerManager& operator=(const CRepellerManager&) = delete;

    // Clears the active bit of the records in use; count 0.
    void Clear();

    int32_t GetCount() const { return m_Count; }
    int32_t GetCapacity() const { return m_Capacity; }
    RepellerRecord* GetRecord(int32_t index) const
    {
        return (m_pRecords && index >= 0 && index < m_Capacity) ? &m_pRecords[index] : nullptr;
    }

private:
    int32_t m_Count;
    int32_t m_Capacity;
    RepellerRecord* m_pRecords;
};

extern CRepellerManager* g_pRepellerManager;
