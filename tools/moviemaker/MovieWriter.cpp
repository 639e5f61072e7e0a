/*
 * Encodes a small test movie with FFmpeg's libraries, and writes the intro movie and menu music
 * with it. WriteTestMovie opens the encoders, adds their streams and writes the header, then
 * alternates one solid picture with the tone up to that picture's end, and finally flushes the
 * encoders and writes the trailer. One Encoder object holds the FFmpeg state throughout, with a
 * single frame and packet reused for both streams. That order matters: streams must exist before
 * the header, and flushing must come before the trailer.
 */
#include "tools/moviemaker/MovieWriter.h"

#include "tools/soundmaker/SoundWriters.h"

// FFmpeg's headers declare C functions without this guard of their own; without it the names would
// be mangled as C++ and not link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace moviemaker
{
namespace
{

// The most samples per channel put in one frame when the encoder takes blocks of varying size.
constexpr int32_t kSoundBlock = 1024;

// Owns what it points at, so each early return in WriteTestMovie cleans up through the destructor.
// Members start null, which the free functions accept. It must not be copied, or two objects would
// free the same contexts.
struct Encoder
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // The streams belong to the format context and go with it, so the destructor does not free
    // them.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Encoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format != nullptr)
        {
            // The output is reached through the format context, so it has to be closed before that
            // context is freed.
            if (format->pb != nullptr)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends one frame (null flushes) and writes every packet that comes out.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* input)
    {
        if (avcodec_send_frame(codec, input) < 0)
            return false;
        // One frame may yield no packet or several. EAGAIN means the encoder wants more input, and
        // EOF comes once a flush has drained it; both end the loop as success.
        for (;;)
        {
            const int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            // Writing the header may change a stream's time base, so times are converted here.
            // From a base of 1/10 to one of 1/1000, time 3 becomes 300.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank, so it can be
            // reused without an unref.
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

// Returns null if the encoder is unknown or cannot be allocated or opened; otherwise the caller
// owns the context. The set-up runs before opening, when the encoder reads its settings.
AVCodecContext* OpenEncoder(const std::string& name, AVFormatContext* format,
                            const std::function<void(AVCodecContext*, const AVCodec*)>& setUp)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr)
        return nullptr;
    setUp(context, codec);
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Freeing also sets the pointer to null, so the return below reports the failure.
    if (avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

// RGB to the BT.601 limited-range YUV the MPEG-4 encoder expects.
void FillSolidYuv(AVFrame* frame, uint32_t rgb)
{
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const auto clamp = [](double v) { return static_cast<uint8_t>(std::lround(v < 0 ? 0 : v > 255 ? 255 : v)); };
    // White gives 16 + 0.859 * 255, rounded to 235, with both chroma values at 128; pure red gives
    // 82, 90 and 240.
    const uint8_t y = clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    const uint8_t u = clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    const uint8_t v = clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b);
    // Rows are stepped by linesize, which may exceed the width because of padding.
    for (int row = 0; row < frame->height; ++row)
        for (int x = 0; x < frame->width; ++x)
            frame->data[0][row * frame->linesize[0] + x] = y;
    for (int row = 0; row < frame->height / 2; ++row)
        for (int x = 0; x < frame->width / 2; ++x)
        {
            frame->data[1][row * frame->linesize[1] + x] = u;
            frame->data[2][row * frame->linesize[2] + x] = v;
        }
}

} // namespace

bool WriteTestMovie(const std::string& path, const MovieShape& shape)
{
    // Each chroma plane has half the width and height, so both must be even. The frame rate is a
    // divisor below.
    if (shape.width <= 0 || shape.height <= 0 || shape.width % 2 || shape.height % 2 || shape.frames <= 0 ||
        shape.framesPerSecond <= 0)
        return false;
    Encoder e;
    if (avformat_alloc_output_context2(&e.format, nullptr, shape.container.c_str(), path.c_str()) < 0 ||
        e.format == nullptr)
        return false;

    e.video = OpenEncoder(shape.videoEncoder, e.format, [&](AVCodecContext* c, const AVCodec* codec) {
        c->width = shape.width;
        c->height = shape.height;
        // Planar 4:2:0, in the full range where the encoder takes only that (JPEG).
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        if (codec->pix_fmts != nullptr && codec->pix_fmts[0] == AV_PIX_FMT_YUVJ420P)
            c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        c->time_base = AVRational{1, shape.framesPerSecond};
        c->framerate = AVRational{shape.framesPerSecond, 1};
        c->gop_size = 4;
        c->bit_rate = 400000;
        c->thread_count = 1;
    });
    if (e.video == nullptr)
        return false;
    e.videoStream = avformat_new_stream(e.format, nullptr);
    if (e.videoStream == nullptr || avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0)
        return false;
    e.videoStream->time_base = e.video->time_base;

    // Without sound e.audio stays null, and the later steps test for that.
    if (shape.soundSeconds > 0.0f)
    {
        e.audio = OpenEncoder(shape.soundEncoder, e.format, [&](AVCodecContext* c, const AVCodec* codec) {
            // 16-bit samples, interleaved or planar as the encoder takes them.
            c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
            c->sample_rate = shape.soundRate;
            c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
            c->time_base = AVRational{1, shape.soundRate};
        });
        if (e.audio == nullptr)
            return false;
        e.audioStream = avformat_new_stream(e.format, nullptr);
        if (e.audioStream == nullptr || avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) < 0)
            return false;
        e.audioStream->time_base = e.audio->time_base;
    }

    if (avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    if (avformat_write_header(e.format, nullptr) < 0)
        return false;
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (e.frame == nullptr || e.packet == nullptr)
        return false;

    const int64_t soundFrames = static_cast<int64_t>(shape.soundSeconds * shape.soundRate);
    int64_t soundWritten = 0;
    // Encoders of compressed sound take blocks of one size (the tone then runs a little longer).
    int soundBlock = 0;
    if (e.audio != nullptr)
    {
        // The fill loop below writes 16-bit integers, so another sample format is refused.
        if (e.audio->sample_fmt != AV_SAMPLE_FMT_S16 && e.audio->sample_fmt != AV_SAMPLE_FMT_S16P)
            return false;
        if (!(e.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            soundBlock = e.audio->frame_size;
    }
    for (int32_t i = 0; i < shape.frames; ++i)
    {
        // Drops the previous picture's or sound block's buffer and resets the fields before the
        // shared frame is described anew.
        av_frame_unref(e.frame);
        e.frame->format = e.video->pix_fmt;
        e.frame->width = shape.width;
        e.frame->height = shape.height;
        if (av_frame_get_buffer(e.frame, 0) < 0)
            return false;
        FillSolidYuv(e.frame, kColours[i % kColourCount]);
        e.frame->pts = i;
        if (!e.Encode(e.video, e.videoStream, e.frame))
            return false;

        // The sound up to the end of this picture, so the two streams interleave.
        const int64_t soundUntil =
            std::min<int64_t>(soundFrames, (i + 1) * static_cast<int64_t>(shape.soundRate) / shape.framesPerSecond);
        // With 44100 Hz, 25 pictures a second and blocks of 1152, the first picture needs sound up
        // to 1764, so two blocks are written, to 2304. The next picture's loop goes on from there.
        // Sound beyond the last picture's end is not started.
        while (e.audio != nullptr && soundWritten < soundUntil)
        {
            const int count = soundBlock > 0
                                  ? soundBlock
                                  : static_cast<int>(std::min<int64_t>(kSoundBlock, soundUntil - soundWritten));
            av_frame_unref(e.frame);
            e.frame->format = e.audio->sample_fmt;
            e.frame->sample_rate = shape.soundRate;
            e.frame->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
            e.frame->nb_samples = count;
            if (av_frame_get_buffer(e.frame, 0) < 0)
                return false;
            const bool planar = e.audio->sample_fmt == AV_SAMPLE_FMT_S16P;
            int16_t* left = reinterpret_cast<int16_t*>(e.frame->data[0]);
            // Planar sound has a plane for each channel. Interleaved sound shares one, with right
            // a sample after left and a step of 2.
            int16_t* right = planar ? reinterpret_cast<int16_t*>(e.frame->data[1]) : left + 1;
            const int step = planar ? 1 : 2;
            for (int k = 0; k < count; ++k)
            {
                // Time counts from the start of the movie, not of the block, so the sine runs on
                // smoothly across blocks.
                const double t = static_cast<double>(soundWritten + k) / shape.soundRate;
                const int16_t value = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * t)));
                left[step * k] = value;
                right[step * k] = value;
            }
            // The time base is one sample, so the time is the count written before this block, and
            // must be set before the count advances.
            e.frame->pts = soundWritten;
            soundWritten += count;
            if (!e.Encode(e.audio, e.audioStream, e.frame))
                return false;
        }
    }
    if (!e.Encode(e.video, e.videoStream, nullptr))
        return false;
    if (e.audio != nullptr && !e.Encode(e.audio, e.audioStream, nullptr))
        return false;
    return av_write_trailer(e.format) >= 0;
}

// The movie's result is kept and tested last, so a failed movie does not stop the music from being
// written; the result is true only if both succeed. Empty music counts as failure and is not
// written.
bool WriteIntroMedia(const std::string& folder)
{
    const std::string prefix = folder + "/";
    bool ok = WriteTestMovie(prefix + "Intro1.AVI", MovieShape{});
    const std::vector<uint8_t> music =
        soundmaker::OggVorbisBytes(soundmaker::SineTone(2, 44100, 4.0f, 262.0f, 0.25f), 2, 44100);
    return !music.empty() && soundmaker::WriteFileBytes(prefix + "Intro.OGG", music) && ok;
}
} // namespace moviemaker
