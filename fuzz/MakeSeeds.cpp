// Writes the binary seed inputs of the fuzz targets into <folder>/<target>/:
// catalogs (plain and gzip), bitmaps of every depth, collision-tree blocks,
// texture and material list sections, object files, string tables, sprite
// sheets and kerning tables, binary animations and key animations, octree
// files of the fuzz world and copies of the movie and bitmap seeds, each made
// with the engine's own writers (or the ones its tools and tests use).

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"
#include "anim/Anim.h"
#include "anim/TmKeyAnim.h"
#include "app/ProfileSettings.h"
#include "tools/common/EvoWriter.h"
#include "tools/common/HeightMapWriter.h"

#include "render/text/GlyphMap.h"
#include "support/devices/SheetBytes.h"
#include "support/files/CheckoutPaths.h"
#include "tools/common/AdpcmEncoder.h"
#include "tools/common/LocWriter.h"
#include "tools/common/MeshWriter.h"
#include "tools/common/SoundWriters.h"

#include "FuzzWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace
{
char g_folder[400];

const char* PathOf(const char* target, const char* name)
{
    static char path[512];
    snprintf(path, sizeof(path), "%s/%s", g_folder, target);
    mkdir(path, 0777);
    snprintf(path, sizeof(path), "%s/%s/%s", g_folder, target, name);
    return path;
}

bool WriteFile(const char* path, const uint8_t* data, size_t size, bool compress)
{
    if (compress)
    {
        gzFile file = gzopen(path, "wb9");
        if (!file)
            return false;
        bool whole = gzwrite(file, data, unsigned(size)) == int(size);
        return gzclose(file) == Z_OK && whole;
    }
    FILE* file = fopen(path, "wb");
    if (!file)
        return false;
    bool whole = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && whole;
}

// A catalog of the names the catalog target reads: files of several sizes
// (one across a block boundary), an empty one, one whose data runs past the
// end of the file and one pointing into the header (cleared on reading).
uint8_t g_catalog[CATALOG_HEADER_BYTES + 40000];

bool WriteCatalogs()
{
    static CatalogEntry entries[CATALOG_MAX_ENTRIES];
    const char* names[] = {"F0.BIN", "F1.BIN", "F2.BIN", "F3.BIN", "F4.BIN", "F5.BIN"};
    const uint32_t sizes[] = {10, 300, 5000, 0, 20000, 64};
    uint32_t offset = CATALOG_HEADER_BYTES;
    for (int i = 0; i < 6; ++i)
    {
        entries[i] = CatalogEntry{HashStringNoCase(names[i]), offset, sizes[i]};
        offset += sizes[i];
    }
    entries[5].offset = 100;
    const uint32_t length = entries[4].offset + 4000; // F4 is cut short
    for (uint32_t i = CATALOG_HEADER_BYTES; i < length; ++i)
        g_catalog[i] = uint8_t(i * 7 + (i >> 8));
    BuildCatalogHeader(entries, g_catalog);

    bool ok = WriteFile(PathOf("catalog", "plain.dat"), g_catalog, length, false) &&
              WriteFile(PathOf("catalog", "packed.dat"), g_catalog, length, true) &&
              WriteFile(PathOf("catalog", "header-only.dat"), g_catalog, CATALOG_HEADER_BYTES, true) &&
              WriteFile(PathOf("catalog", "short.dat"), g_catalog, 1000, false);
    // Files out of table order: the reader seeks back for each.
    CatalogEntry swapped = entries[0];
    entries[0] = entries[2];
    entries[2] = swapped;
    BuildCatalogHeader(entries, g_catalog);
    return ok && WriteFile(PathOf("catalog", "reordered.dat"), g_catalog, length, true);
}

bool WriteBitmaps()
{
    struct Case
    {
        const char* name;
        int32_t width, height, depth;
    };
    const Case cases[] = {{"depth4.bmp", 8, 3, 4},
                          {"depth8.bmp", 4, 2, 8},
                          {"depth16.bmp", 2, 3, 16},
                          {"depth24.bmp", 4, 2, 24},
                          {"wide8.bmp", 12, 1, 8}};
    uint8_t pixels[256];
    for (size_t i = 0; i < sizeof(pixels); ++i)
        pixels[i] = uint8_t(i * 13);
    for (const Case& c : cases)
    {
        // The bitmap reader's seeds are the palette target's too.
        for (const char* target : {"bmp", "palette"})
        {
            BMPHandler bmp;
            if (!bmp.Create(c.width, c.height, 0, pixels, nullptr, c.depth, 0) ||
                !bmp.WriteBMP(PathOf(target, c.name)))
                return false;
        }
    }
    return true;
}

// A profile file of the default record with a name.
bool WriteProfiles()
{
    CProfileSettings profile;
    profile.SetDefaults();
    const char16_t name[] = u"Seed";
    std::copy(name, name + 5, profile.m_Name);
    uint8_t image[PROFILE_FILE_SIZE];
    WriteProfileImage(profile, 7, image);
    return WriteFile(PathOf("profile", "seed.qpf"), image, sizeof image, false);
}

// Octree files of the fuzz world: whole, and cut inside its last zone.
bool WriteOcTreeFiles()
{
    FuzzWorld fuzzWorld;
    std::vector<uint8_t, OwnedAllocator<uint8_t>> bytes;
    fuzzWorld.world->BuildInstanceTable();
    fuzzWorld.world->WriteOcTrees(bytes);
    fuzzWorld.world->FreeInstanceTable();
    return !bytes.empty() &&
           WriteFile(PathOf("octreefile", "three.oct"), bytes.data(), bytes.size(), false) &&
           WriteFile(PathOf("octreefile", "cut.oct"), bytes.data(), bytes.size() - bytes.size() / 5, false);
}

bool WriteTrees()
{
    const FBSPBUILDTRIANGLE triangles[] = {
        {{FVEC3(0, 0, 0), FVEC3(0, 0, 10), FVEC3(10, 0, 0)}, 1},
        {{FVEC3(0, 5, 0), FVEC3(10, 5, 0), FVEC3(0, 5, 10)}, 2},
        {{FVEC3(-5, -5, -5), FVEC3(5, -5, -5), FVEC3(0, 5, -5)}, 3},
        {{FVEC3(3, -3, 0), FVEC3(3, 3, 0), FVEC3(3, 0, 6)}, 4},
        {{FVEC3(1, 1, 1), FVEC3(2, 2, 2), FVEC3(3, 3, 3)}, 5}, // no area: left out
    };
    struct Case
    {
        const char* name;
        uint32_t count;
    };
    const Case cases[] = {{"empty.bin", 0}, {"one.bin", 1}, {"four.bin", 5}};
    for (const Case& c : cases)
    {
        FBSPBlockBytes block(OwnedAllocator<uint8_t>("fuzz_make_seeds"));
        if (!BuildFBSPTreeBlock(triangles, c.count, block) ||
            !WriteFile(PathOf("bsptree", c.name), block.data(), block.size(), false))
            return false;
    }
    return true;
}
// Texture and material list sections: a few entries each, one named "Default".
bool WriteSections()
{
    uint8_t texl[8 + 3 * 68] = {'T', 'E', 'X', 'L'};
    StoreLE32(texl + 4, 3);
    const char* names[] = {"Default", "Walls\\Brick.dds", "Roof"};
    for (int i = 0; i < 3; ++i)
        memcpy(texl + 8 + 68 * i + 4, names[i], strlen(names[i]));
    uint8_t matl[8 + 2 * 56] = {'M', 'A', 'T', 'L'};
    StoreLE32(matl + 4, 2);
    const float values[2][13] = {{1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                 {0.2f, 0.4f, 0.6f, 1, 0.5f, 0.5f, 0.5f, 1, 40, 0.6f, 0.6f, 0.6f, 1}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 13; ++k)
        {
            uint32_t bits;
            memcpy(&bits, &values[i][k], 4);
            StoreLE32(matl + 8 + 56 * i + 4 + 4 * k, bits);
        }
    return WriteFile(PathOf("objectsections", "texl"), texl, sizeof texl, false) &&
           WriteFile(PathOf("objectsections", "matl"), matl, sizeof matl, false);
}

bool WriteBytes(const char* target, const char* name, const std::string& bytes)
{
    return WriteFile(PathOf(target, name), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                     false);
}

// String tables: two languages with arguments and a controller-button name,
// one language, a table whose header claims more strings than it holds, and
// one cut off before its end tag.
bool WriteLocales()
{
    const std::vector<std::pair<uint32_t, std::string>> two = {{0, "English"}, {1, "French"}};
    const std::vector<LocRow> rows = {
        {1, "HELLO", {u"Hello", u"Bonjour"}},
        {7, "SCORE", {u"Score: %d of %s", u"Points : %d sur %s"}},
        {300, "PRESS", {u"Press [A] to go on", u"Appuyez sur [A]"}},
        {4000000, "EMPTY", {u"", u""}},
    };
    const std::string full = MakeLocBytes(two, rows, 0x12345678);
    const std::vector<std::pair<uint32_t, std::string>> one = {{0, "English"}};
    const std::vector<LocRow> oneRows = {{2, "ONE", {u"One"}}, {3, "TWO", {u"Two"}}};
    return WriteBytes("locale", "two-languages.loc", full) &&
           WriteBytes("locale", "one-language.loc", MakeLocBytes(one, oneRows, 1)) &&
           WriteBytes("locale", "overcounted.loc", MakeLocBytes(two, rows, 0x12345678, 40)) &&
           WriteBytes("locale", "cut.loc", full.substr(0, full.size() - 6));
}

// Sprite sheets of both versions, one naming more textures than it lists,
// and a kerning table of the size the fonts use plus a small one.
bool WriteSheets()
{
    const std::vector<SheetSprite> sprites = {
        {0, 0, 0, 16, 16, 0, 0}, {0, 16, 0, 8, 24, -2, -24}, {1, 100, 200, 30, 10, 5, -5}};
    std::string kerning(2 + size_t(GLYPH_KERNING_DIMENSION) * GLYPH_KERNING_DIMENSION, char(8));
    kerning[0] = char(GLYPH_KERNING_DIMENSION & 0xFF);
    kerning[1] = char(GLYPH_KERNING_DIMENSION >> 8);
    kerning[2 + 33 * GLYPH_KERNING_DIMENSION + 54] = 5;
    std::string small(2 + 4 * 4, char(3));
    small[0] = 4;
    small[1] = 0;
    return WriteBytes("spritesheet", "version1.img", MakeSheetBytes(1, {"page0", "page1"}, sprites)) &&
           WriteBytes("spritesheet", "version2.img", MakeSheetBytes(2, {"page0", "page1"}, sprites)) &&
           WriteBytes("spritesheet", "texture-count.img", MakeSheetBytes(1, {"page0"}, sprites, 17)) &&
           WriteBytes("spritesheet", "font.krn", kerning) && WriteBytes("spritesheet", "small.krn", small);
}

bool WriteString(const char* path, const std::string& bytes)
{
    return WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
}

// A cache with every chunk kind, banks in both forms, a stream file and a music file.
bool WriteSounds()
{
    std::vector<int16_t> tone(300);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t((i % 50) * 400 - 10000);
    std::string mono4 = AdpcmEncodeMono(tone, false);
    std::string mono8 = AdpcmEncodeMono(tone, true);
    std::string stereo = AdpcmEncodeStereo(tone, tone, false);
    SoundEntryDesc entry;
    entry.sampleId = SoundSampleId("A");
    SoundEntryDesc other = entry;
    other.sampleId = SoundSampleId("B");
    other.weight = 0.5f;
    std::vector<SoundEventDesc> events = {{1, {entry}}, {4, {entry, other}}, {9, {}}};
    std::string cache = SoundCacheFile(
        SoundChunk("PFSM", SoundMemorySampleChunkData(0xFFFFFFFFu, entry.sampleId, 22050, 4, mono4)) +
        SoundChunk("PFSM", SoundMemorySampleChunkData(6, other.sampleId, 22050, 8, mono8)) +
        SoundChunk("PFST", SoundStreamChunkData(0, 3, 22050, 4, uint32_t(stereo.size() / 2), "data\\S.psf")) +
        SoundChunk("IMUS",
                   SoundIMusChunkData(4, "data\\M.imu",
                                      {IMusSectionDesc{0, {1, 1, 2, 2}}, IMusSectionDesc{8, {1, 2, 2, 1}},
                                       IMusSectionDesc{40, {2, 1, 1, 2}}})) +
        SoundChunk("BANK", SoundBankChunkData(7, events)));
    std::string bank = SoundBankFile({"A", "B"}, events);
    std::string psf = SoundStreamFile(22050, stereo);
    std::string music = SoundIMusSection(0, stereo) + SoundIMusSection(3, std::string(64, '\x10'));
    return WriteString(PathOf("soundcache", "cache.sch"), cache) &&
           WriteString(PathOf("soundbank", "v2.sbk"), bank) &&
           WriteString(PathOf("psfstream", "stream.psf"), psf) &&
           WriteString(PathOf("psfstream", "music.imu"), music);
}
// Object files: one level of each version, a chain with a tree, a connector
// and a transform block.
bool WriteObjects()
{
    EvoLevelSpec root;
    root.objectName = "seed";
    root.nodeName = "ROOT_OBJECT";
    root.boxMax = FVEC3(10, 10, 10);
    root.textures = {"seed.png"};
    root.points = {FVEC3(1, 2, 3)};
    std::vector<FBSPBUILDTRIANGLE> triangles;
    AppendBoxTriangles(triangles, FVEC3(0, 0, 0), FVEC3(10, 10, 10), 1);
    root.collision = {MakeEvoTreeEntry(triangles, 0)};
    EvoLevelSpec v3 = root;
    v3.major = 3;
    EvoLevelSpec animated = root;
    animated.type = 4;
    animated.nodeIndex = 0;
    animated.hasTransform = true;
    animated.transforms = {EvoNodeTransform{FVEC3(0, 1, 0), {0, 0, 0, 1}},
                           EvoNodeTransform{FVEC3(1, 0, 0), {0, 0, 0, 1}}};
    EvoLevelSpec child = animated;
    child.nodeName = "#HR_HOTSPOT";
    child.parentName = "ROOT_OBJECT";
    child.flags = 1;
    child.nodeIndex = 1;
    child.hasTransform = false;
    EvoLevelSpec connector = child;
    connector.nodeName = "Hand_Connector";
    connector.flags = 0x100;
    const std::string files[] = {WriteEvoFile({root}), WriteEvoFile({v3}),
                                 WriteEvoFile({animated, child, connector})};
    const char* names[] = {"one.evo", "three.evo", "chain.evo"};
    for (int i = 0; i < 3; i++)
        if (!WriteFile(PathOf("objectfile", names[i]), reinterpret_cast<const uint8_t*>(files[i].data()),
                       files[i].size(), false))
            return false;
    return true;
}

// The movie seeds: the test build's pixel movie whole and cut at several
// lengths (a movie that ends mid-record is the damage players meet most).
bool WriteMovies()
{
    FILE* file = fopen((BinaryDir() + "/testdata/movies/Pixels.bik").c_str(), "rb");
    if (!file)
        return true; // the data build has not written it: no movie seeds
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(file);
    const size_t cuts[] = {bytes.size(), bytes.size() / 2, bytes.size() / 4, 600, 64};
    for (size_t i = 0; i < sizeof cuts / sizeof cuts[0]; ++i)
    {
        char name[32];
        snprintf(name, sizeof name, "pixels_%zu.bik", i);
        for (const char* target : {"movie", "moviefile"})
            if (!WriteFile(PathOf(target, name), bytes.data(), std::min(cuts[i], bytes.size()), false))
                return false;
    }
    return true;
}
// Height maps: a small grid, a one-sample grid and one cut short.
bool WriteHeightMaps()
{
    const std::vector<int16_t> rows = {0, 100, -50, 300, 20, 7};
    std::string cut = MakeHeightMapBytes(1, 3, 2, rows);
    cut.resize(cut.size() - 3);
    return WriteBytes("heightmap", "grid.hmp", MakeHeightMapBytes(1, 3, 2, rows)) &&
           WriteBytes("heightmap", "one.hmp", MakeHeightMapBytes(0, 1, 1, {42})) &&
           WriteBytes("heightmap", "cut.hmp", cut);
}

// Static meshes of the first and last versions, the demo figure's skin and
// a two-frame vertex animation.
bool WriteMeshes()
{
    MeshBufferSpec old = MakeCubeBuffer(1.0f, 0xFF808080);
    old.version = 1;
    MeshBufferSpec current = MakeGroundBuffer(10.0f, 0xFF00FF00, 4.0f);
    current.faceCount = 2;
    VAnimPartSpec part;
    part.frame0 = current.vertices;
    part.laterFrames = {current.vertices};
    part.list = current.list;
    return WriteBytes("meshsections", "static-v1", WriteStaticMeshSection({old})) &&
           WriteBytes("meshsections", "static-v5", WriteStaticMeshSection({current, current})) &&
           WriteBytes("meshsections", "figure-skin", WriteSkinSection(MakeFigureSkin(0xFFFFFFFF))) &&
           WriteBytes("meshsections", "vertex-anim", WriteVAnimSection({part}, 2));
}

// A binary animation of two tracks with bounds and events, and a key
// animation of one two-channel track with two keys.
bool WriteAnimations()
{
    CAnim anim;
    for (int t = 0; t < 2; ++t)
    {
        CPRSAnim track;
        track.m_NameHash = HashString(t ? "BIP01 HEAD" : "BIP01");
        track.m_Flags = CPRSAnim::FLAG_USED;
        track.m_FramesPerSecond = 24;
        for (int k = 0; k < 3; ++k)
            track.m_Keys.push_back(POSROTKEY{{float(k), 1.0f, 2.0f}, {0.0f, 0.0f, 0.0f, 1.0f}});
        anim.m_Tracks.push_back(track);
    }
    anim.m_Bounds.resize(3);
    anim.m_Events.resize(2);
    anim.m_Events[1].kind = 1;
    anim.m_Events[1].time = 0.5f;
    anim.m_FrameCount = 3;
    const std::vector<uint8_t> prb = anim.EncodeBinary();
    if (!WriteFile(PathOf("prb", "seed.prb"), prb.data(), prb.size(), false))
        return false;

    std::vector<uint8_t> kan;
    auto u32 = [&kan](uint32_t v)
    {
        uint8_t b[4];
        StoreLE32(b, v);
        kan.insert(kan.end(), b, b + 4);
    };
    auto f32 = [&u32](float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        u32(bits);
    };
    auto name = [&kan](const char* text)
    {
        char field[KAN_NAME_BYTES] = {};
        strncpy(field, text, sizeof(field) - 1);
        kan.insert(kan.end(), field, field + sizeof(field));
    };
    u32(0x4D4E414B);
    u32(0);
    name("seed");
    u32(0);
    u32(1);
    u32(0x4B52544B);
    u32(0);
    name("HEAD_CONTROL");
    u32(0x1);
    f32(1.0f);
    f32(3.0f);
    u32(HashStringNoCase("HEAD_CONTROL"));
    u32(2);
    u32(2);
    u32(HashString("BIP01 HEAD"));
    u32(HashString("BIP01 NECK"));
    name("BIP01 HEAD");
    name("BIP01 NECK");
    for (int k = 0; k < 2; ++k)
    {
        u32(0x59454B4B);
        u32(92);
        u32(k ? 0x3u | 0x10u : 0x2u | 0x80u);
        u32(0);
        for (float v : {0.4f, 0.6f, 0.3f, 0.3f, 0.3f, 0.3f})
            f32(v);
        f32(float(k));
        f32(k ? 0.0f : 0.8f);
        for (float v : {0.0f, 30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 1.0f, 1.0f, 1.0f})
            f32(v);
    }
    return WriteFile(PathOf("kan", "seed.kan"), kan.data(), kan.size(), false);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || strlen(argv[1]) >= sizeof(g_folder))
    {
        fprintf(stderr, "usage: fuzz_make_seeds <folder>\n");
        return 2;
    }
    strcpy(g_folder, argv[1]);
    mkdir(g_folder, 0777);
    if (!WriteCatalogs() || !WriteBitmaps() || !WriteTrees() || !WriteSections() || !WriteObjects() ||
        !WriteLocales() || !WriteSheets() || !WriteSounds() || !WriteMovies() || !WriteHeightMaps() ||
        !WriteMeshes() || !WriteAnimations() || !WriteOcTreeFiles() || !WriteProfiles())
    {
        fprintf(stderr, "fuzz_make_seeds: could not write the seeds into %s\n", g_folder);
        return 1;
    }
    return 0;
}
