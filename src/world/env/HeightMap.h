#pragma once
// The level's terrain height grid: one 16-bit height for every 100 x 100
// units of ground, used to find where a segment first passes under the
// terrain (glows behind hills are hidden).

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CHeightMap
{
public:
    static constexpr float CELL_SIZE = 100.0f;
    static constexpr uint32_t HEADER_SIZE = 10;
    static constexpr uint16_t MAX_VERSION = 1;

    CHeightMap();
    ~CHeightMap();
    CHeightMap(const CHeightMap&) = delete;
    CHeightMap& operator=(const CHeightMap&) = delete;

    // The level's "<level>.hmp" over the environment's bounds; 1 or 0.
    int32_t Load();
    // The same from a file's bytes; the name is for the messages. A refused
    // file leaves the map without heights.
    int32_t LoadFromMemory(const char* name, const uint8_t* data, uint32_t size, const FVEC3& worldMin,
                           const FVEC3& worldMax);
    // The first point along the segment at which it crosses the terrain, or
    // the end point (also without heights).
    void TraceSegment(FVEC3& out, const FVEC3& from, const FVEC3& to) const;

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetDepth() const { return m_Depth; }
    const int16_t* GetHeights() const { return m_pHeights; }
    const FVEC3& GetWorldMin() const { return m_WorldMin; }
    // The height read for a cell, with the grid's edge rule: an index outside
    // the grid reads the last column (or row).
    int32_t CellHeight(int32_t i, int32_t j) const;

private:
    void FreeHeights();

    uint32_t m_Width;
    uint32_t m_Depth;
    int16_t* m_pHeights;
    FVEC3 m_WorldMin;
    FVEC3 m_WorldMax;
    FVEC3 m_Extent;
};
