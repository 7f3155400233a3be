/*
 * Plays Matroska movies through FFmpeg, from a file or from memory. Opening counts the video
 * packets, winds the container back and opens the decoders. A player then asks MovieWait whether
 * the picture is due, calls MovieDoFrame to have it decoded, copies it out with MovieCopyToBuffer
 * and moves on with MovieNextFrame, which starts again after the last picture. Sound is decoded
 * along the way, as its packets turn up between the video packets. The sound track, sound output
 * and time source are shared by all movies, and the first two should be set before opening.
 */
#include "platform/video/Movie.h"
#include "platform/video/FFmpegLibrary.h"
#include "platform/video/PictureConvert.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/fs/PlatformFs.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{

// Counted from 0 among the sound streams alone. OpenMovie reads it, so a change does not reach
// movies already open.
uint32_t s_SoundTrack = 0;
// Borrowed and never deleted here; null means that no sound is decoded.
CMovieSoundOutput* s_pSoundOutput = nullptr;
uint64_t (*s_pfnNow)() = nullptr;

// FFmpeg's functions, set by the first open; every other call has an open
// movie and so the table.
const FFmpegFunctions* s_pFFmpeg = nullptr;

// Dereferences the table without a test, so LoadFFmpeg must have succeeded first.
const FFmpegFunctions& FF()
{
    return *s_pFFmpeg;
}

// Opens FFmpeg's libraries at the first movie; false (said in the log) when
// they cannot be had.
bool LoadFFmpeg()
{
    // After a failure each open asks again, but FFmpegLoad then repeats its stored answer without
    // another search.
    if (!s_pFFmpeg)
        s_pFFmpeg = FFmpegLoad();
    if (!s_pFFmpeg)
        return false;
    // FFmpeg's own messages stay quiet: a failed open says why through the log.
    FF().av_log_set_level(AV_LOG_QUIET);
    return true;
}

// The one container the game's movies come in, as FFmpeg names its reader.
constexpr char MOVIE_CONTAINER[] = "matroska";

// Pictures larger than this on a side are refused as damaged.
constexpr int32_t MAX_SIDE = 8192;

uint64_t MonotonicMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

// A replacement source has to count microseconds, as MovieWait compares the result with seconds
// times 1e6.
uint64_t Now()
{
    return s_pfnNow ? s_pfnNow() : MonotonicMicroseconds();
}

// A movie held in memory, read through FFmpeg's custom I/O.
struct MemoryReader
{
    // Borrowed from the caller of MovieOpenMemory and not copied: the bytes must outlive the
    // handle.
    const uint8_t* bytes;
    int64_t size;
    int64_t position;
};

// A short read is allowed, and only an exhausted buffer reports the end. With 100,000 bytes and
// the position at 98,304, a request for 32,768 copies 1,696; the next call returns AVERROR_EOF.
int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    MemoryReader* reader = static_cast<MemoryReader*>(opaque);
    int64_t left = reader->size - reader->position;
    if (left <= 0)
        return AVERROR_EOF;
    int64_t n = std::min<int64_t>(left, size);
    std::memcpy(buffer, reader->bytes + reader->position, size_t(n));
    reader->position += n;
    return int(n);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    MemoryReader* reader = static_cast<MemoryReader*>(opaque);
    int64_t base = 0;
    // AVSEEK_FORCE is a flag added to the mode, so it is masked off before the comparison.
    switch (whence & ~AVSEEK_FORCE)
    {
    // This mode asks for the total size and must not move the position.
    case AVSEEK_SIZE:
        return reader->size;
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = reader->position;
        break;
    case SEEK_END:
        base = reader->size;
        break;
    default:
        return -1;
    }
    int64_t target = base + offset;
    // A target equal to the size is accepted, and the next read then reports the end. A refused
    // seek leaves the position as it was.
    if (target < 0 || target > reader->size)
        return -1;
    reader->position = target;
    return target;
}

} // namespace

// All state of one open movie. The FFmpeg objects are raw pointers that the handle owns but does
// not free by itself, so CloseContexts and the packet and frame frees must run before it is
// deleted. The null and -1 defaults let that clean-up work on a half-opened movie.
struct MovieHandle
{
    char name[512] = {};
    char path[FS_MAX_PATH] = {};
    MemoryReader memory = {};
    int32_t fromMemory = 0;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int32_t videoStream = -1;
    int32_t audioStream = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* sound = nullptr;
    SwsContext* scaler = nullptr;
    // The source and target formats the scaler was built for; -1 until there is one.
    int32_t scalerFormat = -1;
    int32_t scalerTarget = -1;
    MovieInfo info = {};
    int32_t hasFrame = 0;   // a picture for info.frameNum is decoded
    int32_t decodedEnd = 0; // the decoder has given its last picture
    // The container has no packets left. The decoder may still hold pictures then, so decodedEnd
    // is set later than this.
    int32_t demuxEnd = 0;
    // Timestamp of the first picture since opening or restarting; due times are measured from it,
    // as a stream need not begin at 0.
    int64_t firstPts = AV_NOPTS_VALUE;
    double timeBase = 0.0;     // seconds per timestamp unit of the video stream
    double frameSeconds = 0.0; // from the frame rate, where timestamps are missing
    // 32768 is full volume, 0 is silence and 65536 doubles the samples.
    int32_t volume = 32768;
    int32_t paused = 0;
    // These four are in microseconds of Now(), apart from paused above; MovieClock combines them.
    uint64_t clockStart = 0;
    uint64_t pausedAt = 0;
    uint64_t pausedTotal = 0;
    // Kept between sound frames so that its memory is reused.
    std::vector<int16_t> samples;
};

namespace
{

// Accepts a handle in any stage of opening and leaves the pointers null, so OpenMovie can call it
// and then open the container again. The format goes before the I/O context it reads through.
void CloseContexts(MovieHandle* movie)
{
    FF().avcodec_free_context(&movie->video);
    FF().avcodec_free_context(&movie->audio);
    if (movie->format)
        FF().avformat_close_input(&movie->format);
    if (movie->io)
    {
        // FFmpeg may have replaced the buffer given to it, so the one now in the context is freed,
        // not the pointer from OpenContainer.
        FF().av_freep(&movie->io->buffer);
        FF().avio_context_free(&movie->io);
    }
}

// Opens the container and reads its stream information; 0 with the reason.
int32_t OpenContainer(MovieHandle* movie, const char** reason)
{
    movie->format = FF().avformat_alloc_context();
    if (!movie->format)
    {
        *reason = "out of memory";
        return 0;
    }
    if (movie->fromMemory)
    {
        // Needed when the container is opened a second time, after the first pass has read to the
        // end.
        movie->memory.position = 0;
        constexpr int kBufferSize = 32768;
        uint8_t* buffer = static_cast<uint8_t*>(FF().av_malloc(kBufferSize));
        if (!buffer)
        {
            *reason = "out of memory";
            return 0;
        }
        movie->io =
            FF().avio_alloc_context(buffer, kBufferSize, 0, &movie->memory, ReadMemory, nullptr, SeekMemory);
        if (!movie->io)
        {
            // The buffer belongs to this function until the context exists; from then on
            // CloseContexts frees it through the context.
            FF().av_free(buffer);
            *reason = "out of memory";
            return 0;
        }
        movie->format->pb = movie->io;
    }
    // The game's movies are Matroska files read from the file itself: no
    // other container is guessed (a playlist or a list of files under a movie
    // name would open whatever it names) and no protocol but the file's.
    const AVInputFormat* container = FF().av_find_input_format(MOVIE_CONTAINER);
    movie->format->format_whitelist = FF().av_strdup(MOVIE_CONTAINER);
    AVDictionary* options = nullptr;
    FF().av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Both are required: with a null container FFmpeg would probe for a format by itself.
    const bool ready = container && movie->format->format_whitelist;
    const int opened =
        ready ? FF().avformat_open_input(&movie->format, movie->fromMemory ? nullptr : movie->path, container,
                                         &options)
              : -1;
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed after success and
    // failure alike.
    FF().av_dict_free(&options);
    if (opened < 0)
    {
        // avformat_open_input frees the context on failure.
        if (!ready)
            FF().avformat_free_context(movie->format);
        movie->format = nullptr;
        *reason = container ? "not a movie file" : "this FFmpeg reads no Matroska files";
        return 0;
    }
    // Here the format stays open on failure; the caller's clean-up closes it.
    if (FF().avformat_find_stream_info(movie->format, nullptr) < 0)
    {
        *reason = "unreadable stream information";
        return 0;
    }
    return 1;
}

// The caller owns the returned context. On null nothing stays allocated.
AVCodecContext* OpenDecoder(AVStream* stream)
{
    const AVCodec* codec = FF().avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = FF().avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    if (FF().avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        FF().avcodec_open2(context, codec, nullptr) < 0)
    {
        FF().avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

// The number of video packets in the file: the frame count the player's end
// test relies on, read from the packets since containers seldom store it.
uint32_t CountVideoFrames(MovieHandle* movie)
{
    uint32_t count = 0;
    // Reads to the end of the container, so it must be wound back before playing. Packets of every
    // stream are released, not just the counted ones.
    while (FF().av_read_frame(movie->format, movie->packet) >= 0)
    {
        if (movie->packet->stream_index == movie->videoStream)
            ++count;
        FF().av_packet_unref(movie->packet);
    }
    return count;
}

int16_t ToSample(float value)
{
    // The volume can double a sample: 0.75 becomes 1.5, is held at 1.0 and comes out as 32767.
    // Without the clamp the conversion would leave the 16-bit range.
    value = std::clamp(value, -1.0f, 1.0f);
    return int16_t(value * 32767.0f);
}

// The decoded sound frame as 16-bit stereo, scaled by the volume, to the output.
void PlaySound(MovieHandle* movie, const AVFrame* sound)
{
    if (!s_pSoundOutput || sound->nb_samples <= 0)
        return;
    const int channels = sound->ch_layout.nb_channels;
    if (channels <= 0)
        return;
    const int n = sound->nb_samples;
    movie->samples.resize(size_t(n) * 2);
    const AVSampleFormat format = AVSampleFormat(sound->format);
    const bool planar = FF().av_sample_fmt_is_planar(format);
    auto read = [&](int channel, int i) -> float
    {
        // Mono sound has no channel 1, so both sides read channel 0. Of more than two channels the
        // first two are heard.
        channel = std::min(channel, channels - 1);
        const uint8_t* base = planar ? sound->extended_data[channel] : sound->extended_data[0];
        // Planar sound has one array per channel, packed sound mixes them. For stereo, sample 3 of
        // channel 1 is at index 3 when planar and at 3 * 2 + 1 = 7 when packed.
        const int index = planar ? i : i * channels + channel;
        switch (FF().av_get_packed_sample_fmt(format))
        {
        case AV_SAMPLE_FMT_U8:
            // Unsigned samples have their silence at 128: 0 gives -1.0 and 192 gives 0.5.
            return (float(base[index]) - 128.0f) / 128.0f;
        case AV_SAMPLE_FMT_S16:
            return float(reinterpret_cast<const int16_t*>(base)[index]) / 32768.0f;
        case AV_SAMPLE_FMT_S32:
            return float(reinterpret_cast<const int32_t*>(base)[index]) / 2147483648.0f;
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(base)[index];
        case AV_SAMPLE_FMT_DBL:
            return float(reinterpret_cast<const double*>(base)[index]);
        default:
            return 0.0f;
        }
    };
    const float gain = float(movie->volume) / 32768.0f;
    for (int i = 0; i < n; ++i)
    {
        movie->samples[size_t(i) * 2] = ToSample(read(0, i) * gain);
        movie->samples[size_t(i) * 2 + 1] = ToSample(read(1, i) * gain);
    }
    // The length is in stereo pairs: 1024 pairs stand for 2048 values in the vector.
    s_pSoundOutput->Write(movie->samples.data(), uint32_t(n));
}

// With no sound output (a headless run) the sound track is not decoded: the
// pictures keep their own clock, and nobody would hear it.
void DecodeSoundPacket(MovieHandle* movie, const AVPacket* packet)
{
    if (!movie->audio || !s_pSoundOutput || FF().avcodec_send_packet(movie->audio, packet) < 0)
        return;
    // One packet can hold several sound frames, so the decoder is emptied before the next packet
    // is sent.
    while (FF().avcodec_receive_frame(movie->audio, movie->sound) >= 0)
    {
        PlaySound(movie, movie->sound);
        FF().av_frame_unref(movie->sound);
    }
}

// Decodes the next picture into movie->frame; 0 at the end of the movie.
int32_t DecodePicture(MovieHandle* movie)
{
    if (movie->decodedEnd)
        return 0;
    for (;;)
    {
        // The decoder is asked before it is fed: one packet may yield no picture yet, and pictures
        // held back from earlier packets must come out first.
        int result = FF().avcodec_receive_frame(movie->video, movie->frame);
        if (result >= 0)
        {
            if (movie->frame->width != int(movie->info.width) ||
                movie->frame->height != int(movie->info.height))
            {
                // A picture of another size than the stream declared is damage.
                FF().av_frame_unref(movie->frame);
                continue;
            }
            return 1;
        }
        // EAGAIN only means that more packets are needed. Every other result, the regular end or
        // an error, ends the pictures until the movie restarts.
        if (result != AVERROR(EAGAIN))
        {
            movie->decodedEnd = 1;
            return 0;
        }
        if (movie->demuxEnd)
        {
            movie->decodedEnd = 1;
            return 0;
        }
        if (FF().av_read_frame(movie->format, movie->packet) < 0)
        {
            movie->demuxEnd = 1;
            // A null packet tells the decoder that the input is over, so that it gives out the
            // pictures it still holds; the loop goes on to collect them.
            FF().avcodec_send_packet(movie->video, nullptr);
            continue;
        }
        if (movie->packet->stream_index == movie->videoStream)
            FF().avcodec_send_packet(movie->video, movie->packet); // a damaged packet is skipped
        else if (movie->packet->stream_index == movie->audioStream)
            DecodeSoundPacket(movie, movie->packet);
        FF().av_packet_unref(movie->packet);
    }
}

// Decodes only when no picture is at hand, so MovieWait and MovieDoFrame can both call it, in
// either order and repeatedly, without skipping a picture. MovieNextFrame clears hasFrame to ask
// for the next one.
int32_t EnsurePicture(MovieHandle* movie)
{
    if (!movie->hasFrame)
    {
        FF().av_frame_unref(movie->frame);
        movie->hasFrame = DecodePicture(movie);
        if (movie->hasFrame && movie->firstPts == AV_NOPTS_VALUE)
            movie->firstPts = movie->frame->best_effort_timestamp;
    }
    return movie->hasFrame;
}

// Microseconds played, without the pauses; while paused it stands still at pausedAt. Started at
// 1,000,000, paused at 3,000,000 and resumed at 8,000,000, it gives 8,000,000 - 5,000,000 =
// 3,000,000 at time 9,000,000. The comparison keeps the unsigned difference from wrapping below
// zero.
uint64_t MovieClock(const MovieHandle* movie)
{
    uint64_t now = movie->paused ? movie->pausedAt : Now();
    uint64_t elapsed = now - movie->clockStart;
    return elapsed > movie->pausedTotal ? elapsed - movie->pausedTotal : 0;
}

MovieHandle* OpenMovie(MovieHandle* movie)
{
    const char* reason = nullptr;
    // The handle is owned from here on: each failing return deletes it, and only the release at
    // the end passes it to the caller. The fail helper frees the FFmpeg objects first, while the
    // handle still exists.
    TrackedPtr<MovieHandle> owner(movie, TrackedDeleter<MovieHandle>{"MovieOpen"});
    auto fail = [&](const char* why) -> MovieHandle*
    {
        LogError("MovieOpen", "movie %s: %s", movie->name, why);
        CloseContexts(movie);
        FF().av_packet_free(&movie->packet);
        FF().av_frame_free(&movie->frame);
        FF().av_frame_free(&movie->sound);
        return nullptr;
    };
    movie->packet = FF().av_packet_alloc();
    movie->frame = FF().av_frame_alloc();
    movie->sound = FF().av_frame_alloc();
    if (!movie->packet || !movie->frame || !movie->sound)
        return fail("out of memory");

    // The container is opened once: its packets are walked to count the
    // pictures, then it is wound back to its start for playing (opened again
    // only when it cannot be wound back).
    if (!OpenContainer(movie, &reason))
        return fail(reason);
    movie->videoStream = FF().av_find_best_stream(movie->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (movie->videoStream < 0)
        return fail("no picture stream");
    // Counting comes before the decoders are opened, so this pass costs reading but no decoding.
    const uint32_t frames = CountVideoFrames(movie);
    if (frames == 0)
        return fail("no pictures");
    // Stream -1 means a time for the whole container, and the range from INT64_MIN to 0 accepts
    // any point at or before time 0.
    if (FF().avformat_seek_file(movie->format, -1, INT64_MIN, 0, 0, 0) < 0)
    {
        CloseContexts(movie);
        if (!OpenContainer(movie, &reason))
            return fail(reason);
        // The second open made new stream objects, so the index is looked up again and no stream
        // pointer from before may be used.
        movie->videoStream = FF().av_find_best_stream(movie->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (movie->videoStream < 0)
            return fail("no picture stream");
    }
    AVStream* stream = movie->format->streams[movie->videoStream];
    const int width = stream->codecpar->width;
    const int height = stream->codecpar->height;
    // Checked before a decoder is opened. DecodePicture later drops pictures that differ from this
    // size, so the buffers and the scaler can rely on it.
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE)
        return fail("bad picture size");
    movie->video = OpenDecoder(stream);
    if (!movie->video)
        return fail("no decoder for its pictures");
    movie->timeBase = av_q2d(stream->time_base);
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    // The rate turned over: 30000/1001 gives about 0.0334 seconds a picture. Without a usable
    // rate, 25 pictures a second are assumed.
    movie->frameSeconds = rate.num > 0 && rate.den > 0 ? double(rate.den) / double(rate.num) : 1.0 / 25.0;

    // The sound tracks, in file order; the chosen one plays when it exists.
    uint32_t tracks = 0;
    for (unsigned i = 0; i < movie->format->nb_streams; ++i)
    {
        if (movie->format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // All sound streams are counted, chosen or not. If the chosen one has no decoder,
        // audioStream stays -1 and the movie plays silently.
        if (tracks == s_SoundTrack)
        {
            movie->audio = OpenDecoder(movie->format->streams[i]);
            if (movie->audio)
                movie->audioStream = int32_t(i);
        }
        ++tracks;
    }

    movie->info.width = uint32_t(width);
    movie->info.height = uint32_t(height);
    movie->info.frames = frames;
    movie->info.frameNum = 0;
    movie->info.trackCount = tracks;
    movie->info.openedTrack = movie->audioStream >= 0 ? int32_t(s_SoundTrack) : -1;
    // Taken after the counting pass, so the time spent opening does not count as playing time.
    movie->clockStart = Now();
    if (movie->audio && s_pSoundOutput)
        s_pSoundOutput->Start(uint32_t(movie->audio->sample_rate));
    return owner.release();
}

} // namespace

void MovieSetSoundTrack(uint32_t track)
{
    s_SoundTrack = track;
}
void MovieSetSoundSystem(CMovieSoundOutput* output)
{
    s_pSoundOutput = output;
}
void MovieSetTimeSource(uint64_t (*now)())
{
    s_pfnNow = now;
}

MovieHandle* MovieOpen(const char* fileName)
{
    if (!fileName || !LoadFFmpeg())
        return nullptr;
    // The tracked pointer deletes the handle on the early returns below; release then passes it to
    // OpenMovie, which deletes it if opening fails.
    TrackedPtr<MovieHandle> movie = TrackedNew<MovieHandle>("MovieOpen", MEMCAT_DEFAULT);
    if (!movie)
        return nullptr;
    std::snprintf(movie->name, sizeof movie->name, "%s", fileName);
    if (!FsResolveExisting(fileName, movie->path, sizeof movie->path))
    {
        LogError("MovieOpen", "movie %s: file not found", fileName);
        return nullptr;
    }
    return OpenMovie(movie.release());
}

MovieHandle* MovieOpenMemory(const uint8_t* bytes, uint32_t size, const char* name)
{
    if (!LoadFFmpeg())
        return nullptr;
    TrackedPtr<MovieHandle> movie = TrackedNew<MovieHandle>("MovieOpen", MEMCAT_DEFAULT);
    if (!movie)
        return nullptr;
    std::snprintf(movie->name, sizeof movie->name, "%s", name ? name : "(memory)");
    movie->fromMemory = 1;
    movie->memory.bytes = bytes;
    // A null buffer counts as empty whatever size is given, so the first read reports the end.
    movie->memory.size = bytes ? int64_t(size) : 0;
    return OpenMovie(movie.release());
}

void MovieClose(MovieHandle* movie)
{
    if (!movie)
        return;
    // Must come before CloseContexts, which clears the audio pointer tested here.
    if (movie->audio && s_pSoundOutput)
        s_pSoundOutput->Stop();
    CloseContexts(movie);
    FF().sws_freeContext(movie->scaler);
    FF().av_packet_free(&movie->packet);
    FF().av_frame_free(&movie->frame);
    FF().av_frame_free(&movie->sound);
    TrackedDelete("MovieClose", movie);
}

// The result points into the handle: it follows the playing position and is valid until
// MovieClose.
const MovieInfo* MovieGetInfo(const MovieHandle* movie)
{
    return movie ? &movie->info : nullptr;
}

void MoviePause(MovieHandle* movie, int32_t pause)
{
    // Comparing the negations makes all non-zero values equal. A repeated call has to do nothing:
    // a second pause would move pausedAt, and a second resume would add the same pause again.
    if (!movie || !pause == !movie->paused)
        return;
    if (pause)
        movie->pausedAt = Now();
    else
        movie->pausedTotal += Now() - movie->pausedAt;
    movie->paused = pause ? 1 : 0;
    if (movie->audio && s_pSoundOutput)
        s_pSoundOutput->SetPaused(movie->paused);
}

void MovieSetVolume(MovieHandle* movie, uint32_t track, int32_t volume)
{
    // Only the opened track has a volume. It applies to sound decoded from now on, not to samples
    // already written.
    if (movie && int32_t(track) == movie->info.openedTrack)
        movie->volume = std::clamp(volume, 0, 65536);
}

// Returns 1 while the player should wait and 0 when the picture is due. It also returns 1 for a
// null or paused movie, and it may decode a picture to learn its timestamp.
int32_t MovieWait(MovieHandle* movie)
{
    if (!movie || movie->paused)
        return 1;
    if (!EnsurePicture(movie))
        return 0; // the end is due at once
    double due;
    const int64_t pts = movie->frame->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE && movie->firstPts != AV_NOPTS_VALUE)
    {
        // With a time base of 1/1000, a first timestamp of 40 and a current one of 240, the
        // picture is due after 0.2 seconds.
        due = double(pts - movie->firstPts) * movie->timeBase;
    }
    else
        due = double(movie->info.frameNum) * movie->frameSeconds;
    return double(MovieClock(movie)) < due * 1e6 ? 1 : 0;
}

// Returns 1 when a picture is ready to copy. At an early end the number jumps to the last picture,
// so the next MovieNextFrame starts the movie again.
int32_t MovieDoFrame(MovieHandle* movie)
{
    if (!movie)
        return 0;
    if (EnsurePicture(movie))
        return 1;
    // A movie whose pictures end early (a damaged or cut file) ends here.
    if (movie->info.frames > 0)
        movie->info.frameNum = movie->info.frames - 1;
    return 0;
}

int32_t MovieCopyToBuffer(MovieHandle* movie, void* dest, uint32_t pitch, uint32_t height, uint32_t x,
                          uint32_t y, int32_t surfaceType)
{
    if (!movie || !dest || !movie->hasFrame)
        return 0;
    AVPixelFormat target;
    uint32_t bytesPerPixel;
    switch (surfaceType)
    {
    case MOVIE_SURFACE_24:
        target = AV_PIX_FMT_BGR24;
        bytesPerPixel = 3;
        break;
    case MOVIE_SURFACE_32:
        target = AV_PIX_FMT_BGRA;
        bytesPerPixel = 4;
        break;
    case MOVIE_SURFACE_4444:
        target = AV_PIX_FMT_RGB444LE;
        bytesPerPixel = 2;
        break;
    case MOVIE_SURFACE_555:
        target = AV_PIX_FMT_RGB555LE;
        bytesPerPixel = 2;
        break;
    case MOVIE_SURFACE_565:
        target = AV_PIX_FMT_RGB565LE;
        bytesPerPixel = 2;
        break;
    default:
        return 0;
    }
    const uint32_t width = movie->info.width;
    // A row that does not fit the pitch is refused, while surplus rows are cut off below. At 4
    // bytes a pixel and a pitch of 2560, a 640 pixel picture fits at x = 0 but not at x = 1.
    if (y >= height || uint64_t(x + width) * bytesPerPixel > pitch)
        return 0;
    // A 400 row picture placed at y = 100 in a 480 row destination gets 380 rows.
    const uint32_t rows = std::min(movie->info.height, height - y);
    const AVFrame* frame = movie->frame;
    uint8_t* out[4] = {static_cast<uint8_t*>(dest) + size_t(y) * pitch + size_t(x) * bytesPerPixel, nullptr,
                       nullptr, nullptr};
    int outPitch[4] = {int(pitch), 0, 0, 0};
    if (rows == movie->info.height && surfaceType == MOVIE_SURFACE_32 && frame->format == AV_PIX_FMT_YUV420P)
    {
        // The usual movie picture into the usual frame texture.
        const PlanarPicture picture{{frame->data[0], frame->data[1], frame->data[2]},
                                    {frame->linesize[0], frame->linesize[1], frame->linesize[2]},
                                    width,
                                    rows};
        // If the direct conversion declines, the general scaler below does the work.
        if (ConvertYuv420ToBgra(picture, out[0], pitch))
            return 1;
    }
    // The scaler is kept from picture to picture and rebuilt only when a format changes. Input and
    // output have the same size, so it converts pixels without resizing.
    if (!movie->scaler || movie->scalerFormat != frame->format || movie->scalerTarget != int32_t(target))
    {
        FF().sws_freeContext(movie->scaler);
        movie->scaler =
            FF().sws_getContext(int(width), int(movie->info.height), AVPixelFormat(frame->format), int(width),
                                int(movie->info.height), target, SWS_POINT, nullptr, nullptr, nullptr);
        movie->scalerFormat = frame->format;
        movie->scalerTarget = int32_t(target);
        if (!movie->scaler)
            return 0;
    }
    if (rows == movie->info.height)
        FF().sws_scale(movie->scaler, frame->data, frame->linesize, 0, int(rows), out, outPitch);
    else
    {
        // A destination shorter than the picture takes its top rows: convert
        // whole and copy what fits.
        std::vector<uint8_t> whole(size_t(width) * bytesPerPixel * movie->info.height);
        // Rows are packed here without padding, while the destination has its own pitch, hence the
        // copy row by row.
        uint8_t* all[4] = {whole.data(), nullptr, nullptr, nullptr};
        int allPitch[4] = {int(width * bytesPerPixel), 0, 0, 0};
        FF().sws_scale(movie->scaler, frame->data, frame->linesize, 0, int(movie->info.height), all,
                       allPitch);
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(out[0] + size_t(row) * pitch, whole.data() + size_t(row) * allPitch[0],
                        size_t(allPitch[0]));
    }
    const AVPixelFormat source = AVPixelFormat(frame->format);
    if (surfaceType == MOVIE_SURFACE_32 && (source == AV_PIX_FMT_BGR0 || source == AV_PIX_FMT_RGB0 ||
                                            source == AV_PIX_FMT_0RGB || source == AV_PIX_FMT_0BGR))
    {
        // Padded pictures keep their padding byte through the copy; they come
        // out opaque as every picture without alpha does.
        for (uint32_t row = 0; row < rows; ++row)
        {
            uint8_t* p = out[0] + size_t(row) * pitch;
            // In BGRA the fourth byte of each pixel is the alpha.
            for (uint32_t i = 0; i < width; ++i)
                p[i * 4 + 3] = 255;
        }
    }
    return 1;
}

void MovieNextFrame(MovieHandle* movie)
{
    if (!movie)
        return;
    // Drops the current picture; the next one is decoded when MovieWait or MovieDoFrame asks for
    // it.
    movie->hasFrame = 0;
    // With 3 pictures the number goes 0, 1, 2, and the next call takes the restart path below.
    if (movie->info.frameNum + 1 < movie->info.frames)
    {
        ++movie->info.frameNum;
        return;
    }
    // Past the last picture the movie starts again, as a looping player expects.
    if (FF().av_seek_frame(movie->format, movie->videoStream, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return;
    // The decoders still hold data from before the seek, and a drained one takes no new packets
    // until it is flushed.
    FF().avcodec_flush_buffers(movie->video);
    if (movie->audio)
        FF().avcodec_flush_buffers(movie->audio);
    movie->demuxEnd = 0;
    movie->decodedEnd = 0;
    movie->info.frameNum = 0;
    // The first timestamp is taken anew from the next picture, to match the clock restarted below.
    movie->firstPts = AV_NOPTS_VALUE;
    movie->clockStart = Now();
    movie->pausedTotal = 0;
    // If the movie is paused during the restart, the clock reads 0, and resuming counts only the
    // pause from here on.
    movie->pausedAt = movie->clockStart;
}
