// bmpmake: draws a 24-bit bitmap from a small text description and writes it
// with the game's own bitmap writer.
//
//   bmpmake description.bmpdesc output.bmp
//
// Description lines ('#' starts a comment):
//   size W H                      width (a multiple of 4) and height in pixels
//   gradient R G B R G B          top colour to bottom colour, row by row
//   rect X Y W H R G B            a filled rectangle, (X, Y) its top left corner
//   frame X Y W H T R G B         a rectangle outline T pixels thick
//   star X Y R N R G B            a glowing star of N rays at (X, Y), R pixels to the rays'
//                                 tips, added to what is under it: a white-hot core that
//                                 turns into the colour outward, dark at the rim (the picture
//                                 of a flash drawn added to the scene, where black adds nothing)

#include "Tessaro3/Core/files/BMPHandler.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
struct Canvas
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // top row first, blue green red

    void Fill(int x, int y, int w, int h, int r, int g, int b)
    {
        for (int row = y < 0 ? 0 : y; row < y + h && row < height; ++row)
            for (int col = x < 0 ? 0 : x; col < x + w && col < width; ++col)
            {
                uint8_t* p = &pixels[(size_t(row) * width + col) * 3];
                p[0] = uint8_t(b);
                p[1] = uint8_t(g);
                p[2] = uint8_t(r);
            }
    }

    void Star(int cx, int cy, int radius, int rays, int r, int g, int b)
    {
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
            {
                const float dx = float(col) + 0.5f - float(cx), dy = float(row) + 0.5f - float(cy);
                const float d = std::sqrt(dx * dx + dy * dy) / float(radius);
                if (d >= 1.0f)
                    continue;
                // Narrow rays round a soft glow, and a core that burns white.
                const float ray =
                    std::pow(std::fabs(std::cos(0.5f * float(rays) * std::atan2(dy, dx))), 12.0f);
                const float fall = 1.0f - d;
                const float glow = fall * fall * (0.45f + 0.55f * ray) + 0.6f * ray * fall;
                const float core = d < 0.3f ? 1.0f - d / 0.3f : 0.0f;
                uint8_t* p = &pixels[(size_t(row) * width + col) * 3];
                const int added[3] = {b, g, r};
                for (int k = 0; k < 3; ++k)
                {
                    const float value = float(p[k]) + glow * float(added[k]) + core * 255.0f;
                    p[k] = uint8_t(value > 255.0f ? 255.0f : value);
                }
            }
    }
};

int Fail(const char* path, int line, const char* what)
{
    fprintf(stderr, "%s:%d: %s\n", path, line, what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: bmpmake description.bmpdesc output.bmp\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "r");
    if (!file)
    {
        fprintf(stderr, "bmpmake: cannot read %s\n", argv[1]);
        return 1;
    }
    Canvas canvas;
    char line[512];
    int number = 0;
    while (fgets(line, sizeof(line), file))
    {
        ++number;
        if (char* hash = strchr(line, '#'))
            *hash = 0;
        char word[32] = "";
        int v[8] = {};
        int n = sscanf(line, "%31s %d %d %d %d %d %d %d %d", word, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                       &v[6], &v[7]);
        if (n <= 0)
            continue;
        if (strcmp(word, "size") == 0 && n == 3)
        {
            if (v[0] <= 0 || v[0] % 4 || v[1] <= 0 || v[0] > 4096 || v[1] > 4096)
                return Fail(argv[1], number, "size: width a multiple of 4, both 1..4096");
            canvas.width = v[0];
            canvas.height = v[1];
            canvas.pixels.assign(size_t(v[0]) * v[1] * 3, 0);
        }
        else if (canvas.width == 0)
            return Fail(argv[1], number, "the size must come first");
        else if (strcmp(word, "gradient") == 0 && n == 7)
        {
            for (int row = 0; row < canvas.height; ++row)
            {
                int d = canvas.height > 1 ? canvas.height - 1 : 1;
                canvas.Fill(0, row, canvas.width, 1, v[0] + (v[3] - v[0]) * row / d,
                            v[1] + (v[4] - v[1]) * row / d, v[2] + (v[5] - v[2]) * row / d);
            }
        }
        else if (strcmp(word, "rect") == 0 && n == 8)
            canvas.Fill(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        else if (strcmp(word, "frame") == 0 && n == 9)
        {
            int t = v[4];
            canvas.Fill(v[0], v[1], v[2], t, v[5], v[6], v[7]);
            canvas.Fill(v[0], v[1] + v[3] - t, v[2], t, v[5], v[6], v[7]);
            canvas.Fill(v[0], v[1], t, v[3], v[5], v[6], v[7]);
            canvas.Fill(v[0] + v[2] - t, v[1], t, v[3], v[5], v[6], v[7]);
        }
        else if (strcmp(word, "star") == 0 && n == 8)
        {
            if (v[2] <= 0 || v[3] < 2)
                return Fail(argv[1], number, "star: a radius above 0 and at least 2 rays");
            canvas.Star(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        }
        else
            return Fail(argv[1], number, "unknown line");
    }
    fclose(file);
    if (canvas.width == 0)
        return Fail(argv[1], number, "no size given");

    BMPHandler bitmap;
    if (!bitmap.Create(canvas.width, canvas.height, 1, canvas.pixels.data(), nullptr, 24, 0) ||
        !bitmap.WriteBMP(argv[2]))
    {
        fprintf(stderr, "bmpmake: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
