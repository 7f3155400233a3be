// The fuzz targets as one plain program, built with every test build so that
// the targets cannot fall behind the readers they drive:
//
//   fuzz_replay <target> [--seeds <folder>] [<file or folder>]...
//
// gives the target an empty input and then every file named (a folder: each
// file in it, in name order) once, as libFuzzer would. A folder given with
// --seeds may be missing (the seed writer makes folders for some targets
// only). A crash or a sanitizer report fails the run; 2 for a wrong call.

#include "FuzzReplay.h"

#include "Tessaro3/Base/Log.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

bool RunFile(const FuzzTarget& target, const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    target.testOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

// Every file of a folder in name order, or the file itself.
bool RunPath(const FuzzTarget& target, const fs::path& path, int32_t& inputs)
{
    std::error_code error;
    if (!fs::is_directory(path, error))
    {
        inputs++;
        return RunFile(target, path);
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
    {
        inputs++;
        if (!RunFile(target, file))
            return false;
    }
    return !error;
}
} // namespace

int main(int argc, char** argv)
{
    const FuzzTarget* target = nullptr;
    for (size_t i = 0; argc > 1 && i < FUZZ_TARGET_COUNT; i++)
        if (std::strcmp(FUZZ_TARGETS[i].name, argv[1]) == 0)
            target = &FUZZ_TARGETS[i];
    if (!target)
    {
        LogError("fuzz_replay", "usage: fuzz_replay <target> [--seeds <folder>] [<file or folder>]...");
        return 2;
    }
    // The targets' own start: libFuzzer's arguments are not theirs to read.
    int noArguments = 1;
    char** name = argv;
    if (target->initialise)
        target->initialise(&noArguments, &name);
    target->testOne(nullptr, 0);
    int32_t inputs = 1;
    for (int i = 2; i < argc; i++)
    {
        const bool seeds = std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc;
        const fs::path path = argv[seeds ? ++i : i];
        std::error_code error;
        if (seeds && !fs::exists(path, error))
            continue;
        if (!RunPath(*target, path, inputs))
        {
            LogError("fuzz_replay", "%s: cannot be read", path.c_str());
            return 2;
        }
    }
    LogInfo("fuzz_replay", "%s: %d inputs", target->name, inputs);
    return 0;
}
