// evowrite: writes an object file (".evo") from a text description.
//
//     evowrite <object.evodesc> <object.evo>
//
// One statement a line; '#' starts a comment line. Names run to the end of
// the line, so node names may hold spaces.
//
//     object <name>              object name of every level (the file's title)
//     version <major> <minor>    default 0 53
//     level <node name>          starts a level; the first is the root
//       key <name>               the name the node answers to (its node hash),
//                                when it differs from the node's own name
//       parent <node name>       an earlier level's name (its key where given), or ROOT (default)
//       type <n>  flags <n>  solid <a> <b>  bodypart <n>  nodeindex <n>
//       shadow <name>            NOSHADOW (default) for none
//       box <min xyz> <max xyz>        the level's own box
//       subtree <min xyz> <max xyz>    the box over its subtree (default: box)
//       point <x y z>  five <a b c d e>
//       texture <name>
//       material <diffuse rgba> <specular rgba> <power> <emissive rgba>
//       tree <detail>            starts a collision entry with a tree of the
//       tri <9 coordinates> [surface]    triangles and boxes that follow
//       treebox <min xyz> <max xyz> [surface]
//       notree <detail>          a collision entry without a tree
//       transform <x y z> <qx qy qz qw>  one node of the transform block
//       mesh cube <half size> <ARGB>          a static cube round the origin
//       mesh ground <half size> <ARGB> <tiles>  a static ground plane at height 0
//       mesh figure <ARGB>                   the skinned three-joint figure
//       mesh box <min xyz> <max xyz> <ARGB> [tile]  a box; a level's boxes make one static buffer;
//                                          with a tile size the texture repeats every tile units
//       mesh sphere <radius> <ARGB> <ARGB> <rings> <segments> [mapped]  a static sphere, its
//                                          segments alternating between the two colours; mapped,
//                                          one colour and the texture wrapped once round it as a
//                                          map (longitude across, latitude down)
//       mesh bird <span> <ARGB> <frames>     a vertex-animated bird of the wingspan beating its
//                                          wings over the frames (a level of type 3)
//       mesh track <x> <length> <height> <width> <ARGB> <links> <frames>  a vertex-animated
//                                          track belt along z at x whose plates run round it
//                                          over the frames (a level of type 3)
//       mesh flash <length> <half width> <ARGB>  a muzzle flash round the origin along y: two
//                                          crossed quads and one across the axis, each
//                                          showing the whole texture from both sides
//       mesh joint                           a joint of the skeleton, no geometry of its own
//       mesh skinbox <min xyz> <max xyz> <ARGB> [uv <u0 v0 u1 v1>] [front <u0 v0 u1 v1>] <joint node>
//                                          a box in the named joint's space that moves with it,
//                                          each face showing the texture's rectangle (all of it
//                                          without uv), the -z face (a character's front) its
//                                          own when front gives one; a level's skin boxes make
//                                          one skinned mesh
//
// A mesh takes the level's first texture and first material (both written
// before it in the file, so it may come anywhere in the level).

#include "tools/common/EvoWriter.h"
#include "tools/common/MeshWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Reader
{
    const char* path;
    long line = 0;
    bool failed = false;

    void Fail(const char* what)
    {
        std::fprintf(stderr, "evowrite: %s:%ld: %s\n", path, line, what);
        failed = true;
    }
};

bool Floats(const char* text, float* out, int count, int* extra = nullptr)
{
    char* end = nullptr;
    for (int i = 0; i < count; i++)
    {
        out[i] = std::strtof(text, &end);
        if (end == text)
            return false;
        text = end;
    }
    if (extra)
    {
        const long value = std::strtol(text, &end, 0);
        *extra = end == text ? 0 : int(value);
    }
    return true;
}

std::string Rest(const char* text)
{
    while (*text == ' ' || *text == '\t')
        text++;
    std::string rest(text);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' '))
        rest.pop_back();
    return rest;
}

struct TreeBuild
{
    std::vector<FBSPBUILDTRIANGLE> triangles;
    int32_t detail = 0;
};

void CloseTree(EvoLevelSpec* level, TreeBuild*& tree)
{
    if (!tree || !level)
        return;
    level->collision.push_back(MakeEvoTreeEntry(tree->triangles, tree->detail));
    delete tree;
    tree = nullptr;
}
struct PendingMesh
{
    size_t level;
    std::string kind;
    std::string args;
};

// The level's "mesh box" lines as one static list buffer.
bool WriteBoxMeshes(EvoLevelSpec& level, size_t index, const std::vector<PendingMesh>& meshes, Reader& reader)
{
    MeshBufferSpec b;
    for (const PendingMesh& mesh : meshes)
    {
        if (mesh.level != index || mesh.kind != "box")
            continue;
        float f[6];
        unsigned colour = 0xFFFFFFFF;
        float tile = 0.0f;
        const int read = std::sscanf(mesh.args.c_str(), "%f %f %f %f %f %f %x %f", &f[0], &f[1], &f[2], &f[3],
                                     &f[4], &f[5], &colour, &tile);
        if (read < 7 || (read == 8 && !(tile > 0.0f)))
        {
            std::fprintf(
                stderr,
                "evowrite: %s: mesh box needs six coordinates, a colour and a tile size above 0 if any\n",
                reader.path);
            return false;
        }
        if (b.vertices.size() + 24 > 0xFFFF)
        {
            std::fprintf(stderr, "evowrite: %s: too many mesh boxes in one level\n", reader.path);
            return false;
        }
        AppendMeshBox(b.vertices, b.list, FVEC3(f[0], f[1], f[2]), FVEC3(f[3], f[4], f[5]), colour, tile);
    }
    if (b.vertices.empty())
        return true;
    b.textureId = level.textures.empty() ? 0 : MeshTextureId(level.textures[0]);
    b.materialId = level.materials.empty() ? 0 : MeshMaterialId(level.materials[0]);
    level.meshKind = EVO_MESH_STATIC;
    level.meshSection = WriteStaticMeshSection({b});
    return true;
}

// The level's "mesh skinbox" lines as one skin, each box bound to the node
// index of the level it names.
bool WriteSkinBoxes(EvoLevelSpec& level, size_t index, const std::vector<EvoLevelSpec>& levels,
                    const std::vector<PendingMesh>& meshes, Reader& reader)
{
    std::vector<SkinBoxSpec> boxes;
    for (const PendingMesh& mesh : meshes)
    {
        if (mesh.level != index || mesh.kind != "skinbox")
            continue;
        float f[6];
        unsigned colour = 0xFFFFFFFF;
        int used = 0;
        if (std::sscanf(mesh.args.c_str(), "%f %f %f %f %f %f %x%n", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                        &colour, &used) != 7)
        {
            std::fprintf(stderr, "evowrite: %s: mesh skinbox needs six coordinates, a colour and a joint\n",
                         reader.path);
            return false;
        }
        // An optional texture rectangle before the joint: "uv u0 v0 u1 v1".
        float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        int uvUsed = 0;
        if (std::sscanf(mesh.args.c_str() + used, " uv %f %f %f %f%n", &uv[0], &uv[1], &uv[2], &uv[3],
                        &uvUsed) == 4)
            used += uvUsed;
        // An optional rectangle of its own for the face toward -z: "front u0 v0 u1 v1".
        float front[4] = {uv[0], uv[1], uv[2], uv[3]};
        int frontUsed = 0;
        if (std::sscanf(mesh.args.c_str() + used, " front %f %f %f %f%n", &front[0], &front[1], &front[2],
                        &front[3], &frontUsed) == 4)
            used += frontUsed;
        const uint32_t joint = HashName(Rest(mesh.args.c_str() + used).c_str());
        const EvoLevelSpec* bone = nullptr;
        for (const EvoLevelSpec& other : levels)
            if ((other.nodeHashGiven ? uint32_t(other.nodeHash) : HashName(other.nodeName.c_str())) == joint)
                bone = &other;
        if (!bone || bone->nodeIndex < 0 || bone->nodeIndex > 0xFFFF)
        {
            std::fprintf(stderr, "evowrite: %s: mesh skinbox names no level with a node index\n",
                         reader.path);
            return false;
        }
        if ((boxes.size() + 1) * 24 > 0xFFFF)
        {
            std::fprintf(stderr, "evowrite: %s: too many skin boxes in one level\n", reader.path);
            return false;
        }
        boxes.push_back(SkinBoxSpec{FVEC3(f[0], f[1], f[2]),
                                    FVEC3(f[3], f[4], f[5]),
                                    colour,
                                    uint16_t(bone->nodeIndex),
                                    {uv[0], uv[1], uv[2], uv[3]},
                                    {front[0], front[1], front[2], front[3]}});
    }
    if (boxes.empty())
        return true;
    SkinSpec s = MakeBoxSkin(boxes);
    s.textureId = level.textures.empty() ? 0 : MeshTextureId(level.textures[0]);
    s.materialId = level.materials.empty() ? 0 : MeshMaterialId(level.materials[0]);
    level.meshKind = EVO_MESH_SKINNED;
    level.meshSection = WriteSkinSection(s);
    return true;
}

bool WriteMesh(EvoLevelSpec& level, const PendingMesh& mesh, Reader& reader)
{
    const uint32_t textureId = level.textures.empty() ? 0 : MeshTextureId(level.textures[0]);
    const uint32_t materialId = level.materials.empty() ? 0 : MeshMaterialId(level.materials[0]);
    auto setStatic = [&](MeshBufferSpec b)
    {
        b.textureId = textureId;
        b.materialId = materialId;
        level.meshKind = EVO_MESH_STATIC;
        level.meshSection = WriteStaticMeshSection({b});
    };
    float half = 0.0f, tiles = 1.0f;
    unsigned colour = 0xFFFFFFFF, second = 0xFFFFFFFF;
    int rings = 0, segments = 0;
    float length = 0.0f, height = 0.0f, width = 0.0f;
    const char* args = mesh.args.c_str();
    if (mesh.kind == "cube" && std::sscanf(args, "%f %x", &half, &colour) == 2)
        setStatic(MakeCubeBuffer(half, colour));
    else if (mesh.kind == "ground" && std::sscanf(args, "%f %x %f", &half, &colour, &tiles) == 3)
        setStatic(MakeGroundBuffer(half, colour, tiles));
    else if (mesh.kind == "sphere" &&
             std::sscanf(args, "%f %x %x %d %d", &half, &colour, &second, &rings, &segments) == 5 &&
             rings > 1 && segments > 2 && rings * segments * 4 < 0xFFFF)
        setStatic(MakeSphereBuffer(half, colour, second, rings, segments,
                                   mesh.args.find(" mapped") != std::string::npos));
    else if (mesh.kind == "flash" && std::sscanf(args, "%f %f %x", &length, &half, &colour) == 3 &&
             length > 0.0f && half > 0.0f)
        setStatic(MakeFlashBuffer(length, half, colour));
    else if (mesh.kind == "joint")
    {
        level.meshKind = EVO_MESH_JOINT;
        level.meshSection = WriteStaticMeshSection({});
    }
    else if (mesh.kind == "bird" && std::sscanf(args, "%f %x %d", &half, &colour, &rings) == 3 &&
             half > 0.0f && rings > 1 && rings < 256)
    {
        VAnimPartSpec part = MakeBirdVAnim(half, colour, rings);
        part.textureId = textureId;
        part.materialId = materialId;
        level.meshKind = EVO_MESH_VERTEXANIM;
        level.meshSection = WriteVAnimSection({part}, rings);
    }
    else if (mesh.kind == "track" &&
             std::sscanf(args, "%f %f %f %f %x %d %d", &half, &length, &height, &width, &colour, &segments,
                         &rings) == 7 &&
             length > 0.0f && segments > 1 && segments * 24 < 0xFFFF && rings > 1 && rings < 256)
    {
        VAnimPartSpec part = MakeTrackVAnim(half, length, height, width, colour, segments, rings);
        part.textureId = textureId;
        part.materialId = materialId;
        level.meshKind = EVO_MESH_VERTEXANIM;
        level.meshSection = WriteVAnimSection({part}, rings);
    }
    else if (mesh.kind == "figure" && std::sscanf(args, "%x", &colour) == 1)
    {
        SkinSpec s = MakeFigureSkin(colour);
        s.textureId = textureId;
        s.materialId = materialId;
        level.meshKind = EVO_MESH_SKINNED;
        level.meshSection = WriteSkinSection(s);
    }
    else
    {
        std::fprintf(stderr, "evowrite: %s: mesh %s: unknown kind or missing values\n", reader.path,
                     mesh.kind.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: evowrite <object.evodesc> <object.evo>\n");
        return 2;
    }
    Reader reader{argv[1]};
    std::FILE* in = std::fopen(argv[1], "r");
    if (!in)
    {
        std::fprintf(stderr, "evowrite: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<EvoLevelSpec> levels;
    std::vector<bool> subtreeGiven;
    std::string objectName;
    uint16_t major = 0, minor = 53;
    TreeBuild* tree = nullptr;
    std::vector<PendingMesh> meshes;
    char text[1024];
    while (!reader.failed && std::fgets(text, sizeof text, in))
    {
        reader.line++;
        char word[32] = {};
        int used = 0;
        if (std::sscanf(text, " %31s%n", word, &used) != 1 || word[0] == '#')
            continue;
        const char* args = text + used;
        EvoLevelSpec* level = levels.empty() ? nullptr : &levels.back();
        float f[13];
        int extra = 0;
        const std::string word_ = word;
        if (word_ != "tri" && word_ != "treebox")
            CloseTree(level, tree);
        if (word_ == "object")
            objectName = Rest(args);
        else if (word_ == "version")
        {
            unsigned a = 0, b = 0;
            if (std::sscanf(args, "%u %u", &a, &b) != 2)
                reader.Fail("version needs major and minor");
            major = uint16_t(a);
            minor = uint16_t(b);
        }
        else if (word_ == "level")
        {
            EvoLevelSpec levelSpec;
            levelSpec.objectName = objectName;
            levelSpec.nodeName = Rest(args);
            levelSpec.major = major;
            levelSpec.minor = minor;
            levels.push_back(levelSpec);
            subtreeGiven.push_back(false);
        }
        else if (!level)
            reader.Fail("statement before the first level");
        else if (word_ == "parent")
            level->parentName = Rest(args);
        else if (word_ == "key")
        {
            level->nodeHashGiven = true;
            level->nodeHash = int32_t(HashName(Rest(args).c_str()));
        }
        else if (word_ == "shadow")
            level->shadowName = Rest(args);
        else if (word_ == "texture")
            level->textures.push_back(Rest(args));
        else if (word_ == "type" || word_ == "flags" || word_ == "bodypart" || word_ == "nodeindex")
        {
            char* end = nullptr;
            const long value = std::strtol(args, &end, 0);
            if (end == args)
                reader.Fail("expected a number");
            int32_t& field = word_ == "type"        ? level->type
                             : word_ == "bodypart"  ? level->bodyPartMask
                             : word_ == "nodeindex" ? level->nodeIndex
                                                    : reinterpret_cast<int32_t&>(level->flags);
            field = int32_t(value);
        }
        else if (word_ == "solid")
        {
            if (std::sscanf(args, "%d %d", &level->solid[0], &level->solid[1]) != 2)
                reader.Fail("solid needs two numbers");
        }
        else if (word_ == "box" || word_ == "subtree")
        {
            if (!Floats(args, f, 6))
                reader.Fail("expected six coordinates");
            FVEC3& lo = word_ == "box" ? level->boxMin : level->subtreeMin;
            FVEC3& hi = word_ == "box" ? level->boxMax : level->subtreeMax;
            lo = FVEC3(f[0], f[1], f[2]);
            hi = FVEC3(f[3], f[4], f[5]);
            if (word_ == "subtree")
                subtreeGiven.back() = true;
        }
        else if (word_ == "point")
        {
            if (!Floats(args, f, 3))
                reader.Fail("expected three coordinates");
            level->points.push_back(FVEC3(f[0], f[1], f[2]));
        }
        else if (word_ == "five")
        {
            int32_t* v = level->fiveValues;
            if (std::sscanf(args, "%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
                reader.Fail("five needs five numbers");
        }
        else if (word_ == "material")
        {
            if (!Floats(args, f, 13))
                reader.Fail("material needs thirteen numbers");
            EvoMaterialEntry m;
            std::memcpy(m.diffuse, f, sizeof m.diffuse);
            std::memcpy(m.specular, f + 4, sizeof m.specular);
            m.power = f[8];
            std::memcpy(m.emissive, f + 9, sizeof m.emissive);
            level->materials.push_back(m);
        }
        else if (word_ == "tree")
        {
            tree = new TreeBuild;
            tree->detail = std::atoi(args);
        }
        else if (word_ == "notree")
        {
            EvoCollisionEntry entry;
            entry.detail = std::atoi(args);
            level->collision.push_back(entry);
        }
        else if (word_ == "tri" || word_ == "treebox")
        {
            if (!tree)
                reader.Fail("triangles outside a tree");
            else if (word_ == "tri")
            {
                if (!Floats(args, f, 9, &extra))
                    reader.Fail("tri needs nine coordinates");
                tree->triangles.push_back(FBSPBUILDTRIANGLE{
                    {FVEC3(f[0], f[1], f[2]), FVEC3(f[3], f[4], f[5]), FVEC3(f[6], f[7], f[8])},
                    uint16_t(extra)});
            }
            else
            {
                if (!Floats(args, f, 6, &extra))
                    reader.Fail("treebox needs six coordinates");
                AppendBoxTriangles(tree->triangles, FVEC3(f[0], f[1], f[2]), FVEC3(f[3], f[4], f[5]),
                                   uint16_t(extra));
            }
        }
        else if (word_ == "transform")
        {
            if (!Floats(args, f, 7))
                reader.Fail("transform needs a position and a quaternion");
            level->hasTransform = true;
            level->transforms.push_back(EvoNodeTransform{FVEC3(f[0], f[1], f[2]), {f[3], f[4], f[5], f[6]}});
        }
        else if (word_ == "mesh")
        {
            char kind[16] = {};
            int used2 = 0;
            if (std::sscanf(args, " %15s%n", kind, &used2) != 1)
                reader.Fail("mesh needs a kind");
            else
                meshes.push_back(PendingMesh{levels.size() - 1, kind, args + used2});
        }
        else
            reader.Fail("unknown statement");
    }
    std::fclose(in);
    CloseTree(levels.empty() ? nullptr : &levels.back(), tree);
    if (reader.failed)
        return 1;
    if (levels.empty())
    {
        std::fprintf(stderr, "evowrite: %s: no level\n", argv[1]);
        return 1;
    }
    for (size_t i = 0; i < levels.size(); i++)
        if (!WriteBoxMeshes(levels[i], i, meshes, reader) ||
            !WriteSkinBoxes(levels[i], i, levels, meshes, reader))
            return 1;
    for (const PendingMesh& mesh : meshes)
        if (mesh.kind != "box" && mesh.kind != "skinbox" && !WriteMesh(levels[mesh.level], mesh, reader))
            return 1;
    for (size_t i = 0; i < levels.size(); i++)
        if (!subtreeGiven[i])
        {
            levels[i].subtreeMin = levels[i].boxMin;
            levels[i].subtreeMax = levels[i].boxMax;
        }
    const std::string bytes = WriteEvoFile(levels);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out)
    {
        std::fprintf(stderr, "evowrite: cannot create %s\n", argv[2]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written)
    {
        std::fprintf(stderr, "evowrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
