// Stand-in for the level file readers: no environment text can be read, so
// a level described by one is refused with the reason; there are no pool
// sizes to read (the pools keep their defaults), no render effects, regions
// or switches.

#include "app/LevelFiles.h"

#include "Tessaro3/Core/Log.h"

LevelFileCalls g_LevelFileCalls = {
    [](CEnvironment*, int32_t) -> int32_t { return 1; },
    [](CEnvironment*, int32_t) {},
    [](CEnvironment*, char**, const char*, LoadingProgressFn, int32_t) -> int32_t
    {
        LogError("CEnvironment::Read", "this build has no environment file reader");
        return 0;
    },
    [](CEnvironment*, const char*) -> int32_t { return 0; },
    [] {},
    [](int32_t) {},
};
