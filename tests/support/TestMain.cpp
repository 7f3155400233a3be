#include "Tessaro3/Base/Log.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Under the sanitizers (read by their runtime, which the release build does
// not have): the GL driver and SDL keep allocations until exit that the leak
// checker cannot tell from ours (the driver's frames carry no symbols); our own
// blocks are accounted for by the memory tracker instead. Freed blocks wait in
// a quarantine of 32 MB before they are used again (a use after free is caught
// within that much later freeing): the default of 256 MB doubled a game test's
// memory, and the fresh pages its turnover faulted in took a fifth of its time.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:quarantine_size_mb=32";
}

// Every test program runs headless (no display, no sound card) inside a fresh
// temporary folder of its own: its current folder, settings file, lock files
// and user data folder all live there, and the folder goes when the program
// ends. Whatever a test writes, by name or below the current folder, never
// lands in the source tree, the build tree (the GL driver's shader cache
// aside) or the user's own folders, and two programs running side by side
// never share a file.
int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The software GL driver draws on the test's own thread: ctest already
    // runs a test per core, and a rasteriser thread per core in every test
    // only adds hand-overs between them.
    setenv("LP_NUM_THREADS", "0", 0);
    // The GL driver keeps the shaders it compiled in a cache folder, so that
    // only the first of the thousand programs a test run starts compiles
    // them (compiling them anew is seven tenths of a short game test's
    // time); the folder is the build's own, never the user's.
    setenv("MESA_SHADER_CACHE_DIR", (BinaryDir() + "/mesa-shader-cache").c_str(), 0);
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    std::string pattern = ((error ? fs::path("/tmp") : temp) / "q2-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
    {
        LogError("TestMain", "no temporary folder can be made from %s", pattern.c_str());
        return 2;
    }
    const fs::path root = name.data();
    for (const char* folder : {"xdg-config", "xdg-runtime", "xdg-data", "work"})
        fs::create_directories(root / folder, error);
    fs::permissions(root / "xdg-runtime", fs::perms::owner_all, error);
    setenv("XDG_CONFIG_HOME", (root / "xdg-config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "xdg-data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "xdg-runtime").c_str(), 1);
    fs::current_path(root / "work", error);
    if (error)
    {
        LogError("TestMain", "%s: cannot be the current folder", (root / "work").c_str());
        fs::remove_all(root, error);
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fs::current_path(root.parent_path(), error);
    fs::remove_all(root, error);
    return result;
}
