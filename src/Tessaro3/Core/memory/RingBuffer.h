#pragma once
// A ring of variable-size records carved out of a linear buffer. When a new
// record does not fit, the oldest records are reclaimed (strictly in order of
// age), so short-lived data of varying size recycles without fragmentation.

#include <cstdint>

class CLinearBuffer;

class CRingBuffer
{
public:
    // Receives a reclaimed record's data so its owner can drop what refers to it.
    using ReleaseCallback = void (*)(void* data, int32_t size);
    using VisitFunction = void (*)(void* data, int32_t size, void* user);

    enum
    {
        HEADER_SIZE = 8,
    };

    CRingBuffer() = default;
    ~CRingBuffer();
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    // The ring's block is carved out of the parent, which keeps it. Without room
    // (or for a ring under 16 bytes) the failure is reported and the ring has no block.
    void CreateInside(CLinearBuffer* parent, int32_t size);
    // Empties the ring and clears the release callback.
    void Reset();
    // The record's data address. Null (reported) only for a request that no ring
    // of this size can hold, or when the ring has no block.
    void* Alloc(int32_t count);
    // Reclaims the oldest records until a free run longer than need starts at the
    // write offset.
    void FreeOldest(int32_t need);
    // Visits the allocated records, oldest first. A null function visits nothing.
    void ForEach(VisitFunction function, void* user);

    void SetReleaseCallback(ReleaseCallback callback) { m_releaseCallback = callback; }

    int32_t GetSize() const { return m_size; }
    uint8_t* GetBlock() const { return m_block; }
    int32_t GetCount() const { return m_count; }
    int32_t GetOldest() const { return m_oldest; }
    int32_t GetNewestEnd() const { return m_newestEnd; }
    int32_t GetWrite() const { return m_write; }
    int32_t GetLimit() const { return m_limit; }
    // 1 while the four bytes after the block still read "RBUF".
    int GuardIntact() const;

private:
    void WriteHeader(int32_t offset, const char* tag, int32_t length);
    int32_t ReadLength(int32_t offset) const;
    bool IsTag(int32_t offset, const char* tag) const;
    // Reclaims the record at the end of the free run.
    void ReleaseAtLimit();

    int32_t m_size = 0;
    uint8_t* m_block = nullptr;
    int32_t m_notOwned = 0;
    int32_t m_count = 0;
    int32_t m_oldest = 0;
    int32_t m_newestEnd = 0;
    int32_t m_write = 0;
    int32_t m_limit = 0;
    ReleaseCallback m_releaseCallback = nullptr;
};
