#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(Q2_SANITIZE)
// The GL driver and SDL keep allocations until exit that the leak checker
// cannot tell from ours (the driver's frames carry no symbols); our own blocks
// are accounted for by the memory tracker instead.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif

// Every test program runs headless (no display, no sound card) and keeps its
// settings file, lock files and user data folder inside the build tree, never in the user's.
int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string tests = std::string(Q2_BINARY_DIR) + "/tests";
    const std::string config = tests + "/xdg-config";
    const std::string runtime = tests + "/xdg-runtime";
    const std::string data = tests + "/xdg-data";
    std::error_code ignored;
    std::filesystem::create_directories(config, ignored);
    std::filesystem::create_directories(runtime, ignored);
    std::filesystem::create_directories(data, ignored);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
