#pragma once
// One cloud layer of the sky: a square grid of vertices curved down toward its
// rim, built for the fog distance when the sky settings are applied, its
// texture scrolling with the layer's speed and its colours those of the hour.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/Colour.h"

#include <cstdint>
#include <vector>

struct SkyLayerSettings;

struct SkyVertex
{
    FVEC3 position;
    uint32_t colour;
    float u, v;
};

class CSkyLayer
{
public:
    // The grid's offset from the east edge where the sky colour peaks, as a
    // share of the grid size.
    static constexpr float SKY_COLOUR_OFFSET = 0.515625f;

    CSkyLayer() = default;

    // An N x N grid for the fog end; an empty layer when N is below 2.
    void Build(const SkyLayerSettings& settings, float fogEnd, int32_t n);
    void Clear();
    // The texture offset grows by speed x dt, wrapped by the tile factor.
    void Advance(float dt);
    // East, sky and west colours spread over the columns from east to west.
    void SpreadColours(const CColour& east, const CColour& sky, const CColour& west);

    int32_t GetSize() const { return m_Size; }
    float GetRadius() const { return m_Radius; }
    const std::vector<SkyVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<uint16_t>& GetIndices() const { return m_Indices; }
    const FVEC3& GetOffset() const { return m_Offset; }

private:
    int32_t m_Size = 0;
    float m_Radius = 0.0f;
    float m_TileFactor = 1.0f;
    FVEC3 m_Speed{0, 0, 0};
    FVEC3 m_Offset{0, 0, 0};
    std::vector<SkyVertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
};
