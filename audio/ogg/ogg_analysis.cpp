/*
 * Reads an Ogg Vorbis file by hand: the first page and the identification header after it give
 * channels, rate and bit rates, the comment packet, which may span pages, gives the tag and its
 * place in the file, and the last page's granule position gives the sample count. readPacket and
 * fileOffsetOf work together so that offsets inside the reassembled packet map back to file
 * offsets for TagStartPos and TagEndPos. The duration comes from the sample count, or from the
 * nominal bit rate when no last page is found.
 */
#include "audio/ogg/ogg.h"
#include "audio/toolkit/stream_arithmetic.h"
#include "audio/toolkit/tag_location.h"
#include "audio/toolkit/vorbis_comments.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int PageHeaderSize = 27;

// Fields are little-endian at their fixed Ogg page offsets; one lacing value per segment follows
// the 27-byte header.
OggHeader parsePageHeader(const QByteArray& b) {
    OggHeader page;
    std::memcpy(page.ID.data(), b.constData(), std::min<qsizetype>(4, b.size()));
    page.StreamVersion = byteAt(b, 4);
    page.TypeFlag = byteAt(b, 5);
    page.AbsolutePosition = static_cast<int64_t>(le64(b, 6));
    page.Serial = le32(b, 14);
    page.PageNumber = le32(b, 18);
    page.Checksum = le32(b, 22);
    page.Segments = byteAt(b, 26);
    for (int i = 0; i < page.Segments; ++i) page.LacingValues[i] = byteAt(b, PageHeaderSize + i);
    return page;
}

bool isPage(const OggHeader& page) { return std::memcmp(page.ID.data(), "OggS", 4) == 0; }

// A stretch of packet bytes and where it lies in the file.
struct Piece {
    int64_t packetOffset, fileOffset, length;
};

// Collects the packet that starts at the first segment of the page at pagePos, following
// it over as many pages as it spans. The pieces map packet offsets back to the file.
QByteArray readPacket(ByteSource& file, int64_t pagePos, OggHeader& firstPage,
                      std::vector<Piece>& pieces) {
    QByteArray packet;
    for (bool first = true;; first = false) {
        // 27 + 255 bytes hold a header with the most lacing values a page can have.
        const OggHeader page = parsePageHeader(file.read(pagePos, PageHeaderSize + 255));
        if (!isPage(page)) throw AudioError("Invalid OGG_PAGE_ID");
        if (first) firstPage = page;
        int64_t dataPos = pagePos + PageHeaderSize + page.Segments;
        int64_t length = 0;
        bool ended = false;
        // A lacing value below 255 ends the packet; a run of 255s means it goes on, onto the next
        // page when it reaches this page's last segment.
        for (int i = 0; i < page.Segments && !ended; ++i) {
            length += page.LacingValues[i];
            ended = page.LacingValues[i] < 255;
        }
        // Each piece records where this page's share starts in the packet and in the file.
        pieces.push_back({packet.size(), dataPos, length});
        packet += file.readExact(dataPos, length);
        if (ended) return packet;
        int64_t pageData = 0;
        // The next page starts after all of this page's data, not only after the packet's part.
        for (int i = 0; i < page.Segments; ++i) pageData += page.LacingValues[i];
        pagePos = dataPos + pageData;
    }
}

// Finds the piece holding the offset and shifts it into the file: with pieces {0, 1000, 4000} and
// {4000, 5100, 300}, offset 4100 maps to 5200, and an offset past every piece maps to just after
// the last.
int64_t fileOffsetOf(const std::vector<Piece>& pieces, int64_t packetOffset) {
    for (const Piece& p : pieces)
        if (packetOffset < p.packetOffset + p.length)
            return p.fileOffset + packetOffset - p.packetOffset;
    return pieces.back().fileOffset + pieces.back().length;
}

// The granule position of the last page found in about the last 12 kB, or 0.
int64_t lastGranule(ByteSource& file, FileInfo& info) {
    // 50 × 241 + 10 = 12060 bytes, or the whole file when it is shorter.
    const int64_t from = std::max<int64_t>(0, file.size() - 50 * 241 - 10);
    const QByteArray tail = file.read(from, file.size() - from);
    // The last "OggS" that starts at least 10 bytes before the end.
    const qsizetype at =
        tail.left(std::max<qsizetype>(0, tail.size() - 10 + 4)).lastIndexOf("OggS");
    // When no page is found, LPage is left as it was and the count is 0.
    if (at < 0) return 0;
    info.LPage = parsePageHeader(file.read(from + at, PageHeaderSize + 255));
    // A negative granule, such as -1 on a page where no packet ends, reads as 0.
    return std::max<int64_t>(0, info.LPage.AbsolutePosition);
}

}  // namespace

void AnalyzeOggVorbis(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    info.FileSize = file.size();
    FindId3v2(file, info);
    FindId3v1(file, info);
    info.FPage = parsePageHeader(file.read(info.ID3v2Size, PageHeaderSize + 255));
    if (!isPage(info.FPage)) throw AudioError("Invalid OGG_PAGE_ID");
    // The identification packet is read whole from the first page's data, right after its lacing
    // values: type 1 and "vorbis", channels at 11, rate at 12 and the three bit rates at 16, 20
    // and 24.
    const QByteArray id = file.read(info.ID3v2Size + info.FPage.Segments + PageHeaderSize, 30);
    if (id.size() < 30 || byteAt(id, 0) != 1 || id.mid(1, 6) != "vorbis")
        throw AudioError("Invalid VORBIS_PARAMETER_ID");
    const int channels = byteAt(id, 11);
    const uint32_t sampleRate = le32(id, 12);
    // Bit rates are signed 32-bit fields, so they are sign-extended first.
    const int64_t maximum = static_cast<int32_t>(le32(id, 16));
    const int64_t nominal = static_cast<int32_t>(le32(id, 20));
    const int64_t minimum = static_cast<int32_t>(le32(id, 24));

    // The second page is expected right after the 30-byte identification packet.
    info.SPagePos = info.ID3v2Size + info.FPage.Segments + PageHeaderSize + 30;
    std::vector<Piece> pieces;
    const QByteArray packet = readPacket(file, info.SPagePos, info.SPage, pieces);
    if (packet.size() < 7 || byteAt(packet, 0) != 3 || packet.mid(1, 6) != "vorbis")
        throw AudioError("Invalid Vorbis comment header");
    std::memcpy(info.Tag.ID.data(), packet.constData(), 7);
    // TagStartPos points past the packet type and "vorbis"; TagEndPos is the byte after the last
    // one ReadVorbisComments used, both mapped through the pieces.
    info.TagStartPos = fileOffsetOf(pieces, 7);
    const int64_t end = 7 + ReadVorbisComments(ctx, packet.mid(7), FieldFamily::OggVorbis);
    info.TagEndPos = fileOffsetOf(pieces, end);

    info.Samples = lastGranule(file, info);
    info.Channels = channels;
    info.ChannelModeID = static_cast<uint8_t>(channels);
    info.ChannelMode = ChannelCountText(channels);
    info.SampleRate = static_cast<int32_t>(std::min<uint32_t>(sampleRate, INT32_MAX));
    // Rounded to whole kbit/s: 128000 gives 128.
    info.BitRateNominal = static_cast<int32_t>(std::lround(nominal / 1000.0));
    const double audioBytes = double(info.FileSize - info.TagEndPos);
    if (info.Samples > 0)
        info.Duration = float(PlayingSeconds(info.Samples, info.SampleRate));
    else if (info.BitRateNominal > 0 && channels > 0)
        info.Duration = float(audioBytes / info.BitRateNominal / channels / 125 * 2);
    // The stream counts as constant only when all three bit rates are equal; then the nominal rate
    // is shown, otherwise the rate is measured from the bytes after the tag over the duration.
    info.BitRateVBR = !(nominal == maximum && nominal == minimum);
    if (info.Duration > 0)
        info.BitRate =
            info.BitRateVBR ? KbitRate(audioBytes, info.Duration) : double(nominal / 1000);
}
