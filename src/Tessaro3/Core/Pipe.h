#pragma once
// A byte queue of records {0x01020304, length, data} under a critical section,
// through which the main thread hands commands to the sound thread.

#include <cstdint>

struct CRITICAL_SECTION;

constexpr uint32_t PIPE_RECORD_MARK = 0x01020304u;
constexpr int32_t PIPE_RECORD_HEADER = 8;

class CPipe
{
public:
    CPipe();
    ~CPipe();
    CPipe(const CPipe&) = delete;
    CPipe& operator=(const CPipe&) = delete;

    // 1 when the buffer was made.
    int32_t Create(int32_t capacity);
    // 1 when the record was appended, 0 when it did not fit (it is dropped).
    int32_t Write(const void* data, int32_t length);
    // 1 when a record was taken, 0 when the pipe is empty. At most bufferSize
    // bytes are copied; a longer record is cut to that and *length says so.
    int32_t Read(void* data, int32_t* length, int32_t bufferSize);
    void Clear();

    int32_t GetUsed();
    int32_t GetCapacity() const { return m_Capacity; }
    // The raw records, for diagnostics; only meaningful while no thread writes.
    const uint8_t* GetBuffer() const { return m_Buffer; }

private:
    // The critical section lives in the pipe (no allocation before the
    // program's entry) but its type stays in the thread layer.
    CRITICAL_SECTION* Lock();
    alignas(8) unsigned char m_LockStorage[64];
    uint8_t* m_Buffer;
    int32_t m_Capacity;
    int32_t m_Used;
};

// The sound command pipe of 4096 bytes, made before the program's entry.
extern CPipe g_SoundCommandPipe;
