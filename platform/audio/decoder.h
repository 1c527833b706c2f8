#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace platform::audio {

// The formats a stream creator accepts; each creator decodes only its own.
enum class Family { BuiltIn, Wma, Ape, Flac, Musepack, Aac, Mp4, Alac, Tta, WavPack };

// One audio file decoded with FFmpeg into interleaved 32-bit float frames at the file's own
// rate and channel count. Used by one thread at a time.
class Decoder {
public:
    // Opens the file's audio and checks that the family decodes it; nullptr with a
    // BASS_ERROR_... code in error when not.
    static std::unique_ptr<Decoder> open(const std::string& path, Family family, int& error);
    ~Decoder();

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    uint32_t streamType() const { return streamType_; }
    // Length in frames as the file states it, 0 when unknown.
    int64_t statedLength() const { return statedLength_; }

    // Appends the next decoded frames to out; false at the end of the audio (out may still
    // have grown). Packets that fail to decode are skipped.
    bool decode(std::vector<float>& out);
    // Frame number of the next frame decode() gives.
    int64_t position() const { return position_; }
    // The next decode() starts at this frame (clamped to the start).
    void seek(int64_t frame);
    // From the start on, gives frames at this rate and channel count instead of the file's;
    // frame numbers and the stated length count at the new rate. False when the conversion
    // cannot be set up (nothing changes then).
    bool convertTo(int rate, int channels);

private:
    Decoder() = default;
    int openCodec(const std::string& path, Family family);
    bool receive(std::vector<float>& out, bool& gotFrames);
    void append(std::vector<float>& out);
    void flushConverter(std::vector<float>& out);
    int64_t withinEnd(int64_t first, int64_t count) const;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int streamIndex_ = -1;
    int rate_ = 0;
    int channels_ = 0;
    uint32_t streamType_ = 0;
    int64_t statedLength_ = 0;
    int64_t position_ = 0;
    int64_t skipTo_ = -1;  // after a seek: drop frames before this one
    bool flushing_ = false;
    bool trimEnd_ = false;  // frames past statedLength_ are padding
};

}  // namespace platform::audio
