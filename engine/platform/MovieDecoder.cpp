#include "engine/platform/MovieDecoder.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <climits>
#include <cstring>

namespace
{

constexpr int kIoBufferSize = 32 * 1024;

// The intro movies are AVI files of MPEG-4 pictures and 16-bit PCM sound, as the sample data's
// movie writer makes them. Only the AVI reader and these two decoders are ever handed a movie's
// bytes: the file is not probed, so a file of any other kind is refused by the AVI reader, and
// a stream in any other codec is left out. The lists also reach what libavformat opens on its own
// (the decoders that find a stream's parameters, the reader of subtitles inside an AVI).
constexpr const char* kMovieFormat = "avi";
constexpr const char* kMovieDecoders = "mpeg4,pcm_s16le";
constexpr AVCodecID kVideoCodec = AV_CODEC_ID_MPEG4;
constexpr AVCodecID kAudioCodec = AV_CODEC_ID_PCM_S16LE;

// Sound is played only at the rates recordings are made with. The resampler's output per
// packet grows with 44100 / rate, so a header claiming 1 Hz would make each small packet ask
// for a hundred megabytes.
bool IsUsualSampleRate(int rate)
{
    static constexpr int kUsualRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
    for (int usual : kUsualRates)
    {
        if (rate == usual)
            return true;
    }
    return false;
}

// libavformat reads the file through our stream, so archive members and case-insensitive paths
// work like everywhere else.
int ReadFromStream(void* opaque, uint8_t* buffer, int size)
{
    kxStream* stream = static_cast<kxStream*>(opaque);
    const int32_t got = stream->Read(buffer, size);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t SeekInStream(void* opaque, int64_t offset, int whence)
{
    kxStream* stream = static_cast<kxStream*>(opaque);
    if (whence & AVSEEK_SIZE)
        return stream->GetSize() >= 0 ? stream->GetSize() : -1;
    whence &= ~AVSEEK_FORCE;
    int64_t target = 0;
    switch (whence)
    {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = stream->Tell() + offset;
        break;
    case SEEK_END:
        if (stream->GetSize() < 0)
            return -1;
        target = stream->GetSize() + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || target > INT32_MAX)
        return -1;
    stream->Seek(static_cast<int32_t>(target), 0);
    return stream->Tell();
}

// The decoder of the stream when its codec is the one movies carry for its kind; null (with a
// log line naming the codec) when it is another.
AVCodecContext* OpenCodec(const kxString& path, AVStream* stream, AVCodecID allowed)
{
    const AVCodecID id = stream->codecpar->codec_id;
    if (id != allowed)
    {
        kxLog::Warning(stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "Movie %s: pictures in %hs are not shown"
                                                                          : "Movie %s: sound in %hs is not played",
                       path, avcodec_get_name(id));
        return nullptr;
    }
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr)
        return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "codec_whitelist", kMovieDecoders, 0);
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, &options) < 0)
        avcodec_free_context(&context);
    av_dict_free(&options);
    return context;
}

} // namespace

struct kxMovieDecoder::State
{
    std::unique_ptr<kxStream> stream; // read by libavformat through io
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    double frameDuration = 1.0 / 25.0;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    // The sound the resampler was set up for: the decoder's at Open.
    int soundFormat = AV_SAMPLE_FMT_NONE;
    int soundRate = 0;
    int soundChannels = 0;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool flushed = false;

    ~State()
    {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        if (io != nullptr)
        {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

kxMovieDecoder::kxMovieDecoder() = default;

kxMovieDecoder::~kxMovieDecoder() = default;

void kxMovieDecoder::Close()
{
    m_state.reset();
}

bool kxMovieDecoder::IsOpen() const
{
    return m_state != nullptr;
}

bool kxMovieDecoder::HasVideo() const
{
    return m_state && m_state->video != nullptr;
}

bool kxMovieDecoder::HasAudio() const
{
    return m_state && m_state->audio != nullptr;
}

double kxMovieDecoder::GetDuration() const
{
    if (!m_state || m_state->format->duration <= 0)
        return 0.0;
    return static_cast<double>(m_state->format->duration) / AV_TIME_BASE;
}

bool kxMovieDecoder::Open(const kxString& path)
{
    Close();
    static const bool quietLibrary = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quietLibrary;

    auto state = std::make_unique<State>();
    state->stream = OpenStream(path);
    if (state->stream->GetSize() <= 0)
    {
        kxLog::Warning("Movie %s not found", path);
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr)
        return false;
    state->io =
        avio_alloc_context(buffer, kIoBufferSize, 0, state->stream.get(), ReadFromStream, nullptr, SeekInStream);
    if (state->io == nullptr)
    {
        av_free(buffer);
        return false;
    }
    state->format = avformat_alloc_context();
    if (state->format == nullptr)
        return false;
    state->format->pb = state->io;
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kMovieFormat, 0);
    av_dict_set(&options, "codec_whitelist", kMovieDecoders, 0);
    const int opened = avformat_open_input(&state->format, nullptr, av_find_input_format(kMovieFormat), &options);
    av_dict_free(&options);
    if (opened < 0)
    {
        // avformat_open_input frees the context on failure.
        kxLog::Warning("Movie %s cannot be read", path);
        return false;
    }
    if (avformat_find_stream_info(state->format, nullptr) < 0)
    {
        kxLog::Warning("Movie %s cannot be read", path);
        return false;
    }

    state->videoIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (state->videoIndex >= 0)
    {
        AVStream* stream = state->format->streams[state->videoIndex];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->width > 0 && parameters->height > 0 && parameters->width <= kMaxSide &&
            parameters->height <= kMaxSide)
            state->video = OpenCodec(path, stream, kVideoCodec);
        const AVRational rate = av_guess_frame_rate(state->format, stream, nullptr);
        if (rate.num > 0 && rate.den > 0)
            state->frameDuration = av_q2d(av_inv_q(rate));
    }
    state->audioIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (state->audioIndex >= 0)
    {
        AVCodecContext* audio = OpenCodec(path, state->format->streams[state->audioIndex], kAudioCodec);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (audio != nullptr && !IsUsualSampleRate(audio->sample_rate))
        {
            kxLog::Warning("Movie %s: sound at %d Hz is not played", path, audio->sample_rate);
            avcodec_free_context(&audio);
        }
        if (audio != nullptr && audio->ch_layout.nb_channels > 0 &&
            swr_alloc_set_opts2(&state->resampler, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &audio->ch_layout,
                                audio->sample_fmt, audio->sample_rate, 0, nullptr) >= 0 &&
            swr_init(state->resampler) >= 0)
        {
            state->audio = audio;
            state->soundFormat = audio->sample_fmt;
            state->soundRate = audio->sample_rate;
            state->soundChannels = audio->ch_layout.nb_channels;
        }
        else
        {
            avcodec_free_context(&audio);
            swr_free(&state->resampler);
        }
    }
    if (state->video == nullptr && state->audio == nullptr)
    {
        kxLog::Warning("Movie %s has nothing to play", path);
        return false;
    }
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (state->frame == nullptr || state->packet == nullptr)
        return false;
    m_state = std::move(state);
    return true;
}

kxMovieDecoder::Item kxMovieDecoder::Next()
{
    if (!m_state)
        return Item::End;
    State& s = *m_state;
    for (;;)
    {
        if (s.video != nullptr && avcodec_receive_frame(s.video, s.frame) == 0)
        {
            const AVFrame* frame = s.frame;
            if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide)
            {
                av_frame_unref(s.frame);
                continue;
            }
            s.scaler = sws_getCachedContext(s.scaler, frame->width, frame->height,
                                            static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                            AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (s.scaler == nullptr)
            {
                av_frame_unref(s.frame);
                continue;
            }
            // BGRA bytes are 0xAARRGGBB words on a little-endian machine.
            m_video.width = frame->width;
            m_video.height = frame->height;
            m_video.pixels.assign(static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height), 0u);
            uint8_t* destination[4] = {reinterpret_cast<uint8_t*>(m_video.pixels.data()), nullptr, nullptr, nullptr};
            int destinationPitch[4] = {frame->width * 4, 0, 0, 0};
            sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, destination, destinationPitch);
            const int64_t stamp = frame->best_effort_timestamp;
            const AVRational base = s.format->streams[s.videoIndex]->time_base;
            const double start =
                s.format->start_time != AV_NOPTS_VALUE ? static_cast<double>(s.format->start_time) / AV_TIME_BASE : 0.0;
            m_video.time = stamp != AV_NOPTS_VALUE ? stamp * av_q2d(base) - start : m_video.time + s.frameDuration;
            m_video.duration = s.frameDuration;
            av_frame_unref(s.frame);
            return Item::Video;
        }
        if (s.audio != nullptr && avcodec_receive_frame(s.audio, s.frame) == 0)
        {
            const AVFrame* frame = s.frame;
            // The resampler reads every frame as the sound it was set up for. A decoder whose
            // frames change channels, format or rate on the way (MPEG sound does) would have it
            // read planes a frame does not have, so such a frame is left out.
            const bool asSetUp = frame->format == s.soundFormat && frame->sample_rate == s.soundRate &&
                                 frame->ch_layout.nb_channels == s.soundChannels;
            const int capacity = asSetUp ? swr_get_out_samples(s.resampler, frame->nb_samples) : 0;
            if (capacity <= 0)
            {
                av_frame_unref(s.frame);
                continue;
            }
            m_audio.samples.assign(static_cast<size_t>(capacity) * kAudioChannels, 0);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_audio.samples.data())};
            const int converted = swr_convert(s.resampler, out, capacity,
                                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            const int64_t stamp = frame->best_effort_timestamp;
            const AVRational base = s.format->streams[s.audioIndex]->time_base;
            av_frame_unref(s.frame);
            if (converted <= 0)
                continue;
            m_audio.frames = converted;
            m_audio.samples.resize(static_cast<size_t>(converted) * kAudioChannels);
            if (stamp != AV_NOPTS_VALUE)
                m_audio.time = stamp * av_q2d(base);
            return Item::Audio;
        }
        if (s.flushed)
            return Item::End;
        if (av_read_frame(s.format, s.packet) < 0)
        {
            // End of the file: drain what the decoders still hold.
            if (s.video != nullptr)
                avcodec_send_packet(s.video, nullptr);
            if (s.audio != nullptr)
                avcodec_send_packet(s.audio, nullptr);
            s.flushed = true;
            continue;
        }
        if (s.packet->stream_index == s.videoIndex && s.video != nullptr)
            avcodec_send_packet(s.video, s.packet);
        else if (s.packet->stream_index == s.audioIndex && s.audio != nullptr)
            avcodec_send_packet(s.audio, s.packet);
        av_packet_unref(s.packet);
    }
}
