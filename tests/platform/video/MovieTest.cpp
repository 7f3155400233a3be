/*
 * Drives the movie player through its handle-based calls: a test opens a movie, steps it with
 * MovieDoFrame, MovieCopyToBuffer and MovieNextFrame, and closes the handle. Time comes from the
 * fixture's driven clock, so due times are checked to the microsecond without sleeping. The sound
 * output and the chosen track are set outside any handle and have to be in place before MovieOpen.
 * Refused files are judged by a null handle together with the number of log lines.
 */
#include "platform/video/Movie.h"

#include "support/devices/MovieFixtures.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace
{

// A file that cannot be opened gives an empty vector instead of an error, so callers assert on the
// size before they use the bytes.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stands in for the audio device and keeps only totals and the loudest sample, which is enough to
// tell which volume was applied.
class RecordingSoundOutput : public CMovieSoundOutput
{
public:
    void Start(uint32_t rate) override { sampleRate = rate; }
    void Write(const int16_t* samples, uint32_t frames) override
    {
        written += frames;
        // A frame is one left and right pair, so the loop covers frames * 2 interleaved samples.
        // Each is widened before its absolute value is taken, because 32768 does not fit in an
        // int16_t.
        for (uint32_t i = 0; i < frames * 2; ++i)
            peak = std::max(peak, std::abs(int32_t(samples[i])));
    }
    void SetPaused(int32_t paused) override { pauses.push_back(paused); }
    void Stop() override { ++stops; }
    uint32_t sampleRate = 0;
    uint64_t written = 0;
    int32_t peak = 0;
    // Keeps each value in order, so a test can tell one pause call from several.
    std::vector<int32_t> pauses;
    int32_t stops = 0;
};

class MovieTest : public ::testing::Test
{
protected:
    // The sound system and track outlast a test. Resetting them keeps the next movie from opening
    // with an output that was local to the previous test.
    void TearDown() override
    {
        MovieSetSoundSystem(nullptr);
        MovieSetSoundTrack(0);
    }
    // Advanced in microseconds: 39999 and then 1 make up one frame of 40 ms.
    DrivenMovieClock clock;
};

TEST_F(MovieTest, PixelMovieDecodesExactlyPacedByItsTimestamps)
{
    MovieHandle* movie = MovieOpen(PixelMoviePath().c_str());
    ASSERT_NE(movie, nullptr);
    // Fetched once and read again after each step below: frameNum changes behind this pointer as
    // the movie moves on.
    const MovieInfo* info = MovieGetInfo(movie);
    EXPECT_EQ(info->width, 16u);
    EXPECT_EQ(info->height, 24u);
    EXPECT_EQ(info->frames, 3u);
    EXPECT_EQ(info->frameNum, 0u);
    EXPECT_EQ(info->trackCount, 2u);

    // 16 pixels of 4 bytes make a pitch of 64, and 24 rows make 1536 bytes.
    std::vector<uint8_t> pixels(16 * 4 * 24);
    for (int frame = 0; frame < 3; ++frame)
    {
        // Frame n is due 40 ms x n after the start.
        if (frame > 0)
        {
            // Three probes per frame: 0, 39999 and 40000 microseconds after the last one was due.
            // Only the last may return 0, which means the frame is due.
            EXPECT_NE(MovieWait(movie), 0) << frame;
            clock.Advance(39999);
            EXPECT_NE(MovieWait(movie), 0) << frame;
            clock.Advance(1);
        }
        EXPECT_EQ(MovieWait(movie), 0) << frame;
        ASSERT_EQ(MovieDoFrame(movie), 1);
        ASSERT_EQ(MovieCopyToBuffer(movie, pixels.data(), 64, 24, 0, 0, MOVIE_SURFACE_32), 1);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 16; ++x)
            {
                uint8_t want[3];
                // The expected picture is made of 4 x 4 pixel blocks, so pixel (9, 14) takes the
                // colour of block (2, 3).
                PixelMovieColour(frame, x / 4, y / 4, want);
                // Pixel (9, 14) starts at byte 14 * 64 + 9 * 4 = 932.
                const uint8_t* got = &pixels[size_t(y) * 64 + size_t(x) * 4];
                ASSERT_EQ(got[0], want[0]) << frame << " " << x << "," << y;
                ASSERT_EQ(got[1], want[1]);
                ASSERT_EQ(got[2], want[2]);
                ASSERT_EQ(got[3], 255);
            }
        // frameNum counts from 0, so the last of the three frames reports 2.
        EXPECT_EQ(info->frameNum, uint32_t(frame));
        MovieNextFrame(movie);
    }
    MovieClose(movie);
}

TEST_F(MovieTest, PauseStopsTheMovieClock)
{
    MovieHandle* movie = MovieOpen(PixelMoviePath().c_str());
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(MovieDoFrame(movie), 1);
    MovieNextFrame(movie);
    // The second frame is due at 40000 microseconds of movie time. 10000 pass here, the 100000
    // spent paused do not count, and 29999 + 1 after the pause complete the 40000.
    clock.Advance(10000);
    MoviePause(movie, 1);
    // Longer than a whole frame, so a clock that kept running would make the frame due and fail
    // the next check.
    clock.Advance(100000);
    EXPECT_NE(MovieWait(movie), 0); // paused: never due
    MoviePause(movie, 0);
    EXPECT_NE(MovieWait(movie), 0); // 10 ms of movie time have passed
    clock.Advance(29999);
    EXPECT_NE(MovieWait(movie), 0);
    clock.Advance(1);
    EXPECT_EQ(MovieWait(movie), 0);
    MovieClose(movie);
}

TEST_F(MovieTest, ChosenSoundTrackGoesToTheOutputAtItsVolume)
{
    // Declared before the movie and still alive at MovieClose, which calls Stop on it.
    RecordingSoundOutput output;
    MovieSetSoundSystem(&output);
    MovieSetSoundTrack(1);
    MovieHandle* movie = MovieOpen(PixelMoviePath().c_str());
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(MovieGetInfo(movie)->openedTrack, 1);
    // Start has already been called by the time MovieOpen returns, before any frame is decoded.
    EXPECT_EQ(output.sampleRate, 44100u);
    // The second argument names the track. A quarter of full scale is about 8192, and 16384 of
    // 32768 halves that to about 4096, inside the 3800 to 4300 allowed below.
    MovieSetVolume(movie, 1, 16384);
    // The clock is not advanced here: decoding and stepping work without waiting for the due time,
    // and sound is delivered along the way.
    for (int i = 0; i < 3; ++i)
    {
        MovieDoFrame(movie);
        MovieNextFrame(movie);
    }
    // The tone is stored at a quarter of full scale; half volume halves it.
    EXPECT_GT(output.written, 0u);
    EXPECT_GT(output.peak, 3800);
    EXPECT_LT(output.peak, 4300);
    MoviePause(movie, 1);
    // Comparing the whole vector also proves that the output was told just once.
    EXPECT_EQ(output.pauses, std::vector<int32_t>{1});
    MovieClose(movie);
    EXPECT_EQ(output.stops, 1);

    // A track the file does not have plays nothing.
    MovieSetSoundTrack(5);
    movie = MovieOpen(PixelMoviePath().c_str());
    ASSERT_NE(movie, nullptr);
    // -1 means no track was opened. A missing track costs only the sound, and the movie still
    // opens.
    EXPECT_EQ(MovieGetInfo(movie)->openedTrack, -1);
    MovieClose(movie);
}

TEST_F(MovieTest, MissingAndDamagedFilesFailWithOneLine)
{
    {
        // Each block has its own log, so its count covers only the calls made inside it.
        CapturedLog log;
        EXPECT_EQ(MovieOpen("data\\FMV\\NoSuchMoviePAL.bik"), nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("NoSuchMoviePAL.bik"), std::string::npos);
    }
    {
        CapturedLog log;
        std::vector<uint8_t> junk(4096);
        // A fixed pattern makes the junk the same on every run. As 131 is odd, each run of 256
        // bytes holds every byte value once.
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = uint8_t(i * 131 + 7);
        EXPECT_EQ(MovieOpenMemory(junk.data(), uint32_t(junk.size()), "junk.bik"), nullptr);
        // A null buffer of size 0 must be refused like the junk, with a log line of its own.
        EXPECT_EQ(MovieOpenMemory(nullptr, 0, "empty.bik"), nullptr);
        EXPECT_EQ(log.lines.size(), 2u);
    }
}

// A movie file is read as the container the game's movies use, from the file
// itself: a ".bik" that is a playlist naming other files is refused, by path
// and from memory, though the files it names are movies.
TEST_F(MovieTest, PlaylistsUnderMovieNamesAreRefused)
{
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("q2-movie-playlist-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> movie = ReadAll(PixelMoviePath());
    // With an empty read the copies below would not be movies, and refusing the playlists would
    // prove nothing.
    ASSERT_FALSE(movie.empty());
    {
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before anything opens it.
        std::ofstream(folder + "/Pixels.bik", std::ios::binary)
            .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
        std::ofstream(folder + "/Pixels.mkv", std::ios::binary)
            .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    }
    struct Case
    {
        const char* what;
        std::string text;
    };
    // The first list names its movie relative to its own folder, the second by full path, so both
    // ways of reaching another file are tried.
    const Case cases[] = {
        {"concatenation list", "ffconcat version 1.0\nfile Pixels.bik\n"},
        {"HLS playlist",
         "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + folder + "/Pixels.mkv\n#EXT-X-ENDLIST\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/Intro.bik";
        // Each case overwrites the same file. The temporary stream closes it before MovieOpen
        // reads it.
        std::ofstream(path, std::ios::binary) << c.text;
        CapturedLog log;
        MovieHandle* opened = MovieOpen(path.c_str());
        EXPECT_EQ(opened, nullptr);
        // Reached with a handle only if the check above failed; closing it lets the remaining
        // cases run without a leak.
        if (opened)
            MovieClose(opened);
        MovieHandle* fromMemory = MovieOpenMemory(reinterpret_cast<const uint8_t*>(c.text.data()),
                                                  uint32_t(c.text.size()), "Intro.bik");
        EXPECT_EQ(fromMemory, nullptr);
        if (fromMemory)
            MovieClose(fromMemory);
        // One line for the refusal by path and one for the refusal from memory.
        EXPECT_EQ(log.lines.size(), 2u);
    }
    // The movie itself still opens from the same folder.
    MovieHandle* plain = MovieOpen((folder + "/Pixels.bik").c_str());
    EXPECT_NE(plain, nullptr);
    if (plain)
        MovieClose(plain);
    std::filesystem::remove_all(folder);
}

TEST_F(MovieTest, CutFilesOpenAndEndOrFailButNeverRunPastTheirEnd)
{
    const std::vector<uint8_t> whole = ReadAll(PixelMoviePath());
    // Keeps the cuts in range and in rising order: at 1001 bytes they are 16, 200, 333, 500 and
    // 901.
    ASSERT_GT(whole.size(), 1000u);
    CapturedLog log;
    for (size_t cut : {size_t(16), size_t(200), whole.size() / 3, whole.size() / 2, whole.size() - 100})
    {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        MovieHandle* movie = MovieOpenMemory(part.data(), uint32_t(part.size()), "cut.bik");
        // Refusing a cut file is a valid outcome; only those that open are stepped.
        if (!movie)
            continue;
        const MovieInfo* info = MovieGetInfo(movie);
        // Sized from what the cut file reports, so the copy below fits whatever its header says.
        std::vector<uint8_t> pixels(size_t(info->width) * 4 * info->height);
        // Stepping as the player does ends within the frame count.
        int steps = 0;
        // Adding 1 to frameNum, not taking 1 from frames, keeps a count of 0 from wrapping round.
        // The limit of 10 turns an endless loop into a failed check.
        while (info->frameNum + 1 < info->frames && steps < 10)
        {
            // A frame that fails to decode is not copied, but the movie is still stepped past it.
            if (MovieDoFrame(movie))
                MovieCopyToBuffer(movie, pixels.data(), info->width * 4, info->height, 0, 0,
                                  MOVIE_SURFACE_32);
            // Read again after the decode, so the movie is never stepped from its last frame.
            if (info->frameNum + 1 < info->frames)
                MovieNextFrame(movie);
            ++steps;
        }
        EXPECT_LT(steps, 10) << cut;
        MovieClose(movie);
    }
}

TEST_F(MovieTest, CopyRefusesUnknownLayoutsAndShortBuffers)
{
    MovieHandle* movie = MovieOpen(PixelMoviePath().c_str());
    ASSERT_NE(movie, nullptr);
    // Starts as zeros, which the check on row 10 relies on.
    std::vector<uint8_t> pixels(64 * 24);
    EXPECT_EQ(MovieCopyToBuffer(movie, pixels.data(), 64, 24, 0, 0, MOVIE_SURFACE_32), 0); // nothing decoded
    ASSERT_EQ(MovieDoFrame(movie), 1);
    EXPECT_EQ(MovieCopyToBuffer(movie, pixels.data(), 64, 24, 0, 0, 99), 0);
    // A row needs 16 * 4 = 64 bytes.
    EXPECT_EQ(MovieCopyToBuffer(movie, pixels.data(), 60, 24, 0, 0, MOVIE_SURFACE_32), 0); // pitch too small
    // A buffer of 10 rows takes the top 10.
    EXPECT_EQ(MovieCopyToBuffer(movie, pixels.data(), 64, 10, 0, 0, MOVIE_SURFACE_32), 1);
    uint8_t want[3];
    // Row 9 is the last one copied and lies in block row 9 / 4 = 2.
    PixelMovieColour(0, 0, 2, want);
    EXPECT_EQ(pixels[9 * 64 + 0], want[0]);
    EXPECT_EQ(pixels[10 * 64], 0); // untouched
    MovieClose(movie);
}

TEST_F(MovieTest, DemoMoviesHaveTheShellsNamesAndTwoSoundTracks)
{
    struct Demo
    {
        const char* name;
        uint32_t frames;
    };
    // FOU: the campaign's closing movie, after mission 10 (won or skipped);
    // a story movie (F02, before mission 6) in either uniform's variant.
    const Demo demos[] = {{"Logo1PAL", 25}, {"Logo2PAL", 25}, {"AMODEPAL", 75}, {"B01PAL", 50},
                          {"FINPALUK", 50}, {"FINPALUS", 50}, {"FOUPALUK", 50}, {"FOUPALUS", 50},
                          {"F02PALUK", 25}, {"F02PALUS", 25}};
    for (const Demo& demo : demos)
    {
        const std::string path = BinaryDir() + "/gamedata/data/FMV/" + demo.name + ".bik";
        MovieHandle* movie = MovieOpen(path.c_str());
        // Stops at the first movie that does not open, since the checks below read through its
        // handle.
        ASSERT_NE(movie, nullptr) << demo.name;
        const MovieInfo* info = MovieGetInfo(movie);
        EXPECT_EQ(info->width, 320u);
        EXPECT_EQ(info->height, 240u);
        EXPECT_EQ(info->frames, demo.frames) << demo.name;
        EXPECT_EQ(info->trackCount, 2u) << demo.name;
        // Decoding one frame shows that the picture data is readable too, not just the header.
        EXPECT_EQ(MovieDoFrame(movie), 1);
        MovieClose(movie);
    }
}

} // namespace
