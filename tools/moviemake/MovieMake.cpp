// moviemake: writes the demo movies through libavcodec under the game's ".bik"
// names, in a Matroska container that FFmpeg both writes and reads.
//
//   moviemake demo <out.bik> <seconds> <title>   320 x 240 MPEG-4 with two MP2 sound tracks
//   moviemake pixels <out.bik>                    16 x 24 lossless FFV1 (B, G, R) pictures of
//                                                 4 x 4 blocks, three frames, two PCM tracks
//   moviemake bench <out.bik> <frames>            640 x 480 MPEG-4, one sound track
//
// The pictures are drawn here; the pixel pictures are the colour table of
// PixelMovieColour so that a test can check them exactly.

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Draws test pictures and sine tones and encodes them into one movie file. OpenWriter sets up the
// encoders and streams and writes the container header; after that, each kind of movie in main
// runs the same loop: fill the shared picture, bring the sound up to that picture's end, then
// encode the picture. Encoded data leaves through Drain, which hands the packets to the
// interleaving muxer. Finish must come last, because it flushes the encoders, writes the trailer
// and frees what the Writer holds. A step that fails prints one message and makes main return a
// nonzero code.
struct Track
{
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    // Position of the next sample to produce. It serves both as the frame's timestamp and as the
    // phase of the sine, so the tone runs on without a click between frames.
    int64_t next = 0;
    double pitch = 440.0;
};

// Holds plain pointers with no destructor; Finish releases them. The one picture and the one
// packet are reused for the whole movie.
struct Writer
{
    AVFormatContext* format = nullptr;
    AVStream* videoStream = nullptr;
    AVCodecContext* video = nullptr;
    AVFrame* picture = nullptr;
    std::vector<Track> tracks;
    AVPacket* packet = nullptr;
};

// The result is always false, so a bool function can report and give up in one return statement.
bool Fail(const char* what)
{
    std::fprintf(stderr, "moviemake: %s\n", what);
    return false;
}

// Moves the finished packets from one encoder to the file. Running out of packets is the normal
// end: EAGAIN means the encoder wants more input, EOF that a flush is complete.
bool Drain(Writer& w, AVCodecContext* codec, AVStream* stream)
{
    for (;;)
    {
        int result = avcodec_receive_packet(codec, w.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return Fail("encoding failed");
        // Encoders count in their own time base and the muxer in the stream's, which writing the
        // header may change. With a millisecond stream, picture 3 at 25 per second becomes 120.
        av_packet_rescale_ts(w.packet, codec->time_base, stream->time_base);
        w.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(w.format, w.packet) < 0)
            return Fail("writing failed");
    }
}

// The order matters: encoder settings come before avcodec_open2, stream parameters are copied
// after it, and the header is written once every stream and its metadata exist.
bool OpenWriter(Writer& w, const char* path, AVCodecID videoCodec, AVPixelFormat pixelFormat, int width,
                int height, int fps, AVCodecID soundCodec, int tracks, const char* title)
{
    if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", path) < 0 || !w.format)
        return Fail("no Matroska muxer");
    const AVCodec* codec = avcodec_find_encoder(videoCodec);
    if (!codec)
        return Fail("no video encoder");
    w.videoStream = avformat_new_stream(w.format, nullptr);
    w.video = avcodec_alloc_context3(codec);
    w.video->width = width;
    w.video->height = height;
    w.video->pix_fmt = pixelFormat;
    w.video->time_base = AVRational{1, fps};
    w.video->framerate = AVRational{fps, 1};
    w.video->gop_size = 12;
    if (videoCodec == AV_CODEC_ID_MPEG4)
    {
        w.video->bit_rate = width >= 640 ? 2000000 : 400000;
        // Without B-frames, packets come out in the order the pictures were shown.
        w.video->max_b_frames = 0;
    }
    // Matroska keeps codec headers in the stream parameters rather than in the packets, so the
    // flag has to be set before the encoder opens.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.video, codec, nullptr) < 0)
        return Fail("cannot open the video encoder");
    avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
    w.videoStream->time_base = w.video->time_base;
    if (title)
        av_dict_set(&w.format->metadata, "title", title, 0);

    static const char* kLanguages[] = {"eng", "fre", "ger", "spa", "ita", "jpn"};
    const AVCodec* soundEncoder = avcodec_find_encoder(soundCodec);
    // A movie without sound tracks does not need the sound encoder.
    if (tracks > 0 && !soundEncoder)
        return Fail("no sound encoder");
    for (int i = 0; i < tracks; ++i)
    {
        Track t;
        t.stream = avformat_new_stream(w.format, nullptr);
        t.codec = avcodec_alloc_context3(soundEncoder);
        t.codec->sample_rate = 44100;
        t.codec->sample_fmt = soundEncoder->sample_fmts ? soundEncoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&t.codec->ch_layout, 2);
        t.codec->bit_rate = 128000;
        t.codec->time_base = AVRational{1, 44100};
        if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
            t.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(t.codec, soundEncoder, nullptr) < 0)
            return Fail("cannot open the sound encoder");
        avcodec_parameters_from_context(t.stream->codecpar, t.codec);
        t.stream->time_base = t.codec->time_base;
        av_dict_set(&t.stream->metadata, "language", kLanguages[i % 6], 0);
        t.frame = av_frame_alloc();
        t.frame->format = t.codec->sample_fmt;
        av_channel_layout_copy(&t.frame->ch_layout, &t.codec->ch_layout);
        t.frame->sample_rate = 44100;
        // MP2 demands a fixed frame size, known only after opening. PCM reports 0 and takes any
        // size, so 1024 is used.
        t.frame->nb_samples = t.codec->frame_size > 0 ? t.codec->frame_size : 1024;
        if (av_frame_get_buffer(t.frame, 0) < 0)
            return Fail("out of memory");
        t.pitch = 330.0 + 110.0 * i;
        // The copy in the vector shares these pointers, and it is the one Finish later frees.
        w.tracks.push_back(t);
    }
    if (avio_open(&w.format->pb, path, AVIO_FLAG_WRITE) < 0)
        return Fail("cannot create the file");
    if (avformat_write_header(w.format, nullptr) < 0)
        return Fail("cannot write the header");
    w.picture = av_frame_alloc();
    w.picture->format = pixelFormat;
    w.picture->width = width;
    w.picture->height = height;
    // The library chooses the row alignment, so a row may be longer than the picture is wide;
    // drawing code must step by linesize.
    if (av_frame_get_buffer(w.picture, 0) < 0)
        return Fail("out of memory");
    w.packet = av_packet_alloc();
    return true;
}

// A tone per track up to the given time (seconds): each track has its own pitch.
bool WriteSoundUntil(Writer& w, double seconds)
{
    for (Track& t : w.tracks)
    {
        // Whole frames are written, so sound may run past the requested time. For the first
        // picture at 25 per second (0.04 s, 1764 samples), 1152-sample frames stop at 2304.
        while (double(t.next) / 44100.0 < seconds)
        {
            // The encoder may still hold a reference to the last buffer; this gives the frame its
            // own before it is overwritten.
            av_frame_make_writable(t.frame);
            const int n = t.frame->nb_samples;
            for (int i = 0; i < n; ++i)
            {
                double v = 0.25 * std::sin(2.0 * M_PI * t.pitch * double(t.next + i) / 44100.0);
                for (int c = 0; c < 2; ++c)
                {
                    // Packed samples interleave both channels in data[0]; planar formats keep one
                    // plane per channel.
                    if (t.codec->sample_fmt == AV_SAMPLE_FMT_S16)
                        reinterpret_cast<int16_t*>(t.frame->data[0])[i * 2 + c] = int16_t(v * 32767.0);
                    else if (t.codec->sample_fmt == AV_SAMPLE_FMT_S16P)
                        reinterpret_cast<int16_t*>(t.frame->data[c])[i] = int16_t(v * 32767.0);
                    else if (t.codec->sample_fmt == AV_SAMPLE_FMT_FLTP)
                        reinterpret_cast<float*>(t.frame->data[c])[i] = float(v);
                }
            }
            t.frame->pts = t.next;
            t.next += n;
            if (avcodec_send_frame(t.codec, t.frame) < 0 || !Drain(w, t.codec, t.stream))
                return Fail("sound encoding failed");
        }
    }
    return true;
}

bool WritePicture(Writer& w, int64_t index)
{
    // Timestamps count pictures, since the video time base is one picture long; the index must
    // rise with each call.
    w.picture->pts = index;
    if (avcodec_send_frame(w.video, w.picture) < 0)
        return Fail("picture encoding failed");
    return Drain(w, w.video, w.videoStream);
}

bool Finish(Writer& w)
{
    // A null frame tells the encoder that input has ended, so Drain then collects whatever it
    // still held back.
    avcodec_send_frame(w.video, nullptr);
    if (!Drain(w, w.video, w.videoStream))
        return false;
    for (Track& t : w.tracks)
    {
        avcodec_send_frame(t.codec, nullptr);
        if (!Drain(w, t.codec, t.stream))
            return false;
    }
    // The trailer needs the file open and all packets written, so it comes after the flushes and
    // before the close.
    av_write_trailer(w.format);
    avio_closep(&w.format->pb);
    for (Track& t : w.tracks)
    {
        av_frame_free(&t.frame);
        avcodec_free_context(&t.codec);
    }
    av_frame_free(&w.picture);
    av_packet_free(&w.packet);
    avcodec_free_context(&w.video);
    avformat_free_context(w.format);
    return true;
}

// A moving colour gradient with a bar that sweeps across (YUV 4:2:0).
void DrawGradient(AVFrame* p, int64_t index, int frames, int seed)
{
    av_frame_make_writable(p);
    // The bar's centre goes from column 0 to the full width: with 25 pictures 320 wide, picture 12
    // puts it at 160. A single picture divides by 1 instead of 0.
    const int bar = int(index * p->width / (frames > 1 ? frames - 1 : 1));
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x)
        {
            int luma = (x + y + int(index) * 3 + seed * 40) & 0xff;
            if (std::abs(x - bar) < 8)
                luma = 235;
            p->data[0][y * p->linesize[0] + x] = uint8_t(luma);
        }
    // Each chroma plane has half the width and height, one sample per 2 x 2 pixels.
    for (int y = 0; y < p->height / 2; ++y)
        for (int x = 0; x < p->width / 2; ++x)
        {
            p->data[1][y * p->linesize[1] + x] = uint8_t(128 + ((x + seed * 17) % 64) - 32);
            p->data[2][y * p->linesize[2] + x] = uint8_t(128 + ((y + int(index)) % 64) - 32);
        }
}

} // namespace

// The colour of block (bx, by) of frame f of the pixel movie: B, G, R.
static void PixelMovieColour(int f, int bx, int by, uint8_t* bgr)
{
    // With f 0 to 2, bx 0 to 3 and by 0 to 5 no channel wraps. Frame 1, block (2, 4) gives B 127,
    // G 180, R 101.
    bgr[0] = uint8_t(bx * 60 + f * 7);
    bgr[1] = uint8_t(by * 40 + 20);
    bgr[2] = uint8_t(200 - bx * 30 - by * 10 + f);
}

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr,
                     "usage: moviemake demo <out> <seconds> <title> | pixels <out> | bench <out> <frames>\n");
        return 2;
    }
    const std::string kind = argv[1];
    const char* out = argv[2];
    Writer w;
    if (kind == "demo" && argc >= 5)
    {
        const double seconds = std::atof(argv[3]);
        const int fps = 25;
        // Fractions of a picture are dropped: 2.5 seconds makes 62 pictures. Zero, negative or
        // unreadable lengths make 25.
        const int frames = seconds > 0 ? int(seconds * fps) : 25;
        if (!OpenWriter(w, out, AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 320, 240, fps, AV_CODEC_ID_MP2, 2,
                        argv[4]))
            return 1;
        // The title's characters are summed so that different titles can get different gradients:
        // "AB" gives 131, and 131 % 7 is 5.
        int seed = 0;
        for (const char* c = argv[4]; *c; ++c)
            seed += *c;
        for (int i = 0; i < frames; ++i)
        {
            DrawGradient(w.picture, i, frames, seed % 7);
            // Sound goes first, up to the end of this picture, so no track lags behind the video.
            if (!WriteSoundUntil(w, double(i + 1) / fps) || !WritePicture(w, i))
                return 1;
        }
    }
    else if (kind == "pixels")
    {
        if (!OpenWriter(w, out, AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, 16, 24, 25, AV_CODEC_ID_PCM_S16LE, 2,
                        "pixels"))
            return 1;
        for (int f = 0; f < 3; ++f)
        {
            av_frame_make_writable(w.picture);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 16; ++x)
                {
                    uint8_t* p = w.picture->data[0] + y * w.picture->linesize[0] + x * 4;
                    PixelMovieColour(f, x / 4, y / 4, p);
                    p[3] = 0;
                }
            if (!WriteSoundUntil(w, double(f + 1) / 25) || !WritePicture(w, f))
                return 1;
        }
    }
    else if (kind == "bench" && argc >= 4)
    {
        // A count that is zero, negative or not a number falls back to 50.
        const int frames = std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 50;
        if (!OpenWriter(w, out, AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 640, 480, 25, AV_CODEC_ID_MP2, 1,
                        "bench"))
            return 1;
        for (int i = 0; i < frames; ++i)
        {
            DrawGradient(w.picture, i, frames, 3);
            if (!WriteSoundUntil(w, double(i + 1) / 25) || !WritePicture(w, i))
                return 1;
        }
    }
    else
        return Fail("unknown movie kind") ? 0 : 2;
    return Finish(w) ? 0 : 1;
}
