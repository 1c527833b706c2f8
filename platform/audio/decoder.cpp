/*
 * Decodes an audio file with FFmpeg into interleaved float frames for the audio engine. open
 * checks the path and calls openCodec, which picks the best audio stream, refuses it unless it
 * belongs to the requested family, and sets up a converter that at first changes only the sample
 * format. decode pulls packets and frames until it has output or the file ends; append places each
 * batch on a frame number, drops what lies before a seek target and trims MP4 padding through
 * withinEnd. seek resets that state, and convertTo swaps the converter, rescales the stated length
 * and restarts at frame 0.
 */
#include "platform/audio/decoder.h"

#include "platform/audio_engine.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace platform::audio {

namespace {

// Packets in a row that may fail to decode before the rest of the file counts as lost.
constexpr int kMaxBadPackets = 64;

// Matches any demuxer whose name contains "mp4", so a demuxer registered under a list of names
// that includes it counts too.
bool isMp4Container(const AVFormatContext* format) {
    return std::strstr(format->iformat->name, "mp4") != nullptr;
}

// Decides whether the chosen stream suits the family the caller asked for. BuiltIn takes the MPEG
// layers and Vorbis by codec, and anything at all in a WAV container; Mp4 takes any codec in an
// MP4-type container except ALAC, which has its own family, so an AAC stream in MP4 is accepted by
// both Aac and Mp4.
bool accepts(Family family, const AVFormatContext* format, AVCodecID codec) {
    switch (family) {
        case Family::BuiltIn:
            return codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 ||
                   codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_VORBIS ||
                   std::strcmp(format->iformat->name, "wav") == 0;
        case Family::Wma:
            return codec == AV_CODEC_ID_WMAV1 || codec == AV_CODEC_ID_WMAV2 ||
                   codec == AV_CODEC_ID_WMAPRO || codec == AV_CODEC_ID_WMALOSSLESS ||
                   codec == AV_CODEC_ID_WMAVOICE;
        case Family::Ape: return codec == AV_CODEC_ID_APE;
        case Family::Flac: return codec == AV_CODEC_ID_FLAC;
        case Family::Musepack:
            return codec == AV_CODEC_ID_MUSEPACK7 || codec == AV_CODEC_ID_MUSEPACK8;
        case Family::Aac: return codec == AV_CODEC_ID_AAC;
        case Family::Mp4: return isMp4Container(format) && codec != AV_CODEC_ID_ALAC;
        case Family::Alac: return codec == AV_CODEC_ID_ALAC;
        case Family::Tta: return codec == AV_CODEC_ID_TTA;
        case Family::WavPack: return codec == AV_CODEC_ID_WAVPACK;
    }
    // Reached only with a value outside the enumerators.
    return false;
}

// Maps the family, and for BuiltIn the codec, to the engine's stream-type code; a BuiltIn stream
// that is none of the four codecs is reported as WAV, which matches what accepts lets through.
uint32_t streamTypeOf(Family family, AVCodecID codec) {
    switch (family) {
        case Family::BuiltIn:
            if (codec == AV_CODEC_ID_MP1) return BASS_CTYPE_STREAM_MP1;
            if (codec == AV_CODEC_ID_MP2) return BASS_CTYPE_STREAM_MP2;
            if (codec == AV_CODEC_ID_MP3) return BASS_CTYPE_STREAM_MP3;
            if (codec == AV_CODEC_ID_VORBIS) return BASS_CTYPE_STREAM_OGG;
            return BASS_CTYPE_STREAM_WAV;
        case Family::Wma: return BASS_CTYPE_STREAM_WMA;
        case Family::Ape: return BASS_CTYPE_STREAM_APE;
        case Family::Flac: return BASS_CTYPE_STREAM_FLAC;
        case Family::Musepack: return BASS_CTYPE_STREAM_MPC;
        case Family::Aac: return BASS_CTYPE_STREAM_AAC;
        case Family::Mp4: return BASS_CTYPE_STREAM_MP4;
        case Family::Alac: return BASS_CTYPE_STREAM_ALAC;
        case Family::Tta: return BASS_CTYPE_STREAM_TTA;
        case Family::WavPack: return BASS_CTYPE_STREAM_WV;
    }
    return 0;
}

// A Musepack SV8 file states its exact sample count in its stream header ("SH"), which
// FFmpeg only reports rounded to whole blocks; 0 when the header cannot be read.
int64_t musepackSamples(const std::string& path) {
    // Only the first 4096 bytes are read; a shorter file leaves head shorter, and the checks below
    // stay within what was read.
    std::ifstream file(path, std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(file.gcount()));
    if (head.compare(0, 4, "MPCK") != 0) return 0;
    size_t at = 4;
    // Reads a big-endian number seven bits per byte, the top bit saying another byte follows, at
    // most nine bytes: 0x81 0x05 gives 1 × 128 + 5 = 133.
    const auto varint = [&head, &at] {
        int64_t value = 0;
        for (int i = 0; i < 9 && at < head.size(); ++i) {
            const auto byte = uint8_t(head[at++]);
            value = (value << 7) | (byte & 0x7f);
            if ((byte & 0x80) == 0) break;
        }
        return value;
    };
    while (at + 3 <= head.size()) {
        const size_t packet = at;
        // Each packet begins with a two-character key and a size that counts from the key's first
        // byte, so the next packet starts at packet + size.
        const std::string key = head.substr(at, 2);
        at += 2;
        const int64_t size = varint();
        if (key == "SH") {
            at += 5;  // CRC and version
            const int64_t samples = varint();
            const int64_t silence = varint();
            // The sample count less the leading silence, e.g. 441000 and 576 give 440424; zero
            // when the numbers ran past the bytes read or the silence is not smaller.
            return at <= head.size() && samples > silence ? samples - silence : 0;
        }
        // A size under 3 could not even cover the key and size field and would keep at from
        // advancing, so the scan stops.
        if (size < 3) return 0;
        at = packet + size_t(size);
    }
    return 0;
}

}  // namespace

// A missing path, a directory or an empty file fails with a file-open error before FFmpeg sees it.
// On any other failure the half-built decoder is destroyed, and the destructor frees whatever
// openCodec had allocated.
std::unique_ptr<Decoder> Decoder::open(const std::string& path, Family family, int& error) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    std::unique_ptr<Decoder> decoder(new Decoder);
    error = decoder->openCodec(path, family);
    if (error != BASS_OK) return nullptr;
    return decoder;
}

int Decoder::openCodec(const std::string& path, Family family) {
    // Silences FFmpeg's logging for the whole process, not only for this decoder.
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0)
        return BASS_ERROR_FILEFORM;
    if (avformat_find_stream_info(format_, nullptr) < 0) return BASS_ERROR_FILEFORM;
    const AVCodec* codec = nullptr;
    // The codec found here is the one opened below; the family check comes only after the stream
    // is chosen, so a file whose best audio stream belongs to another family fails even when a
    // different stream would fit.
    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex_ < 0 || codec == nullptr) return BASS_ERROR_FILEFORM;
    const AVStream* stream = format_->streams[streamIndex_];
    if (!accepts(family, format_, stream->codecpar->codec_id)) return BASS_ERROR_FILEFORM;
    codec_ = avcodec_alloc_context3(codec);
    if (codec_ == nullptr) return BASS_ERROR_MEM;
    if (avcodec_parameters_to_context(codec_, stream->codecpar) < 0 ||
        avcodec_open2(codec_, codec, nullptr) < 0)
        return BASS_ERROR_DECODE;
    rate_ = codec_->sample_rate;
    // A layout of unspecified order gets the default layout for its channel count, so the
    // converter can be given it.
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&codec_->ch_layout, codec_->ch_layout.nb_channels);
    channels_ = codec_->ch_layout.nb_channels;
    if (rate_ <= 0 || channels_ <= 0) return BASS_ERROR_FILEFORM;
    // Same layout and rate on both sides: until convertTo replaces it, the converter only turns
    // the codec's sample format into interleaved float.
    if (swr_alloc_set_opts2(&resampler_, &codec_->ch_layout, AV_SAMPLE_FMT_FLT, rate_,
                            &codec_->ch_layout, codec_->sample_fmt, rate_, 0, nullptr) < 0 ||
        swr_init(resampler_) < 0)
        return BASS_ERROR_DECODE;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) return BASS_ERROR_MEM;
    streamType_ = streamTypeOf(family, stream->codecpar->codec_id);
    // The length in frames at the output rate: a stream duration is rescaled from the stream's
    // time base, otherwise the container's duration in microseconds is used, e.g. 5000000 at 44100
    // Hz gives 220500.
    if (stream->duration > 0)
        statedLength_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate_});
    else if (format_->duration > 0)
        statedLength_ = av_rescale(format_->duration, rate_, AV_TIME_BASE);
    // For SV8 the header's exact count replaces FFmpeg's figure, even when that count reads as 0.
    if (stream->codecpar->codec_id == AV_CODEC_ID_MUSEPACK8) statedLength_ = musepackSamples(path);
    // Trimming needs both an MP4 container and a stream duration; without either, every decoded
    // frame is kept.
    trimEnd_ = isMp4Container(format_) && stream->duration > 0;
    return BASS_OK;
}

// Frees in reverse order of allocation; these FFmpeg calls accept null members, so a decoder left
// half-open by openCodec is released the same way.
Decoder::~Decoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    swr_free(&resampler_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

// Loops until frames are appended or the audio ends. Packets of other streams are dropped; a
// packet the codec refuses is counted, and after more than kMaxBadPackets refusals in one call it
// gives up with false. When reading stops, the codec is sent a null packet to drain its last
// frames, and only once it is drained is the converter's remainder flushed into out.
bool Decoder::decode(std::vector<float>& out) {
    int badPackets = 0;
    for (;;) {
        bool gotFrames = false;
        if (!receive(out, gotFrames)) {
            flushConverter(out);
            return false;
        }
        if (gotFrames) return true;
        if (flushing_) {
            flushConverter(out);
            return false;
        }
        const int read = av_read_frame(format_, packet_);
        if (read < 0) {
            flushing_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == streamIndex_ && avcodec_send_packet(codec_, packet_) < 0 &&
            ++badPackets > kMaxBadPackets) {
            av_packet_unref(packet_);
            return false;
        }
        av_packet_unref(packet_);
    }
}

// Takes every frame the codec has ready; false when the codec has given its last frame. A
// frame that fails to decode is left out.
bool Decoder::receive(std::vector<float>& out, bool& gotFrames) {
    // A frame not yet ready and a decode error both return true, letting decode feed another
    // packet; only the end of the stream returns false.
    for (;;) {
        const int result = avcodec_receive_frame(codec_, frame_);
        if (result == AVERROR_EOF) return false;
        if (result < 0) return true;
        append(out);
        gotFrames = true;
        av_frame_unref(frame_);
    }
}

void Decoder::append(std::vector<float>& out) {
    // Frames are numbered on from position_ unless a seek is pending: then the frame's timestamp,
    // relative to the stream's start, gives its frame number, and without a timestamp the frame is
    // taken to start at the target.
    int64_t first = position_;
    const AVStream* stream = format_->streams[streamIndex_];
    if (skipTo_ >= 0 && frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        first = av_rescale_q(frame_->best_effort_timestamp - start, stream->time_base,
                             AVRational{1, rate_});
    } else if (skipTo_ >= 0) {
        first = skipTo_;
    }
    const size_t oldSize = out.size();
    // An upper bound on output frames; out grows by that much and is shrunk to what is kept below.
    const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
    out.resize(oldSize + size_t(std::max(room, 0)) * channels_);
    auto* target = reinterpret_cast<uint8_t*>(out.data() + oldSize);
    const int converted =
        swr_convert(resampler_, &target, room, const_cast<const uint8_t**>(frame_->extended_data),
                    frame_->nb_samples);
    const int64_t frames = std::max(converted, 0);
    int64_t drop = 0;
    if (skipTo_ >= 0) {
        // Drops frames before the seek target: with target 1000, a frame of 1152 starting at 896
        // drops 104 and ends the skip, while a frame wholly before the target is dropped whole and
        // the skip goes on.
        drop = std::clamp<int64_t>(skipTo_ - first, 0, frames);
        if (drop < frames) skipTo_ = -1;
    }
    out.erase(out.begin() + oldSize, out.begin() + oldSize + drop * channels_);
    // After the drop the rest is cut to the stated length, and position_ moves past what was kept
    // so a following frame without a timestamp continues from there.
    const int64_t kept = withinEnd(first + drop, frames - drop);
    out.resize(oldSize + kept * channels_);
    position_ = first + drop + kept;
}

// How many of count frames starting at frame number first to keep: MP4 states the exact
// length, and what the decoder gives past it is the encoder's padding.
int64_t Decoder::withinEnd(int64_t first, int64_t count) const {
    // E.g. stated length 10000, first 9500 and count 1024 keep 500; a start at or past the end
    // keeps 0.
    if (!trimEnd_) return count;
    return std::clamp<int64_t>(statedLength_ - first, 0, count);
}

void Decoder::seek(int64_t frame) {
    // Negative targets are clamped to 0.
    frame = std::max<int64_t>(frame, 0);
    const AVStream* stream = format_->streams[streamIndex_];
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const int64_t timestamp = start + av_rescale_q(frame, AVRational{1, rate_}, stream->time_base);
    // Seeks to the last key point at or before the target; if that fails, back to the stream's
    // start, and append's timestamps then drop frames up to the target.
    if (av_seek_frame(format_, streamIndex_, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(format_, streamIndex_, start, AVSEEK_FLAG_BACKWARD);
    // Clears the codec's buffered packets and frames so nothing from before the seek comes out.
    avcodec_flush_buffers(codec_);
    swr_init(resampler_);  // drops what a rate conversion still holds
    // Reopens decoding after an end of file so decode reads packets again.
    flushing_ = false;
    // From the start the frames come as after opening, with the encoder's delay left out by
    // the decoder; elsewhere the frames' timestamps tell what to drop.
    skipTo_ = frame > 0 ? frame : -1;
    position_ = frame;
}

// At the end of the audio: the last frames a rate conversion still holds.
void Decoder::flushConverter(std::vector<float>& out) {
    // With no input, swr_get_out_samples reports what the converter still holds; at 0 there is
    // nothing to flush.
    const int room = swr_get_out_samples(resampler_, 0);
    if (room <= 0) return;
    const size_t oldSize = out.size();
    out.resize(oldSize + size_t(room) * channels_);
    auto* target = reinterpret_cast<uint8_t*>(out.data() + oldSize);
    const int converted = std::max(swr_convert(resampler_, &target, room, nullptr, 0), 0);
    // The same end trim applies, counting from position_.
    const int64_t kept = withinEnd(position_, converted);
    out.resize(oldSize + size_t(kept) * channels_);
    position_ += kept;
}

// Builds a converter from the codec's own format, layout and rate to the given rate and the
// default layout for the given channel count; on failure the old converter stays and nothing
// changes.
bool Decoder::convertTo(int rate, int channels) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* converter = nullptr;
    const bool ready =
        swr_alloc_set_opts2(&converter, &layout, AV_SAMPLE_FMT_FLT, rate, &codec_->ch_layout,
                            codec_->sample_fmt, codec_->sample_rate, 0, nullptr) >= 0 &&
        swr_init(converter) >= 0;
    av_channel_layout_uninit(&layout);
    if (!ready) {
        swr_free(&converter);
        return false;
    }
    swr_free(&resampler_);
    resampler_ = converter;
    // Rescales the length from the current rate to the new one: 441000 frames at 44100 Hz become
    // 480000 at 48000 Hz.
    statedLength_ = av_rescale(statedLength_, rate, rate_);
    rate_ = rate;
    channels_ = channels;
    // The new converter starts empty and earlier positions counted frames at the old rate, so
    // decoding restarts from frame 0.
    seek(0);
    return true;
}

}  // namespace platform::audio
