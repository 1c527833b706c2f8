/*
 * Reads the first block header of a WavPack version 4 file for its audio properties. The sample
 * count comes from that header, or, when the header holds 0xFFFFFFFF, from walking every block.
 * The tags are located first, because the bit rate leaves out the APE tag's size. The mode text
 * comes from a scan of the bytes after the header, and CheckApeTag runs last on the same source.
 */
#include "audio/ape/ape.h"
#include "audio/toolkit/stream_arithmetic.h"
#include "audio/toolkit/tag_location.h"
#include "audio/wavpack/wavpack.h"

#include <array>

namespace {

// Indexed by a five-bit rate field of the block flags; index 9 gives 44100.
constexpr std::array<int32_t, 15> SampleRates = {6000,  8000,  9600,  11025, 12000,
                                                 16000, 22050, 24000, 32000, 44100,
                                                 48000, 64000, 88200, 96000, 192000};

// The compression mode: a metadata pair 101, 2 in the first 4 kB after the block header,
// whose next byte names the mode.
QString modeText(const QByteArray& block) {
    // The bound keeps i + 2 inside the block, and the scan tries at most 4094 starting positions.
    for (qsizetype i = 0; i + 2 < block.size() && i < 4094; ++i) {
        if (byteAt(block, i) != 101 || byteAt(block, i + 1) != 2) continue;
        switch (byteAt(block, i + 2)) {
            case 8: return " (High)";
            case 0: return " (Normal)";
            case 2: return " (Fast)";
            case 6: return " (Very fast)";
            // An unlisted mode byte ends the search with no text instead of looking further.
            default: return {};
        }
    }
    return {};
}

// The sample count of a file written without one: the sum over all blocks.
int64_t countSamples(ByteSource& file) {
    int64_t samples = 0;
    // Each block's size field at offset 4 leaves out the first 8 bytes, hence the + 8. The walk
    // stops at the first short read or missing "wvpk".
    for (int64_t pos = 0;;) {
        const QByteArray h = file.read(pos, 32);
        if (h.size() < 32 || !h.startsWith("wvpk")) return samples;
        if (le32(h, 24) & 0x800) samples += le32(h, 20);  // first block of its samples
        pos += int64_t(le32(h, 4)) + 8;
    }
}

}  // namespace

void AnalyzeWavPack(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    info.FileSize = file.size();
    FindId3v1(file, info);
    FindApeTag(file, info);
    const QByteArray h = file.read(0, 32);
    if (h.size() < 32 || !h.startsWith("wvpk")) throw AudioError("Not a WavPack version 4 file");
    info.VersionB = byteAt(h, 9);
    info.SubVersion = byteAt(h, 8);
    const uint32_t totalSamples = le32(h, 12);
    const uint32_t flags = le32(h, 24);
    info.Channels = (flags & 4) ? 1 : 2;
    info.ChannelMode = info.Channels == 1 ? "Mono" : "Stereo";
    // Example: flags & 3 == 1 gives (1 + 1) × 8 = 16 bits.
    info.Bits = ((flags & 3) + 1) * 8;
    info.Samples = totalSamples == 0xFFFFFFFF ? countSamples(file) : totalSamples;
    info.BlockSamples = le32(h, 20);
    const uint32_t rateIndex = (flags >> 23) & 31;
    // Bits 23 to 27 choose the rate, and an index of 15 or more falls back to 44100.
    info.SampleRate = rateIndex < SampleRates.size() ? SampleRates[rateIndex] : 44100;
    if (flags & 0x80000000u) info.SampleRate *= 4;  // DSD: the usual DSD64 multiplier
    info.Encoder = (flags & 8) ? "Hybrid lossy" : "Lossless";
    // The ratio compares the file's size against the PCM data plus WavHeaderBytes.
    const double pcmBytes = PcmBytes(info.Samples, info.Channels, info.Bits) + WavHeaderBytes;
    info.Ratio = CompressionRatio(info.FileSize, pcmBytes);
    const double seconds = PlayingSeconds(info.Samples, info.SampleRate);
    info.Duration = float(seconds);
    // A zero duration leaves BitRate untouched, and the APE tag's bytes are left out of the rate.
    if (info.Duration > 0) info.BitRate = KbitRate(double(info.FileSize - info.APEsize), seconds);
    // The scan starts at offset 32, just past the 32-byte block header.
    info.Encoder += modeText(file.read(32, 4096));
    CheckApeTag(ctx, file);
}
