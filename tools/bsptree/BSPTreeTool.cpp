// bsptree: builds a collision-tree block from a triangle list.
//
//     bsptree <triangles.txt> <tree.bin>
//
// Each line of the input holds nine numbers (three corners x y z) and an
// optional surface id; blank lines and lines starting with '#' are skipped.
// The output is the block as object files carry it: an unused word, the image
// size and the image.

#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

int Fail(const char* format, const char* text, long line = 0)
{
    std::fprintf(stderr, "bsptree: ");
    std::fprintf(stderr, format, text, line);
    std::fprintf(stderr, "\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: bsptree <triangles.txt> <tree.bin>\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "r");
    if (!in)
        return Fail("cannot open %s", argv[1]);

    std::vector<FBSPBUILDTRIANGLE, OwnedAllocator<FBSPBUILDTRIANGLE>> triangles(
        OwnedAllocator<FBSPBUILDTRIANGLE>("bsptree"));
    char text[1024];
    long line = 0;
    while (std::fgets(text, sizeof text, in))
    {
        ++line;
        const char* p = text;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '#' || *p == '\n' || *p == '\r' || *p == 0)
            continue;
        float v[9];
        unsigned surface = 0;
        const int n = std::sscanf(p, "%f %f %f %f %f %f %f %f %f %u", &v[0], &v[1], &v[2], &v[3], &v[4],
                                  &v[5], &v[6], &v[7], &v[8], &surface);
        if (n < 9 || surface > 0xFFFF)
        {
            std::fclose(in);
            return Fail("%s:%ld: expected nine coordinates and an optional surface id (0-65535)", argv[1],
                        line);
        }
        FBSPBUILDTRIANGLE t;
        for (int k = 0; k < 3; ++k)
            t.points[k] = FVEC3(v[3 * k], v[3 * k + 1], v[3 * k + 2]);
        t.surface = uint16_t(surface);
        triangles.push_back(t);
    }
    std::fclose(in);

    FBSPBlockBytes block(OwnedAllocator<uint8_t>("bsptree"));
    if (!BuildFBSPTreeBlock(triangles.data(), uint32_t(triangles.size()), block))
        return Fail("%s: the tree nests too deep", argv[1]);

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return Fail("cannot create %s", argv[2]);
    const bool written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
    if (std::fclose(out) != 0 || !written)
        return Fail("cannot write %s", argv[2]);
    std::printf("bsptree: %zu triangles, %zu bytes\n", triangles.size(), block.size());
    return 0;
}
