#include "audio/audio_file.h"
#include "audio/ogg/ogg.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/byte_source.h"
#include "audio/toolkit/file_rebuild.h"
#include "audio/toolkit/tag_building.h"
#include "audio/toolkit/tag_fields.h"

#include <array>
#include <vector>

// Ogg Vorbis tags: the comment header, the second packet of the stream, starts the second
// page and shares its pages with the setup header, the third packet. These header pages are
// laid out anew for the new comment header, with their lacing values and checksums; the
// audio pages after them are copied as they are, or, when the header pages changed in number,
// with their page numbers moved and their checksums made anew.

namespace {

constexpr int PageHeaderSize = 27;
constexpr qsizetype MaxPacket = 65307;
constexpr size_t MaxLacingValues = 255;
const QByteArray PictureKey = QByteArrayLiteral("METADATA_BLOCK_PICTURE=");

// CRC-32 of Ogg pages: polynomial 04C11DB7, initial value 0, not reflected, no final XOR.
uint32_t oggCrc(uint32_t crc, const QByteArray& data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    for (const char c : data) crc = (crc << 8) ^ table[((crc >> 24) ^ uint8_t(c)) & 0xFF];
    return crc;
}

void appendComment(QByteArray& out, const QByteArray& text) {
    AppendLe32(out, uint32_t(text.size()));
    out += text;
}

// The front cover as peers read it: the picture structure in base64.
QByteArray pictureComment(const std::optional<CoverPicture>& cover) {
    return cover ? PictureKey + PictureStructure(*cover).toBase64() : QByteArray();
}

// The comment header without its framing byte: packet type and "vorbis", vendor, count,
// the known fields in slot order, the cover.
QByteArray commentPacket(const FileInfo& info, const std::optional<CoverPicture>& cover) {
    const TagSlots& fields = info.Tag.FieldData;
    QByteArray comments;
    uint32_t count = 0;
    for (int slot = SlotTitle; slot <= SlotAlbumPeak; ++slot) {
        if (fields[slot].isEmpty()) continue;
        appendComment(
            comments,
            (FieldNameForSlot(FieldFamily::OggVorbis, slot) + ("=" + fields[slot])).toUtf8());
        ++count;
    }
    const QByteArray picture = pictureComment(cover);
    if (!picture.isEmpty()) {
        appendComment(comments, picture);
        ++count;
    }
    const QByteArray vendor = fields[SlotVendor].isEmpty()
                                  ? QByteArray("Xiph.Org libVorbis I 20070622")
                                  : fields[SlotVendor].toUtf8();
    QByteArray packet(info.Tag.ID.data(), 7);
    AppendLe32(packet, uint32_t(vendor.size()));
    packet += vendor;
    AppendLe32(packet, count);
    return packet + comments;
}

// The comment and setup headers as they stand, and the pages they fill: from the second page
// to the page where the setup header ends, after which the audio begins on a page of its own.
struct HeaderPackets {
    QByteArray commentTail;  // what followed the comments in the old packet: the framing byte
    QByteArray setup;
    QByteArray secondPage;  // the old second page's fixed header fields
    int64_t end = 0;
    int pageCount = 0;
};

HeaderPackets readHeaderPackets(const FileInfo& info, ByteSource& file) {
    HeaderPackets h;
    QByteArray packets[2];
    int64_t tagEnd = -1;  // where the comments end inside the old packet
    int current = 0;
    int64_t pos = info.SPagePos;
    while (current < 2) {
        const QByteArray head = file.read(pos, PageHeaderSize + 255);
        if (head.size() < PageHeaderSize || !head.startsWith("OggS"))
            throw AudioError("Invalid OGG_PAGE_ID");
        if (h.pageCount++ == 0) h.secondPage = head.left(PageHeaderSize);
        const int segments = byteAt(head, 26);
        int64_t dataPos = pos + PageHeaderSize + segments;
        for (int i = 0; i < segments; ++i) {
            if (current == 2) throw AudioError("The setup header shares its page with audio");
            const int lacing = byteAt(head, PageHeaderSize + i);
            if (current == 0 && tagEnd < 0 && info.TagEndPos < dataPos + lacing)
                tagEnd = packets[0].size() + std::max<int64_t>(0, info.TagEndPos - dataPos);
            packets[current] += file.readExact(dataPos, lacing);
            dataPos += lacing;
            if (lacing < 255) ++current;
        }
        pos = dataPos;
    }
    h.commentTail = tagEnd < 0 ? QByteArray() : packets[0].mid(tagEnd);
    h.setup = packets[1];
    h.end = pos;
    return h;
}

void appendLacing(std::vector<uint8_t>& lacing, qsizetype packetSize) {
    lacing.insert(lacing.end(), size_t(packetSize / 255), uint8_t(255));
    lacing.push_back(uint8_t(packetSize % 255));
}

void setChecksum(QByteArray& page) {
    page.replace(22, 4, QByteArray(4, '\0'));
    QByteArray crc;
    AppendLe32(crc, oggCrc(0, page));
    page.replace(22, 4, crc);
}

// The new comment header and the old setup header laid out on as many pages as they need.
QByteArray headerPages(const HeaderPackets& old, const QByteArray& comment, int& pageCount) {
    std::vector<uint8_t> lacing;
    appendLacing(lacing, comment.size());
    appendLacing(lacing, old.setup.size());
    const QByteArray data = comment + old.setup;
    QByteArray pages;
    qsizetype dataPos = 0;
    bool continued = false;
    pageCount = 0;
    for (size_t first = 0; first < lacing.size(); first += MaxLacingValues, ++pageCount) {
        const size_t count = std::min<size_t>(MaxLacingValues, lacing.size() - first);
        QByteArray page = old.secondPage;
        page[5] = char(continued ? 1 : 0);
        bool packetEnds = false;
        qsizetype bodySize = 0;
        for (size_t i = first; i < first + count; ++i) {
            packetEnds = packetEnds || lacing[i] < 255;
            bodySize += lacing[i];
        }
        // Header pages have granule position 0; a page on which no packet ends has -1.
        page.replace(6, 8, QByteArray(8, packetEnds ? '\0' : char(0xFF)));
        QByteArray number;
        AppendLe32(number, uint32_t(1 + pageCount));
        page.replace(18, 4, number);
        page[26] = char(count);
        page.append(reinterpret_cast<const char*>(lacing.data() + first), qsizetype(count));
        page += data.mid(dataPos, bodySize);
        dataPos += bodySize;
        continued = lacing[first + count - 1] == 255;
        setChecksum(page);
        pages += page;
    }
    return pages;
}

// The page at pos with its sequence number moved by shift; nothing when the header pages kept
// their number, or at the end of the stream's pages: at the end of the file, at a page of
// another stream or of a later chained stream, or at what is no page.
std::optional<QByteArray> renumberedPage(ByteSource& file, int64_t pos, int shift,
                                         const QByteArray& serial) {
    if (shift == 0 || pos >= file.size()) return std::nullopt;
    const QByteArray head = file.read(pos, PageHeaderSize + 255);
    if (head.size() < PageHeaderSize || !head.startsWith("OggS") || (byteAt(head, 5) & 2) ||
        head.mid(14, 4) != serial)
        return std::nullopt;
    const int segments = byteAt(head, 26);
    int64_t body = 0;
    for (int i = 0; i < segments; ++i) body += byteAt(head, PageHeaderSize + i);
    QByteArray page = file.readExact(pos, PageHeaderSize + segments + body);
    QByteArray number;
    AppendLe32(number, le32(page, 18) + uint32_t(shift));
    page.replace(18, 4, number);
    setChecksum(page);
    return page;
}

// The new file: the first page, the new header pages, then the stream's audio pages
// renumbered one by one as long as the header pages changed in number, and the rest as it is.
bool rebuildFile(TAudioFile& audio, const QString& fileName, ByteSource& file,
                 const HeaderPackets& old, const QByteArray& pages, int pageCount) {
    const int shift = pageCount - old.pageCount;
    const QByteArray serial = old.secondPage.mid(14, 4);
    int64_t pos = old.end;
    bool restGiven = false;
    const MorePieces audioPages = [&]() -> std::optional<FilePiece> {
        if (restGiven) return std::nullopt;
        if (std::optional<QByteArray> page = renumberedPage(file, pos, shift, serial)) {
            pos += page->size();
            return *page;
        }
        restGiven = true;
        return SourceRange{pos, file.size() - pos};
    };
    return RebuildFile(audio, fileName, "Rebuilding file - ",
                       {SourceRange{0, audio.Info.SPagePos}, pages}, audioPages);
}

}  // namespace

bool SaveOggVorbisTag(TAudioFile& audio, const QString& fileName) {
    CoverChange cover;
    if (!AnalyzeForSave(audio, fileName, cover)) return false;
    try {
        const QByteArray packet = commentPacket(audio.Info, cover.picture);
        if (packet.size() > MaxPacket) return SaveFailed(audio, "Building tag - Tagsize > 65307");
        ByteSource file(fileName);
        const HeaderPackets old = readHeaderPackets(audio.Info, file);
        int pageCount = 0;
        const QByteArray pages = headerPages(old, packet + old.commentTail, pageCount);
        return rebuildFile(audio, fileName, file, old, pages, pageCount);
    } catch (const AudioError& e) {
        return SaveFailed(audio, e.text());
    }
}

// All tag texts written empty (the vendor becomes the default one): the gain texts and, with
// KeepImage, the cover stay.
bool RemoveOggVorbisTag(TAudioFile& audio, const QString& fileName) {
    audio.ClearProperties();
    return SaveOggVorbisTag(audio, fileName);
}
