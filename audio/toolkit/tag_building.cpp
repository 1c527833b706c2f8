/*
 * Holds the steps every tag save shares. AnalyzeForSave starts a save by reading the picture to
 * write and analysing the file again. CommitChecked ends it by reading the new file back before it
 * replaces the old one. The byte helpers and PictureStructure assemble tag data. Failures set the
 * audio file's ErrorMsg through SaveFailed and return false.
 */
#include "audio/toolkit/tag_building.h"

#include "audio/audio_file.h"
#include "audio/formats.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/file_replacement.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Recognises a picture by its leading signature bytes, so a file with the wrong extension still
// gets its real type; empty when nothing matches.
QString mimeFromBytes(const QByteArray& data) {
    if (data.startsWith("\xFF\xD8\xFF")) return "image/jpeg";
    if (data.startsWith("\x89PNG")) return "image/png";
    if (data.startsWith("GIF8")) return "image/gif";
    if (data.startsWith("BM")) return "image/bmp";
    return {};
}

// The picture in the file at path; none when path names no file. False with ErrorMsg set
// when the file is there but cannot be read.
bool readPicture(TAudioFile& audio, const QString& path, std::optional<CoverPicture>& picture) {
    const QFileInfo info(path);
    // No path, or a path that is not a regular file, means no picture rather than an error.
    if (path.isEmpty() || !info.isFile()) return true;
    QFile file(path);
    CoverPicture cover{{}, info.suffix().isEmpty() ? QString() : "." + info.suffix()};
    if (file.open(QIODevice::ReadOnly)) cover.data = file.readAll();
    // An empty read also counts as a failure; it is reported as an empty file when Qt saw no
    // error.
    if (file.error() != QFileDevice::NoError || cover.data.isEmpty()) {
        const QString reason = file.error() == QFileDevice::NoError
                                   ? QStringLiteral("the file is empty")
                                   : file.errorString();
        return SaveFailed(audio, "Error adding picture - " + path + ": " + reason);
    }
    picture = std::move(cover);
    return true;
}

}  // namespace

QString CoverPicture::mime() const {
    const QString fromBytes = mimeFromBytes(data);
    if (!fromBytes.isEmpty()) return fromBytes;
    // Extension fallback: ".JPG" becomes "jpg" and then "image/jpeg", ".png" gives "image/png",
    // and no extension gives an empty type.
    const QString type = extension.mid(1).toLower();
    return type.isEmpty() ? QString() : "image/" + (type == "jpg" ? QStringLiteral("jpeg") : type);
}

bool SaveFailed(TAudioFile& audio, const QString& message) {
    audio.ErrorMsg = message;
    return false;
}

bool AnalyzeForSave(TAudioFile& audio, const QString& fileName, CoverChange& cover) {
    cover = {};
    // The file's own cover is kept only when no replacement picture is named.
    cover.keep = audio.KeepImage && audio.ImageFn.trimmed().isEmpty();
    if (!readPicture(audio, audio.ImageFn.trimmed(), cover.picture)) return false;
    const bool readCover = audio.ReadCover;
    // Cover reading is switched on just for this analysis so the file's own picture is extracted.
    // The caller's setting is restored whether or not the analysis succeeds.
    audio.ReadCover = readCover || cover.keep;
    const bool analysed = audio.AnalyzeFile(fileName);
    audio.ReadCover = readCover;
    if (!analysed) return false;
    audio.PutPropertiesIntoSlots();
    if (!cover.keep) return true;
    const TagSlots& fields = FormatOf(audio.AudioTyp).slotsIn(audio.Info);
    // The analysis has just written the cover to the file the image slot names, and reading it
    // gives the picture to write back. When no cover was extracted, picture stays empty.
    return readPicture(audio, fields[SlotImageFile], cover.picture);
}

bool CommitChecked(TAudioFile& audio, FileReplacement& replacement, const QString& prefix) {
    TAudioFile check;
    // The check only has to parse the new file; its cover is not needed.
    check.ReadCover = false;
    check.TmpDir = audio.TmpDir;
    if (!check.AnalyzeFile(replacement.path()))
        return SaveFailed(audio, prefix + "The new file does not read back - " + check.ErrorMsg);
    if (!replacement.commit()) return SaveFailed(audio, prefix + replacement.error());
    return true;
}

void AppendLe32(QByteArray& out, uint32_t value) {
    // Least significant byte first: 0x01020304 becomes 04 03 02 01.
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    out.append(bytes, 4);
}

void AppendBe32(QByteArray& out, uint32_t value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void AppendBe24(QByteArray& out, uint32_t value) {
    const char bytes[3] = {char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 3);
}

QByteArray PictureStructure(const CoverPicture& cover) {
    const QByteArray mime = cover.mime().toUtf8();
    QByteArray out;
    // The 32 bytes are the eight 4-byte numbers written below. For "image/png" and a 1000-byte
    // picture the result is 32 + 9 + 1000 = 1041 bytes.
    out.reserve(32 + mime.size() + cover.data.size());
    AppendBe32(out, 3);  // front cover
    AppendBe32(out, uint32_t(mime.size()));
    out += mime;
    for (int i = 0; i < 5; ++i) AppendBe32(out, 0);  // description, width, height, depth, colours
    AppendBe32(out, uint32_t(cover.data.size()));
    out += cover.data;
    return out;
}
