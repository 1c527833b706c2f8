/*
 * Checks how the program's settings move between an IniStore file and the global ProgramOptions
 * and GlobalOptions. ReadProgramOptions fills the globals from a store, and each write function
 * puts back its own set of keys; RemoveOldKeys clears what earlier layouts left. One table pairs
 * every key with its default, a second stored value and a getter that turns what the program now
 * holds into the key's text, so a single loop can check all keys after any read. The globals
 * outlive each test, so every test reads a store before checking, and tests that set LogMode clear
 * it afterwards.
 */
#include "options/program_options.h"

#include "data/data_module.h"
#include "data/log.h"
#include "options/old_keys.h"
#include "options/settings_keys.h"
#include "tests/support/test_environment.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include <QFileInfo>
#include <QProcess>

using platform::IniStore;

namespace {

// Every read and schedule call is given this day, so the update check does not depend on the
// clock; a store without NextCheck takes this day, as the table's default "46368" expects.
const QDate kToday(2026, 12, 12);  // day 46368

// Every test reads and writes this one file under the test's configuration folder.
QString storeFile() { return testenv::configFolder() + QStringLiteral("/QOR/QORaudioPlayer.ini"); }

// What the program holds for one key, in the key's stored text form.
using Getter = std::function<QString(const IniStore&)>;

// Each overload gives a held value in the store's form: a boolean as "1" or "0", an integer in
// decimal, a character as a one-character string, and colours and times through their own text
// converters.
QString text(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
QString text(int value) { return QString::number(value); }
QString text(const QString& value) { return value; }
QString text(QChar value) { return QString(value); }
QString text(platform::IniColor value) { return value.toText(); }
QString text(const QDateTime& value) { return IniStore::dateTimeToText(value); }

// The getter reads the global rather than the store it is handed, so it shows what the last
// ReadProgramOptions left there.
template <class T>
Getter field(T TProgramOptions::*member) {
    return [member](const IniStore&) { return text(ProgramOptions.*member); };
}
// This does the same for members of GlobalOptions, such as the main window's place and DontTell.
template <class T>
Getter global(T TGlobalOptions::*member) {
    return [member](const IniStore&) { return text(GlobalOptions.*member); };
}
// A font style is stored as two keys, so its bold and italic parts get separate getters.
Getter bold(platform::FontStyle TProgramOptions::*member) {
    return [member](const IniStore&) { return text((ProgramOptions.*member).bold); };
}
Getter italic(platform::FontStyle TProgramOptions::*member) {
    return [member](const IniStore&) { return text((ProgramOptions.*member).italic); };
}
// The visualization window's place is read from the store passed in, through
// ReadVisualizationPosition, rather than from a global.
Getter visualization(int TVisualizationPosition::*member) {
    return
        [member](const IniStore& store) { return text(ReadVisualizationPosition(store).*member); };
}
// This serves keys the test reads with settings::read straight from the store, such as LogMode and
// the database names.
template <class Key>
Getter stored(const Key& key) {
    return [key](const IniStore& store) { return text(settings::read(store, key)); };
}

// One key of the table: where it lives, the two texts the tests store or expect, and how to read
// back the program's value.
struct Row {
    QString section;
    QString key;
    QString defaultText;  // what the program uses when the store lacks the key
    QString otherText;    // a stored value other than the default
    // Given the store last read, this returns the program's value for the key as text.
    Getter held;
};

// Every key of the settings, in the order of their tables.
std::vector<Row> allKeys() {
    // The documents folder comes from the test environment, so the default copy folder is taken
    // from it at run time.
    const QString docs = testenv::documentsFolder();
    // Rows of one section stand together, which storeWithOtherValues needs in order to write each
    // header once. BurnPlaylistDevice defaults to a single space, and NextCheck's other value has
    // a fractional part that must survive a read.
    return {
        {"", "LogMode", "0", "1", stored(settings::LogMode)},
        {"", "LatestDBname", "", "/music/a.cat", stored(settings::LatestDBname)},
        {"", "LatestVersionUsed", "", "0.9.0.0", stored(settings::LatestVersionUsed)},
        {"", "LastUsedDatabase", "", "/music/b.cat", stored(settings::LastUsedDatabase)},
        {"", "DontTell", "1", "0", global(&TGlobalOptions::DontTell)},

        {"WindowPosition", "frmMain.Top", "140", "-12", global(&TGlobalOptions::MainTop)},
        {"WindowPosition", "frmMain.Left", "221", "1930", global(&TGlobalOptions::MainLeft)},
        {"WindowPosition", "frmMain.Height", "680", "700", global(&TGlobalOptions::MainHeight)},
        {"WindowPosition", "frmMain.Width", "753", "900", global(&TGlobalOptions::MainWidth)},
        {"WindowPosition", "frmVisualization.Top", "229", "1",
         visualization(&TVisualizationPosition::Top)},
        {"WindowPosition", "frmVisualization.Left", "470", "2",
         visualization(&TVisualizationPosition::Left)},
        {"WindowPosition", "frmVisualization.Width", "492", "300",
         visualization(&TVisualizationPosition::Width)},
        {"WindowPosition", "frmVisualization.Height", "297", "200",
         visualization(&TVisualizationPosition::Height)},
        {"WindowPosition", "frmVisualization.tbZoomPos", "101", "50",
         visualization(&TVisualizationPosition::ZoomPos)},
        {"WindowPosition", "frmVisualization.tbAmplPos", "3", "5",
         visualization(&TVisualizationPosition::AmplPos)},

        {"Options", "StartPlayAutomatically", "1", "0",
         field(&TProgramOptions::StartPlayAutomatically)},
        {"Options", "StartInSystemTray", "0", "1", field(&TProgramOptions::StartInSystemTray)},
        {"Options", "BringToFrontWhenAdding", "1", "0",
         field(&TProgramOptions::BringToFrontWhenAdding)},
        {"Options", "EnqueueInsert", "0", "1", field(&TProgramOptions::EnqueueInsert)},
        {"Options", "UseReplayGain", "0", "1", field(&TProgramOptions::UseReplayGain)},
        {"Options", "AlwaysUseTrackGain", "0", "1", field(&TProgramOptions::AlwaysUseTrackGain)},
        {"Options", "ReplayGainPreamp", "0", "3", field(&TProgramOptions::ReplayGainPreamp)},
        {"Options", "PreventClipping", "0", "1", field(&TProgramOptions::PreventClipping)},
        {"Options", "ReplayGainDefault", "0", "-6", field(&TProgramOptions::ReplayGainDefault)},
        {"Options", "GaplessPlayback", "0", "1", field(&TProgramOptions::GaplessPlayback)},
        {"Options", "SearchTemplate", "QORsearch.xsl", "Mine.xsl",
         field(&TProgramOptions::SearchTemplate)},
        {"Options", "UseLastPosition", "0", "1", field(&TProgramOptions::UseLastPosition)},
        {"Options", "SaveWindowPositions", "1", "0", field(&TProgramOptions::SaveWindowPositions)},
        {"Options", "ShowPopUp", "1", "0", field(&TProgramOptions::ShowPopUp)},
        {"Options", "UseLastFmRules", "0", "1", field(&TProgramOptions::UseLastFmRules)},
        {"Options", "UseLastFmScrobbling", "0", "1", field(&TProgramOptions::UseLastFmScrobbling)},
        {"Options", "NoAlbumPlayCount", "0", "1", field(&TProgramOptions::NoAlbumPlayCount)},
        {"Options", "IntroPlayStart", "30", "45", field(&TProgramOptions::IntroPlayStart)},
        {"Options", "IntroPlaySeconds", "15", "20", field(&TProgramOptions::IntroPlaySeconds)},
        {"Options", "SoundDeviceName", "", "Headphones", field(&TProgramOptions::SoundDeviceName)},
        {"Options", "BurnPlaylistFilemask", "%1 - %2", "%4 %1",
         field(&TProgramOptions::BurnPlaylistFilemask)},
        {"Options", "BurnPlaylistDevice", " ", "E", field(&TProgramOptions::BurnPlaylistDevice)},
        {"Options", "CopyPlaylistFolder", docs, "/music/out",
         field(&TProgramOptions::CopyPlaylistFolder)},
        {"Options", "CopyPlaylistFilemask", "%1 - %2", "%3 - %1",
         field(&TProgramOptions::CopyPlaylistFilemask)},
        {"Options", "CheckUpdates", "1", "0", field(&TProgramOptions::CheckUpdates)},
        {"Options", "NextCheck", "46368", "46400.5", field(&TProgramOptions::NextCheck)},
        {"Options", "CheckDays", "7", "30", field(&TProgramOptions::CheckDays)},

        {"Playlist", "Color", "clWindow", "clNavy", field(&TProgramOptions::PlaylistColor)},
        {"Playlist", "FontName", "Segoe UI", "DejaVu Sans",
         field(&TProgramOptions::PlaylistFontName)},
        {"Playlist", "FontSize", "9", "11", field(&TProgramOptions::PlaylistFontSize)},
        {"Playlist", "FontColor", "clMenuText", "$00102030",
         field(&TProgramOptions::PlaylistFontColor)},
        {"Playlist", "FontStyleBold", "0", "1", bold(&TProgramOptions::PlaylistFontStyle)},
        {"Playlist", "FontStyleItalic", "0", "1", italic(&TProgramOptions::PlaylistFontStyle)},
        {"Playlist", "Items", "14", "20", field(&TProgramOptions::PlaylistItems)},
        {"Playlist", "ItemHeight", "16", "22", field(&TProgramOptions::PlaylistItemHeight)},

        {"Progress", "TimeDisplay", "0", "2", field(&TProgramOptions::ProgressTimeDisplay)},
        {"Progress", "DisplayType", "0", "1", field(&TProgramOptions::ProgressDisplayType)},
        {"Progress", "Color", "clBtnHighlight", "clBtnFace",
         field(&TProgramOptions::ProgressColor)},
        {"Progress", "FontName", "Segoe UI", "Noto Sans",
         field(&TProgramOptions::ProgressFontName)},
        {"Progress", "FontSize", "10", "12", field(&TProgramOptions::ProgressFontSize)},
        {"Progress", "FontColor", "clMaroon", "clGreen",
         field(&TProgramOptions::ProgressFontColor)},
        {"Progress", "FontStyleBold", "1", "0", bold(&TProgramOptions::ProgressFontStyle)},
        {"Progress", "FontStyleItalic", "0", "1", italic(&TProgramOptions::ProgressFontStyle)},

        {"TrackView", "FontNormalText", "Segoe UI", "Liberation Sans",
         field(&TProgramOptions::TrackViewFontNormalText)},
        {"TrackView", "FontPrefText", "Courier New", "Liberation Mono",
         field(&TProgramOptions::TrackViewFontPrefText)},
        {"TrackView", "FontSize", "9", "16", field(&TProgramOptions::TrackViewFontSize)},
        {"TrackView", "ColorText", "clBlack", "clGray",
         field(&TProgramOptions::TrackViewColorText)},
        {"TrackView", "ColorBackground", "clWindow", "clCream",
         field(&TProgramOptions::TrackViewColorBackground)},
        {"TrackView", "ColorHyperlink", "clBlue", "clPurple",
         field(&TProgramOptions::TrackViewColorHyperlink)},
        {"TrackView", "ColorActiveHyper", "clBlue", "clRed",
         field(&TProgramOptions::TrackViewColorActiveHyper)},
        {"TrackView", "Template", "QORplayer.xsl", "Other.xsl",
         field(&TProgramOptions::TrackViewTemplate)},

        {"Text", "Color", "$00ABFAFC", "$00010203", field(&TProgramOptions::TextColor)},
        {"Text", "FontName", "Segoe UI", "Cantarell", field(&TProgramOptions::TextFontName)},
        {"Text", "FontSize", "9", "8", field(&TProgramOptions::TextFontSize)},
        {"Text", "FontColor", "clMenuText", "clWindowText", field(&TProgramOptions::TextFontColor)},
        {"Text", "FontStyleBold", "1", "0", bold(&TProgramOptions::TextFontStyle)},
        {"Text", "FontStyleItalic", "0", "1", italic(&TProgramOptions::TextFontStyle)},
    };
}

// A store holding every key's other value, spelt in other cases (and the older spellings of
// the playlist keys).
QByteArray storeWithOtherValues() {
    QByteArray text;
    QString section;
    // The root rows come first and match the empty starting section, so they are written above any
    // header as root keys.
    for (const Row& row : allKeys()) {
        if (row.section != section) {
            section = row.section;
            // Section names are written in upper case, such as "[OPTIONS]", so the reader must
            // match sections whatever their case.
            text += "[" + section.toUpper().toUtf8() + "]\n";
        }
        // Other keys are written in lower case, such as "startplayautomatically".
        QString key = row.key.toLower();
        if (row.key.contains(QStringLiteral("Playlist")))
            key = QString(row.key).replace(QStringLiteral("Playlist"), QStringLiteral("PlayList"));
        text += key.toUtf8() + "=" + row.otherText.toUtf8() + "\n";
    }
    return text;
}

// The other flag picks which column each getter must match, and the section and key label any
// failing row.
void expectHeld(const IniStore& store, bool other) {
    for (const Row& row : allKeys())
        EXPECT_EQ(row.held(store), other ? row.otherText : row.defaultText)
            << (row.section + u'/' + row.key).toStdString();
}

}  // namespace

TEST(ProgramOptions, AFirstStartCreatesTheKeysAndUsesEveryDefault) {
    // Building TDM from a program path with no store yet creates both the program's store and the
    // common store in the configuration folder.
    TDM dm(testenv::path(QStringLiteral("QORaudioPlayer")));
    EXPECT_TRUE(QFileInfo::exists(storeFile()));
    EXPECT_TRUE(QFileInfo::exists(testenv::configFolder() + QStringLiteral("/QOR/Common.ini")));
    // The new store lacks the values, so every key must come out at its default.
    ReadProgramOptions(dm.programStore(), kToday);
    expectHeld(dm.programStore(), false);
}

TEST(ProgramOptions, StoredValuesAreReadWhateverTheirCaseOrSpelling) {
    testenv::writeFile(storeFile(), storeWithOtherValues());
    const IniStore store(storeFile());
    ReadProgramOptions(store, kToday);
    expectHeld(store, true);
}

TEST(ProgramOptions, OptionsOKWritesTheListInOrderAndReadsBackTheSame) {
    testenv::writeFile(QStringLiteral("old.ini"), storeWithOtherValues());
    // The globals take the other values from a separate file, so what the store file shows below
    // comes from the write.
    ReadProgramOptions(IniStore(testenv::path(QStringLiteral("old.ini"))), kToday);
    // LogMode is a global that is written with the root keys, and setting it gives "1", the
    // table's other value.
    LogMode = true;
    IniStore store(storeFile());
    // The database passed here equals LastUsedDatabase's other value, so the loop below can
    // compare it like the rest.
    ASSERT_TRUE(WriteOptionsOnOK(store, QStringLiteral("/music/b.cat")));
    // LogMode is cleared so that later tests see it off.
    LogMode = false;

    // The checks use a new IniStore, so they see what reached the file.
    const IniStore written(storeFile());
    EXPECT_EQ(written.keyNames({}), (QStringList{"LastUsedDatabase", "LogMode", "DontTell"}));
    EXPECT_EQ(written.sectionNames(),
              (QStringList{"Options", "Playlist", "Progress", "TrackView", "Text"}));
    EXPECT_EQ(written.keyNames(QStringLiteral("Options")),
              (QStringList{"StartPlayAutomatically", "StartInSystemTray",  "BringToFrontWhenAdding",
                           "EnqueueInsert",          "UseReplayGain",      "AlwaysUseTrackGain",
                           "ReplayGainPreamp",       "PreventClipping",    "ReplayGainDefault",
                           "GaplessPlayback",        "SearchTemplate",     "UseLastPosition",
                           "SaveWindowPositions",    "ShowPopUp",          "UseLastFmRules",
                           "UseLastFmScrobbling",    "NoAlbumPlayCount",   "IntroPlayStart",
                           "IntroPlaySeconds",       "SoundDeviceName",    "BurnPlaylistFilemask",
                           "BurnPlaylistDevice",     "CopyPlaylistFolder", "CopyPlaylistFilemask",
                           "CheckUpdates",           "CheckDays"}));
    // Every other section lists its keys in the order of its table.
    for (const Row& row : allKeys()) {
        // Window places, NextCheck, LatestDBname and LatestVersionUsed are left out by the OK
        // write, and every other key is written with its held value.
        const bool byOK = row.section != "WindowPosition" && row.key != "NextCheck" &&
                          row.key != "LatestDBname" && row.key != "LatestVersionUsed";
        SCOPED_TRACE((row.section + u'/' + row.key).toStdString());
        EXPECT_EQ(written.valueExists(row.section, row.key), byOK);
        if (byOK) {
            EXPECT_EQ(written.readString(row.section, row.key), row.otherText);
        }
    }
    // Options is left out of this loop because the explicit list above covers it and NextCheck
    // sits in its table without being written.
    for (const QString section : {"Playlist", "Progress", "TrackView", "Text"}) {
        QStringList inTable;
        for (const Row& row : allKeys())
            if (row.section == section) inTable.append(row.key);
        EXPECT_EQ(written.keyNames(section), inTable) << section.toStdString();
    }
}

TEST(ProgramOptions, IntegersAndBooleansReadTheSameAsDwordsOrDecimalText) {
    // "dword:" with eight hex digits is read as that number, and decimal text is read with
    // surrounding spaces ignored. "yes" and "a week" give true and 7, which are also these keys'
    // defaults.
    const struct {
        const char* stored;
        bool startPlay;
        int checkDays;
    } cases[] = {
        {"StartPlayAutomatically=0\nCheckDays=14", false, 14},
        {"StartPlayAutomatically=dword:00000000\nCheckDays=dword:0000000e", false, 14},
        {"StartPlayAutomatically=1\nCheckDays= 3 ", true, 3},
        {"StartPlayAutomatically=dword:00000001\nCheckDays=dword:00000003", true, 3},
        {"StartPlayAutomatically=yes\nCheckDays=a week", true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case replaces the whole store file, so keys from the previous case cannot carry
        // over.
        testenv::writeFile(storeFile(), QByteArray("[Options]\n") + c.stored + "\n");
        ReadProgramOptions(IniStore(storeFile()), kToday);
        EXPECT_EQ(ProgramOptions.StartPlayAutomatically, c.startPlay);
        EXPECT_EQ(ProgramOptions.CheckDays, c.checkDays);
    }
}

TEST(ProgramOptions, TextValuesWithTheirOwnRules) {
    const QString docs = testenv::documentsFolder();
    // "DEF" gives "D", since the device keeps only the first character. An empty device gives the
    // single-space default, and an empty folder gives the documents folder. Quotes around a value
    // are removed and the spaces inside them kept.
    const struct {
        const char* stored;
        QString device;      // held and written back
        QString copyFolder;  // held and written back
    } cases[] = {
        {"BurnPlaylistDevice=DEF\nCopyPlaylistFolder=", "D", docs},
        {"BurnPlaylistDevice=\nCopyPlaylistFolder=/music/out", " ", "/music/out"},
        {"burnplaylistdevice=\" \"\ncopyplaylistfolder=\" /music/blank \"", " ", " /music/blank "},
        {"", " ", docs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        testenv::writeFile(storeFile(), QByteArray("[Options]\n") + c.stored + "\n");
        IniStore store(storeFile());
        ReadProgramOptions(store, kToday);
        EXPECT_EQ(QString(ProgramOptions.BurnPlaylistDevice), c.device);
        EXPECT_EQ(ProgramOptions.CopyPlaylistFolder, c.copyFolder);
        // Writing back and reading the file again shows that the held value is what gets stored.
        WriteOptionsOnOK(store, {});
        const IniStore written(storeFile());
        EXPECT_EQ(written.readString("Options", "BurnPlaylistDevice"), c.device);
        EXPECT_EQ(written.readString("Options", "CopyPlaylistFolder"), c.copyFolder);
    }
}

TEST(ProgramOptions, AColourThatIsNeitherNameNorNumberGivesTheDefault) {
    // "reddish" and "$zz" are neither a colour name nor a number, and the empty FontColor has no
    // value, so each gives its key's default; "$1FF000000" also gives the default, while the valid
    // "clNavy" is kept.
    testenv::writeFile(storeFile(),
                       "[Playlist]\nColor=reddish\nFontColor=clNavy\n[Text]\nColor=$zz\n"
                       "[Progress]\nFontColor=\n[TrackView]\nColorText=$1FF000000\n");
    ReadProgramOptions(IniStore(storeFile()), kToday);
    EXPECT_EQ(ProgramOptions.PlaylistColor.toText(), "clWindow");
    EXPECT_EQ(ProgramOptions.PlaylistFontColor.toText(), "clNavy");
    EXPECT_EQ(ProgramOptions.TextColor.toText(), "$00ABFAFC");
    EXPECT_EQ(ProgramOptions.ProgressFontColor.toText(), "clMaroon");
    EXPECT_EQ(ProgramOptions.TrackViewColorText.toText(), "clBlack");
}

TEST(ProgramOptions, TheProgramNameIgnoresTheCaseOfItsExtension) {
    // The extension is removed from the program name in any case, so all three names share one
    // store file.
    for (const char* executable : {"QORaudioPlayer", "QORaudioPlayer.exe", "QORaudioPlayer.EXE"}) {
        SCOPED_TRACE(executable);
        TDM dm(testenv::path(QString::fromLatin1(executable)));
        EXPECT_EQ(APPinformation.Name, "QORaudioPlayer");
        EXPECT_EQ(dm.programStore().fileName(), storeFile());
    }
}

TEST(ProgramOptions, RemoveOldKeysDeletesWhatOlderVersionsLeft) {
    TDM dm(testenv::path(QStringLiteral("QORaudioPlayer")));
    const QString data = APPinformation.Data;
    // A file outside the data folder that the history list names by full path must be removed as
    // well.
    const QString elsewhere = testenv::writeFile(QStringLiteral("history/h2.txt"), "x");
    testenv::writeFile(data + "ImageList.txt", "x");
    testenv::writeFile(data + "History.txt", "x");
    testenv::writeFile(data + "h1.txt", "x");
    testenv::writeFile(data + "Keep.txt", "x");
    // The list uses CRLF line ends and holds a relative name, the outside path, a blank line and a
    // name with no file; the blank and missing entries must not stop the removal.
    testenv::writeFile(data + "HistoryFiles.txt",
                       ("h1.txt\r\n" + elsewhere + "\r\n\r\nmissing.txt\r\n").toUtf8());
    // Known old keys go from WindowPosition and Options while the current keys stay there. The
    // Layout, Layout\Columns and VersionInfo sections go whole, unknown keys included, and the
    // root LogMode stays.
    testenv::writeFile(storeFile(),
                       "LogMode=1\n"
                       "[WindowPosition]\nForm1.Top=1\nform18.tbzoompos=2\nBackground=3\n"
                       "SaveWindowPositions=1\nfrmMain.Top=50\n"
                       "[Layout]\nTrackViewColor=clRed\nSomethingUnknown=1\n"
                       "[Layout\\Columns]\nWidth=3\n"
                       "[VersionInfo]\nFormMaxWidth=1\nUnknown=2\n"
                       "[Options]\nProgressDisplayType=1\nProgressTimeDisplay=2\nCheckDays=9\n");
    IniStore store(storeFile());
    // With LogMode on, RemoveOldKeys writes the line that is checked below to the log file.
    LogMode = true;
    RemoveOldKeys(store);
    LogMode = false;

    for (const char* gone : {"ImageList.txt", "History.txt", "h1.txt", "HistoryFiles.txt"})
        EXPECT_FALSE(QFileInfo::exists(data + gone)) << gone;
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(QFileInfo::exists(data + "Keep.txt"));
    const IniStore after(storeFile());
    EXPECT_EQ(after.sectionNames(), (QStringList{"WindowPosition", "Options"}));
    EXPECT_EQ(after.keyNames("WindowPosition"), QStringList{"frmMain.Top"});
    EXPECT_EQ(after.keyNames("Options"), QStringList{"CheckDays"});
    EXPECT_EQ(after.keyNames({}), QStringList{"LogMode"});
    EXPECT_TRUE(QString::fromUtf8(testenv::readFile(APPinformation.LogFilename))
                    .contains("frmMain.RemoveOldKeys          - Old registry keys removed"));

    // Nothing left to remove: the file is not written again.
    const QDateTime written = QFileInfo(storeFile()).lastModified();
    testenv::writeFile(data + "History.txt", "x");
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The store's time is set a minute back, so a rewrite would give it a newer time than the one
    // checked below.
    file.setFileTime(written.addSecs(-60), QFileDevice::FileModificationTime);
    file.close();
    // The second call finds no old key, yet it still deletes the recreated History.txt, so file
    // removal does not depend on the store changing.
    RemoveOldKeys(store);
    EXPECT_EQ(QFileInfo(storeFile()).lastModified(), written.addSecs(-60));
    EXPECT_FALSE(QFileInfo::exists(data + "History.txt"));
}

TEST(ProgramOptions, WindowPlacesAreWrittenOnlyWithSaveWindowPositions) {
    const QByteArray before =
        "[WindowPosition]\nfrmMain.Top=1\nfrmMain.Left=2\nfrmMain.Height=3\nfrmMain.Width=4\n"
        "frmVisualization.Top=5\n";
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        testenv::writeFile(storeFile(),
                           before + "[Options]\nSaveWindowPositions=" + (save ? "1" : "0") + "\n");
        IniStore store(storeFile());
        ReadProgramOptions(store, kToday);
        LogMode = true;
        // The rectangle is x 30, y 40, width 800 and height 600, so Top is written as 40 and Left
        // as 30.
        ASSERT_TRUE(WriteOnMainWindowClose(store, QStringLiteral("1.0.0.0"),
                                           QStringLiteral("/music/c.cat"),
                                           QRect(30, 40, 800, 600)));
        // The values map in order to Top 10, Left 20, Width 300, Height 200, tbZoomPos 90 and
        // tbAmplPos 4.
        ASSERT_TRUE(WriteVisualizationPosition(store, {10, 20, 300, 200, 90, 4}));
        LogMode = false;

        const IniStore written(storeFile());
        // The root keys are written whichever way SaveWindowPositions is set.
        EXPECT_EQ(written.readString({}, "LatestVersionUsed"), "1.0.0.0");
        EXPECT_EQ(written.readString({}, "LatestDBname"), "/music/c.cat");
        EXPECT_EQ(written.readString({}, "LogMode"), "1");
        const QString section = QStringLiteral("WindowPosition");
        QStringList values;
        for (const QString& key : written.keyNames(section))
            values.append(key + u'=' + written.readString(section, key));
        if (save) {
            EXPECT_EQ(values,
                      (QStringList{"frmMain.Top=40", "frmMain.Left=30", "frmMain.Height=600",
                                   "frmMain.Width=800", "frmVisualization.Top=10",
                                   "frmVisualization.Left=20", "frmVisualization.Width=300",
                                   "frmVisualization.Height=200", "frmVisualization.tbZoomPos=90",
                                   "frmVisualization.tbAmplPos=4"}));
        } else {
            // With saving off, the section keeps exactly what it held before, including the lone
            // visualization key.
            EXPECT_EQ(values, (QStringList{"frmMain.Top=1", "frmMain.Left=2", "frmMain.Height=3",
                                           "frmMain.Width=4", "frmVisualization.Top=5"}));
        }
    }
}

TEST(ProgramOptions, TheUpdateCheckSchedulesTheNextOneCheckDaysAhead) {
    // A NextCheck day number before kToday's is read as stored, not moved forward.
    testenv::writeFile(storeFile(), "[Options]\nCheckDays=14\nNextCheck=46000\n");
    IniStore store(storeFile());
    ReadProgramOptions(store, kToday);
    EXPECT_EQ(ProgramOptions.NextCheck, QDateTime(QDate(2025, 12, 9), QTime(0, 0)));
    // The next check is kToday plus CheckDays, 46368 + 14 = 46382, which is held as a date and
    // written as that day number.
    ASSERT_TRUE(ScheduleNextUpdateCheck(store, kToday));
    EXPECT_EQ(ProgramOptions.NextCheck, QDateTime(QDate(2026, 12, 26), QTime(0, 0)));
    EXPECT_EQ(IniStore(storeFile()).readString("Options", "NextCheck"), "46382");
}

TEST(ProgramOptions, ADamagedStoreGivesDefaultsAndStaysUntilAWrite) {
    // The store mixes unreadable bytes, a NUL inside a key and an unclosed section header around
    // one readable Options line.
    static const char damaged[] =
        "\x01\xff\x00 junk\n[Options]\nCheckDays=14\nStartPlay\x00\n[Playl";
    // The size taken is sizeof minus the terminating NUL, which keeps the inner NULs, whereas a
    // plain char pointer would end the text at the first one.
    const QByteArray original(damaged, sizeof damaged - 1);
    testenv::writeFile(storeFile(), original);
    {
        TDM dm(testenv::path(QStringLiteral("QORaudioPlayer")));
        RemoveOldKeys(dm.programStore());
        ReadProgramOptions(dm.programStore(), kToday);
        // The readable line gives 14, while the damaged key and the cut-off Playlist section leave
        // their defaults.
        EXPECT_EQ(ProgramOptions.CheckDays, 14);
        EXPECT_TRUE(ProgramOptions.StartPlayAutomatically);
        EXPECT_EQ(ProgramOptions.PlaylistItems, 14);
        // Neither RemoveOldKeys nor the read may rewrite the file, so it stays byte for byte the
        // same until an explicit write.
        EXPECT_EQ(testenv::readFile(storeFile()), original);
        ASSERT_TRUE(WriteOptionsOnOK(dm.programStore(), {}));
    }
    // After the write the file reads cleanly and holds the Playlist items default as well.
    ReadProgramOptions(IniStore(storeFile()), kToday);
    EXPECT_EQ(ProgramOptions.CheckDays, 14);
    EXPECT_EQ(IniStore(storeFile()).readString("Playlist", "Items"), "14");
}

TEST(ProgramOptions, TheToolPrintsTheOptionsInUse) {
    // The tool's path comes from QOR_OPTIONS_TOOL_PATH. It must exit with 0 within 30 seconds, and
    // its standard output is returned.
    const auto run = [](const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral(QOR_OPTIONS_TOOL_PATH), arguments);
        EXPECT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 0);
        return tool.readAllStandardOutput();
    };
    // Without a store: every default, and no store made.
    testenv::writeFile(QStringLiteral("defaults.ini"), run({}));
    EXPECT_FALSE(QFileInfo::exists(storeFile()));
    const IniStore defaults(testenv::path(QStringLiteral("defaults.ini")));
    ReadProgramOptions(defaults, kToday);
    for (const Row& row : allKeys())
        if (row.key != "NextCheck") {
            EXPECT_EQ(row.held(defaults), row.defaultText) << row.key.toStdString();
        }
    EXPECT_EQ(ProgramOptions.NextCheck.date(), QDate::currentDate());

    // --name selects another store in the same configuration folder, here one that holds every
    // other value.
    testenv::writeFile(testenv::configFolder() + "/QOR/QORaudioPlayerV.ini",
                       storeWithOtherValues());
    testenv::writeFile(QStringLiteral("other.ini"), run({"--name", "QORaudioPlayerV"}));
    const IniStore other(testenv::path(QStringLiteral("other.ini")));
    ReadProgramOptions(other, kToday);
    for (const Row& row : allKeys())
        if (row.key != "LatestVersionUsed") {
            EXPECT_EQ(row.held(other), row.otherText) << row.key.toStdString();
        }
}
