#pragma once
// The depth order table of transparent items and the arena their items come
// from for one frame.

#include <cstdint>

class CRenderDevice;
class CCamera;
class CLights;
class CLinearBuffer;

class CItemArena
{
public:
    explicit CItemArena(int32_t size);
    ~CItemArena();
    CItemArena(const CItemArena&) = delete;
    CItemArena& operator=(const CItemArena&) = delete;

    // Takes the arena's memory from a linear buffer, or from the heap for none.
    void Init(CLinearBuffer* buffer);
    void Reset();
};

class COrderTable
{
public:
    COrderTable(int32_t buckets, CRenderDevice* device, CCamera* camera, CLights* lights);
    ~COrderTable();
    COrderTable(const COrderTable&) = delete;
    COrderTable& operator=(const COrderTable&) = delete;

    // Takes the bucket heads from a linear buffer, or from the heap for none.
    void Init(CLinearBuffer* buffer);
    void Clear();
    int32_t GetBucketCount() const { return m_Buckets; }

private:
    int32_t m_Buckets;
};
