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
    const RunData read = ParseRunData(text.c_str(), "fuzz.FAS");
    for (int32_t i = 0; i < RUNDATA_POOLS; i++)
        if (read.pools[i] <= 0 ||
            RunDataPoolCount("fuzz.FAS", i, read.pools[i], 64) * size_t(64) > RUNDATA_MAX_POOL_BYTES)
            std::abort();
    for (int32_t count : read.dynamics)
        if (count <= 0 || count > RUNDATA_MAX_DYNAMICS)
            std::abort();
    return 0;
}
