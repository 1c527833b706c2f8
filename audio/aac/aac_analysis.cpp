#include "audio/aac/aac.h"
#include "audio/ape/ape.h"
#include "audio/toolkit/stream_arithmetic.h"
#include "audio/toolkit/tag_location.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<int32_t, 16> SampleRates = {
    96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 0, 0, 0, 0};

// The channels of an ADIF program configuration: front, side and back elements count one
// channel, or two when they are channel pairs; each LFE element counts one.
int32_t adifChannels(const QByteArray& b, int64_t p) {
    const uint32_t front = ReadBits(b, p, 4), side = ReadBits(b, p + 4, 4),
                   back = ReadBits(b, p + 8, 4), lfe = ReadBits(b, p + 12, 2);
    p += 4 + 4 + 4 + 2 + 3 + 4;       // ... and the counts of data and coupling elements
    if (ReadBits(b, p++, 1)) p += 4;  // mono mixdown
    if (ReadBits(b, p++, 1)) p += 4;  // stereo mixdown
    if (ReadBits(b, p++, 1)) p += 3;  // matrix mixdown
    int32_t channels = static_cast<int32_t>(lfe);
    for (uint32_t i = 0; i < front + side + back; ++i, p += 5) channels += 1 + ReadBits(b, p, 1);
    return channels;
}

void readAdif(FileInfo& info, const QByteArray& b) {
    int64_t p = 0;
    p += ReadBits(b, p + 32, 1) ? 107 : 35;
    info.BitRateTypeID = ReadBits(b, p, 1) ? 2 : 1;
    info.BitRate = ReadBits(b, p + 1, 23);
    p += info.BitRateTypeID == 1 ? 52 : 32;
    info.MPEGVersionID = 2;
    info.ProfileID = static_cast<uint8_t>(ReadBits(b, p, 2) + 1);
    info.SampleRate = SampleRates[ReadBits(b, p + 2, 4)];
    info.Channels = adifChannels(b, p + 6);
}

// Walks the ADTS frame headers; a CBR stream stops after its first frame.
void readAdts(FileInfo& info, ByteSource& file) {
    int64_t a = 0, n = 0;
    QByteArray window;  // read ahead in large pieces: a VBR walk visits every frame
    int64_t windowPos = 0;
    while (true) {
        const int64_t pos = a + info.ID3v2Size;
        if (pos < windowPos || pos + 8 > windowPos + window.size()) {
            windowPos = pos;
            window = file.read(pos, 65536);
        }
        const QByteArray h = window.mid(pos - windowPos, 8);
        if (ReadBits(h, 0, 12) != 4095) break;  // a tag after the frames, or garbage
        ++n;
        info.MPEGVersionID = ReadBits(h, 12, 1) ? 1 : 2;
        info.ProfileID = static_cast<uint8_t>(ReadBits(h, 16, 2) + 1);
        info.SampleRate = SampleRates[ReadBits(h, 18, 4)];
        info.Channels = static_cast<int32_t>(ReadBits(h, 23, 3));
        const int64_t frameLength = ReadBits(h, 30, 13);
        info.BitRateTypeID = ReadBits(h, 43, 11) == 2047 ? 2 : 1;
        a += frameLength;
        // A frame shorter than its own header would never end the walk.
        if (frameLength < 7 || info.BitRateTypeID == 1 || n == info.FileSize / 10 ||
            a + info.ID3v2Size >= info.FileSize)
            break;
    }
    info.TotalFrames = static_cast<int32_t>(n);
    if (n > 0) info.BitRate = std::nearbyint(info.SampleRate * (a * 8.0 / 1024 / n));
}

}  // namespace

void AnalyzeAac(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    FindTags(file, info);
    const QByteArray h = file.read(info.ID3v2Size, 64);
    if (h.startsWith("ADIF"))
        info.HeaderTypeID = 1;
    else if (byteAt(h, 0) == 255 && (byteAt(h, 1) & 0xF0) == 0xF0)
        info.HeaderTypeID = 2;
    else
        throw AudioError("Unknown AAC header type");
    if (info.HeaderTypeID == 1)
        readAdif(info, h);
    else
        readAdts(info, file);
    if (info.BitRate > 0)
        info.Duration =
            float(double(info.FileSize - info.ID3v2Size - info.ID3v1Size - info.APEsize) * 8 /
                  info.BitRate);
    // As 16-bit PCM in a WAV file: 1024 samples a frame.
    const double pcmBytes = PcmBytes(int64_t(info.TotalFrames) * 1024, info.Channels, 16);
    info.Ratio = CompressionRatio(info.FileSize, pcmBytes + WavHeaderBytes);
    CheckApeTag(ctx, file);
}
