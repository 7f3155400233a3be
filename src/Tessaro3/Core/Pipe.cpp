/*
 * Queues variable-length records back to back in one linear buffer, with the oldest at offset 0.
 * Write appends at m_Used, while Read takes the front record and moves the rest down, so nothing
 * wraps around. Both hold the lock from the first look at m_Used to its update, and both return 0
 * until Create has supplied a buffer.
 */
#include "Tessaro3/Core/Pipe.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/thread/PlatformThread.h"

#include <cstring>
#include <new>

namespace
{
struct SoundCommandPipeInit
{
    explicit SoundCommandPipeInit(CPipe& pipe) { pipe.Create(4096); }
};
} // namespace

// The pipe must stand above its initializer: objects in one source file are constructed in order,
// and Create needs the lock that the constructor makes.
CPipe g_SoundCommandPipe;
static SoundCommandPipeInit s_SoundCommandPipeInit(g_SoundCommandPipe);

CPipe::CPipe() : m_Buffer(nullptr), m_Capacity(0), m_Used(0)
{
    static_assert(sizeof(CRITICAL_SECTION) <= sizeof(m_LockStorage) && alignof(CRITICAL_SECTION) <= 8,
                  "the pipe's lock storage holds a critical section");
    InitializeCriticalSection(new (m_LockStorage) CRITICAL_SECTION{});
}

CRITICAL_SECTION* CPipe::Lock()
{
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(m_LockStorage));
}

CPipe::~CPipe()
{
    DeleteCriticalSection(Lock());
    if (m_Buffer)
    {
        TrackedDeleteArray({"Pipe", "CPipe::~CPipe"}, m_Buffer);
        m_Buffer = nullptr;
    }
}

int32_t CPipe::Create(int32_t capacity)
{
    if (capacity <= 0)
        return 0;
    // Allocating before the lock and freeing after it keeps other threads waiting only for the
    // swap. A failed allocation leaves the old buffer and its records in place; a successful one
    // drops unread records.
    uint8_t* buffer =
        TrackedNewArray<uint8_t>({"Pipe", "CPipe::Create"}, MEMCAT_DEFAULT, size_t(capacity)).release();
    if (!buffer)
        return 0;
    EnterCriticalSection(Lock());
    uint8_t* old = m_Buffer;
    m_Buffer = buffer;
    m_Capacity = capacity;
    m_Used = 0;
    LeaveCriticalSection(Lock());
    if (old)
    {
        TrackedDeleteArray({"Pipe", "CPipe::Create"}, old);
    }
    return 1;
}

int32_t CPipe::Write(const void* data, int32_t length)
{
    if (length < 0 || (length > 0 && !data))
        return 0;
    EnterCriticalSection(Lock());
    // Strictly below the capacity: a record never fills the last byte.
    const int64_t needed = int64_t(m_Used) + int64_t(length) + PIPE_RECORD_HEADER;
    // With a capacity of 4096 an empty pipe takes at most 4087 data bytes, since 4087 + 8 = 4095.
    // The 64-bit sum cannot overflow for a large length.
    if (!m_Buffer || needed >= int64_t(m_Capacity))
    {
        LeaveCriticalSection(Lock());
        return 0;
    }
    uint8_t* record = m_Buffer + m_Used;
    StoreLE32(record, PIPE_RECORD_MARK);
    StoreLE32(record + 4, uint32_t(length));
    if (length > 0)
        std::memcpy(record + PIPE_RECORD_HEADER, data, size_t(length));
    m_Used = int32_t(needed);
    LeaveCriticalSection(Lock());
    return 1;
}

int32_t CPipe::Read(void* data, int32_t* length, int32_t bufferSize)
{
    EnterCriticalSection(Lock());
    if (m_Used < PIPE_RECORD_HEADER)
    {
        LeaveCriticalSection(Lock());
        return 0;
    }
    const int32_t recordLength = int32_t(LoadLE32(m_Buffer + 4));
    const int32_t recordBytes = recordLength + PIPE_RECORD_HEADER;
    // The reader's buffer bounds the copy: a record longer than it is cut, never
    // written past the end.
    int32_t copied = recordLength;
    if (copied > bufferSize)
        copied = bufferSize > 0 ? bufferSize : 0;
    if (copied > 0 && data)
        std::memcpy(data, m_Buffer + PIPE_RECORD_HEADER, size_t(copied));
    else
        copied = 0;
    if (length)
        *length = copied;
    // The whole record goes even when it was cut: 12 data bytes read with a bufferSize of 4 yield
    // 4, and 20 bytes leave the queue.
    std::memmove(m_Buffer, m_Buffer + recordBytes, size_t(m_Used - recordBytes));
    m_Used -= recordBytes;
    LeaveCriticalSection(Lock());
    return 1;
}

void CPipe::Clear()
{
    EnterCriticalSection(Lock());
    m_Used = 0;
    LeaveCriticalSection(Lock());
}

int32_t CPipe::GetUsed()
{
    EnterCriticalSection(Lock());
    const int32_t used = m_Used;
    LeaveCriticalSection(Lock());
    return used;
}
