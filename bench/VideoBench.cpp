// Playing a 640 x 480 movie through the video player (decode, copy into the
// frame texture, draw the screen quad, present) against FFmpeg's own decode of
// the same clip in the same run (goal: the player costs at most 1.3x). The
// movie calls' part (decode and copy, without drawing) is measured on its own,
// since on a software rasteriser the drawing and presenting dominate.

#include "platform/d3d9/D3D9Profile.h"
#include "platform/video/Movie.h"
#include "render/RenderDevice.h"
#include "render/screen/BinkVideo.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const std::string kClip = std::string(Q2_BINARY_DIR) + "/testdata/movies/Bench640.bik";

uint64_t s_MovieTime = 0;
uint64_t MovieTime()
{
    return s_MovieTime;
}

// FFmpeg alone: demux and decode every picture of the clip.
void BM_FFmpegDecode(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    int64_t frames = 0;
    for (auto _ : state)
    {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, kClip.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
        {
            state.SkipWithError("the bench clip is missing");
            return;
        }
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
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
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_FFmpegDecode)->Unit(benchmark::kMillisecond);

// The movie calls alone: open, then every frame decoded and copied into a
// 1024 x 512 buffer laid out as the frame texture is.
void BM_MovieDecodeAndCopy(benchmark::State& state)
{
    MovieSetTimeSource(MovieTime);
    std::vector<uint8_t> texture(size_t(1024) * 4 * 512);
    int64_t frames = 0;
    for (auto _ : state)
    {
        MovieHandle* movie = MovieOpen(kClip.c_str());
        if (!movie)
        {
            state.SkipWithError("the bench clip is missing");
            break;
        }
        const MovieInfo* info = MovieGetInfo(movie);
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
    }
    MovieSetTimeSource(nullptr);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_MovieDecodeAndCopy)->Unit(benchmark::kMillisecond);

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
