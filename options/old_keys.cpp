/*
 * Deletes what older versions left behind: three files in the data folder, named keys in four
 * sections of the ini store, and two whole sections. RemoveOldKeys first removes the files, then
 * runs every key deletion and section erase inside one store.batch call, then logs that it ran.
 */
#include "options/old_keys.h"

#include "data/data_module.h"
#include "data/log.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

struct OldKeys {
    const char* section;
    std::initializer_list<const char*> keys;
};

// Keys of older versions, deleted in this order.
const OldKeys kOldKeys[] = {
    {"WindowPosition",
     {"Form1.Top", "Form1.Left", "Form1.Height", "Form1.Width", "Form18.Top", "Form18.Left",
      "Form18.Height", "Form18.Width", "Form18.tbAmplPos", "Form18.tbZoomPos", "Form3.Top",
      "Form3.Left", "Form3.Height", "Form3.Width", "Background", "SaveWindowPositions"}},
    {"Layout",
     {"TrackViewColor",
      "TrackViewFontColor",
      "TrackViewFontName",
      "TrackViewFontSize",
      "TrackViewHyperColor",
      "TrackViewTemplate",
      "ExplorerColor",
      "ExplorerFontColor",
      "ExplorerFontName",
      "ExplorerFontSize",
      "ExplorerHeight",
      "ExplorerHyperColor",
      "ExplorerSearchTemplate",
      "ExplorerWidth",
      "PlayListColor",
      "PlayListFontColor",
      "PlayListFontName",
      "PlayListFontSize",
      "PlayListFontStyleBold",
      "PlayListFontStyleItalic",
      "PlayListItemHeight",
      "PlayListItems",
      "TextColor",
      "TextFontColor",
      "TextFontName",
      "TextFontSize",
      "TextFontStyleBold",
      "TextFontStyleItalic",
      "ProgressColor",
      "ProgressFontColor",
      "ProgressFontName",
      "ProgressFontSize",
      "ProgressFontStyleBold",
      "ProgressFontStyleItalic"}},
    {"Options", {"ProgressDisplayType", "ProgressTimeDisplay"}},
    {"VersionInfo", {"LatestDBname", "LatestVersionUsed", "FormMaxWidth", "FormMaxHeight"}},
};
// These sections are erased whole after the single keys, including sections whose keys kOldKeys
// also deletes one by one.
const char* const kOldSections[] = {"VersionInfo", "Layout"};

// The history list names one file a line, relative ones in the data folder.
void removeListedFiles(const QString& dataFolder, const QString& listName) {
    // dataFolder is joined to the list name as given, with no separator added.
    QFile list(dataFolder + listName);
    // A missing or unreadable list removes nothing, and the list file itself stays.
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString name = in.readLine().trimmed();
        // Blank lines are skipped. absoluteFilePath leaves an absolute name as it is and resolves
        // a relative one against the data folder.
        if (!name.isEmpty()) QFile::remove(QDir(dataFolder).absoluteFilePath(name));
    }
    list.close();
    // The list is deleted only after the files it names.
    list.remove();
}

void removeOldDataFiles(const QString& dataFolder) {
    // Without a data folder, the names below would be relative to the working directory, so
    // nothing is removed.
    if (dataFolder.isEmpty()) return;
    QFile::remove(dataFolder + QStringLiteral("ImageList.txt"));
    QFile::remove(dataFolder + QStringLiteral("History.txt"));
    removeListedFiles(dataFolder, QStringLiteral("HistoryFiles.txt"));
}

}  // namespace

void RemoveOldKeys(platform::IniStore& store) {
    // The data files go first, before any key in the store is touched.
    removeOldDataFiles(APPinformation.Data);
    store.batch([&] {
        for (const OldKeys& old : kOldKeys)
            for (const char* key : old.keys)
                store.deleteKey(QLatin1StringView(old.section), QLatin1StringView(key));
        // Sections are erased after all the single keys, inside the same batch.
        for (const char* section : kOldSections) store.eraseSection(QLatin1StringView(section));
    });
    WriteToLog(QStringLiteral("frmMain.RemoveOldKeys"),
               QStringLiteral("Old registry keys removed"));
}
