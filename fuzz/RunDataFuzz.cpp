// Pool sizes files: the input is the file's text. Its counts are parsed and
// checked against the bounds every pool is made within.

#include "FuzzWorld.h"

#include "world/files/RunData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const RunData read = ParseRunData(text.c_str());
    for (int32_t count : read.pools)
        if (count <= 0 || count > RUNDATA_MAX_POOL)
            std::abort();
    for (int32_t count : read.dynamics)
        if (count <= 0 || count > RUNDATA_MAX_DYNAMICS)
            std::abort();
    return 0;
}
