#pragma once
// The movie calls the game's video player makes, shaped like the movie codec
// library it was written against: choose the sound track and the sound output
// before opening, open, pause, set a track's volume, ask whether the next frame
// is due, decode it, copy it into a pixel buffer, step to the next frame, close.
//
// Any container and codec FFmpeg reads will do (the game's ".bik" names are
// kept; the demo movies are FFmpeg files under those names). Sound tracks are
// the file's audio streams in their order. Frames are paced by their
// timestamps against a movie clock that stands still while the movie is
// paused; the clock reads a time source that tests replace.

#include <cstdint>

struct MovieHandle;

// What the player reads from the handle.
struct MovieInfo
{
    uint32_t width;
    uint32_t height;
    uint32_t frames;     // frame count
    uint32_t frameNum;   // the current frame, 1-based as the codec library counts
    uint32_t trackCount; // sound tracks in the file
    int32_t openedTrack; // the track being played, -1 for none
};

// Pixel layouts of MovieCopyToBuffer, numbered as the codec library numbers
// its surface types.
enum : int32_t
{
    MOVIE_SURFACE_24 = 1, // B, G, R
    MOVIE_SURFACE_32 = 3, // B, G, R, A (A = 255)
    MOVIE_SURFACE_4444 = 7,
    MOVIE_SURFACE_555 = 8,
    MOVIE_SURFACE_565 = 10,
};

// Where a movie's sound goes: 16-bit stereo samples at the given rate, already
// scaled by the track's volume. The game's audio output installs one; with
// none installed a movie plays silent.
class CMovieSoundOutput
{
public:
    virtual ~CMovieSoundOutput() = default;
    virtual void Start(uint32_t sampleRate) = 0;
    virtual void Write(const int16_t* stereoSamples, uint32_t frames) = 0;
    virtual void SetPaused(int32_t paused) = 0;
    virtual void Stop() = 0;
};

// The track the next MovieOpen plays (0-based).
void MovieSetSoundTrack(uint32_t track);
// The sound output every movie opened afterwards plays through (may be null).
void MovieSetSoundSystem(CMovieSoundOutput* output);
// The clock movies are paced by, in microseconds; null restores the monotonic clock.
void MovieSetTimeSource(uint64_t (*now)());

// Null (and one log line naming the file and the reason) when the file is
// missing or is not a movie FFmpeg can play.
MovieHandle* MovieOpen(const char* fileName);
// Opens a movie held in memory (the bytes must outlive the handle).
MovieHandle* MovieOpenMemory(const uint8_t* bytes, uint32_t size, const char* name);
void MovieClose(MovieHandle* movie);
const MovieInfo* MovieGetInfo(const MovieHandle* movie);
void MoviePause(MovieHandle* movie, int32_t pause);
// Volume 0..32768 (32768 plays the track as stored).
void MovieSetVolume(MovieHandle* movie, uint32_t track, int32_t volume);
// Non-zero while the next frame is still to come.
int32_t MovieWait(MovieHandle* movie);
// Decodes the current frame (and the sound up to it); 0 when no picture could be decoded.
int32_t MovieDoFrame(MovieHandle* movie);
// Copies the decoded frame into dest (rows of pitch bytes, at most height rows)
// at (x, y) in the given layout; 0 for an unknown layout or nothing decoded.
int32_t MovieCopyToBuffer(MovieHandle* movie, void* dest, uint32_t pitch, uint32_t height, uint32_t x,
                          uint32_t y, int32_t surfaceType);
void MovieNextFrame(MovieHandle* movie);
