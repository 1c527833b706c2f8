#include "audio/audio_file.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/byte_source.h"
#include "audio/toolkit/file_replacement.h"
#include "audio/toolkit/tag_building.h"
#include "audio/toolkit/tag_fields.h"
#include "audio/toolkit/tag_writers.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>

// Ogg Vorbis tags: the comment header, the second packet of the stream, starts the second
// page. The new packet takes the old one's place on that page with new lacing values and a
// new checksum; the setup header that shares the page and every later page stay as they
// are, so no page is renumbered.

namespace {

constexpr int PageHeaderSize = 27;
constexpr qsizetype MaxPacket = 65307;
constexpr int MaxLacingValues = 255;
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
QByteArray pictureComment(const TagSlots& fields) {
    try {
        const CoverPicture cover = ReadCoverPicture(fields);
        return cover.present ? PictureKey + PictureStructure(cover).toBase64() : QByteArray();
    } catch (const AudioError& e) {
        throw AudioError("Building picture - " + e.text());
    }
}

// The comment header without its framing byte: packet type and "vorbis", vendor, count,
// the known fields in slot order, the cover.
QByteArray commentPacket(const FileInfo& info) {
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
    const QByteArray picture = pictureComment(fields);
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

// The second page's new header (with its checksum) for the new packet.
QByteArray newPageHeader(const FileInfo& info, ByteSource& file, const QByteArray& packet) {
    const OggHeader& page = info.SPage;
    const int s = page.Segments;
    int k = 0;  // lacing values of the old comment header
    int64_t oldPacket = 0, pageBody = 0;
    while (k < s && page.LacingValues[k] == 255) oldPacket += page.LacingValues[k++];
    if (k == s) throw AudioError("Building tag - The comment header spans more than one page");
    oldPacket += page.LacingValues[k++];
    for (int i = 0; i < s; ++i) pageBody += page.LacingValues[i];
    const int64_t bodyStart = info.SPagePos + PageHeaderSize + s;
    // What followed the comments in the old packet (the framing byte) stays.
    const int64_t n = packet.size() + bodyStart + oldPacket - info.TagEndPos;
    const int64_t values = n / 255 + 1 + (s - k);
    if (values > MaxLacingValues)
        throw AudioError("Building tag - The comment header needs " + QString::number(values) +
                         " lacing values; one page holds 255");

    QByteArray header = file.readExact(info.SPagePos, PageHeaderSize);
    header[26] = char(values);
    header.replace(22, 4, QByteArray(4, '\0'));
    header += QByteArray(n / 255, char(255));
    header += char(n % 255);
    header.append(reinterpret_cast<const char*>(page.LacingValues.data()) + k, s - k);
    const QByteArray rest = file.readExact(info.TagEndPos, bodyStart + pageBody - info.TagEndPos);
    const uint32_t crc = oggCrc(oggCrc(oggCrc(0, header), packet), rest);
    QByteArray crcBytes;
    AppendLe32(crcBytes, crc);
    return header.replace(22, 4, crcBytes);
}

bool rebuildFile(TAudioFile& audio, const QString& fileName, const QByteArray& pageHeader,
                 const QByteArray& packet) {
    auto failed = [&](const QString& why) { return SaveFailed(audio, "Rebuilding file - " + why); };
    const FileInfo& info = audio.Info;
    FileReplacement replacement(fileName);
    if (!replacement.create()) return failed(replacement.error());
    const int source = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return failed(QString::fromLocal8Bit(std::strerror(errno)));
    const int out = replacement.fd();
    const bool written = CopyRange(source, 0, info.SPagePos, out) &&
                         WriteAll(out, pageHeader.constData(), pageHeader.size()) &&
                         WriteAll(out, packet.constData(), packet.size()) &&
                         CopyRange(source, info.TagEndPos, info.FileSize - info.TagEndPos, out);
    const int writeError = errno;
    ::close(source);
    if (!written) return failed(QString::fromLocal8Bit(std::strerror(writeError)));
    QString reason;
    if (!ReadsBack(audio, replacement.path(), reason)) return failed(reason);
    if (!replacement.commit()) return failed(replacement.error());
    return true;
}

}  // namespace

bool SaveOggVorbisTag(TAudioFile& audio, const QString& fileName) {
    if (!AnalyzeForSave(audio, fileName)) return false;
    try {
        const QByteArray packet = commentPacket(audio.Info);
        if (packet.size() > MaxPacket) return SaveFailed(audio, "Building tag - Tagsize > 65307");
        ByteSource file(fileName);
        const QByteArray pageHeader = newPageHeader(audio.Info, file, packet);
        return rebuildFile(audio, fileName, pageHeader, packet);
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
