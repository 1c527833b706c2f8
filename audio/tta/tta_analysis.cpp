/*
 * Reads a True Audio file's stream header, which follows any ID3v2 tag, and fills the record's
 * audio properties, then reads the ID3v2 tag. A short header, a missing "TTA1" or a playing time
 * that rounds to 0 seconds throws AudioError.
 */
#include "audio/id3v2/id3v2_reader.h"
#include "audio/toolkit/stream_arithmetic.h"
#include "audio/toolkit/tag_location.h"
#include "audio/tta/tta.h"

#include <cmath>

void AnalyzeTta(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    info.FileSize = file.size();
    FindId3v1(file, info);
    FindId3v2(file, info);
    // ID3v2Size is 0 when there is no tag, so the header is then read from offset 0.
    const QByteArray h = file.read(info.ID3v2Size, 18);
    if (h.size() < 18 || !h.startsWith("TTA1")) throw AudioError("Not a valid TTA-file");
    info.Channels = le16(h, 6);
    info.ChannelMode = ChannelCountText(info.Channels);
    info.Bps = le16(h, 8);
    info.SampleRate = static_cast<int32_t>(le32(h, 10));
    info.Samples = le32(h, 14);
    info.Version = "AudioFormat " + QString::number(le16(h, 4));
    const double seconds = PlayingSeconds(info.Samples, info.SampleRate);
    info.Duration = float(seconds);
    info.Ratio = CompressionRatio(info.FileSize, PcmBytes(info.Samples, info.Channels, info.Bps));
    const int64_t wholeSeconds = std::llround(std::nearbyint(seconds));
    if (wholeSeconds == 0) throw AudioError("Not a valid TTA-file: its playing time is 0 seconds");
    // Example: 1,000,000 bytes after the tag and 10 s give 1,000,000 × 8 / 1000 / 10 = 800 kbit/s.
    // The integer division drops fractions, and the zero check above guards it.
    info.BitRate = double((info.FileSize - info.ID3v2Size) * 8 / 1000 / wholeSeconds);
    if (info.ID3v2exist && !ReadId3v2Tags(ctx, file)) throw AudioError(ctx.note);
}
