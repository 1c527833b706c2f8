/*
 * Loads an album picture for the viewer, either from a file the row names or from the blob stored
 * in the row. A stored blob is copied into a memory buffer and inflated when the row marks it
 * compressed. It is then written to a temporary file so the image reader can work from a file, and
 * that file is deleted afterwards. ExternalImagePath resolves relative external names against the
 * image folder.
 */
#include "app/album_image.h"

#include "data/catraxx_queries.h"
#include "data/database.h"
#include "data/file_utils.h"

#include <array>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

namespace {

// The extension of an ImageType; empty for an unknown one.
QString imageExtension(qint64 type) {
    static const std::array<const char*, 4> extensions = {"bmp", "gif", "jpg", "png"};
    // Codes outside 0..3 give an empty extension, which ReadAlbumImage treats as no picture.
    if (type < 0 || type >= qint64(extensions.size())) return {};
    return QString::fromLatin1(extensions[size_t(type)]);
}

QImage readPicture(const QString& fileName) {
    QImageReader reader(fileName);
    // The format is taken from the bytes, so a file whose extension disagrees with its data still
    // reads.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

}  // namespace

// mid(1, 1) is the second character, so "C:\x.jpg" is kept as given; a one-character name yields
// an empty string and goes on to the relative branch.
QString ExternalImagePath(const QString& imageFilename, const QString& imageFolder) {
    // Windows names ("C:\...", "\\server\...") and our own absolute paths stand as they are.
    if (imageFilename.mid(1, 1) == QLatin1String(":") ||
        imageFilename.startsWith(QLatin1String("\\\\")) || QDir::isAbsolutePath(imageFilename))
        return imageFilename;
    // The folder is kept without its closing separator; names may use Windows separators.
    QString relative = imageFilename;
    relative.replace(u'\\', u'/');
    while (relative.startsWith(u'/')) relative.remove(0, 1);
    // "\covers\a.jpg" becomes "covers/a.jpg" after the separator swap and the stripping, then
    // "<folder>/covers/a.jpg".
    return QDir(imageFolder).filePath(relative);
}

std::optional<QImage> ReadAlbumImage(Database& db, int albumID, int index,
                                     const QString& imageFolder, const QString& tmpDir) {
    std::unique_ptr<Recordset> row;
    // Index 0 is sent as 1; a failed query, a null row or an empty result all give nullopt.
    if (!OpenAlbumImage(db, row, albumID, index == 0 ? 1 : index) || !row || row->eof())
        return std::nullopt;
    const QString extension = imageExtension(row->asInteger(QStringLiteral("ImageType")));
    if (extension.isEmpty()) return std::nullopt;
    if (row->asBoolean(QStringLiteral("ImageExternal")))
        return readPicture(
            ExternalImagePath(row->asText(QStringLiteral("ImageFilename")), imageFolder));
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    ReadBlobToStream(stream, *row, QStringLiteral("Image"));
    if (row->asBoolean(QStringLiteral("ImageCompressed")) && !DecompressStream(stream))
        return std::nullopt;
    // Every stored picture uses this same name, so each read overwrites the previous file.
    const QString fileName = QDir(tmpDir).filePath(QStringLiteral("writecover1.") + extension);
    QFile file(fileName);
    // A failed open or a short write gives a null image rather than nullopt, so the viewer stays
    // open and empty.
    if (!file.open(QIODevice::WriteOnly) || file.write(stream.data()) != stream.data().size())
        return QImage();
    // Closed before reading so that all written bytes reach the file the reader opens.
    file.close();
    const QImage picture = readPicture(fileName);
    // Removed once the picture has been decoded into memory.
    DeleteFileShell(fileName);
    return picture;
}
