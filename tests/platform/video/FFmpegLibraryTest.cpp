/*
 * Checks that FFmpeg is opened on demand and is no start-up dependency: the program's own dynamic
 * section must not list it, and after FFmpegLoad the library must be present in the process.
 */
#include "platform/video/FFmpegLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace
{

// The shared libraries this program asks the loader for at its start.
std::vector<std::string> NeededAtStart()
{
    const char* strings = nullptr;
    // Names are stored as offsets into the string table, whose entry may come after them, so the
    // table is found in a first pass.
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
    {
        if (d->d_tag == DT_STRTAB)
            strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
    }
    std::vector<std::string> needed;
    for (const ElfW(Dyn)* d = _DYNAMIC; strings && d->d_tag != DT_NULL; ++d)
    {
        if (d->d_tag == DT_NEEDED)
            needed.emplace_back(strings + d->d_un.d_val);
    }
    return needed;
}

bool IsFFmpeg(const std::string& library)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return library.rfind("libav", 0) == 0 || library.rfind("libsw", 0) == 0;
}

TEST(FFmpegLibrary, AProgramStartsWithoutFFmpegAndTheFirstCallOpensIt)
{
    const std::vector<std::string> needed = NeededAtStart();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(needed.empty());
    for (const std::string& library : needed)
        EXPECT_FALSE(IsFFmpeg(library)) << library << " is loaded at every start";

    const FFmpegFunctions* ff = FFmpegLoad();
    ASSERT_NE(ff, nullptr);
    EXPECT_EQ(FFmpegLoad(), ff);
    EXPECT_NE(ff->avformat_open_input, nullptr);
    EXPECT_NE(ff->sws_scale, nullptr);
    const std::string avformat = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    // RTLD_NOLOAD opens nothing new: a handle comes back only if FFmpegLoad has already loaded
    // this major version.
    EXPECT_NE(dlopen(avformat.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
