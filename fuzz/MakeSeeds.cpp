// Writes the binary seed inputs of the fuzz targets into <folder>/<target>/:
// catalogs (plain and gzip), bitmaps of every depth and collision-tree blocks,
// each made with the engine's own writers.

#include "Tessaro3/Core/BMPHandler.h"
#include "Tessaro3/Core/BSPTreeBuilder.h"
#include "Tessaro3/Core/ByteOrder.h"
#include "Tessaro3/Core/Catalog.h"
#include "Tessaro3/Core/Hashes.h"
#include "Tessaro3/Core/MemoryTracker.h"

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
        BMPHandler bmp;
        if (!bmp.Create(c.width, c.height, 0, pixels, nullptr, c.depth, 0) ||
            !bmp.WriteBMP(PathOf("bmp", c.name)))
            return false;
    }
    return true;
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
} // namespace

// The movie seeds: the test build's pixel movie whole and cut at several
// lengths (a movie that ends mid-record is the damage players meet most).
bool WriteMovies()
{
    FILE* file = fopen(Q2_BINARY_DIR "/testdata/movies/Pixels.bik", "rb");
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
        if (!WriteFile(PathOf("movie", name), bytes.data(), std::min(cuts[i], bytes.size()), false))
            return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 2 || strlen(argv[1]) >= sizeof(g_folder))
    {
        fprintf(stderr, "usage: fuzz_make_seeds <folder>\n");
        return 2;
    }
    strcpy(g_folder, argv[1]);
    mkdir(g_folder, 0777);
    if (!WriteCatalogs() || !WriteBitmaps() || !WriteTrees() || !WriteMovies())
    {
        fprintf(stderr, "fuzz_make_seeds: could not write the seeds into %s\n", g_folder);
        return 1;
    }
    return 0;
}
