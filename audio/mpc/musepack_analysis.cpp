#include "audio/ape/ape.h"
#include "audio/mpc/mpc.h"
#include "audio/toolkit/stream_arithmetic.h"
#include "audio/toolkit/tag_location.h"

#include <cmath>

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

}  // namespace

void AnalyzeMusepack(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    FindTags(file, info);
    const QByteArray h = file.read(info.ID3v2Size, 32);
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
