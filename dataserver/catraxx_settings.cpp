/*
 * Reads and writes the collection application's settings through platform::IniStore, under the
 * section and key names of the header.
 */
#include "dataserver/catraxx_settings.h"

#include "platform/ini_store.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace catraxx_settings {
namespace {

void writeMissing(platform::IniStore& store, const QString& key, const QString& value) {
    // A value already in the store is kept, so writeDefaults never replaces the user's choice.
    if (!store.valueExists(kConfig, key)) store.writeString(kConfig, key, value);
}

}  // namespace

QString storeFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Fnp/CATraxx.ini");
}

void writeDefaults(platform::IniStore& store) {
    writeMissing(store, kAudioFolder,
                 QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    writeMissing(store, kImageFolder,
                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    writeMissing(store, kXslEditor, QStringLiteral("xdg-open"));
}

void recordDatabase(platform::IniStore& store, const QString& fileName) {
    const QFileInfo info(fileName);
    // The absolute folder ends with "/" so that latestDatabase can append the name directly:
    // "/home/u/db/music.cat" stores "/home/u/db/" and "music.cat".
    store.writeString(kConfig, kDataFolder, info.absolutePath() + u'/');
    store.writeString(kDatabases, kLatestDatabase, info.fileName());
}

QString latestDatabase(const platform::IniStore& store) {
    const QString name = store.readString(kDatabases, kLatestDatabase);
    // With no name recorded the result is empty, even when a data folder is set.
    return name.isEmpty() ? QString() : store.readString(kConfig, kDataFolder) + name;
}

QString audioFolder(const platform::IniStore& store) {
    return store.readString(kConfig, kAudioFolder);
}

QString imageFolder(const platform::IniStore& store) {
    return store.readString(kConfig, kImageFolder);
}

}  // namespace catraxx_settings
