// surftable: writes the surface table ("Default.spl") or the decal table
// ("Default.sdl") from a small description, in the text form the game reads.
//
//   surftable description.spldesc output.spl
//   surftable description.sdldesc output.sdl
//
// Surface description ('#' starts a comment; names may be quoted):
//   version V                       the table's format version (4 or 5)
//   surface NAME                    starts the next surface (ids count from 0)
//   colours C0 C1 C2 C3 C4          five hexadecimal 0xAARRGGBB impact colours
//   material VALUE FLAGS            the material value and material flags
//   flags FLAGS                     the surface flags (0x400: has an impact burst)
//   bank NAME                       the sound bank (version 5)
//   values V0 .. V9                 the ten values for the record's users
//   burst FLAGS MIN MAX STRAIGHT DIAGONAL SIZELOW SIZEHIGH
//   image NAME COLOUR               an image of the burst (at most 4)
//
// Decal description:
//   row NAME VALUE NAME VALUE ...   one row per surface, one pair per decal
//                                   kind; "" is a kind without texture

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Surface
{
    std::string name;
    unsigned colours[5] = {};
    float materialValue = 0.0f;
    long materialFlags = 0;
    long flags = 0;
    std::string bank;
    long values[10] = {};
    long burstFlags = 0, minCount = 0, maxCount = 0;
    float straight = 0.0f, diagonal = 0.0f, sizeLow = 0.0f, sizeHigh = 0.0f;
    std::vector<std::pair<std::string, unsigned>> images;
};

// The words of a line: quoted items keep their spaces; '#' ends the line.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size() || line[i] == '#')
            break;
        if (line[i] == '"')
        {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                end = line.size();
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

int Fail(const char* path, int line, const char* what)
{
    fprintf(stderr, "%s:%d: %s\n", path, line, what);
    return 1;
}

bool ReadLines(const char* path, std::vector<std::vector<std::string>>* lines)
{
    FILE* in = fopen(path, "rb");
    if (!in)
        return false;
    std::string text;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, in)) > 0)
        text.append(block, n);
    fclose(in);
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines->push_back(Split(text.substr(start, end - start)));
        start = end + 1;
    }
    return true;
}

long Number(const std::string& word)
{
    return strtol(word.c_str(), nullptr, 0);
}

int WriteSurfaces(const char* source, FILE* out)
{
    std::vector<std::vector<std::string>> lines;
    if (!ReadLines(source, &lines))
        return Fail(source, 0, "cannot read");
    int version = 5;
    std::vector<Surface> surfaces;
    for (size_t n = 0; n < lines.size(); ++n)
    {
        const std::vector<std::string>& w = lines[n];
        const int line = int(n) + 1;
        if (w.empty())
            continue;
        const std::string& key = w[0];
        if (key == "version" && w.size() == 2)
        {
            version = int(Number(w[1]));
            continue;
        }
        if (key == "surface" && w.size() == 2)
        {
            surfaces.emplace_back();
            surfaces.back().name = w[1];
            continue;
        }
        if (surfaces.empty())
            return Fail(source, line, "a surface line must come first");
        Surface& s = surfaces.back();
        if (key == "colours" && w.size() == 6)
            for (int i = 0; i < 5; ++i)
                s.colours[i] = unsigned(strtoul(w[size_t(i) + 1].c_str(), nullptr, 16));
        else if (key == "material" && w.size() == 3)
        {
            s.materialValue = strtof(w[1].c_str(), nullptr);
            s.materialFlags = Number(w[2]);
        }
        else if (key == "flags" && w.size() == 2)
            s.flags = Number(w[1]);
        else if (key == "bank" && w.size() == 2)
        {
            if (w[1].size() > 35)
                return Fail(source, line, "a sound bank name has at most 35 characters");
            s.bank = w[1];
        }
        else if (key == "values" && w.size() == 11)
            for (int i = 0; i < 10; ++i)
                s.values[i] = Number(w[size_t(i) + 1]);
        else if (key == "burst" && w.size() == 8)
        {
            s.burstFlags = Number(w[1]);
            s.minCount = Number(w[2]);
            s.maxCount = Number(w[3]);
            s.straight = strtof(w[4].c_str(), nullptr);
            s.diagonal = strtof(w[5].c_str(), nullptr);
            s.sizeLow = strtof(w[6].c_str(), nullptr);
            s.sizeHigh = strtof(w[7].c_str(), nullptr);
        }
        else if (key == "image" && w.size() == 3)
        {
            if (s.images.size() >= 4)
                return Fail(source, line, "a burst has at most 4 images");
            s.images.emplace_back(w[1], unsigned(strtoul(w[2].c_str(), nullptr, 16)));
        }
        else
            return Fail(source, line, "unknown line or wrong number of words");
    }
    if (surfaces.empty() || surfaces.size() > 512)
        return Fail(source, 0, "a table holds 1 to 512 surfaces");

    fprintf(out, "SURFACES %d\n%d\n", version, int(surfaces.size()));
    for (const Surface& s : surfaces)
    {
        fprintf(out, "\"%s\"\n%08x %08x %08x %08x %08x %08x %f %ld %ld\n", s.name.c_str(), 0u, s.colours[0],
                s.colours[1], s.colours[2], s.colours[3], s.colours[4], double(s.materialValue),
                s.materialFlags, s.flags);
        if (version >= 5)
            fprintf(out, "\"%s\"\n", s.bank.c_str());
        for (long v : s.values)
            fprintf(out, "%ld ", v);
        fprintf(out, "\n");
        if (s.flags & 0x400)
        {
            fprintf(out, "%d\n", int(s.images.size()));
            for (const auto& image : s.images)
                fprintf(out, "\"%s\" %d\n", image.first.c_str(), int(image.second));
            // The game reads the maximum before the minimum and the high end
            // of the size range before the low end.
            fprintf(out, "%ld %ld %ld %f %f %f %f\n", s.burstFlags, s.maxCount, s.minCount,
                    double(s.straight), double(s.diagonal), double(s.sizeHigh), double(s.sizeLow));
        }
    }
    return 0;
}

int WriteDecals(const char* source, FILE* out)
{
    std::vector<std::vector<std::string>> lines;
    if (!ReadLines(source, &lines))
        return Fail(source, 0, "cannot read");
    std::vector<std::vector<std::string>> rows;
    size_t perRow = 0;
    for (size_t n = 0; n < lines.size(); ++n)
    {
        const std::vector<std::string>& w = lines[n];
        if (w.empty())
            continue;
        if (w[0] != "row" || w.size() % 2 != 1)
            return Fail(source, int(n) + 1, "a row lists texture and value pairs");
        rows.emplace_back(w.begin() + 1, w.end());
        if (rows.back().size() / 2 > perRow)
            perRow = rows.back().size() / 2;
    }
    fprintf(out, "0 %d %d\n", int(rows.size()), int(perRow));
    for (const auto& row : rows)
    {
        for (size_t k = 0; k < perRow; ++k)
        {
            if (2 * k + 1 < row.size())
                fprintf(out, "\"%s\" %f ", row[2 * k].c_str(),
                        double(strtof(row[2 * k + 1].c_str(), nullptr)));
            else
                fprintf(out, "\"\" 0.000000 ");
        }
        fprintf(out, "\n");
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: surftable description.spldesc output.spl | description.sdldesc output.sdl\n");
        return 2;
    }
    const char* dot = strrchr(argv[2], '.');
    const bool decals = dot && strcmp(dot, ".sdl") == 0;
    if (!decals && !(dot && strcmp(dot, ".spl") == 0))
    {
        fprintf(stderr, "surftable: the output is a .spl or a .sdl file\n");
        return 2;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out)
    {
        fprintf(stderr, "surftable: cannot write %s\n", argv[2]);
        return 1;
    }
    const int result = decals ? WriteDecals(argv[1], out) : WriteSurfaces(argv[1], out);
    if (fclose(out) != 0 || result != 0)
    {
        remove(argv[2]);
        return result ? result : 1;
    }
    return 0;
}
