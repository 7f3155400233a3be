#pragma once
// Writes the mesh sections of object files (static meshes, skins and vertex
// animation) for the data tools and the tests that build them byte by byte,
// and makes the demo pack's procedural meshes: a cube, a ground plane and a
// small skinned figure.

#include "Tessaro3/Core/Hashes.h"
#include "Tessaro3/Core/geometry/VertexWeld.h"
#include "render/textures/Material.h"
#include "tools/common/EvoWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// A level's mesh kind, as object files store it.
constexpr int32_t EVO_MESH_STATIC = 0;
constexpr int32_t EVO_MESH_VERTEXANIM = 1;
constexpr int32_t EVO_MESH_SKINNED = 2;

// The id a mesh stores for a texture name (its title, any case) and for a material.
inline uint32_t MeshTextureId(const std::string& name)
{
    std::string title = name;
    const size_t slash = title.find_last_of("\\/:");
    if (slash != std::string::npos)
        title = title.substr(slash + 1);
    const size_t dot = title.find_last_of('.');
    if (dot != std::string::npos)
        title = title.substr(0, dot);
    return HashStringNoCase(title.c_str());
}

inline uint32_t MeshMaterialId(const EvoMaterialEntry& m)
{
    auto colour = [](const float* f) { return D3DCOLORVALUE{f[0], f[1], f[2], f[3]}; };
    return CMaterial::MakeKey(colour(m.diffuse), colour(m.specular), m.power, colour(m.emissive));
}

inline void AppendMeshVertex(std::string& out, const MESHVERTEX& v)
{
    for (float f : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z})
        AppendEvoF32(out, f);
    AppendLE32(out, v.colour);
    AppendEvoF32(out, v.u);
    AppendEvoF32(out, v.v);
}

struct MeshBufferSpec
{
    int32_t version = 5;
    uint32_t flags = 0;
    uint32_t materialId = 0;
    uint32_t textureId = 0;
    bool stripped = false;
    std::vector<MESHVERTEX> vertices;
    std::vector<uint16_t> strip;
    std::vector<uint16_t> list;
    std::string skipped;              // the block of n skipped bytes
    std::vector<uint16_t> skipped16;  // version 5's second skipped block
    uint32_t faceCount = 0;           // 12-byte face records (zeros), version 5 and up
    std::vector<uint32_t> itemValues; // per-item values (2 bytes each below version 4)
    int32_t tileU = 0, tileV = 0;     // version 3 and up
};

inline void AppendMeshBuffer(std::string& out, const MeshBufferSpec& b)
{
    AppendLE32(out, 0); // header
    AppendLE32(out, uint32_t(b.version));
    if (b.version >= 2)
        AppendLE32(out, 0);
    AppendLE32(out, b.flags);
    AppendLE32(out, b.materialId);
    AppendLE32(out, b.textureId);
    AppendLE32(out, b.stripped ? 1u : 0u);
    AppendLE32(out, uint32_t(b.vertices.size()));
    AppendLE32(out, uint32_t(b.strip.size()));
    AppendLE32(out, uint32_t(b.list.size()));
    AppendLE32(out, 0);
    for (const MESHVERTEX& v : b.vertices)
        AppendMeshVertex(out, v);
    if (b.stripped)
        for (uint16_t i : b.strip)
            AppendLE16(out, i);
    for (uint16_t i : b.list)
        AppendLE16(out, i);
    AppendLE32(out, 0);
    AppendLE32(out, uint32_t(b.skipped.size()));
    out += b.skipped;
    if (b.version == 5)
    {
        AppendLE32(out, 0);
        AppendLE32(out, uint32_t(b.skipped16.size()));
        for (uint16_t v : b.skipped16)
            AppendLE16(out, v);
    }
    if (b.version >= 5)
    {
        AppendLE32(out, 0);
        AppendLE32(out, b.faceCount);
        out.append(size_t(b.faceCount) * 12, '\0');
    }
    AppendLE32(out, 0);
    AppendLE32(out, uint32_t(b.itemValues.size()));
    for (uint32_t v : b.itemValues)
    {
        if (b.version > 3)
            AppendLE32(out, v);
        else
            AppendLE16(out, uint16_t(v));
    }
    if (b.version >= 3)
    {
        AppendLE32(out, uint32_t(b.tileU));
        AppendLE32(out, uint32_t(b.tileV));
    }
}

inline std::string WriteStaticMeshSection(const std::vector<MeshBufferSpec>& buffers)
{
    std::string out;
    AppendLE32(out, 0);
    AppendLE32(out, uint32_t(buffers.size()));
    for (const MeshBufferSpec& b : buffers)
        AppendMeshBuffer(out, b);
    return out;
}

struct SkinInfluenceSpec
{
    MESHVERTEX bind;
    uint16_t joint;
    float weight;
};

struct SkinFaceSpec
{
    uint16_t vertices[3];
    uint16_t neighbours[3];
};

struct SkinSpec
{
    bool stripped = false;
    uint32_t textureId = 0;
    uint32_t materialId = 0;
    std::vector<std::vector<SkinInfluenceSpec>> vertices;
    std::vector<uint16_t> strip;
    std::vector<uint16_t> list;
    int32_t furtherValue = 0;
    std::vector<SkinFaceSpec> faces;
};

inline std::string WriteSkinSection(const SkinSpec& s)
{
    std::string out;
    AppendLE32(out, 0);
    AppendLE32(out, s.stripped ? 1u : 0u);
    AppendLE32(out, uint32_t(s.vertices.size()));
    AppendLE32(out, uint32_t(s.strip.size()));
    AppendLE32(out, uint32_t(s.list.size()));
    AppendLE32(out, s.textureId);
    AppendLE32(out, s.materialId);
    for (const std::vector<SkinInfluenceSpec>& influences : s.vertices)
    {
        AppendLE32(out, uint32_t(influences.size()));
        for (const SkinInfluenceSpec& i : influences)
        {
            // 44 bytes: the bind vertex, the joint, 2 bytes of padding, the weight.
            AppendMeshVertex(out, i.bind);
            AppendLE16(out, i.joint);
            AppendLE16(out, 0);
            AppendEvoF32(out, i.weight);
        }
    }
    if (s.stripped)
        for (uint16_t i : s.strip)
            AppendLE16(out, i);
    for (uint16_t i : s.list)
        AppendLE16(out, i);
    AppendLE32(out, 0);
    AppendLE32(out, uint32_t(s.furtherValue));
    AppendLE32(out, 0);
    AppendLE32(out, uint32_t(s.faces.size()));
    for (const SkinFaceSpec& f : s.faces)
    {
        for (uint16_t v : f.vertices)
            AppendLE16(out, v);
        for (uint16_t n : f.neighbours)
            AppendLE16(out, n);
        for (int k = 0; k < 3; ++k)
            AppendEvoF32(out, 0.0f);
        AppendLE32(out, 0);
        out += '\0';
    }
    return out;
}

struct VAnimPartSpec
{
    int32_t version = 3;
    int32_t value = 0;
    uint32_t flags = 0;
    uint32_t materialId = 0;
    uint32_t textureId = 0;
    bool stripped = false;
    std::vector<MESHVERTEX> frame0;
    std::vector<std::vector<MESHVERTEX>> laterFrames; // positions and normals used
    std::vector<uint16_t> strip;
    std::vector<uint16_t> list;
    std::string skipped; // version 3 and up
};

inline std::string WriteVAnimSection(const std::vector<VAnimPartSpec>& parts, int32_t frameCount)
{
    std::string out;
    AppendLE32(out, 0);
    AppendLE32(out, uint32_t(parts.size()));
    AppendLE32(out, uint32_t(frameCount));
    for (const VAnimPartSpec& p : parts)
    {
        AppendLE32(out, 0);
        AppendLE32(out, uint32_t(p.version));
        if (p.version >= 2)
            AppendLE32(out, uint32_t(p.value));
        AppendLE32(out, p.flags);
        AppendLE32(out, p.materialId);
        AppendLE32(out, p.textureId);
        AppendLE32(out, p.stripped ? 1u : 0u);
        AppendLE32(out, uint32_t(p.frame0.size()));
        AppendLE32(out, uint32_t(p.strip.size()));
        AppendLE32(out, uint32_t(p.list.size()));
        AppendLE32(out, uint32_t(p.laterFrames.size() + 1));
        for (const MESHVERTEX& v : p.frame0)
            AppendMeshVertex(out, v);
        for (const std::vector<MESHVERTEX>& frame : p.laterFrames)
            for (const MESHVERTEX& v : frame)
                for (float f : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z})
                    AppendEvoF32(out, f);
        if (p.stripped)
            for (uint16_t i : p.strip)
                AppendLE16(out, i);
        for (uint16_t i : p.list)
            AppendLE16(out, i);
        if (p.version > 2)
        {
            AppendLE32(out, 0);
            AppendLE32(out, uint32_t(p.skipped.size()));
            out += p.skipped;
        }
    }
    return out;
}

// The four corners of a quad as two triangles into a buffer's list.
inline void AppendMeshQuad(std::vector<MESHVERTEX>& vertices, std::vector<uint16_t>& list, const FVEC3 c[4],
                           const FVEC3& normal, uint32_t colour)
{
    const uint16_t base = uint16_t(vertices.size());
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
        vertices.push_back(MESHVERTEX{c[k], normal, colour, uv[k][0], uv[k][1]});
    list.insert(list.end(),
                {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
}

// A box from lo to hi, its faces wound clockwise seen from outside (the
// device culls counter-clockwise triangles), one colour.
inline void AppendMeshBox(std::vector<MESHVERTEX>& vertices, std::vector<uint16_t>& list, const FVEC3& lo,
                          const FVEC3& hi, uint32_t colour)
{
    const FVEC3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    struct Face
    {
        int c[4];
        FVEC3 n;
    };
    const Face faces[6] = {{{3, 2, 1, 0}, {0, 0, -1}}, {{6, 7, 4, 5}, {0, 0, 1}},  {{4, 0, 1, 5}, {0, -1, 0}},
                           {{7, 6, 2, 3}, {0, 1, 0}},  {{7, 3, 0, 4}, {-1, 0, 0}}, {{2, 6, 5, 1}, {1, 0, 0}}};
    for (const Face& f : faces)
    {
        const FVEC3 c[4] = {p[f.c[0]], p[f.c[1]], p[f.c[2]], p[f.c[3]]};
        AppendMeshQuad(vertices, list, c, f.n, colour);
    }
}

// A cube of the half size round the origin, as one list buffer.
inline MeshBufferSpec MakeCubeBuffer(float half, uint32_t colour)
{
    MeshBufferSpec b;
    AppendMeshBox(b.vertices, b.list, FVEC3(-half, -half, -half), FVEC3(half, half, half), colour);
    return b;
}

// A ground plane of the half size at height 0, facing up, as one list buffer
// tiled `tiles` times across.
inline MeshBufferSpec MakeGroundBuffer(float half, uint32_t colour, float tiles)
{
    MeshBufferSpec b;
    const FVEC3 c[4] = {{-half, 0, half}, {half, 0, half}, {half, 0, -half}, {-half, 0, -half}};
    AppendMeshQuad(b.vertices, b.list, c, FVEC3(0, 1, 0), colour);
    for (MESHVERTEX& v : b.vertices)
    {
        v.u *= tiles;
        v.v *= tiles;
    }
    return b;
}

// A small figure of three joints: a body on joint 0, a head on joint 1 and an
// arm on joint 2; the vertices where the arm meets the body are shared by
// joints 0 and 2 half and half.
inline SkinSpec MakeFigureSkin(uint32_t colour)
{
    std::vector<MESHVERTEX> vertices;
    std::vector<uint16_t> list;
    AppendMeshBox(vertices, list, FVEC3(-20, 0, -10), FVEC3(20, 100, 10), colour);   // body
    AppendMeshBox(vertices, list, FVEC3(-10, 100, -10), FVEC3(10, 130, 10), colour); // head
    AppendMeshBox(vertices, list, FVEC3(20, 70, -5), FVEC3(70, 80, 5), colour);      // arm
    SkinSpec s;
    s.list = list;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const uint16_t joint = i < 24 ? 0 : i < 48 ? 1 : 2;
        std::vector<SkinInfluenceSpec> influences{{vertices[i], joint, 1.0f}};
        if (joint == 2 && vertices[i].position.x == 20.0f)
            influences = {{vertices[i], 2, 0.5f}, {vertices[i], 0, 0.5f}};
        s.vertices.push_back(influences);
    }
    for (size_t t = 0; t < list.size() / 3; ++t)
        s.faces.push_back(
            SkinFaceSpec{{list[3 * t], list[3 * t + 1], list[3 * t + 2]}, {0xFFFF, 0xFFFF, 0xFFFF}});
    return s;
}

// The demo soldier's skin: one box per body part, each in the local space of
// the joint that carries it (joint numbers are the soldier object's node
// indexes below 22, the skeleton's game joints; the upper arms ride on the
// clavicles), in the given uniform colour with skin-coloured head and hands
// and dark boots.
inline SkinSpec MakeSoldierSkin(uint32_t uniform)
{
    constexpr uint32_t SKIN_TONE = 0xFFC8A080;
    constexpr uint32_t BOOTS = 0xFF282420;
    struct Part
    {
        uint16_t joint;
        float lo[3], hi[3];
        uint32_t colour;
    };
    const Part parts[] = {
        {15, {-14, -8, -9}, {14, 8, 9}, uniform},   {16, {-13, 0, -9}, {13, 12, 9}, uniform},
        {17, {-14, 0, -10}, {14, 12, 10}, uniform}, {18, {-15, 0, -10}, {15, 12, 10}, uniform},
        {19, {-17, 0, -10}, {17, 15, 10}, uniform}, {20, {-4, 0, -4}, {4, 10, 4}, SKIN_TONE},
        {21, {-9, 0, -10}, {9, 22, 10}, SKIN_TONE}, {13, {-17, -28, -5}, {-7, 2, 5}, uniform},
        {14, {7, -28, -5}, {17, 2, 5}, uniform},    {9, {-4, -25, -4}, {4, 0, 4}, uniform},
        {10, {-4, -25, -4}, {4, 0, 4}, uniform},    {5, {-3, -9, -3}, {3, 0, 3}, SKIN_TONE},
        {6, {-3, -9, -3}, {3, 0, 3}, SKIN_TONE},    {11, {-7, -42, -7}, {7, 2, 7}, uniform},
        {12, {-7, -42, -7}, {7, 2, 7}, uniform},    {7, {-6, -40, -6}, {6, 0, 6}, uniform},
        {8, {-6, -40, -6}, {6, 0, 6}, uniform},     {3, {-5, -8, -5}, {5, 0, 15}, BOOTS},
        {4, {-5, -8, -5}, {5, 0, 15}, BOOTS},
    };
    SkinSpec s;
    std::vector<MESHVERTEX> vertices;
    for (const Part& part : parts)
    {
        const size_t first = vertices.size();
        AppendMeshBox(vertices, s.list, FVEC3(part.lo[0], part.lo[1], part.lo[2]),
                      FVEC3(part.hi[0], part.hi[1], part.hi[2]), part.colour);
        for (size_t i = first; i < vertices.size(); ++i)
            s.vertices.push_back({{vertices[i], part.joint, 1.0f}});
    }
    for (size_t t = 0; t < s.list.size() / 3; ++t)
        s.faces.push_back(
            SkinFaceSpec{{s.list[3 * t], s.list[3 * t + 1], s.list[3 * t + 2]}, {0xFFFF, 0xFFFF, 0xFFFF}});
    return s;
}
