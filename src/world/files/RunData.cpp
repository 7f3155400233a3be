/*
 * Sizes a level's fixed pools and its dynamics manager from a small text file, and writes the
 * sizes in use back to it. LoadOneRunData hands the text, or null when loading fails, to
 * ReadRunData, which parses it, bounds the pool counts, makes the free pools again and then
 * creates the dynamics manager. Some counts stay in members so that FormatRunData can write them
 * out later. Reader and writer depend on one line order: loading steps, seven pools, three
 * dynamics counts. The animation and dynamics layers are reached only through g_RunDataCalls.
 */
#include "world/files/RunData.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/LevelFileWrite.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// An entry's index is its line's position among the pool lines and its place in
// RUNDATA_POOL_DEFAULTS. ReadRunData uses these indices as plain numbers, 3 and 4 being the buffer
// lines, so a new order must be carried through there too.
const char* const RUNDATA_POOL_NAMES[RUNDATA_POOLS] = {"EnvInstances",    "AnimInstances", "EnvObjects",
                                                       "VertexBuffer",    "VBufferObject", "Matrices",
                                                       "InstanceMatrices"};
const int32_t RUNDATA_POOL_DEFAULTS[RUNDATA_POOLS] = {2000, 10, 2000, 2000, 2000, 5000, 5000};
const char* const RUNDATA_DYNAMICS_NAMES[RUNDATA_DYNAMICS] = {"DynamicObjects", "MeBodies", "MeModels"};
const int32_t RUNDATA_DYNAMICS_DEFAULTS[RUNDATA_DYNAMICS] = {100, 250, 200};

namespace
{
void NoAnimPool(int32_t, int32_t) {}
int32_t NoAnimPoolUse()
{
    return 0;
}
void NoDynamicsRelease() {}
void NoDynamicsManager(int32_t, int32_t, int32_t) {}
// Leaves the array untouched, so FormatRunData then writes the counts that ReadRunData stored.
bool NoDynamicsCounts(int32_t*)
{
    return false;
}

// One line's quoted name and count (*counted: the line has a count that fits
// 32 bits); false when the text has no line left.
bool NextLine(const char*& at, char* name, size_t nameSize, int32_t* count, bool* counted)
{
    // Runs of either line-break character are skipped, so the writer's mixed "\n" and "\r\n"
    // endings read alike and a blank line takes no pool's place.
    while (*at == '\r' || *at == '\n')
        at++;
    if (!*at)
        return false;
    const char* end = at + std::strcspn(at, "\r\n");
    char line[320];
    const size_t length = std::min(size_t(end - at), sizeof line - 1);
    std::memcpy(line, at, length);
    line[length] = '\0';
    // The position moves to the end of the whole line even when only its first 319 characters were
    // copied; otherwise the rest would be taken for another line.
    at = end;
    char* cursor = line;
    char word[TEXTSCAN_WORD_SIZE];
    ReadKeywordString(&cursor, nullptr, word);
    std::snprintf(name, nameSize, "%.*s", int(nameSize - 1), word);
    *count = 0;
    *counted = false;
    while (*cursor == ' ' || *cursor == '\t')
        cursor++;
    // strtoll sets errno on overflow but never clears it, so an old error would reject a good
    // number. A value such as 3000000000 parses without error and is stopped by the 32-bit check
    // below, leaving count 0 and counted false.
    errno = 0;
    char* last = nullptr;
    const long long value = std::strtoll(cursor, &last, 10);
    if (last != cursor && errno == 0 && value >= INT32_MIN && value <= INT32_MAX)
    {
        *count = int32_t(value);
        *counted = true;
    }
    return true;
}

// The line is used up whether or not its count is taken, so one missing line makes the later ones
// meet the wrong names. Lines named by the alias match at any pool, and there position alone
// decides. With most at 10000, a count of 10001 gives the fallback.
int32_t TakeCount(const char* file, const char* line, const char* wanted, const char* alias, bool counted,
                  int32_t count, int32_t fallback, int32_t most)
{
    const bool named = std::strcmp(line, wanted) == 0 || (alias && std::strcmp(line, alias) == 0);
    if (!named)
    {
        LogWarning("CEnvironment::LoadOneRunData",
                   "%s: the line of \"%s\" is named \"%s\"; its default is kept", file, wanted, line);
        return fallback;
    }
    if (!counted || count <= 0 || count > most)
    {
        LogWarning("CEnvironment::LoadOneRunData",
                   "%s: the count of \"%s\" is no count from 1 to %d; its default is kept", file, wanted,
                   most);
        return fallback;
    }
    return count;
}
} // namespace

// The values are matched to the fields of RunDataCalls by position. The 0 is the element size,
// with which RunDataPoolCount accepts any count.
constexpr RunDataCalls kDefaultRunDataCalls = {
    NoAnimPool, 0, NoAnimPoolUse, NoDynamicsRelease, NoDynamicsManager, NoDynamicsCounts};
RunDataCalls g_RunDataCalls = kDefaultRunDataCalls;

void ResetRunDataCalls()
{
    g_RunDataCalls = kDefaultRunDataCalls;
}

RunData ParseRunData(const char* text, const char* fileName)
{
    // Every entry gets its default first, so a text that ends early leaves the remaining entries
    // usable.
    RunData data;
    data.loadingSteps = -1;
    std::memcpy(data.pools, RUNDATA_POOL_DEFAULTS, sizeof data.pools);
    std::memcpy(data.dynamics, RUNDATA_DYNAMICS_DEFAULTS, sizeof data.dynamics);
    if (!text)
        return data;
    const char* at = text;
    char name[64];
    int32_t count = 0;
    bool counted = false;
    if (!NextLine(at, name, sizeof name, &count, &counted))
        return data;
    // The name on this line is not checked. A count that is missing, unreadable or not above 0
    // becomes -1, the same as no file.
    data.loadingSteps = count > 0 ? count : -1;
    // The index is tested before NextLine is called, so the loop ends after the last pool without
    // taking the first dynamics line.
    for (int32_t i = 0; i < RUNDATA_POOLS && NextLine(at, name, sizeof name, &count, &counted); i++)
        data.pools[i] = TakeCount(fileName, name, RUNDATA_POOL_NAMES[i], "UNKNOWN_RELEASE", counted, count,
                                  RUNDATA_POOL_DEFAULTS[i], INT32_MAX);
    for (int32_t i = 0; i < RUNDATA_DYNAMICS && NextLine(at, name, sizeof name, &count, &counted); i++)
        data.dynamics[i] = TakeCount(fileName, name, RUNDATA_DYNAMICS_NAMES[i], nullptr, counted, count,
                                     RUNDATA_DYNAMICS_DEFAULTS[i], RUNDATA_MAX_DYNAMICS);
    return data;
}

int32_t RunDataPoolCount(const char* fileName, int32_t pool, int32_t count, size_t elementBytes)
{
    // Dividing the limit avoids a product that could overflow. For 64-byte elements the largest
    // accepted count is 1073741824 / 64 = 16777216.
    if (elementBytes == 0 || size_t(count) <= RUNDATA_MAX_POOL_BYTES / elementBytes)
        return count;
    LogWarning("CEnvironment::LoadOneRunData",
               "%s: %d elements of \"%s\" would take more than %zu bytes; its default is kept", fileName,
               count, RUNDATA_POOL_NAMES[pool], RUNDATA_MAX_POOL_BYTES);
    return RUNDATA_POOL_DEFAULTS[pool];
}

void CEnvironment::ReadRunData(char* text, int32_t replay)
{
    const char* fileName = GetLevelFileName("FAS");
    RunData data = ParseRunData(text, fileName);
    // Entries 3 and 4 are not bounded, as no pool is allocated from them here.
    data.pools[0] = RunDataPoolCount(fileName, 0, data.pools[0], sizeof(CEnvInstance));
    data.pools[1] = RunDataPoolCount(fileName, 1, data.pools[1], g_RunDataCalls.animInstanceBytes);
    data.pools[2] = RunDataPoolCount(fileName, 2, data.pools[2], sizeof(CEnvObject));
    data.pools[5] = RunDataPoolCount(fileName, 5, data.pools[5], sizeof(_MATRIX));
    data.pools[6] = RunDataPoolCount(fileName, 6, data.pools[6], sizeof(_MATRIX));
    m_ExpectedLoadingSteps = data.loadingSteps;
    // A pool is made again only while nothing of it is in use: the level's
    // instances are returned by the loading reset, and object definitions
    // (with their matrices) stay loaded for a replay.
    g_RunDataCalls.releaseDynamicsManager();
    const bool instancesLive = m_pInstances || m_pSecondary;
    const bool objectsLive = m_pObjects != nullptr;
    if (instancesLive)
        LogWarning("CEnvironment::LoadOneRunData", "instances are still placed; the instance pools are kept");
    else
    {
        // A replay makes the instance pool again at its present capacity and ignores the file's
        // count for it.
        const int32_t instances = replay ? g_EnvInstancePool.GetCapacity() : data.pools[0];
        g_EnvInstancePool.AllocateHeap(FastAllocatorHeapInfo{"EnvInstances", instances, 25, nullptr, 16});
        g_RunDataCalls.sizeAnimInstancePool(data.pools[1], replay);
    }
    if (!replay && !objectsLive)
    {
        g_EnvObjectPool.AllocateHeap(FastAllocatorHeapInfo{"EnvObjects", data.pools[2], 25, nullptr, 0});
        g_MatrixPool.AllocateHeap(FastAllocatorHeapInfo{"Matrices", data.pools[5], 69, nullptr, 16});
    }
    // This pool depends on the instances alone: loaded objects do not hold it back, but placed
    // instances do.
    if (!replay && !instancesLive)
        g_InstanceMatrixPool.AllocateHeap(
            FastAllocatorHeapInfo{"InstanceMatrices", data.pools[6], 69, nullptr, 16});
    // Vertex buffers and buffer objects are allocated one by one here; their
    // lines are carried over to the next file.
    m_RunDataBuffers[0] = data.pools[3];
    m_RunDataBuffers[1] = data.pools[4];
    for (int32_t i = 0; i < RUNDATA_DYNAMICS; i++)
        m_DynamicsCounts[i] = data.dynamics[i];
    g_RunDataCalls.createDynamicsManager(m_DynamicsCounts[0], m_DynamicsCounts[1], m_DynamicsCounts[2]);
}

int32_t CEnvironment::LoadOneRunData(int32_t replay)
{
    const char* name = GetLevelFileName("FAS");
    char* text = nullptr;
    int32_t length = 0;
    const int32_t loaded = loadFile(name, &text, &length, nullptr, MEMCAT_DEFAULT);
    if (!loaded)
        LogInfo("CEnvironment::LoadOneRunData", "NO FAS FILE FOUND!!!!!!!!");
    // A failed load still goes through here with null, so the pools and the dynamics manager are
    // set up from the defaults; only the return value tells the caller.
    ReadRunData(loaded ? text : nullptr, replay);
    TrackedDeleteArray("CEnvironment::LoadOneRunData", text);
    return loaded ? 1 : 0;
}

void CEnvironment::FormatRunData(int32_t loadingSteps, std::vector<char, OwnedAllocator<char>>& out)
{
    char line[96];
    auto add = [&](int written)
    {
        // snprintf returns the length the full text would have had, so it is limited to the 95
        // characters that line can hold.
        if (written > 0)
            out.insert(out.end(), line, line + std::min(size_t(written), sizeof line - 1));
    };
    add(std::snprintf(line, sizeof line, "\"Loading Bar\" %d\n", loadingSteps));
    // Overflow is added so that the next load makes the pool large enough: 2000 and 30 are written
    // as 2030. A use of 0 is written as it is, and the reader then falls back to that pool's
    // default.
    const int32_t used[RUNDATA_POOLS] = {g_EnvInstancePool.GetNext() + g_EnvInstancePool.GetOverflowCount(),
                                         g_RunDataCalls.animInstancePoolUse(),
                                         g_EnvObjectPool.GetNext() + g_EnvObjectPool.GetOverflowCount(),
                                         m_RunDataBuffers[0],
                                         m_RunDataBuffers[1],
                                         g_MatrixPool.GetNext() + g_MatrixPool.GetOverflowCount(),
                                         g_InstanceMatrixPool.GetNext() +
                                             g_InstanceMatrixPool.GetOverflowCount()};
    for (int32_t count : used)
        add(std::snprintf(line, sizeof line, "\"%s\" %d\n", "UNKNOWN_RELEASE", count));
    g_RunDataCalls.dynamicsCounts(m_DynamicsCounts);
    for (int32_t i = 0; i < RUNDATA_DYNAMICS; i++)
        add(std::snprintf(line, sizeof line, "\"%s\" %d\r\n", RUNDATA_DYNAMICS_NAMES[i],
                          m_DynamicsCounts[i]));
}

int32_t CEnvironment::WriteOneRunData(int32_t loadingSteps)
{
    std::vector<char, OwnedAllocator<char>> text{OwnedAllocator<char>("CEnvironment::WriteOneRunData")};
    FormatRunData(loadingSteps, text);
    // The text has no terminating zero, so its size goes with it.
    return WriteLevelFileAtomically(GetLevelFileName("FAS"), text.data(), text.size(),
                                    "CEnvironment::WriteOneRunData");
}
