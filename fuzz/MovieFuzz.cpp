// Movie files as the video player opens them from memory: the container and
// stream checks of the open path, then the pictures played (MovieSteps.h).

#include "MovieSteps.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (MovieHandle* movie = MovieOpenMemory(data, uint32_t(size), "fuzz.bik"))
        PlayFuzzMovie(movie);
    return 0;
}
