#pragma once

#include <QString>

namespace platform {
class IniStore;
}

// The settings the collection application keeps in its store, which the player reads.
namespace catraxx_settings {

inline const QString kConfig = QStringLiteral("Config");
inline const QString kDataFolder = QStringLiteral("DataFolder");
inline const QString kAudioFolder = QStringLiteral("DefaultFolderAudio");
inline const QString kImageFolder = QStringLiteral("DefaultFolderImage");
inline const QString kXslEditor = QStringLiteral("XSLEditor");
inline const QString kDatabases = QStringLiteral("Databases_v9");
inline const QString kLatestDatabase = QStringLiteral("1");

// The store's file: "Fnp/CATraxx.ini" in the user's config folder.
QString storeFile();
// Writes the folders and the editor where they are missing: the user's music and picture
// folders and the desktop's text editor.
void writeDefaults(platform::IniStore& store);
// Records fileName as the latest database: its folder (with a trailing "/") as the data
// folder and its name as the first database.
void recordDatabase(platform::IniStore& store, const QString& fileName);
// The database opened last: the data folder joined with the first database's name; empty when
// none is recorded.
QString latestDatabase(const platform::IniStore& store);
QString audioFolder(const platform::IniStore& store);
QString imageFolder(const platform::IniStore& store);

}  // namespace catraxx_settings
