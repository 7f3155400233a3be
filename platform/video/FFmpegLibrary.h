#pragma once
// FFmpeg's libraries, opened on first use. With their own dependencies they
// come to well over a hundred shared libraries, whose loading and relocation
// would cost every start of every program that links the video layer (the
// game, the data tools, each test process) whether it plays a movie or not.
// The movie layer reaches FFmpeg only through this table.

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Every FFmpeg function the movie layer calls.
#define Q2_FFMPEG_FUNCTIONS(X)                                                                               \
    X(av_dict_free)                                                                                          \
    X(av_dict_set)                                                                                           \
    X(av_find_best_stream)                                                                                   \
    X(av_find_input_format)                                                                                  \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_unref)                                                                                        \
    X(av_free)                                                                                               \
    X(av_freep)                                                                                              \
    X(av_get_packed_sample_fmt)                                                                              \
    X(av_log_set_level)                                                                                      \
    X(av_malloc)                                                                                             \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(av_read_frame)                                                                                         \
    X(av_sample_fmt_is_planar)                                                                               \
    X(av_seek_frame)                                                                                         \
    X(av_strdup)                                                                                             \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_alloc_context)                                                                                \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_free_context)                                                                                 \
    X(avformat_open_input)                                                                                   \
    X(avformat_seek_file)                                                                                    \
    X(avio_alloc_context)                                                                                    \
    X(avio_context_free)                                                                                     \
    X(sws_freeContext)                                                                                       \
    X(sws_getContext)                                                                                        \
    X(sws_scale)

struct FFmpegFunctions
{
#define Q2_FFMPEG_POINTER(name) decltype(&::name) name;
    Q2_FFMPEG_FUNCTIONS(Q2_FFMPEG_POINTER)
#undef Q2_FFMPEG_POINTER
};

// The functions, the libraries opened at the first call (from any thread);
// null when a library or a function cannot be had, said once in the log.
const FFmpegFunctions* FFmpegLoad();
