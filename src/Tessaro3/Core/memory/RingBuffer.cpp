#include "Tessaro3/Core/memory/RingBuffer.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr uint8_t kGuard[4] = {'R', 'B', 'U', 'F'};
const char* const kAllocated = "AREC";
const char* const kFree = "FREC";
} // namespace

CRingBuffer::~CRingBuffer()
{
    if (m_block && !m_notOwned)
    {
        TrackedDeleteArray({"MemBuffers", "CRingBuffer::~CRingBuffer"}, m_block);
    }
}

void CRingBuffer::CreateInside(CLinearBuffer* parent, int32_t size)
{
    m_block = nullptr;
    m_notOwned = 1;
    m_size = 0;
    // A ring needs room for at least one record header and the free run's.
    if (size < 16)
    {
        ReportError("CRingBuffer::CreateInside() failed. A ring of %i bytes is too small", int(size));
        Reset();
        return;
    }
    // Records start 8 bytes into 16-byte steps and hold pointers: the block
    // starts on 8 bytes, where the parent carves on 4 (4 bytes more taken).
    uint8_t* block = parent ? parent->CarveBlock(size + 4) : nullptr;
    if (block && reinterpret_cast<uintptr_t>(block) % 8 != 0)
        block += 4;
    if (block)
    {
        m_block = block;
        m_size = size;
        memcpy(m_block + size, kGuard, sizeof(kGuard));
    }
    Reset();
}

void CRingBuffer::WriteHeader(int32_t offset, const char* tag, int32_t length)
{
    memcpy(m_block + offset, tag, 4);
    StoreLE32(m_block + offset + 4, uint32_t(length));
}

int32_t CRingBuffer::ReadLength(int32_t offset) const
{
    return LoadLES32(m_block + offset + 4);
}

bool CRingBuffer::IsTag(int32_t offset, const char* tag) const
{
    return offset >= 0 && offset + HEADER_SIZE <= m_size && memcmp(m_block + offset, tag, 4) == 0;
}

void CRingBuffer::Reset()
{
    m_count = 0;
    m_oldest = 0;
    m_newestEnd = 0;
    m_write = 0;
    m_limit = m_size;
    m_releaseCallback = nullptr;
    if (m_block)
        WriteHeader(0, kFree, m_size);
}

void CRingBuffer::ReleaseAtLimit()
{
    const int32_t length = IsTag(m_limit, kAllocated) || IsTag(m_limit, kFree) ? ReadLength(m_limit) : 0;
    // A header that a record's user wrote over cannot be walked: everything up
    // to the end of the buffer then counts as free.
    if (length < HEADER_SIZE || length > m_size - m_limit)
    {
        m_oldest = m_limit = m_size;
        WriteHeader(m_write, kFree, m_limit - m_write);
        return;
    }
    if (IsTag(m_limit, kAllocated))
    {
        if (m_releaseCallback)
            m_releaseCallback(m_block + m_limit + HEADER_SIZE, length - HEADER_SIZE);
        m_count--;
    }
    m_limit += length;
    m_oldest = m_limit;
    WriteHeader(m_write, kFree, m_limit - m_write);
}

void CRingBuffer::FreeOldest(int32_t need)
{
    if (!m_block || need >= m_size)
        return;
    while (m_limit - m_write <= need)
    {
        if (m_limit < m_size)
        {
            ReleaseAtLimit();
            continue;
        }
        // The free run reaches the end: the oldest records lie at the start. The
        // bytes from the write offset to the end stay behind as a free record.
        if (!IsTag(m_oldest, kAllocated))
            m_oldest = 0;
        m_write = m_limit = m_oldest;
        ReleaseAtLimit();
    }
}

void* CRingBuffer::Alloc(int32_t count)
{
    const int64_t length = (int64_t(count) + 23) & ~int64_t(15);
    // A record that cannot fit beside the next free run's header in the whole
    // ring would have the oldest records reclaimed for ever.
    if (!m_block || count < 0 || length + HEADER_SIZE >= m_size)
    {
        ReportError("CRingBuffer::Alloc() failed. %i bytes do not fit in a ring of %i bytes", int(count),
                    int(m_size));
        return nullptr;
    }
    const int32_t a = int32_t(length);
    if (m_write + a + HEADER_SIZE >= m_limit)
        FreeOldest(a + HEADER_SIZE);
    const int32_t record = m_write;
    WriteHeader(record, kAllocated, a);
    m_write += a;
    WriteHeader(m_write, kFree, m_limit - m_write);
    m_newestEnd = m_write % m_size;
    m_oldest = m_limit % m_size;
    m_count++;
    return m_block + record + HEADER_SIZE;
}

void CRingBuffer::ForEach(VisitFunction function, void* user)
{
    if (!m_block)
        return;
    int32_t offset = m_oldest;
    int32_t remaining = m_count;
    // Every step moves on by at least a header, so a walk longer than the ring
    // has records to spare can only mean broken headers.
    for (int32_t steps = m_size / HEADER_SIZE + 1; remaining > 0 && steps > 0; steps--)
    {
        if (offset >= m_size)
            offset = 0;
        const bool allocated = IsTag(offset, kAllocated);
        if (!allocated && !IsTag(offset, kFree))
            return;
        const int32_t length = ReadLength(offset);
        if (length < HEADER_SIZE || length > m_size - offset)
            return;
        if (allocated)
        {
            if (function)
                function(m_block + offset + HEADER_SIZE, length - HEADER_SIZE, user);
            remaining--;
            offset += length;
            if (offset % m_size == m_newestEnd)
                return;
        }
        else
            offset += length;
    }
}

int CRingBuffer::GuardIntact() const
{
    return m_block && memcmp(m_block + m_size, kGuard, sizeof(kGuard)) == 0;
}
