/*
 * Checks and reads a FLAC stream that may follow an ID3v2 tag. After FindTags, the 42 bytes at the
 * stream start hold the "fLaC" marker, the STREAMINFO header and its body, from which rate,
 * channels, bits and sample count come. Then the metadata blocks are walked header by header until
 * one has the last-block flag; their positions are recorded in Info for the tag writer, and
 * comment and picture blocks are read into the tag slots. Last, the bytes after the metadata must
 * start an audio frame. Every failure is thrown as an AudioError.
 */
#include "audio/flac/flac.h"
#include "audio/toolkit/cover_file.h"
#include "audio/toolkit/stream_arithmetic.h"
#include "audio/toolkit/tag_location.h"
#include "audio/toolkit/vorbis_comments.h"

namespace {

constexpr const char* CorruptBlockSize = "Metadata blocksize is incorrect. The file is corrupt!";

// h starts with the marker (bytes 0-3) and the block header (4-7), so the STREAMINFO body starts
// at byte 8. Sample rate 44100 (0xAC44) is stored as 0x0A, 0xC4, 0x4_; byte 20 = 0x42 gives 2
// channels, and with byte 21 = 0xF0, 16 bits per sample.
void readStreamInfo(FileInfo& info, const QByteArray& h) {
    info.SampleRate = byteAt(h, 18) << 12 | byteAt(h, 19) << 4 | byteAt(h, 20) >> 4;
    info.Channels = ((byteAt(h, 20) >> 1) & 7) + 1;
    info.Bps = ((byteAt(h, 20) & 1) << 4 | byteAt(h, 21) >> 4) + 1;
    // The sample count has 36 bits: the low four of byte 21 and bytes 22 to 25.
    info.Samples = int64_t(byteAt(h, 21) & 15) << 32 | be32(h, 22);
}

QString channelModeText(int channels) {
    switch (channels) {
        case 1: return "Mono";
        case 2: return "Left,right";
        case 3: return "Left,right,center";
        case 4: return "Left,right,back left,back right";
        default: return QString::number(channels) + " channels";
    }
}

// q is the block header's position and length includes that 4-byte header, so the body is at q + 4
// with length - 4 bytes. Only a start position is kept per type, so a repeated block type keeps
// the last one. Type 0 (a second STREAMINFO) and types above 6 are rejected.
void readBlock(AnalysisContext& ctx, ByteSource& file, int type, int64_t q, int64_t length) {
    FileInfo& info = ctx.info;
    switch (type) {
        case 4: {
            info.VorStartPos = q;
            try {
                ReadVorbisComments(ctx, file.readExact(q + 4, length - 4), FieldFamily::Flac);
            } catch (const AudioError& e) {
                throw AudioError("Error reading tags - " + e.text());
            }
            break;
        }
        case 6:
            info.PicStartPos = q;
            try {
                // The picture goes into the cover slots of the same tag record that holds the
                // comments.
                ReadPictureBlock(ctx, file.readExact(q + 4, length - 4), info.Tag.FieldData);
            } catch (const AudioError& e) {
                throw AudioError("Error reading picture - " + e.text());
            }
            break;
        case 2:
            info.AppStartPos = q;
            info.AppLength = static_cast<int32_t>(length);
            break;
        case 3:
            info.SeekStartPos = q;
            info.SeekLength = static_cast<int32_t>(length);
            break;
        case 5:
            info.CueStartPos = q;
            info.CueLength = static_cast<int32_t>(length);
            break;
        case 1: info.PadStartPos = q; break;
        default: throw AudioError("Invalid metadata structure. The file is corrupt!");
    }
}

}  // namespace

void AnalyzeFlac(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    FindTags(file, info);
    // 42 = 4 marker bytes + 4 header bytes + 34 STREAMINFO bytes.
    const QByteArray h = file.read(info.ID3v2Size, 42);
    readStreamInfo(info, h);
    // The parse comes first because the rate and sample count it gives are part of the check.
    if (h.size() < 42 || !h.startsWith("fLaC") || info.SampleRate <= 0 || info.Samples <= 0)
        throw AudioError("Not a valid FLAC-file");
    info.ChannelMode = channelModeText(info.Channels);
    info.Duration = static_cast<float>(PlayingSeconds(info.Samples, info.SampleRate));
    info.Ratio = CompressionRatio(info.FileSize, PcmBytes(info.Samples, info.Channels, info.Bps));

    // The first block after STREAMINFO; the area up to MetaEndPos is what the tag writer replaces.
    info.MetaStartPos = info.ID3v2Size + 42;
    int64_t q = info.MetaStartPos;
    // When STREAMINFO carries the last-block flag, the loop does not run and MetaEndPos equals
    // MetaStartPos.
    bool last = byteAt(h, 4) & 0x80;
    while (!last) {
        const QByteArray header = file.read(q, 4);
        if (header.size() < 4) throw AudioError(CorruptBlockSize);
        last = byteAt(header, 0) & 0x80;
        info.BlockType = byteAt(header, 0) & 127;
        // Header bytes 84 00 00 28 mean a last block of type 4 with a 40-byte body, so length is
        // 44.
        const int64_t length = int64_t(be24(header, 1)) + 4;
        info.BlockLength = static_cast<int32_t>(length);
        // A block must end within the file; the loop always advances by at least 4 bytes.
        if (q + length > info.FileSize) throw AudioError(CorruptBlockSize);
        readBlock(ctx, file, info.BlockType, q, length);
        q += length;
    }
    info.LastBlock = true;
    info.MetaEndPos = q;
    // The audio must start with the bytes 255, 248 (fixed block size), or have a second byte of
    // 249 (variable block size).
    const QByteArray sync = file.read(q, 2);
    const bool fixed = byteAt(sync, 0) == 255 && byteAt(sync, 1) == 248;
    if (sync.size() < 2 || !(fixed || byteAt(sync, 1) == 249)) throw AudioError(CorruptBlockSize);
}
