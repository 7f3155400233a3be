#pragma once
// Writes the mesh sections of object files (static meshes, skins and vertex
// animation) for the data tools and the tests that build them byte by byte,
// and makes the demo pack's procedural meshes: a cube, a ground plane and a
// small skinned figure.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/geometry/VertexWeld.h"
#include "render/textures/Material.h"
#include "tools/common/EvoWriter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A level's mesh kind, as object files store it.
constexpr int32_t EVO_MESH_STATIC = 0;
constexpr int32_t EVO_MESH_VERTEXANIM = 1;
constexpr int32_t EVO_MESH_SKINNED = 2;
// A joint of a skeleton: stored as a static mesh, here always without buffers.
constexpr int32_t EVO_MESH_JOINT = 3;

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

// A bird of the wingspan, nose along +z, as a vertex-animated part of the
// frame count: a small body and two wings whose tips beat from high to low
// and back over the frames. Every face is written both ways round, so the
// thin wings show from above and below.
inline VAnimPartSpec MakeBirdVAnim(float span, uint32_t colour, int32_t frames)
{
    const float pi = 3.14159265358979f;
    const float half = 0.5f * span, body = 0.18f * span, width = 0.06f * span, tail = 0.25f * span;
    const auto shape = [&](float beat)
    {
        const float tipY = half * 0.6f * beat;
        const float midY = tipY * 0.4f;
        const FVEC3 points[] = {
            FVEC3(0, 0, body),                        // 0 nose
            FVEC3(width, 0, 0),                       // 1 right shoulder
            FVEC3(0, 0, -tail),                       // 2 tail
            FVEC3(-width, 0, 0),                      // 3 left shoulder
            FVEC3(0, width, 0),                       // 4 back
            FVEC3(half * 0.5f, midY, -0.05f * span),  // 5 right wing middle
            FVEC3(half, tipY, -0.12f * span),         // 6 right wing tip
            FVEC3(-half * 0.5f, midY, -0.05f * span), // 7 left wing middle
            FVEC3(-half, tipY, -0.12f * span),        // 8 left wing tip
            FVEC3(width, 0, -0.1f * span),            // 9 right wing root, back
            FVEC3(-width, 0, -0.1f * span),           // 10 left wing root, back
        };
        std::vector<MESHVERTEX> vertices;
        for (const FVEC3& p : points)
            vertices.push_back(MESHVERTEX{p, FVEC3(0, 1, 0), colour, 0.5f, 0.5f});
        return vertices;
    };
    VAnimPartSpec part;
    part.frame0 = shape(1.0f);
    for (int32_t f = 1; f < frames; ++f)
        part.laterFrames.push_back(shape(std::cos(2.0f * pi * float(f) / float(frames))));
    const uint16_t faces[][3] = {{0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 0},  {0, 1, 2},
                                 {0, 2, 3}, {1, 5, 9}, {5, 6, 9}, {3, 10, 7}, {7, 10, 8}};
    for (const auto& face : faces)
        for (const uint16_t i : {face[0], face[1], face[2], face[0], face[2], face[1]})
            part.list.push_back(i);
    return part;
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
// device culls counter-clockwise triangles), one colour. With a tile size
// the texture repeats every `tile` units along each face, from the world
// position, so that neighbouring boxes continue one pattern; without one each
// face shows the whole texture once.
inline void AppendMeshBox(std::vector<MESHVERTEX>& vertices, std::vector<uint16_t>& list, const FVEC3& lo,
                          const FVEC3& hi, uint32_t colour, float tile = 0.0f)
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
        const size_t first = vertices.size();
        AppendMeshQuad(vertices, list, c, f.n, colour);
        if (tile <= 0.0f)
            continue;
        for (size_t k = first; k < vertices.size(); ++k)
        {
            MESHVERTEX& v = vertices[k];
            // Across the face and down it: walls run along x or z with v
            // falling as y rises; floors and ceilings take x and z.
            const float across = f.n.x != 0.0f ? v.position.z : v.position.x;
            const float down = f.n.y != 0.0f ? v.position.z : -v.position.y;
            v.u = across / tile;
            v.v = down / tile;
        }
    }
}

// A track of the length along z at x across, its plates `width` wide and
// the belt `height` high, as a vertex-animated part: `links` plates round the
// belt, each frame moving every plate on by a frame's share of the spacing
// (back along the bottom run, forward along the top), so that playing the
// frames in turn runs the belt as the vehicle drives forward.
inline VAnimPartSpec MakeTrackVAnim(float x, float length, float height, float width, uint32_t colour,
                                    int32_t links, int32_t frames)
{
    const float loop = 2.0f * length;
    const float spacing = loop / float(links);
    const float plate = spacing * 0.6f, thick = 4.0f;
    const auto shape = [&](float shift)
    {
        std::vector<MESHVERTEX> vertices;
        std::vector<uint16_t> list;
        for (int32_t i = 0; i < links; ++i)
        {
            const float u = std::fmod(float(i) * spacing + shift, loop);
            // The bottom run from the front back, then the top run forward.
            const bool bottom = u < length;
            const float z = bottom ? 0.5f * length - u : u - 1.5f * length;
            const float y = bottom ? 0.0f : height - thick;
            AppendMeshBox(vertices, list, FVEC3(x - 0.5f * width, y, z - 0.5f * plate),
                          FVEC3(x + 0.5f * width, y + thick, z + 0.5f * plate), colour);
        }
        return std::pair{vertices, list};
    };
    VAnimPartSpec part;
    auto [first, list] = shape(0.0f);
    part.frame0 = first;
    part.list = list;
    for (int32_t f = 1; f < frames; ++f)
        part.laterFrames.push_back(shape(spacing * float(f) / float(frames)).first);
    return part;
}

// A muzzle flash round the origin along y: two crossed quads `length` long
// and twice `half` wide, each showing the whole texture (a star) from both
// sides, and a third across the axis, so that the flash shows its star from
// the side and from behind the gun alike. Centred on the muzzle, it reads as
// a flash whichever way the gun's connector turns it.
inline MeshBufferSpec MakeFlashBuffer(float length, float half, uint32_t colour)
{
    MeshBufferSpec b;
    const float end = 0.5f * length;
    const FVEC3 quads[3][4] = {
        {{-half, end, 0.0f}, {half, end, 0.0f}, {half, -end, 0.0f}, {-half, -end, 0.0f}},
        {{0.0f, end, -half}, {0.0f, end, half}, {0.0f, -end, half}, {0.0f, -end, -half}},
        {{-half, 0.0f, -half}, {half, 0.0f, -half}, {half, 0.0f, half}, {-half, 0.0f, half}}};
    const FVEC3 normals[3] = {{0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};
    for (int q = 0; q < 3; ++q)
    {
        const FVEC3* c = quads[q];
        const FVEC3 back[4] = {c[1], c[0], c[3], c[2]};
        AppendMeshQuad(b.vertices, b.list, c, normals[q], colour);
        AppendMeshQuad(b.vertices, b.list, back, -normals[q], colour);
    }
    return b;
}

// A cube of the half size round the origin, as one list buffer.
inline MeshBufferSpec MakeCubeBuffer(float half, uint32_t colour)
{
    MeshBufferSpec b;
    AppendMeshBox(b.vertices, b.list, FVEC3(-half, -half, -half), FVEC3(half, half, half), colour);
    return b;
}

// A sphere of the radius round the origin in rings x segments quads, wound
// clockwise seen from outside, with smooth normals; the segments alternate
// between the two colours so that a turning sphere shows it turns. Mapped,
// it takes the first colour alone and its texture wraps once round it, as a
// map: longitude across, from the north pole at the top to the south.
inline MeshBufferSpec MakeSphereBuffer(float radius, uint32_t colour, uint32_t second, int rings,
                                       int segments, bool mapped = false)
{
    MeshBufferSpec b;
    const float pi = 3.14159265358979f;
    auto point = [&](int ring, int segment)
    {
        const float lat = -pi / 2 + pi * float(ring) / float(rings);
        const float lon = 2 * pi * float(segment) / float(segments);
        return FVEC3(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
    };
    auto cross = [](const FVEC3& a, const FVEC3& c)
    { return FVEC3(a.y * c.z - a.z * c.y, a.z * c.x - a.x * c.z, a.x * c.y - a.y * c.x); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
        {
            FVEC3 q[4] = {point(i, j), point(i, j + 1), point(i + 1, j + 1), point(i + 1, j)};
            float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            if (mapped)
            {
                const int at[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
                for (int k = 0; k < 4; ++k)
                {
                    uv[k][0] = float(at[k][1]) / float(segments);
                    uv[k][1] = 1.0f - float(at[k][0]) / float(rings);
                }
            }
            const FVEC3 n = cross(q[1] - q[0], q[2] - q[0]) + cross(q[2] - q[0], q[3] - q[0]);
            const FVEC3 mid = q[0] + q[1] + q[2] + q[3];
            if (n.x * mid.x + n.y * mid.y + n.z * mid.z < 0)
            {
                std::swap(q[1], q[3]);
                std::swap(uv[1], uv[3]);
            }
            const uint16_t base = uint16_t(b.vertices.size());
            const uint32_t c = mapped || !(j & 1) ? colour : second;
            for (int k = 0; k < 4; ++k)
                b.vertices.push_back(MESHVERTEX{q[k] * radius, q[k], c, uv[k][0], uv[k][1]});
            b.list.insert(b.list.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                         uint16_t(base + 2), uint16_t(base + 3)});
        }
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

// The shadow faces of a skin's triangle list, none with known neighbours.
inline void AppendSkinListFaces(SkinSpec& s)
{
    for (size_t t = 0; t < s.list.size() / 3; ++t)
        s.faces.push_back(
            SkinFaceSpec{{s.list[3 * t], s.list[3 * t + 1], s.list[3 * t + 2]}, {0xFFFF, 0xFFFF, 0xFFFF}});
}

// A box in one joint's own space, every vertex bound wholly to that joint;
// each face shows the texture's rectangle {u0, v0, u1, v1}, the whole
// texture unless given (a skin's vertex colours turn white as it is skinned,
// so a body's parts take their colours from regions of its texture). The
// face toward -z shows `front`: a character's model faces -z (the game turns
// it round), so a head wears its face there and plain skin round the rest.
struct SkinBoxSpec
{
    FVEC3 lo, hi;
    uint32_t colour;
    uint16_t joint;
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float front[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// A body of boxes that each move with their joint, as one skin.
inline SkinSpec MakeBoxSkin(const std::vector<SkinBoxSpec>& boxes)
{
    SkinSpec s;
    for (const SkinBoxSpec& box : boxes)
    {
        std::vector<MESHVERTEX> vertices;
        std::vector<uint16_t> list;
        AppendMeshBox(vertices, list, box.lo, box.hi, box.colour);
        for (MESHVERTEX& v : vertices)
        {
            const float* r = v.normal.z < 0.0f ? box.front : box.uv;
            v.u = r[0] + v.u * (r[2] - r[0]);
            v.v = r[1] + v.v * (r[3] - r[1]);
        }
        const uint16_t first = uint16_t(s.vertices.size());
        for (uint16_t i : list)
            s.list.push_back(uint16_t(first + i));
        for (const MESHVERTEX& v : vertices)
            s.vertices.push_back(std::vector<SkinInfluenceSpec>{SkinInfluenceSpec{v, box.joint, 1.0f}});
    }
    AppendSkinListFaces(s);
    return s;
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
    AppendSkinListFaces(s);
    return s;
}
