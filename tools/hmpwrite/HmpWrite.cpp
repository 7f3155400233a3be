// hmpwrite: builds a terrain height map (".hmp") from a short description.
//
//     hmpwrite <description.hmpdesc> <output.hmp>
//
// Each line of the description, "#" starting a comment:
//   size <width> <depth>                 samples along x and z (one per 100 x 100 units)
//   base <height>                        the height of every sample to start with
//   hill <i> <j> <radius> <height>       adds a rounded hill centred on sample (i, j),
//                                        radius in samples, height in world units (negative: a hollow)
//   ridge <i0> <i1> <j> <height>         raises the samples of row j from column i0 to i1
// Heights are clamped to the signed 16-bit range.

#include "tools/common/HeightMapWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: hmpwrite <description.hmpdesc> <output.hmp>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::fprintf(stderr, "hmpwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    uint32_t width = 0, depth = 0;
    std::vector<double> heights;
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        bool ok = true;
        if (word == "size")
        {
            long w = 0, d = 0;
            ok = bool(words >> w >> d) && w > 0 && d > 0 && w <= 4096 && d <= 4096;
            if (ok)
            {
                width = uint32_t(w);
                depth = uint32_t(d);
                heights.assign(size_t(width) * depth, 0.0);
            }
        }
        else if (heights.empty())
        {
            ok = false;
        }
        else if (word == "base")
        {
            double h = 0;
            ok = bool(words >> h);
            for (double& v : heights)
                v = h;
        }
        else if (word == "hill")
        {
            double ci = 0, cj = 0, radius = 0, h = 0;
            ok = bool(words >> ci >> cj >> radius >> h) && radius > 0;
            for (uint32_t j = 0; ok && j < depth; ++j)
                for (uint32_t i = 0; i < width; ++i)
                {
                    const double r = std::hypot(double(i) - ci, double(j) - cj) / radius;
                    if (r < 1.0)
                        heights[size_t(j) * width + i] += h * 0.5 * (1.0 + std::cos(r * 3.14159265358979));
                }
        }
        else if (word == "ridge")
        {
            long i0 = 0, i1 = 0, j = 0;
            double h = 0;
            ok = bool(words >> i0 >> i1 >> j >> h) && i0 >= 0 && i1 >= i0 && uint32_t(i1) < width && j >= 0 &&
                 uint32_t(j) < depth;
            for (long i = i0; ok && i <= i1; ++i)
                heights[size_t(j) * width + size_t(i)] += h;
        }
        else
        {
            ok = false;
        }
        if (!ok)
        {
            std::fprintf(stderr, "hmpwrite: %s line %d: cannot read \"%s\"\n", argv[1], number, line.c_str());
            return 1;
        }
    }
    if (heights.empty())
    {
        std::fprintf(stderr, "hmpwrite: %s gives no size\n", argv[1]);
        return 1;
    }
    std::vector<int16_t> rows(heights.size());
    for (size_t k = 0; k < heights.size(); ++k)
    {
        const double v = std::round(heights[k]);
        rows[k] = int16_t(v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v));
    }
    const std::string bytes = MakeHeightMapBytes(1, width, depth, rows);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0)
    {
        std::fprintf(stderr, "hmpwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
