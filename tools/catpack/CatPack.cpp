// catpack: writes a catalog (.dat) from loose files, in the order given.
//
//   catpack [-z] [-C folder] output.dat file...
//   catpack [-z] [-C folder] output.dat -l list
//
// -z writes the catalog gzip-compressed (the game reads both forms). -C names
// the folder the file names are taken from. A list holds one file name per
// line; blank lines and lines starting with '#' are skipped, and a line
// "!gzip" asks for a compressed catalog. A '*' or '?' in a name's last part
// stands for every matching file of its folder (letter case aside), in name
// order; a pattern that matches nothing is an error. A line "name=file"
// enters the file under another name; files entered under several names are
// stored once. Several lists may be given (-l list -l list).
//
// The layout is the game's: 2600 entries of {key, offset, size} (32-bit
// little-endian), 1568 filler bytes holding a copy of the first 1568 bytes of
// the table (as the game's own header rewrite leaves them), then the files'
// data back to back from offset 32768. The key is the case-blind name hash of
// the file name without its folders.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/fs/PlatformFs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{
struct Input
{
    std::string name; // as listed, for messages
    std::string path; // where it is read from
    int shares = -1;  // the earlier input whose stored bytes it shares, or -1
};

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out)
{
    // Lists name files as the game does, in any letter case.
    FILE* file = FsOpen(path.c_str(), "rb");
    if (!file)
        return false;
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

// The names a pattern stands for, each with the pattern's folder part.
bool ExpandPattern(const std::string& folder, const std::string& pattern, std::vector<std::string>& out)
{
    size_t cut = pattern.find_last_of("\\/");
    std::string prefix = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    std::string leaf = pattern.substr(prefix.size());
    std::string dir = prefix;
    for (char& c : dir)
        if (c == '\\')
            c = '/';
    if (!folder.empty() && (dir.empty() || dir[0] != '/'))
        dir = folder + "/" + dir;
    DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
    if (!listing)
        return false;
    std::vector<std::string> found;
    while (dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.' && fnmatch(leaf.c_str(), entry->d_name, FNM_CASEFOLD) == 0)
            found.push_back(prefix + entry->d_name);
    closedir(listing);
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return !found.empty();
}

bool ReadList(const char* listPath, std::vector<std::string>& names, bool& compress)
{
    FILE* file = fopen(listPath, "r");
    if (!file)
        return false;
    char line[4096];
    while (fgets(line, sizeof(line), file))
    {
        std::string text(line);
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#')
            continue;
        text = text.substr(start);
        if (text == "!gzip")
            compress = true;
        else
            names.push_back(text);
    }
    fclose(file);
    return true;
}

// Writes through zlib for both forms: "wb0"-style plain output is still a gzip
// stream, so plain catalogs are written with stdio.
struct Writer
{
    FILE* plain = nullptr;
    gzFile packed = nullptr;

    bool Write(const void* data, size_t n)
    {
        if (n == 0)
            return true;
        if (plain)
            return fwrite(data, 1, n, plain) == n;
        return gzwrite(packed, data, unsigned(n)) == int(n);
    }
    bool Close()
    {
        if (plain)
            return fclose(plain) == 0;
        return gzclose(packed) == Z_OK;
    }
};

int Usage()
{
    fprintf(stderr, "usage: catpack [-z] [-C folder] output.dat (file... | -l list)\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    bool compress = false;
    std::string folder;
    const char* output = nullptr;
    std::vector<const char*> lists;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "-z") == 0)
            compress = true;
        else if (strcmp(argv[i], "-C") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (strcmp(argv[i], "-l") == 0 && i + 1 < argc)
            lists.push_back(argv[++i]);
        else if (!output)
            output = argv[i];
        else
            names.push_back(argv[i]);
    }
    if (!output || (names.empty() && lists.empty()))
        return Usage();
    for (const char* list : lists)
        if (!ReadList(list, names, compress))
        {
            fprintf(stderr, "catpack: cannot read list %s\n", list);
            return 1;
        }

    std::vector<std::string> expanded;
    for (const std::string& name : names)
    {
        if (name.find('=') != std::string::npos)
        {
            expanded.push_back(name);
            continue;
        }
        size_t leaf = name.find_last_of("\\/");
        if (name.find_first_of("*?", leaf == std::string::npos ? 0 : leaf) == std::string::npos)
            expanded.push_back(name);
        else if (!ExpandPattern(folder, name, expanded))
        {
            fprintf(stderr, "catpack: %s matches no file\n", name.c_str());
            return 1;
        }
    }

    std::vector<Input> inputs;
    std::vector<uint32_t> keys;
    for (const std::string& listed : expanded)
    {
        Input input;
        const size_t equals = listed.find('=');
        const std::string name = listed.substr(0, equals);
        input.name = name;
        std::string path = equals == std::string::npos ? listed : listed.substr(equals + 1);
        for (char& c : path)
            if (c == '\\')
                c = '/';
        input.path = folder.empty() || path[0] == '/' ? path : folder + "/" + path;
        // The key as the game's reader makes it from the name it is asked for.
        uint32_t key = HashStringNoCase(GetCatalogEntryName(name.c_str()));
        bool duplicate = false;
        for (size_t k = 0; k < keys.size(); ++k)
            duplicate = duplicate || keys[k] == key;
        if (duplicate)
        {
            // A second entry with the key could never be found by name.
            fprintf(stderr, "catpack: %s has the key of an earlier file (%08x); left out\n", name.c_str(),
                    key);
            continue;
        }
        for (size_t k = 0; k < inputs.size() && input.shares < 0; ++k)
            if (inputs[k].path == input.path)
                input.shares = int(k);
        keys.push_back(key);
        inputs.push_back(input);
    }
    if (inputs.size() > size_t(CATALOG_MAX_ENTRIES))
    {
        fprintf(stderr, "catpack: %zu files, a catalog holds %d\n", inputs.size(), CATALOG_MAX_ENTRIES);
        return 1;
    }

    static CatalogEntry entries[CATALOG_MAX_ENTRIES];
    std::vector<std::vector<uint8_t>> contents(inputs.size());
    uint64_t offset = CATALOG_HEADER_BYTES;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        if (inputs[i].shares >= 0)
        {
            const CatalogEntry& stored = entries[inputs[i].shares];
            entries[i] = CatalogEntry{keys[i], stored.offset, stored.size};
            continue;
        }
        if (!ReadWhole(inputs[i].path, contents[i]))
        {
            fprintf(stderr, "catpack: cannot read %s\n", inputs[i].path.c_str());
            return 1;
        }
        if (offset + contents[i].size() > 0xffffffffull)
        {
            fprintf(stderr, "catpack: the files pass the 4 GB a catalog can address\n");
            return 1;
        }
        entries[i] = CatalogEntry{keys[i], uint32_t(offset), uint32_t(contents[i].size())};
        offset += contents[i].size();
    }

    static uint8_t header[CATALOG_HEADER_BYTES];
    BuildCatalogHeader(entries, header);

    std::string temporary = std::string(output) + ".part";
    Writer writer;
    if (compress)
        writer.packed = gzopen(temporary.c_str(), "wb9");
    else
        writer.plain = fopen(temporary.c_str(), "wb");
    if (!writer.plain && !writer.packed)
    {
        fprintf(stderr, "catpack: cannot create %s\n", temporary.c_str());
        return 1;
    }
    bool ok = writer.Write(header, sizeof(header));
    for (size_t i = 0; ok && i < contents.size(); ++i)
        ok = writer.Write(contents[i].data(), contents[i].size());
    ok = writer.Close() && ok;
    if (!ok || rename(temporary.c_str(), output) != 0)
    {
        remove(temporary.c_str());
        fprintf(stderr, "catpack: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
