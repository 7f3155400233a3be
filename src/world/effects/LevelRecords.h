#pragma once
// The record arrays the effect managers take from the level's linear buffer
// at each level start, zero-filled; they go with the buffer at level end.

#include "Tessaro3/Core/memory/LinearBuffer.h"

#include <cstdint>
#include <cstring>

// count records of T, or null when there is no buffer, no count or no room.
template <class T> T* AllocateLevelRecords(CLinearBuffer* buffer, int32_t count)
{
    if (!buffer || count <= 0 || int64_t(sizeof(T)) * count > INT32_MAX)
        return nullptr;
    void* memory = buffer->Alloc(int32_t(sizeof(T)) * count, int32_t(alignof(T)));
    if (memory)
        std::memset(memory, 0, sizeof(T) * size_t(count));
    return static_cast<T*>(memory);
}
