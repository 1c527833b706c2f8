/*
 * Reads a Monkey's Audio stream's facts from the header after any ID3v2 tag, works out blocks,
 * duration and bit rate from them, then reads the APE tag.
 */
#include "audio/ape/ape.h"
#include "audio/toolkit/tag_location.h"

// Monkey's Audio: the "MAC " header in its descriptor layout (versions above 3.979) or the
// old layout.
void AnalyzeMonkey(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    FindTags(file, info);
    const QByteArray h = file.read(info.ID3v2Size, 76);
    if (!h.startsWith("MAC ")) throw AudioError("File doesn't contain a valid header");
    const uint16_t version = le16(h, 4);
    if (version > 3979) {
        // The descriptor layout needs all 76 bytes, the old one 32.
        if (h.size() < 76) throw AudioError("File doesn't contain a valid header");
        info.VersionID = version;
        info.CompressionLevel = le16(h, 52);
        info.Flags = le16(h, 54);
        info.BlocksPerFrame = le32(h, 56);
        info.FinalFrameBlocks = le32(h, 60);
        info.TotalFrames = le32(h, 64);
        info.Channels = le16(h, 70);
        info.SampleRate = le32(h, 72);
    } else {
        if (h.size() < 32) throw AudioError("File doesn't contain a valid header");
        info.VersionID = version;
        info.CompressionLevel = le16(h, 6);
        info.Flags = le16(h, 8);
        info.Channels = le16(h, 10);
        info.SampleRate = le32(h, 12);
        info.TotalFrames = le32(h, 24);
        info.FinalFrameBlocks = le32(h, 28);
        if (version >= 3950)
            info.BlocksPerFrame = 294912;
        else if (version >= 3900 || (version >= 3800 && info.CompressionLevel == 4000))
            info.BlocksPerFrame = 73728;
        else
            info.BlocksPerFrame = 9216;
    }
    // Read unsigned, then the last frame's blocks plus the full frames: 10 frames of 73728 ending
    // with 1000 give 664552 blocks, 15.07 s at 44100 Hz.
    const int64_t frames = static_cast<uint32_t>(info.TotalFrames);
    info.TotalBlocks =
        frames > 0 ? static_cast<long double>(static_cast<uint32_t>(info.FinalFrameBlocks)) +
                         static_cast<long double>(static_cast<uint32_t>(info.BlocksPerFrame)) *
                             (frames - 1)
                   : 0;
    // A zero sample rate or zero frames leave duration, bit rate and ratio at zero.
    info.Duration =
        info.SampleRate > 0 ? static_cast<float>(info.TotalBlocks / info.SampleRate) : 0;
    info.Bps = 16;
    // In kbit/s: a 1,500,000-byte file of 15.07 s gives about 796, and the ratio 796/1411×100
    // about 56.
    info.AvgBitRate = info.Duration > 0 ? info.FileSize * 8.0L / (info.Duration * 1000.0L) : 0;
    info.Ratio = static_cast<double>(info.AvgBitRate / 1411 * 100);
    CheckApeTag(ctx, file);
}
