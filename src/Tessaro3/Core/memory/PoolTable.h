#pragma once
// The pools of the engine: the permanent ones the engine root makes at start,
// and the level ones the level reader remakes for every level from the level's
// pool-size text (in the order below, each reading its own line).

#include "Tessaro3/Core/memory/FastAllocator.h"

enum PoolIndex : int32_t
{
    POOL_PERM_ENV_INSTANCES,
    POOL_PERM_ENV_OBJECTS,
    POOL_PERM_VERTEX_BUFFER,
    POOL_PERM_VBUFFER_OBJECT,
    POOL_ENV_INSTANCES,
    POOL_ANIM_INSTANCES,
    POOL_ENV_OBJECTS,
    POOL_VERTEX_BUFFER,
    POOL_VBUFFER_OBJECT,
    POOL_MATRICES,
    POOL_INSTANCE_MATRICES,
    POOL_COUNT,
};

// Name, default count, memory category, no text cursor, alignment.
inline constexpr FastAllocatorHeapInfo g_PoolDefaults[POOL_COUNT] = {
    {"Perm_EnvInstances", 2, 25, nullptr, 16},   {"Perm_EnvObjects", 2, 24, nullptr, 16},
    {"Perm_VertexBuffer", 2, 19, nullptr, 0},    {"Perm_VBufferObject", 3, 19, nullptr, 0},
    {"EnvInstances", 2000, 25, nullptr, 16},     {"AnimInstances", 10, 25, nullptr, 16},
    {"EnvObjects", 2000, 25, nullptr, 0},        {"VertexBuffer", 2000, 19, nullptr, 0},
    {"VBufferObject", 2000, 19, nullptr, 0},     {"Matrices", 5000, 69, nullptr, 16},
    {"InstanceMatrices", 5000, 69, nullptr, 16},
};

// A pool's defaults with the pool-size text cursor (or null) to read its line from.
inline FastAllocatorHeapInfo PoolHeapInfo(PoolIndex pool, char** cursor)
{
    FastAllocatorHeapInfo info = g_PoolDefaults[pool];
    info.cursor = cursor;
    return info;
}
