#pragma once
// What the movie targets do with a movie that opened: every picture decoded
// and copied into a buffer in each pixel layout, stepping as the player does,
// so a damaged or cut file must end within its frame count without a read or
// write past a buffer. Closes the movie.

#include "platform/video/Movie.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline void PlayFuzzMovie(MovieHandle* movie)
{
    const MovieInfo* info = MovieGetInfo(movie);
    // Pictures larger than this are skipped to keep each run short.
    if (uint64_t(info->width) * info->height <= 1024 * 1024)
    {
        std::vector<uint8_t> pixels(size_t(info->width) * 4 * info->height);
        const int32_t layouts[] = {MOVIE_SURFACE_32, MOVIE_SURFACE_24, MOVIE_SURFACE_565, MOVIE_SURFACE_555,
                                   MOVIE_SURFACE_4444};
        for (uint32_t step = 0; step < 64 && info->frameNum + 1 < info->frames; ++step)
        {
            MovieWait(movie);
            if (MovieDoFrame(movie))
                MovieCopyToBuffer(movie, pixels.data(), info->width * 4, info->height, 0, 0,
                                  layouts[step % 5]);
            if (info->frameNum + 1 < info->frames)
                MovieNextFrame(movie);
        }
    }
    MovieClose(movie);
}
