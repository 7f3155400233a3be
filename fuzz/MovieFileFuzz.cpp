// Movie files as the game opens them, by their path: the input is written to
// a scratch ".bik" file, opened through the file name path (container and
// protocol checks included) and its pictures played (MovieSteps.h).

#include "FuzzFiles.h"
#include "FuzzLog.h"
#include "MovieSteps.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile s_File("movie.bik");
    if (!s_File.Write(data, size))
        return 0;
    if (MovieHandle* movie = MovieOpen(s_File.Path()))
        PlayFuzzMovie(movie);
    return 0;
}
