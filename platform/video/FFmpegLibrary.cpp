/*
 * Opens FFmpeg's shared libraries at run time and fills a table with the address of each function
 * the movie layer uses. FFmpegLoad does this once and gives every later caller the same answer;
 * Load succeeds only when all libraries and all functions were found, so users of the table need
 * not test single pointers.
 */
#include "platform/video/FFmpegLibrary.h"

#include "Tessaro3/Base/Log.h"

#include <dlfcn.h>

namespace
{

#define Q2_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

// The libraries by the names of the versions these headers describe, lowest
// first (each one's own dependencies come with it).
constexpr const char* LIBRARIES[] = {
    Q2_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),
    Q2_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),
    Q2_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
    Q2_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR),
};

#undef Q2_SONAME

constexpr int LIBRARY_COUNT = int(sizeof LIBRARIES / sizeof LIBRARIES[0]);

void* FindFunction(void* const (&handles)[LIBRARY_COUNT], const char* name)
{
    // RTLD_LOCAL keeps the symbols out of the global scope, so each handle is asked in turn; the
    // first match wins.
    for (void* handle : handles)
    {
        if (void* function = dlsym(handle, name))
            return function;
    }
    return nullptr;
}

bool Load(FFmpegFunctions* table)
{
    // Opened for good: the pointers stay valid until the program ends.
    void* handles[LIBRARY_COUNT] = {};
    for (int i = 0; i < LIBRARY_COUNT; ++i)
    {
        // RTLD_NOW resolves the symbols here, so a library that does not fit fails now and not in
        // the middle of a movie.
        handles[i] = dlopen(LIBRARIES[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i])
        {
            // dlerror clears its message when read, so it is called once and the result kept.
            const char* why = dlerror();
            LogError("FFmpegLoad", "movies cannot be played: %s", why ? why : LIBRARIES[i]);
            return false;
        }
    }
#define Q2_FFMPEG_FIND(name)                                                                                 \
    table->name = reinterpret_cast<decltype(table->name)>(FindFunction(handles, #name));                     \
    if (!table->name)                                                                                        \
    {                                                                                                        \
        LogError("FFmpegLoad", "movies cannot be played: FFmpeg has no %s", #name);                          \
        return false;                                                                                        \
    }
    Q2_FFMPEG_FUNCTIONS(Q2_FFMPEG_FIND)
#undef Q2_FFMPEG_FIND
    return true;
}

} // namespace

const FFmpegFunctions* FFmpegLoad()
{
    static FFmpegFunctions s_Table;
    // The language runs this initialiser once, even with several threads calling. A failure is
    // kept too: later calls return null without trying again.
    static const bool s_Loaded = Load(&s_Table);
    return s_Loaded ? &s_Table : nullptr;
}
