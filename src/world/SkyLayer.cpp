/*
 * Builds a domed vertex grid and animates it: Build lays out positions, texture coordinates and
 * triangles for one fog distance, SpreadColours rewrites the vertex colours by column, and Advance
 * moves a scroll offset held apart from the vertices. SpreadColours does nothing until Build has
 * made a grid. Build and Clear keep the offset, so a rebuild does not restart the scrolling.
 */
#include "world/SkyLayer.h"

#include "world/Sky.h"

#include <cmath>

void CSkyLayer::Clear()
{
    m_Size = 0;
    m_Radius = 0.0f;
    m_Vertices.clear();
    m_Indices.clear();
}

void CSkyLayer::Build(const SkyLayerSettings& settings, float fogEnd, int32_t n)
{
    Clear();
    if (n < 2 || n > 128 || !(fogEnd > 0.0f))
        return;
    m_Size = n;
    m_TileFactor = settings.tileFactor;
    m_Speed = settings.speed;
    const float e = 4.0f * fogEnd;
    const float cell = 2.0f * e / float(n);
    m_Radius = 2.0f * e;
    m_Vertices.resize(size_t(n) * size_t(n));
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
        {
            // Samples sit at cell centres and positions are doubled: fogEnd 1000 with n 8 gives
            // cell 1000, u from -3500 to 3500 and x from -7000 to 7000.
            const float u = -e + cell * 0.5f + float(i) * cell;
            const float v = -e + cell * 0.5f + float(j) * cell;
            // The added half cell brings c to 1 at the rim, where a curvature of 1 lowers the
            // height to zero.
            float c = (std::sqrt(u * u + v * v) + cell * 0.5f) / e;
            c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
            SkyVertex& vertex = m_Vertices[size_t(j) * size_t(n) + size_t(i)];
            vertex.position = FVEC3(
                2.0f * u, settings.height * std::sin((1.0f - settings.curvature * c) * 1.5707963f), 2.0f * v);
            vertex.colour = 0xFFFFFFFFu;
            vertex.u = float(i) * settings.tileFactor / float(n);
            vertex.v = float(j) * settings.tileFactor / float(n);
        }
    m_Indices.reserve(size_t(n - 1) * size_t(n - 1) * 6);
    for (int32_t j = 0; j + 1 < n; ++j)
        for (int32_t i = 0; i + 1 < n; ++i)
        {
            const uint16_t a = uint16_t(j * n + i), b = uint16_t(a + 1), c = uint16_t(a + n),
                           d = uint16_t(c + 1);
            for (uint16_t index : {a, b, c, b, d, c})
                m_Indices.push_back(index);
        }
}

void CSkyLayer::Advance(float dt)
{
    m_Offset += m_Speed * dt;
    if (m_TileFactor > 0.0f)
    {
        m_Offset.x = std::fmod(m_Offset.x, m_TileFactor);
        m_Offset.y = std::fmod(m_Offset.y, m_TileFactor);
        m_Offset.z = std::fmod(m_Offset.z, m_TileFactor);
    }
}

void CSkyLayer::SpreadColours(const CColour& east, const CColour& sky, const CColour& west)
{
    if (m_Size < 2)
        return;
    // With 32 columns the peak is 16.5: column 16 is 97% of the way to sky, column 31 exactly
    // west.
    const float peak = SKY_COLOUR_OFFSET * float(m_Size);
    for (int32_t i = 0; i < m_Size; ++i)
    {
        CColour c;
        const float column = float(i);
        if (column <= peak)
            east.Lerp(&c, sky, column / peak);
        else
            sky.Lerp(&c, west, (column - peak) / (float(m_Size - 1) - peak));
        const uint32_t argb = c.ToARGB();
        for (int32_t j = 0; j < m_Size; ++j)
            m_Vertices[size_t(j) * size_t(m_Size) + size_t(i)].colour = argb;
    }
}
