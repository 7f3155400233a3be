#pragma once
// A named bump allocator. Level data is taken from one large buffer and given
// back as a whole when the stage ends; temporary work (reading a file into the
// buffer and parsing it) is wrapped between PushPosition and PopToPosition.

#include <cstdint>

class CLinearBuffer
{
public:
    enum
    {
        MAX_SAVED_POSITIONS = 10,
        NAME_LENGTH = 32,
    };

    // An empty buffer, for CreateInside.
    CLinearBuffer();
    CLinearBuffer(int32_t size, const char* name);
    ~CLinearBuffer();

    CLinearBuffer(const CLinearBuffer&) = delete;
    CLinearBuffer& operator=(const CLinearBuffer&) = delete;

    // Makes this buffer in a block carved out of the parent (which keeps it).
    // Without room in the parent the failure is reported and the buffer has no block.
    void CreateInside(CLinearBuffer* parent, int32_t size, const char* name);

    // alignment: a power of two. Null (reported) when the bytes do not fit.
    void* Alloc(int32_t count, int32_t alignment);
    // Null without a report when the bytes do not fit.
    void* AllocAligned16(int32_t count);
    // Gives back the most recently allocated bytes.
    void Release(int32_t count);

    // The index to give to PopToPosition, or -1 when all positions are taken.
    int32_t PushPosition();
    void PopToPosition(int32_t index);
    void Reset();

    const char* GetName() const { return m_name; }
    int32_t GetSize() const { return m_size; }
    int32_t GetFree() const { return m_size - m_used; }
    int32_t GetUsed() const { return m_used; }
    uint8_t* GetBlock() const { return m_block; }
    int32_t GetSavedCount() const { return m_savedCount; }
    // 1 while the four bytes after the block still read "LBUF".
    int GuardIntact() const;

    // Carves size bytes (plus room for a guard) out of this buffer, aligned to 4;
    // null (reported) when they do not fit. Used by CreateInside of both buffer kinds.
    uint8_t* CarveBlock(int32_t size);

private:
    void SetName(const char* name);
    // Frees the block unless it was carved out of a parent.
    void FreeOwnedBlock();
    // Takes a fresh block of size bytes (plus the guard); a null block leaves the buffer empty.
    void UseBlock(uint8_t* block, int32_t size);
    // The next count bytes at the alignment, or null when they do not fit;
    // *total gets the bytes they take with the padding.
    uint8_t* Take(int64_t count, int32_t alignment, int64_t* total);

    char m_name[NAME_LENGTH];
    int32_t m_saved[MAX_SAVED_POSITIONS];
    int32_t m_size;
    int32_t m_used;
    uint8_t* m_block;
    int32_t m_notOwned;
    int32_t m_savedCount;
};

// The start-up's buffer of the level data ("Global Heap").
extern CLinearBuffer* g_pGlobalHeap;
