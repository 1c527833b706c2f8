#pragma once

#include <optional>

#include <QImage>
#include <QString>

class Database;

// Reads an album's picture from the collection: stored in its row (zlib-compressed or not)
// or an external file, a relative name of which is looked for in imageFolder. A stored
// picture passes through a temporary file in tmpDir, which is removed again.
//
// No row, an unknown ImageType or a stored picture that does not inflate give nothing: the
// viewer then closes without a message. A file that is no readable picture gives a null
// image: the viewer stays open and empty. Index 0 is taken as 1.
std::optional<QImage> ReadAlbumImage(Database& db, int albumID, int index,
                                     const QString& imageFolder, const QString& tmpDir);

// The external picture's path: as it stands when it is absolute, else inside imageFolder
// (which is kept without a closing separator).
QString ExternalImagePath(const QString& imageFilename, const QString& imageFolder);
