#include "audio/toolkit/tag_building.h"

#include "audio/audio_file.h"
#include "audio/toolkit/analysis.h"

#include <QFile>
#include <QFileInfo>

bool AnalyzeForSave(TAudioFile& audio, const QString& fileName) {
    audio.Info = FileInfo{};
    const bool readCover = audio.ReadCover;
    audio.ReadCover = readCover || audio.KeepImage;
    const bool analysed = audio.AnalyzeFile(fileName);
    audio.ReadCover = readCover;
    if (analysed) audio.PutPropertiesIntoSlots();
    return analysed;
}

bool SaveFailed(TAudioFile& audio, const QString& message) {
    audio.ErrorMsg = message;
    return false;
}

bool ReadsBack(const TAudioFile& audio, const QString& path, QString& reason) {
    TAudioFile check;
    check.ReadCover = false;
    check.TmpDir = audio.TmpDir;
    if (check.AnalyzeFile(path)) return true;
    reason = "The new file does not read back - " + check.ErrorMsg;
    return false;
}

void AppendLe32(QByteArray& out, uint32_t value) {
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

QString CoverPicture::mime() const {
    const QString type = extension.mid(1).toLower();
    return "image/" + (type == "jpg" ? QStringLiteral("jpeg") : type);
}

CoverPicture ReadCoverPicture(const TagSlots& fields) {
    const QString path = fields[SlotImageFile];
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw AudioError(file.errorString());
    CoverPicture cover{true, file.readAll(),
                       info.suffix().isEmpty() ? QString() : "." + info.suffix()};
    if (file.error() != QFileDevice::NoError) throw AudioError(file.errorString());
    return cover;
}

QByteArray PictureStructure(const CoverPicture& cover) {
    const QByteArray mime = cover.mime().toUtf8();
    QByteArray out;
    out.reserve(32 + mime.size() + cover.data.size());
    AppendBe32(out, 3);  // front cover
    AppendBe32(out, uint32_t(mime.size()));
    out += mime;
    for (int i = 0; i < 5; ++i) AppendBe32(out, 0);  // description, width, height, depth, colours
    AppendBe32(out, uint32_t(cover.data.size()));
    out += cover.data;
    return out;
}
