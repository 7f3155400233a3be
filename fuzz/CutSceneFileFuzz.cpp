// A cut-scene file: the input is the file's text, read into a movie with the
// events' routines installed (parameter blocks built and freed), as a level
// reads its movie list; the movie is then destroyed.

#include "FuzzLog.h"
#include "movie/EMovie.h"
#include "script/MovieEvents.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceFuzzLog();
    InstallMovieEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CEMovie movie;
    movie.ReadText(text.data(), "fuzz.txt");
    volatile int32_t sum = movie.m_SceneCount + movie.m_TriggerCount + movie.m_BindingCount;
    for (const CEMovieScene* scene = movie.m_pScenes; scene; scene = scene->m_pNext)
        for (const CEMovieTrack* track = scene->m_pTracks; track; track = track->m_pNext)
            sum = sum + track->m_EventCount;
    return sum == -1 ? 1 : 0;
}
