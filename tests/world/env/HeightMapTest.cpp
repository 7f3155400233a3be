// Height maps: the file's checks and the segment trace, compared with a
// brute-force walk over every grid line the segment crosses.

#include "world/env/HeightMap.h"
#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Random.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
// A file of the given grid, heights(i, j) written column by column.
std::vector<uint8_t> MakeFile(uint16_t version, uint32_t width, uint32_t depth,
                              const std::vector<int16_t>& rows)
{
    std::vector<uint8_t> bytes(10 + 2 * size_t(width) * depth);
    StoreLE16(bytes.data(), version);
    StoreLE32(bytes.data() + 2, width);
    StoreLE32(bytes.data() + 6, depth);
    uint8_t* p = bytes.data() + 10;
    for (uint32_t i = 0; i < width; ++i)
        for (uint32_t j = 0; j < depth; ++j, p += 2)
            StoreLE16(p, uint16_t(rows[size_t(j) * width + i]));
    return bytes;
}

const FVEC3 WORLD_MIN(-1000.0f, -500.0f, -2000.0f);
const FVEC3 WORLD_MAX(1000.0f, 500.0f, 2000.0f);

TEST(HeightMapTest, ReadsRowsFromColumnOrderAndTakesTheFileSize)
{
    const uint32_t w = 3, d = 2;
    std::vector<int16_t> rows = {1, 2, 3, -4, -5, 300};
    std::vector<uint8_t> file = MakeFile(1, w, d, rows);
    CHeightMap map;
    ASSERT_EQ(map.LoadFromMemory("a.hmp", file.data(), uint32_t(file.size()), WORLD_MIN, WORLD_MAX), 1);
    // The bounds would give 20 x 40; the file says 3 x 2.
    EXPECT_EQ(map.GetWidth(), w);
    EXPECT_EQ(map.GetDepth(), d);
    for (uint32_t j = 0; j < d; ++j)
        for (uint32_t i = 0; i < w; ++i)
            EXPECT_EQ(map.CellHeight(int32_t(i), int32_t(j)), rows[j * w + i]);
    // Outside the grid the last column or row is read.
    EXPECT_EQ(map.CellHeight(7, 0), 3);
    EXPECT_EQ(map.CellHeight(-1, 1), 300);
    EXPECT_EQ(map.CellHeight(0, -3), -4);
}

TEST(HeightMapTest, BadFilesAreRefusedWithNameAndReason)
{
    std::vector<int16_t> rows(6, 0);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<uint8_t> version2 = MakeFile(2, 3, 2, rows);
    std::vector<uint8_t> cut = MakeFile(1, 3, 2, rows);
    cut.pop_back();
    std::vector<uint8_t> huge = MakeFile(1, 3, 2, rows);
    StoreLE32(huge.data() + 2, 0x80000000u);
    StoreLE32(huge.data() + 6, 0x80000000u);
    std::vector<uint8_t> empty = MakeFile(1, 0, 2, {});
    const Case cases[] = {
        {"version 2", version2, "version 2"},
        {"cut short", cut, "the file has 21"},
        {"sizes past the bytes", huge, "the file has 22"},
        {"empty grid", empty, "empty grid"},
        {"header only", std::vector<uint8_t>(5, 0), "shorter than its 10-byte header"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        CHeightMap map;
        EXPECT_EQ(map.LoadFromMemory("levels\\bad.hmp", c.bytes.data(), uint32_t(c.bytes.size()), WORLD_MIN,
                                     WORLD_MAX),
                  0)
            << c.what;
        EXPECT_EQ(map.GetHeights(), nullptr) << c.what;
        EXPECT_TRUE(log.Contains("levels\\bad.hmp")) << c.what << ": " << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << c.what << ": " << log.Text();
        // Without heights every trace ends at its end point.
        FVEC3 out;
        map.TraceSegment(out, FVEC3(0, -1000, 0), FVEC3(500, -1000, 500));
        EXPECT_FLOAT_EQ(out.x, 500.0f);
    }
}

// The brute force: every x and z grid line the segment's ground projection
// crosses, sorted along the segment (x first at one point), each entering the
// next cell; the first cell over the grid's square whose side differs from
// the start's gives the point.
FVEC3 BruteForceTrace(const CHeightMap& map, const FVEC3& from, const FVEC3& to)
{
    const FVEC3 m = map.GetWorldMin();
    const float gx = (from.x - m.x) * 0.01f, gz = (from.z - m.z) * 0.01f;
    const float dx = (to.x - from.x) * 0.01f, dz = (to.z - from.z) * 0.01f;
    int32_t cx = int32_t(gx), cz = int32_t(gz);
    const bool startAbove = float(map.CellHeight(cx, cz)) < float(int32_t(from.y));
    struct Crossing
    {
        float t;
        int32_t axis;
    };
    std::vector<Crossing> crossings;
    const int32_t sx = dx > 0 ? 1 : -1, sz = dz > 0 ? 1 : -1;
    if (dx != 0.0f)
        for (int32_t k = 0;; ++k)
        {
            const float t = (float(cx) + (dx > 0 ? 1.0f : 0.0f) + float(sx * k) - gx) / dx;
            if (!(t <= 1.0f))
                break;
            crossings.push_back({t, 0});
        }
    if (dz != 0.0f)
        for (int32_t k = 0;; ++k)
        {
            const float t = (float(cz) + (dz > 0 ? 1.0f : 0.0f) + float(sz * k) - gz) / dz;
            if (!(t <= 1.0f))
                break;
            crossings.push_back({t, 1});
        }
    // The stretch of the segment over the grid's square, in t.
    float tEnter = 0.0f, tLeave = 1.0f;
    const float sizes[2] = {float(map.GetWidth()), float(map.GetDepth())};
    const float starts[2] = {gx, gz}, changes[2] = {dx, dz};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        if (changes[axis] == 0.0f)
        {
            if (starts[axis] < 0.0f || starts[axis] > sizes[axis])
                return to;
            continue;
        }
        float t0 = (0.0f - starts[axis]) / changes[axis], t1 = (sizes[axis] - starts[axis]) / changes[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        tEnter = std::max(tEnter, t0);
        tLeave = std::min(tLeave, t1);
    }
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const Crossing& a, const Crossing& b)
                     { return a.t < b.t || (a.t == b.t && a.axis < b.axis); });
    for (const Crossing& c : crossings)
    {
        if (c.axis == 0)
            cx += sx;
        else
            cz += sz;
        if (c.t < tEnter || c.t > tLeave)
            continue;
        const bool above = float(map.CellHeight(cx, cz)) < from.y + (to.y - from.y) * c.t;
        if (above != startAbove)
            return from + (to - from) * c.t;
    }
    return to;
}

TEST(HeightMapTest, TracesMatchBruteForceOverRandomSegments)
{
    const uint32_t w = 20, d = 40;
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> height(-300, 300);
    std::vector<int16_t> rows(w * d);
    for (int16_t& h : rows)
        h = int16_t(height(random));
    std::vector<uint8_t> file = MakeFile(1, w, d, rows);
    CHeightMap map;
    ASSERT_EQ(map.LoadFromMemory("t.hmp", file.data(), uint32_t(file.size()), WORLD_MIN, WORLD_MAX), 1);

    std::uniform_real_distribution<float> x(-1200.0f, 1200.0f), z(-2200.0f, 2200.0f), y(-500.0f, 500.0f);
    int32_t hits = 0;
    for (int32_t n = 0; n < 4000; ++n)
    {
        FVEC3 from(x(random), y(random), z(random));
        FVEC3 to(x(random), y(random), z(random));
        // Some segments run along one axis only.
        if (n % 10 == 1)
            to.x = from.x;
        if (n % 10 == 2)
            to.z = from.z;
        FVEC3 out;
        map.TraceSegment(out, from, to);
        const FVEC3 expected = BruteForceTrace(map, from, to);
        ASSERT_EQ(out.x, expected.x) << n;
        ASSERT_EQ(out.y, expected.y) << n;
        ASSERT_EQ(out.z, expected.z) << n;
        if (out.x != to.x || out.y != to.y || out.z != to.z)
            ++hits;
    }
    // Both kinds of result were seen.
    EXPECT_GT(hits, 400);
    EXPECT_LT(hits, 3900);
}

TEST(HeightMapTest, HandPickedSegments)
{
    // A flat grid at 0 with one wall of height 200 at column 5.
    const uint32_t w = 20, d = 40;
    std::vector<int16_t> rows(w * d, 0);
    for (uint32_t j = 0; j < d; ++j)
        rows[j * w + 5] = 200;
    std::vector<uint8_t> file = MakeFile(1, w, d, rows);
    CHeightMap map;
    ASSERT_EQ(map.LoadFromMemory("t.hmp", file.data(), uint32_t(file.size()), WORLD_MIN, WORLD_MAX), 1);
    FVEC3 out;
    // Wholly above: the end point.
    map.TraceSegment(out, FVEC3(-950, 300, 0), FVEC3(950, 300, 0));
    EXPECT_FLOAT_EQ(out.x, 950.0f);
    // Above the ground, below the wall top: stopped where column 5 begins (x = -500).
    map.TraceSegment(out, FVEC3(-950, 100, 50), FVEC3(50, 100, 50));
    EXPECT_NEAR(out.x, -500.0f, 1e-2);
    EXPECT_FLOAT_EQ(out.y, 100.0f);
    // Dipping below the flat ground: the first cell whose height is at or above it.
    map.TraceSegment(out, FVEC3(-50, 100, -1950), FVEC3(-50, -300, -1550));
    // y falls 1 per unit of z; below 0 past z = -1850: the first cell entered after that, at z = -1800.
    EXPECT_NEAR(out.z, -1800.0f, 1e-2);
    EXPECT_NEAR(out.y, -50.0f, 1e-2);
}

// A segment from far off the grid walks only the grid's cells: it still finds
// the terrain it crosses, whatever its length.
TEST(HeightMapTest, FarSegmentsAreWalkedOnlyOverTheGrid)
{
    const uint32_t w = 2, d = 6;
    std::vector<int16_t> rows(w * d, 0);
    rows[3 * w + 0] = 400;
    rows[3 * w + 1] = 400;
    std::vector<uint8_t> file = MakeFile(1, w, d, rows);
    CHeightMap map;
    ASSERT_EQ(map.LoadFromMemory("t.hmp", file.data(), uint32_t(file.size()), WORLD_MIN, WORLD_MAX), 1);
    FVEC3 out;
    // Along z through row 3 (z from -1700 to -1600), at a height of 100.
    for (const float reach : {1.0e4f, 1.0e7f, 1.2e9f})
    {
        SCOPED_TRACE(reach);
        const FVEC3 from(-950.0f, 100.0f, -2000.0f - reach), to(-950.0f, 100.0f, -2000.0f + reach);
        map.TraceSegment(out, from, to);
        EXPECT_NEAR(out.z, -1700.0f, reach * 1e-6f);
        if (reach < 1.0e5f)
        {
            EXPECT_EQ(out.z, BruteForceTrace(map, from, to).z);
        }
    }
    // Diagonally, from far off both edges.
    map.TraceSegment(out, FVEC3(-1.0e8f, 100.0f, -1.0e8f - 750.0f), FVEC3(1.0e8f, 100.0f, 1.0e8f - 750.0f));
    EXPECT_NEAR(out.z, -1700.0f, 200.0f);
    EXPECT_NE(out.z, 1.0e8f - 750.0f);
    // Past the grid on both sides and never over it: the end point.
    map.TraceSegment(out, FVEC3(5000.0f, 100.0f, -1.0e8f), FVEC3(5000.0f, 100.0f, 1.0e8f));
    EXPECT_EQ(out.z, 1.0e8f);
}
} // namespace

namespace
{
TEST(HeightMapTest, DemoTerrainAsTheBuildWritesIt)
{
    const std::string path = BinaryDir() + "/gamedata/Levels/Demo/Demo.hmp";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CHeightMap map;
    // The level's bounds: 6,400 units square from the origin.
    ASSERT_EQ(map.LoadFromMemory(path.c_str(), bytes.data(), uint32_t(bytes.size()), FVEC3(0, -1000, 0),
                                 FVEC3(6400, 1000, 6400)),
              1);
    EXPECT_EQ(map.GetWidth(), 64u);
    EXPECT_EQ(map.GetDepth(), 64u);
    EXPECT_EQ(map.CellHeight(44, 46), 900);
    EXPECT_LT(map.CellHeight(20, 12), 0);
    EXPECT_EQ(map.CellHeight(0, 0), 0);
    // A glow behind the hill, seen from the far side, is hidden by it.
    FVEC3 out;
    map.TraceSegment(out, FVEC3(4450, 300, 500), FVEC3(4450, 300, 6300));
    EXPECT_GT(out.z, 3300.0f);
    EXPECT_LT(out.z, 4600.0f);
    // Lower down the embankment across the middle (row 32, 120 high) stops it first.
    map.TraceSegment(out, FVEC3(4450, 100, 500), FVEC3(4450, 100, 6300));
    EXPECT_FLOAT_EQ(out.z, 3200.0f);
}
} // namespace

namespace
{
// Mutated and cut files: each is accepted or refused, never read past.
TEST(HeightMapTest, MutatedFilesAreReadSafely)
{
    std::mt19937 random(99);
    std::vector<int16_t> rows(12, 5);
    const std::vector<uint8_t> good = MakeFile(1, 4, 3, rows);
    LogCapture log;
    for (int32_t n = 0; n < 2000; ++n)
    {
        std::vector<uint8_t> bytes = good;
        const int32_t flips = 1 + int32_t(random() % 4);
        for (int32_t f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] = uint8_t(random());
        bytes.resize(random() % (bytes.size() + 1));
        CHeightMap map;
        if (map.LoadFromMemory("m.hmp", bytes.data(), uint32_t(bytes.size()), WORLD_MIN, WORLD_MAX))
        {
            ASSERT_LE(10 + 2 * uint64_t(map.GetWidth()) * map.GetDepth(), bytes.size());
            FVEC3 out;
            map.TraceSegment(out, FVEC3(-3000, 100, -3000), FVEC3(3000, -100, 3000));
            map.TraceSegment(out, FVEC3(1e9f, 0, -1e9f), FVEC3(-1e9f, 0, 1e9f));
        }
    }
}
} // namespace
