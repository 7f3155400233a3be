#include "world/env/HeightMap.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int HEIGHTMAP_CATEGORY = 38;
constexpr float GRID_SCALE = 0.01f;
} // namespace

CHeightMap::CHeightMap()
    : m_Width(0), m_Depth(0), m_pHeights(nullptr), m_WorldMin(0, 0, 0), m_WorldMax(0, 0, 0), m_Extent(0, 0, 0)
{
}

CHeightMap::~CHeightMap()
{
    FreeHeights();
}

void CHeightMap::FreeHeights()
{
    TrackedDeleteArray("CHeightMap::~CHeightMap", m_pHeights);
}

int32_t CHeightMap::Load()
{
    if (!g_pEnvironment)
        return 0;
    const char* name = g_pEnvironment->GetLevelFileName("hmp");
    char* data = nullptr;
    int32_t length = 0;
    if (!loadFile(name, &data, &length, nullptr, HEIGHTMAP_CATEGORY))
        return 0;
    const int32_t result = LoadFromMemory(name, reinterpret_cast<const uint8_t*>(data), uint32_t(length),
                                          g_pEnvironment->m_BoundsMin, g_pEnvironment->m_BoundsMax);
    TrackedDeleteArray("loadFile", data);
    return result;
}

int32_t CHeightMap::LoadFromMemory(const char* name, const uint8_t* data, uint32_t size,
                                   const FVEC3& worldMin, const FVEC3& worldMax)
{
    FreeHeights();
    m_WorldMin = worldMin;
    m_WorldMax = worldMax;
    m_Extent = worldMax - worldMin;
    // Provisional size from the bounds; the file's own size replaces it.
    const float cellsX = m_Extent.x * GRID_SCALE;
    const float cellsZ = m_Extent.z * GRID_SCALE;
    m_Width = (cellsX > 0.0f && cellsX < 4.0e9f) ? uint32_t(cellsX) : 0;
    m_Depth = (cellsZ > 0.0f && cellsZ < 4.0e9f) ? uint32_t(cellsZ) : 0;
    if (!name)
        name = "(height map)";
    if (!data || size < HEADER_SIZE)
    {
        LogError("CHeightMap::Load", "height map %s: %u bytes, shorter than its 10-byte header", name,
                 data ? size : 0u);
        return 0;
    }
    const uint16_t version = LoadLE16(data);
    if (version > MAX_VERSION)
    {
        LogError("CHeightMap::Load", "height map %s: version %u is not supported (at most %u)", name,
                 unsigned(version), unsigned(MAX_VERSION));
        return 0;
    }
    const uint32_t width = LoadLE32(data + 2);
    const uint32_t depth = LoadLE32(data + 6);
    if (width == 0 || depth == 0)
    {
        LogError("CHeightMap::Load", "height map %s: empty grid (%u x %u)", name, width, depth);
        return 0;
    }
    const uint64_t samples = uint64_t(width) * uint64_t(depth);
    const uint64_t needed = uint64_t(HEADER_SIZE) + 2 * samples;
    if (needed > size)
    {
        LogError("CHeightMap::Load", "height map %s: %u x %u heights need %llu bytes, the file has %u", name,
                 width, depth, static_cast<unsigned long long>(needed), size);
        return 0;
    }
    TrackedArray<int16_t> heights =
        TrackedNewArray<int16_t>("CHeightMap::Load", HEIGHTMAP_CATEGORY, size_t(samples));
    if (!heights)
    {
        LogError("CHeightMap::Load", "height map %s: no memory for %u x %u heights", name, width, depth);
        return 0;
    }
    // The file runs column by column; the grid is held row by row.
    const uint8_t* p = data + HEADER_SIZE;
    for (uint32_t i = 0; i < width; ++i)
        for (uint32_t j = 0; j < depth; ++j, p += 2)
            heights[size_t(j) * width + i] = int16_t(LoadLE16(p));
    m_Width = width;
    m_Depth = depth;
    m_pHeights = heights.release();
    return 1;
}

int32_t CHeightMap::CellHeight(int32_t i, int32_t j) const
{
    if (!m_pHeights)
        return 0;
    const uint32_t column = (i < 0 || uint32_t(i) >= m_Width) ? m_Width - 1 : uint32_t(i);
    const uint32_t row = (j < 0 || uint32_t(j) >= m_Depth) ? m_Depth - 1 : uint32_t(j);
    return m_pHeights[size_t(row) * m_Width + column];
}

namespace
{
// A grid coordinate as a cell index; coordinates beyond the int range land
// outside the grid and read its edge.
int32_t CellOf(float g)
{
    if (!(g > -1.0e9f && g < 1.0e9f))
        return -1;
    return int32_t(g);
}

// Narrows [tEnter, tLeave] to where g + d t lies in [0, size]; false when a
// segment along the other axis lies wholly outside.
bool ClipToSquare(float g, float d, float size, float& tEnter, float& tLeave)
{
    if (d == 0.0f)
        return g >= 0.0f && g <= size;
    float t0 = (0.0f - g) / d, t1 = (size - g) / d;
    if (t0 > t1)
        std::swap(t0, t1);
    tEnter = std::max(tEnter, t0);
    tLeave = std::min(tLeave, t1);
    return true;
}
} // namespace

void CHeightMap::TraceSegment(FVEC3& out, const FVEC3& from, const FVEC3& to) const
{
    out = to;
    if (!m_pHeights)
        return;
    const float gx = (from.x - m_WorldMin.x) * GRID_SCALE;
    const float gz = (from.z - m_WorldMin.z) * GRID_SCALE;
    const float dx = (to.x - from.x) * GRID_SCALE;
    const float dz = (to.z - from.z) * GRID_SCALE;
    const float dy = to.y - from.y;
    int32_t cx = CellOf(gx);
    int32_t cz = CellOf(gz);
    const bool startAbove = float(CellHeight(cx, cz)) < float(int32_t(from.y));

    // The walk runs over the parameter t in [0, 1]: each step crosses the
    // nearer cell boundary, x before z when both fall at one point.
    const int32_t stepX = dx > 0.0f ? 1 : -1;
    const int32_t stepZ = dz > 0.0f ? 1 : -1;
    const float inf = std::numeric_limits<float>::infinity();
    // Boundaries are counted from the starting cell so that the walk needs no
    // running sums (each crossing is computed from the start).
    int32_t crossedX = 0;
    int32_t crossedZ = 0;
    const float baseX = float(cx) + (dx > 0.0f ? 1.0f : 0.0f);
    const float baseZ = float(cz) + (dz > 0.0f ? 1.0f : 0.0f);
    // Only the stretch of the segment over the grid's square can meet the
    // terrain: outside it the grid holds no heights (a cell index there only
    // reads the grid's edge). The walk counts the boundaries crossed over the
    // square, from where the segment reaches it to where it leaves it, so its
    // length is bounded by the grid's size and not by the segment's.
    // Past 2^24 grid units a float names no single cell line.
    constexpr float FAR = 16777216.0f;
    if (!(std::fabs(gx) < FAR && std::fabs(gz) < FAR && std::fabs(gx + dx) < FAR && std::fabs(gz + dz) < FAR))
        return;
    float tEnter = 0.0f;
    float tLeave = 1.0f;
    if (!ClipToSquare(gx, dx, float(m_Width), tEnter, tLeave) ||
        !ClipToSquare(gz, dz, float(m_Depth), tEnter, tLeave) || !(tEnter <= tLeave))
        return;
    const auto crossing = [](float base, int32_t step, int32_t k, float g, float d)
    { return (base + float(step * k) - g) / d; };
    // The first boundary at or after the segment reaches the square.
    const auto firstCrossing = [&](float g, float d, float base, int32_t step)
    {
        if (d == 0.0f)
            return 0;
        int32_t k = std::max(0, int32_t(std::floor(float(step) * (g + d * tEnter - base))) - 1);
        while (k > 0 && crossing(base, step, k - 1, g, d) >= tEnter)
            k--;
        while (crossing(base, step, k, g, d) < tEnter)
            k++;
        return k;
    };
    crossedX = firstCrossing(gx, dx, baseX, stepX);
    crossedZ = firstCrossing(gz, dz, baseZ, stepZ);
    cx += stepX * crossedX;
    cz += stepZ * crossedZ;
    const int32_t maxSteps = int32_t(m_Width) + int32_t(m_Depth) + 4;
    for (int32_t step = 0; step < maxSteps; ++step)
    {
        const float tx = dx != 0.0f ? (baseX + float(stepX * crossedX) - gx) / dx : inf;
        const float tz = dz != 0.0f ? (baseZ + float(stepZ * crossedZ) - gz) / dz : inf;
        float t;
        if (tx <= tz)
        {
            t = tx;
            ++crossedX;
            cx += stepX;
        }
        else
        {
            t = tz;
            ++crossedZ;
            cz += stepZ;
        }
        if (!(t <= tLeave))
            return;
        const float y = from.y + dy * t;
        const bool above = float(CellHeight(cx, cz)) < y;
        if (above != startAbove)
        {
            out = from + (to - from) * t;
            return;
        }
    }
}
