/*
 * Hands out memory by advancing m_used through one block, with no record of single allocations.
 * Alloc, AllocAligned16 and CarveBlock go through Take, which alone moves m_used forward; Release,
 * PopToPosition and Reset move it back to give bytes up, and PushPosition saves it. CreateInside
 * builds a child in bytes carved from a parent, so rewinding the parent opens the child's block to
 * reuse.
 */
#include "Tessaro3/Core/memory/LinearBuffer.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"

#include <cstring>

CLinearBuffer* g_pGlobalHeap = nullptr;

namespace
{
constexpr int32_t kBufferCategory = 37;
constexpr uint8_t kFreshByte = 0xFA;
constexpr uint8_t kGuard[4] = {'L', 'B', 'U', 'F'};
const char* const kOutOfSpace =
    "CLinearBuffer::Alloc() failed. Out of heap space allocating %i bytes (%i bytes available)";

// Bytes from address up to the next multiple of alignment (a power of two).
int32_t PadTo(const uint8_t* address, int32_t alignment)
{
    // Negating the address gives the gap to the next multiple: at 0x1006 with alignment 16 it is
    // 10, at 0x1010 it is 0.
    const uintptr_t mask = uintptr_t(alignment) - 1;
    return int32_t((uintptr_t(0) - reinterpret_cast<uintptr_t>(address)) & mask);
}
} // namespace

CLinearBuffer::CLinearBuffer()
    : m_name(), m_saved(), m_size(0), m_used(0), m_block(nullptr), m_notOwned(0), m_savedCount(0)
{
}

CLinearBuffer::CLinearBuffer(int32_t size, const char* name) : CLinearBuffer()
{
    SetName(name);
    if (size < 0)
        return;
    UseBlock(TrackedNewArray<uint8_t>({"MemBuffers", "CLinearBuffer::CLinearBuffer"}, kBufferCategory,
                                      size_t(size) + sizeof(kGuard))
                 .release(),
             size);
}

CLinearBuffer::~CLinearBuffer()
{
    FreeOwnedBlock();
}

void CLinearBuffer::FreeOwnedBlock()
{
    if (m_block && !m_notOwned)
    {
        TrackedDeleteArray({"MemBuffers", "CLinearBuffer::~CLinearBuffer"}, m_block);
    }
}

void CLinearBuffer::UseBlock(uint8_t* block, int32_t size)
{
    if (!block)
        return;
    m_block = block;
    m_size = size;
    memset(m_block, kFreshByte, size_t(size));
    // The guard sits past m_size, so the block must hold size + 4 bytes, and Take stops short of
    // it.
    memcpy(m_block + size, kGuard, sizeof(kGuard));
}

// The sums are 64-bit so that adding the padding cannot overflow, and *total is set even on
// failure because callers report it.
uint8_t* CLinearBuffer::Take(int64_t count, int32_t alignment, int64_t* total)
{
    uint8_t* p = m_block + m_used;
    const int32_t pad = m_block ? PadTo(p, alignment) : 0;
    *total = count + pad;
    if (count < 0 || !m_block || *total > GetFree())
        return nullptr;
    m_used += int32_t(*total);
    return p + pad;
}

void CLinearBuffer::SetName(const char* name)
{
    memset(m_name, 0, sizeof(m_name));
    if (name && strlen(name) < sizeof(m_name))
        strcpy(m_name, name);
}

uint8_t* CLinearBuffer::CarveBlock(int32_t size)
{
    if (size < 0)
        return nullptr;
    int64_t total;
    uint8_t* block = Take(int64_t(size) + int64_t(sizeof(kGuard)), 4, &total);
    if (!block)
        ReportError(kOutOfSpace, int(total), int(GetFree()));
    return block;
}

void CLinearBuffer::CreateInside(CLinearBuffer* parent, int32_t size, const char* name)
{
    // Must come before m_notOwned becomes 1, or a block this buffer owns would no longer be freed.
    FreeOwnedBlock();
    SetName(name);
    m_block = nullptr;
    m_notOwned = 1;
    m_size = 0;
    m_used = 0;
    m_savedCount = 0;
    // Without room in the parent the buffer stays empty: every Alloc then fails
    // with a report instead of handing out addresses of a missing block.
    UseBlock(parent ? parent->CarveBlock(size) : nullptr, size);
}

void* CLinearBuffer::Alloc(int32_t count, int32_t alignment)
{
    // PadTo masks with alignment - 1, which works only for powers of two; other values fall back
    // to no padding.
    if (alignment <= 0 || (alignment & (alignment - 1)))
        alignment = 1;
    int64_t total;
    uint8_t* p = Take(count, alignment, &total);
    if (!p)
        ReportError(kOutOfSpace, int(total), int(GetFree()));
    return p;
}

void* CLinearBuffer::AllocAligned16(int32_t count)
{
    int64_t total;
    return Take(count, 16, &total);
}

void CLinearBuffer::Release(int32_t count)
{
    if (count < 0)
        return;
    // Padding is not given back by itself: in a block aligned to 16 with m_used at 6, Alloc(8, 16)
    // moves it to 24 and Release(8) leaves 16.
    m_used = count < m_used ? m_used - count : 0;
}

int32_t CLinearBuffer::PushPosition()
{
    // An eleventh position would be written past the table of saved positions.
    if (m_savedCount >= MAX_SAVED_POSITIONS)
    {
        ReportError("CLinearBuffer::PushPosition() failed. All %i positions of \"%s\" are in use",
                    int(MAX_SAVED_POSITIONS), m_name);
        return -1;
    }
    m_saved[m_savedCount] = m_used;
    return m_savedCount++;
}

void CLinearBuffer::PopToPosition(int32_t index)
{
    // Only a position still saved can be returned to (a failed push gave -1).
    if (index < 0 || index >= m_savedCount)
        return;
    // Drops this position and those saved after it: with three saved, popping to 1 keeps only
    // position 0.
    m_savedCount = index;
    m_used = m_saved[index];
}

void CLinearBuffer::Reset()
{
    m_used = 0;
    m_savedCount = 0;
}

int CLinearBuffer::GuardIntact() const
{
    // Without a block the answer is 0, the same as for an overwritten guard.
    return m_block && memcmp(m_block + m_size, kGuard, sizeof(kGuard)) == 0;
}
