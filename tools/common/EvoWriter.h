/*
 * Serialises a list of level descriptions into one byte string in memory. WriteEvoFile hands each
 * EvoLevelSpec to AppendEvoLevel, which puts out header fields, tagged tables, bounds, mesh bytes,
 * collision entries and transforms in that order. The append functions add only at the end of the
 * string, so the order of calls is the file layout, and moving one shifts what follows it. Counts
 * come from the vectors, while bounds, flags and mesh kind go out as the caller set them.
 * MakeEvoTreeEntry and AppendBoxTriangles prepare collision data beforehand.
 */
#pragma once
// Writes object files (".evo") level by level, for the data tools and the
// tests that build object files byte by byte. A level's mesh section is
// passed in as bytes already encoded by the mesh writer, with its mesh kind.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "tools/common/ByteAppend.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// block is written only when hasTree is set; without it the entry is just two words, a zero and
// the detail.
struct EvoCollisionEntry
{
    bool hasTree = false;
    int32_t detail = 0;
    std::string block; // the tree block as BuildFBSPTreeBlock makes it
};

// The fields have no defaults, so a caller must fill all 13 floats: each is written as it stands.
struct EvoMaterialEntry
{
    float diffuse[4];
    float specular[4];
    float power;
    float emissive[4];
};

struct EvoNodeTransform
{
    FVEC3 position;
    float rotation[4]; // quaternion x, y, z, w
};

struct EvoLevelSpec
{
    uint16_t minor = 53;
    uint16_t major = 0;
    std::string objectName;
    std::string nodeName;
    // A separate flag, because every value of nodeHash, 0 included, can be asked for explicitly.
    bool nodeHashGiven = false;
    int32_t nodeHash = 0; // HashName(nodeName) unless given
    int32_t type = 0;
    uint32_t flags = 0;
    int32_t meshKind = -1;
    int32_t levelValue = 0;
    int32_t solid[2] = {5, 5};
    std::string parentName = "ROOT";
    int32_t bodyPartMask = 0xffff;
    int32_t nodeIndex = -1;
    std::vector<std::string> nameList;
    std::string text;
    std::string shadowName = "NOSHADOW";
    std::vector<FVEC3> points;
    int32_t fiveValues[5] = {};
    std::vector<std::string> textures;
    std::vector<EvoMaterialEntry> materials;
    // Neither pair of corners is worked out from the points or the mesh. Each pair yields a box
    // and a sphere in the file, so it must be set to match the geometry.
    FVEC3 boxMin{0, 0, 0}, boxMax{0, 0, 0};
    FVEC3 subtreeMin{0, 0, 0}, subtreeMax{0, 0, 0};
    std::string meshSection;
    std::vector<EvoCollisionEntry> collision;
    // Decides alone whether the transform section is written: transforms without it are dropped,
    // and set with an empty list it gives a section with a count of 0.
    bool hasTransform = false;
    std::vector<EvoNodeTransform> transforms;
};

inline void AppendEvoF32(std::string& out, float v)
{
    uint8_t b[4];
    StoreLEFloat(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// A fixed-size text field; longer texts are cut to the field, unterminated.
inline void AppendEvoField(std::string& out, const std::string& text, size_t bytes)
{
    // A text that exactly fills the field has no terminating zero either: in 64 bytes, 63
    // characters still leave room for one. Shorter texts are filled up with zeros.
    std::string field = text.substr(0, bytes);
    field.resize(bytes, '\0');
    out += field;
}

inline void AppendEvoBox(std::string& out, const char* tag, const FVEC3& minimum, const FVEC3& maximum)
{
    AABBOX box;
    box.Set(minimum, maximum);
    // Exactly four characters are taken, without a terminator, so the tag must have at least four.
    out.append(tag, 4);
    for (const FVEC3& v : {minimum, maximum})
    {
        AppendEvoF32(out, v.x);
        AppendEvoF32(out, v.y);
        AppendEvoF32(out, v.z);
    }
    for (const FPLANE& plane : box.planes)
        for (float f : {plane.a, plane.b, plane.c, plane.d})
            AppendEvoF32(out, f);
}

inline void AppendEvoSphere(std::string& out, const char* tag, const FVEC3& minimum, const FVEC3& maximum)
{
    // The sphere encloses the box: its radius is half the box's diagonal. Corners (0,0,0) and
    // (2,4,4) give centre (1,2,2), half extents (1,2,2) and radius 3.
    const FVEC3 centre = (minimum + maximum) * 0.5f;
    const FVEC3 half = (maximum - minimum) * 0.5f;
    out.append(tag, 4);
    AppendEvoF32(out, centre.x);
    AppendEvoF32(out, centre.y);
    AppendEvoF32(out, centre.z);
    AppendEvoF32(out, Length(half));
}

inline void AppendEvoLevel(std::string& out, const EvoLevelSpec& level, bool last)
{
    out += "EOBJ";
    AppendLE16(out, level.minor);
    AppendLE16(out, level.major);
    AppendEvoField(out, level.objectName, 64);
    AppendEvoField(out, level.nodeName, 64);
    // The casts to uint32_t here and below keep the bit pattern, so a default of -1 is stored as
    // four FF bytes.
    AppendLE32(out, level.nodeHashGiven ? uint32_t(level.nodeHash) : HashName(level.nodeName.c_str()));
    AppendLE32(out, uint32_t(level.type));
    AppendLE32(out, level.flags);
    AppendLE32(out, uint32_t(level.meshKind));
    AppendLE32(out, 0);
    AppendLE32(out, 0);
    AppendLE32(out, uint32_t(level.levelValue));
    AppendLE32(out, uint32_t(level.solid[0]));
    AppendLE32(out, uint32_t(level.solid[1]));
    AppendEvoField(out, level.parentName, 64);
    AppendLE32(out, uint32_t(level.bodyPartMask));
    AppendLE32(out, uint32_t(level.nodeIndex));
    AppendLE32(out, uint32_t(level.nameList.size()));
    for (const std::string& name : level.nameList)
    {
        AppendEvoField(out, name, 128);
        AppendLE32(out, 0);
    }
    AppendLE32(out, level.hasTransform ? 1u : 0u);
    AppendEvoField(out, level.text, 128);
    AppendEvoField(out, level.shadowName, 128);
    // Both counts stand here together, but the collision entries themselves follow only after the
    // mesh section.
    AppendLE32(out, uint32_t(level.collision.size()));
    AppendLE32(out, uint32_t(level.points.size()));
    // The five values belong to the points: a level without points leaves them out too, whatever
    // the spec holds.
    if (!level.points.empty())
    {
        for (const FVEC3& p : level.points)
        {
            AppendEvoF32(out, p.x);
            AppendEvoF32(out, p.y);
            AppendEvoF32(out, p.z);
        }
        for (int32_t v : level.fiveValues)
            AppendLE32(out, uint32_t(v));
    }
    out += "TEXL";
    AppendLE32(out, uint32_t(level.textures.size()));
    for (const std::string& name : level.textures)
    {
        AppendLE32(out, 0);
        AppendEvoField(out, name, 64);
    }
    out += "MATL";
    AppendLE32(out, uint32_t(level.materials.size()));
    for (const EvoMaterialEntry& m : level.materials)
    {
        AppendLE32(out, 0);
        for (float f : m.diffuse)
            AppendEvoF32(out, f);
        for (float f : m.specular)
            AppendEvoF32(out, f);
        AppendEvoF32(out, m.power);
        for (float f : m.emissive)
            AppendEvoF32(out, f);
    }
    AppendEvoBox(out, "BBOX", level.boxMin, level.boxMax);
    AppendEvoSphere(out, "BSPH", level.boxMin, level.boxMax);
    AppendEvoBox(out, "BBOX", level.subtreeMin, level.subtreeMax);
    AppendEvoSphere(out, "BSPH", level.subtreeMin, level.subtreeMax);
    // Copied with no tag or length of its own; an empty section puts the collision entries
    // straight after the second sphere.
    out += level.meshSection;
    for (const EvoCollisionEntry& entry : level.collision)
    {
        AppendLE32(out, entry.hasTree ? 1u : 0u);
        AppendLE32(out, uint32_t(entry.detail));
        if (entry.hasTree)
            out += entry.block;
    }
    if (level.hasTransform)
    {
        out += "TRAN";
        AppendLE32(out, uint32_t(level.transforms.size()));
        for (const EvoNodeTransform& node : level.transforms)
        {
            AppendEvoF32(out, node.position.x);
            AppendEvoF32(out, node.position.y);
            AppendEvoF32(out, node.position.z);
            // Six zero floats lie between position and rotation, making each node 13 floats, or 52
            // bytes.
            for (int i = 0; i < 6; i++)
                AppendEvoF32(out, 0.0f);
            for (float f : node.rotation)
                AppendEvoF32(out, f);
        }
    }
    out += last ? "DONE" : "NEXT";
}

inline std::string WriteEvoFile(const std::vector<EvoLevelSpec>& levels)
{
    std::string out;
    // Only the final level closes with DONE: three levels end in NEXT, NEXT, DONE. An empty list
    // gives an empty string, without any closing tag.
    for (size_t i = 0; i < levels.size(); i++)
        AppendEvoLevel(out, levels[i], i + 1 == levels.size());
    return out;
}

// A collision tree over triangles, as a collision entry.
inline EvoCollisionEntry MakeEvoTreeEntry(const std::vector<FBSPBUILDTRIANGLE>& triangles, int32_t detail)
{
    FBSPBlockBytes block(OwnedAllocator<uint8_t>("EvoWriter"));
    EvoCollisionEntry entry;
    entry.detail = detail;
    // If the build fails, the entry keeps its detail but has no tree, so callers that need one
    // must check hasTree.
    if (BuildFBSPTreeBlock(triangles.data(), uint32_t(triangles.size()), block))
    {
        entry.hasTree = true;
        // The length is passed because the block is binary and may contain zero bytes, which would
        // end a plain C string early.
        entry.block.assign(reinterpret_cast<const char*>(block.data()), block.size());
    }
    return entry;
}

// The twelve triangles of a box's faces, facing out.
inline void AppendBoxTriangles(std::vector<FBSPBUILDTRIANGLE>& out, const FVEC3& lo, const FVEC3& hi,
                               uint16_t surface)
{
    // Corners 0 to 3 go round the lo.z side and 4 to 7 lie above them in the same order. lo must
    // be below hi on each axis: swapping one axis mirrors the box and turns its faces inward.
    const FVEC3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (const auto& f : faces)
    {
        // Both triangles share the diagonal from the first to the third corner and keep the face's
        // winding: {0, 3, 2, 1} becomes 0, 3, 2 and 0, 2, 1, both facing towards lower z.
        out.push_back(FBSPBUILDTRIANGLE{{c[f[0]], c[f[1]], c[f[2]]}, surface});
        out.push_back(FBSPBUILDTRIANGLE{{c[f[0]], c[f[2]], c[f[3]]}, surface});
    }
}
