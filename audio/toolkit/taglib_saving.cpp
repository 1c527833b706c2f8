#include "audio/toolkit/taglib_saving.h"

#include "audio/audio_file.h"
#include "audio/toolkit/checked_file_stream.h"
#include "audio/toolkit/file_replacement.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString mimeFromBytes(const QByteArray& data) {
    if (data.startsWith("\xFF\xD8\xFF")) return "image/jpeg";
    if (data.startsWith("\x89PNG")) return "image/png";
    if (data.startsWith("GIF8")) return "image/gif";
    if (data.startsWith("BM")) return "image/bmp";
    return {};
}

QString mimeFromExtension(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    return ext.isEmpty() ? QString() : "image/" + ext;
}

}  // namespace

bool SaveFailed(TAudioFile& audio, const QString& message) {
    audio.ErrorMsg = message;
    return false;
}

bool CommitChecked(TAudioFile& audio, FileReplacement& replacement) {
    TAudioFile check;
    check.ReadCover = false;
    if (!check.AnalyzeFile(replacement.path()))
        return SaveFailed(audio,
                          "Writing file - The new file does not read back: " + check.ErrorMsg);
    if (!replacement.commit()) return SaveFailed(audio, "Writing file - " + replacement.error());
    return true;
}

bool SaveThroughTagLib(TAudioFile& audio, const QString& fileName, const TagLibEdit& edit) {
    FileReplacement replacement(fileName);
    if (!replacement.createCopy())
        return SaveFailed(audio, "Writing file - " + replacement.error());
    QString error;
    {
        CheckedFileStream copy(replacement.fd(), replacement.path());
        const bool saved = edit(copy, error);
        if (copy.error()) return SaveFailed(audio, "Writing file - " + copy.errorText());
        if (!saved) return SaveFailed(audio, "Writing file - " + error);
    }
    return CommitChecked(audio, replacement);
}

bool PrepareCoverChange(TAudioFile& audio, CoverChange& change) {
    const QString path = audio.ImageFn.trimmed();
    change.keep = audio.KeepImage && path.isEmpty();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return true;
    QFile file(path);
    PictureFile picture;
    if (file.open(QIODevice::ReadOnly)) picture.data = file.readAll();
    if (file.error() != QFileDevice::NoError || picture.data.isEmpty()) {
        const QString reason = picture.data.isEmpty() && file.error() == QFileDevice::NoError
                                   ? "the file is empty"
                                   : file.errorString();
        return SaveFailed(audio, "Error adding picture - " + path + ": " + reason);
    }
    picture.mime = mimeFromBytes(picture.data);
    if (picture.mime.isEmpty()) picture.mime = mimeFromExtension(path);
    change.picture = std::move(picture);
    return true;
}
