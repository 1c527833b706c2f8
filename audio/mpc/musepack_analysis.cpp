#include "audio/ape/ape.h"
#include "audio/mpc/mpc.h"
#include "audio/toolkit/stream_arithmetic.h"
#include "audio/toolkit/tag_location.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QLocale>

namespace {

// A gain or peak of the header; zero leaves the slot empty.
QString gainText(int16_t value) {
    if (value == 0) return {};
    QString text = QLocale().toString(value / 100.0, 'f', 2);
    if (text.endsWith('0')) text.chop(1);  // "0.0#"
    return text + " dB";
}

QString peakText(int16_t value) {
    return value == 0 ? QString() : QLocale().toString(value / 32767.0, 'f', 6);
}

uint8_t profileFromHeader(uint8_t code) {
    switch (code) {
        case 1: return 12;
        case 5: return 9;
        case 6: return 10;
        case 7: return 11;
        default: return code >= 8 ? code - 7 : 0;
    }
}

QString encoderText(uint8_t e) {
    QString text;
    if (e == 0)
        text = "Unknown";
    else if (e % 10 == 0)
        text = QString::asprintf("%u.%u Release", e / 100, (e / 10) % 10);
    else if (e % 2 == 0)
        text = QString::asprintf("%u.%02u Beta", e / 100, e % 100);
    else
        text = QString::asprintf("%u.%02u --Alpha--", e / 100, e % 100);
    return "Version " + text;
}

// A stream-version 8 gain: the title's loudness as 256 × dB below the old reference of
// 64.82 dB; zero leaves the slot empty. The text is the same as stream version 7's.
QString sv8GainText(uint16_t loudness) {
    if (loudness == 0) return {};
    return gainText(int16_t(std::lround((64.82 - loudness / 256.0) * 100)));
}

// A stream-version 8 peak: 256 × 20·log10 of the peak sample; as stream version 7's, a
// fraction of 32767.
QString sv8PeakText(uint16_t level) {
    if (level == 0) return {};
    return QLocale().toString(std::pow(10.0, level / 5120.0) / 32767, 'f', 6);
}

// Stream version 8 keeps its facts in packets after "MPCK": a two-letter key, then the packet's
// size (key and size bytes included) in 7-bit groups, high bit set on all but the last.
class Sv8Packets {
public:
    explicit Sv8Packets(QByteArray bytes) : bytes_(std::move(bytes)) {}

    // Moves to the next packet; false at the end of what was read or on a malformed size.
    bool next() {
        pos_ = end_;
        if (pos_ + 3 > bytes_.size()) return false;
        key_ = bytes_.mid(pos_, 2);
        int64_t at = pos_ + 2;
        const uint64_t size = number(at);
        if (size < uint64_t(at - pos_) || at > bytes_.size()) return false;
        payload_ = at;
        end_ = pos_ + int64_t(std::min<uint64_t>(size, uint64_t(bytes_.size())));
        return true;
    }
    const QByteArray& key() const { return key_; }
    // The packet's contents after its key and size; bytes beyond the packet read as 0.
    QByteArray payload() const { return bytes_.mid(payload_, end_ - payload_); }
    // A size-coded number at `at` in `bytes`, moving `at` past it.
    static uint64_t number(const QByteArray& bytes, int64_t& at) {
        uint64_t value = 0;
        for (int i = 0; i < 9 && at < bytes.size(); ++i) {
            const uint8_t b = byteAt(bytes, at++);
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return value;
    }

private:
    uint64_t number(int64_t& at) const { return number(bytes_, at); }

    QByteArray bytes_;
    QByteArray key_;
    int64_t pos_ = 4, payload_ = 4, end_ = 4;  // after "MPCK"
};

// The stream header "SH": its version, sample count (less the silence the encoder put before
// the music), rate and channels.
void readSv8StreamHeader(const QByteArray& p, FileInfo& info) {
    int64_t at = 5;  // after the CRC and the version
    const uint64_t samples = Sv8Packets::number(p, at);
    const uint64_t silence = Sv8Packets::number(p, at);
    const uint8_t rate = byteAt(p, at) >> 5, channels = byteAt(p, at + 1);
    if (byteAt(p, 4) != 8 || at + 2 > p.size() || rate > 3)
        throw AudioError("Invalid stream header");
    constexpr int32_t Rates[] = {44100, 48000, 37800, 32000};
    info.SampleRate = Rates[rate];
    info.Channels = (channels >> 4) + 1;
    const bool midSide = channels & 0x08;
    info.ChannelModeID = midSide ? 2 : 1;
    info.ChannelMode = info.Channels != 2 ? ChannelCountText(info.Channels)
                       : midSide          ? "Joint Stereo"
                                          : "Stereo";
    const int64_t music =
        int64_t(std::min<uint64_t>(samples - std::min(silence, samples), uint64_t(INT64_MAX)));
    info.Duration = float(PlayingSeconds(music, info.SampleRate));
    info.Ratio =
        CompressionRatio(info.FileSize, PcmBytes(music, info.Channels, 16) + WavHeaderBytes);
    info.TotalFrames = int32_t(std::min<int64_t>((music + 1151) / 1152, INT32_MAX));
}

// The encoder packet "EI": the profile code of stream version 7 in eighths (7 bits) and a
// noise-substitution flag, then the encoder's version.
void readSv8EncoderInfo(const QByteArray& p, FileInfo& info) {
    info.ProfileID = profileFromHeader(byteAt(p, 0) >> 4);
    info.Encoder = QString::asprintf("Version %u.%u.%u", byteAt(p, 1), byteAt(p, 2), byteAt(p, 3));
}

void readSv8ReplayGain(const QByteArray& p, TagSlots& fields) {
    if (byteAt(p, 0) != 1) return;  // an unknown layout
    const auto be16 = [&p](int i) { return uint16_t(byteAt(p, i) << 8 | byteAt(p, i + 1)); };
    fields[SlotTrackGain] = sv8GainText(be16(1));
    fields[SlotTrackPeak] = sv8PeakText(be16(3));
    fields[SlotAlbumGain] = sv8GainText(be16(5));
    fields[SlotAlbumPeak] = sv8PeakText(be16(7));
}

// Reads the packets before the audio: the stream header, the gain and the encoder.
void analyzeSv8(AnalysisContext& ctx, ByteSource& file) {
    FileInfo& info = ctx.info;
    info.VersionB = 8;
    Sv8Packets packets(file.read(info.ID3v2Size, 4096));
    bool header = false;
    while (packets.next() && packets.key() != "AP" && packets.key() != "SE") {
        if (packets.key() == "SH") {
            readSv8StreamHeader(packets.payload(), info);
            header = true;
        } else if (packets.key() == "RG") {
            readSv8ReplayGain(packets.payload(), info.Tag.FieldData);
        } else if (packets.key() == "EI") {
            readSv8EncoderInfo(packets.payload(), info);
        }
    }
    if (!header) throw AudioError("Invalid stream header");
    if (info.Duration > 0) {
        const double audioBytes =
            double(info.FileSize - info.ID3v2Size - info.APEsize - info.ID3v1Size);
        info.BitRate = std::nearbyint(KbitRate(audioBytes, info.Duration));
    }
}

}  // namespace

void AnalyzeMusepack(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    FindTags(file, info);
    const QByteArray h = file.read(info.ID3v2Size, 32);
    if (h.startsWith("MPCK")) {
        analyzeSv8(ctx, file);
        CheckApeTag(ctx, file);
        return;
    }
    const uint8_t streamVersion = byteAt(h, 3);
    info.VersionB = streamVersion == 7 ? 7 : streamVersion == 23 ? 71 : 0;
    if (!h.startsWith("MP+")) throw AudioError("Invalid file signature");
    if (info.VersionB != 7 || h.size() < 32) throw AudioError("File is not stream version 7");
    TagSlots& fields = info.Tag.FieldData;
    fields[SlotTrackGain] = gainText(static_cast<int16_t>(le16(h, 14)));
    fields[SlotTrackPeak] = peakText(static_cast<int16_t>(le16(h, 12)));
    fields[SlotAlbumGain] = gainText(static_cast<int16_t>(le16(h, 18)));
    fields[SlotAlbumPeak] = peakText(static_cast<int16_t>(le16(h, 16)));
    const uint32_t frames = le32(h, 4);
    constexpr int32_t Rates[] = {44100, 48000, 37800, 32000};
    info.SampleRate = Rates[byteAt(h, 11) & 3];
    info.ChannelModeID = (byteAt(h, 11) & 64) ? 2 : 1;
    info.ChannelMode = info.ChannelModeID == 2 ? "Joint Stereo" : "Stereo";
    info.Channels = 2;
    info.ProfileID = profileFromHeader(byteAt(h, 10) >> 4);
    if (frames > 0) {
        const double audioBytes =
            double(info.FileSize - info.ID3v2Size - info.APEsize - info.ID3v1Size);
        info.BitRate = std::nearbyint(audioBytes * 8 * (info.SampleRate / 1000.0) / frames / 1152);
    }
    // 1152 samples a frame; the ratio is to 16-bit PCM in a WAV file.
    const int64_t samples = int64_t(frames) * 1152;
    info.Duration = float(PlayingSeconds(samples, info.SampleRate));
    info.Ratio =
        CompressionRatio(info.FileSize, PcmBytes(samples, info.Channels, 16) + WavHeaderBytes);
    info.TotalFrames = static_cast<int32_t>(frames);
    info.Encoder = encoderText(byteAt(h, 27));
    CheckApeTag(ctx, file);
}
