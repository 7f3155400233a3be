// Playing a 640 x 480 movie through the video player (decode, copy into the
// frame texture, draw the screen quad, present) against FFmpeg's own decode of
// the same clip in the same run (goal: the player costs at most 1.3x). The
// movie calls' part (decode and copy, without drawing) is measured on its own,
// since on a software rasteriser the drawing and presenting dominate, and
// alternated with FFmpeg's decode for their ratio.

#include "platform/d3d9/D3D9Profile.h"
#include "platform/video/Movie.h"
#include "render/RenderDevice.h"
#include "render/screen/BinkVideo.h"
#include "tests/support/files/CheckoutPaths.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{

const std::string kClip = BinaryDir() + "/testdata/movies/Bench640.bik";

uint64_t s_MovieTime = 0;
uint64_t MovieTime()
{
    return s_MovieTime;
}

// FFmpeg alone: demux and decode every picture of the clip; the pictures
// decoded, or -1 when the clip is missing.
int64_t FFmpegPass()
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, kClip.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0)
        return -1;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    while (av_read_frame(format, packet) >= 0)
    {
        if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0)
            while (avcodec_receive_frame(context, frame) >= 0)
                ++frames;
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    while (avcodec_receive_frame(context, frame) >= 0)
        ++frames;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

void BM_FFmpegDecode(benchmark::State& state)
{
    int64_t frames = 0;
    for (auto _ : state)
    {
        const int64_t decoded = FFmpegPass();
        if (decoded < 0)
        {
            state.SkipWithError("the bench clip is missing");
            return;
        }
        frames += decoded;
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_FFmpegDecode)->Unit(benchmark::kMillisecond);

// The movie calls alone: open, then every frame decoded and copied into a
// 1024 x 512 buffer laid out as the frame texture is; the pictures copied, or
// -1 when the clip is missing.
int64_t MoviePass(std::vector<uint8_t>& texture)
{
    MovieHandle* movie = MovieOpen(kClip.c_str());
    if (!movie)
        return -1;
    const MovieInfo* info = MovieGetInfo(movie);
    int64_t frames = 0;
    for (;;)
    {
        MovieWait(movie);
        MovieDoFrame(movie);
        frames += MovieCopyToBuffer(movie, texture.data(), 4096, 512, 0, 0, MOVIE_SURFACE_32);
        if (info->frameNum + 1 >= info->frames)
            break;
        MovieNextFrame(movie);
    }
    MovieClose(movie);
    return frames;
}

void BM_MovieDecodeAndCopy(benchmark::State& state)
{
    MovieSetTimeSource(MovieTime);
    std::vector<uint8_t> texture(size_t(1024) * 4 * 512);
    int64_t frames = 0;
    for (auto _ : state)
    {
        const int64_t copied = MoviePass(texture);
        if (copied < 0)
        {
            state.SkipWithError("the bench clip is missing");
            break;
        }
        frames += copied;
    }
    MovieSetTimeSource(nullptr);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_MovieDecodeAndCopy)->Unit(benchmark::kMillisecond);

// The processor time of this thread: another program on the machine
// lengthens neither side.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The two passes alternated in one run, each timed in this thread's processor
// time: "movie_over_ffmpeg" is their ratio (goal: at most 1.3). Both must see
// every picture of the clip.
void BM_MovieOverFFmpeg(benchmark::State& state)
{
    MovieSetTimeSource(MovieTime);
    std::vector<uint8_t> texture(size_t(1024) * 4 * 512);
    double movieSeconds = 0.0, ffmpegSeconds = 0.0;
    for (auto _ : state)
    {
        const double a = ThreadSeconds();
        const int64_t decoded = FFmpegPass();
        const double b = ThreadSeconds();
        const int64_t copied = MoviePass(texture);
        const double c = ThreadSeconds();
        if (decoded < 0 || decoded != copied)
        {
            state.SkipWithError("the movie and FFmpeg saw different pictures");
            break;
        }
        ffmpegSeconds += b - a;
        movieSeconds += c - b;
    }
    MovieSetTimeSource(nullptr);
    ReportGoal(state, "movie_over_ffmpeg", ffmpegSeconds > 0.0 ? movieSeconds / ffmpegSeconds : 0.0,
               GoalKind::AtMost, 1.3);
}
BENCHMARK(BM_MovieOverFFmpeg)->Unit(benchmark::kMillisecond);

// Opening alone (the container walked once to count the pictures, then wound back).
void BM_MovieOpen(benchmark::State& state)
{
    for (auto _ : state)
    {
        MovieHandle* movie = MovieOpen(kClip.c_str());
        if (!movie)
        {
            state.SkipWithError("the bench clip is missing");
            break;
        }
        MovieClose(movie);
    }
}
BENCHMARK(BM_MovieOpen)->Unit(benchmark::kMillisecond);

// The player: open, then every frame decoded, copied and shown on the
// 800 x 600 headless device, paced by a driven movie clock.
void BM_PlayerDecodeAndShow(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static CRenderDevice device;
    static int32_t created = 0;
    if (!created)
    {
        D3D9UseAdapterProfiles(nullptr, 0);
        created = device.Create(nullptr, nullptr, nullptr, nullptr);
    }
    if (created != 1)
    {
        state.SkipWithError("no render device");
        return;
    }
    g_pRenderDevice = &device;
    MovieSetTimeSource(MovieTime);
    int64_t frames = 0;
    CBinkVideo video;
    for (auto _ : state)
    {
        if (!video.Open(kClip.c_str()))
        {
            state.SkipWithError("the bench clip is missing");
            break;
        }
        video.Play();
        while (video.m_State == VIDEO_PLAYING)
        {
            frames += video.Frame();
            s_MovieTime += 40000;
        }
        video.Close();
    }
    MovieSetTimeSource(nullptr);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_PlayerDecodeAndShow)->Unit(benchmark::kMillisecond);

} // namespace
