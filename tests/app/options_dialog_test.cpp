// The options dialog offscreen on a settings store of the test's own; the font, colour,
// template and folder dialogs and the message answers are scripted.
#include "app/color_selector.h"
#include "app/frm_program_options.h"
#include "data/catraxx_link.h"
#include "data/data_module.h"
#include "data/log.h"
#include "options/program_options.h"
#include "options/settings_keys.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace {

using platform::IniColor;
using platform::IniStore;

// Every value of a store, as "section/key" and its text.
QMap<QString, QString> valuesOf(const QString& fileName) {
    // The second argument to IniStore is passed as false here, as in no other call in this
    // document; the map is keyed "section/key" so keys of different sections cannot collide.
    const IniStore store(fileName, false);
    QMap<QString, QString> values;
    // An empty section name is added to the real ones so that keys standing before any section
    // header are listed too; they appear as "/Key", as "/DontTell" does in the expected maps.
    for (const QString& section : store.sectionNames() + QStringList{QString()})
        for (const QString& key : store.keyNames(section))
            values.insert(section + u'/' + key, store.readString(section, key));
    return values;
}

// What changed from before to after: added or altered values with their new text, removed
// ones with "(gone)".
QMap<QString, QString> changes(const QMap<QString, QString>& before,
                               const QMap<QString, QString>& after) {
    QMap<QString, QString> changed;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key(), QStringLiteral("(none)")) != it.value())
            changed.insert(it.key(), it.value());
    // A second pass is needed because the first only sees keys that still exist; removed keys are
    // marked "(gone)" rather than dropped.
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) changed.insert(it.key(), QStringLiteral("(gone)"));
    return changed;
}

// Each test builds its own data module, whose programStore is the store the dialog saves to, and
// reads storeFile back to see what a save really wrote.
class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The data module is created afresh for each test and owned by the fixture, so
        // context.store below stays valid for the whole test.
        dataModule = std::make_unique<TDM>(QStringLiteral(QOR_PLAYER_PATH));
        storeFile = testenv::configFolder() + "/QOR/QORaudioPlayer.ini";
        CATinformation.DBname = QStringLiteral("/music/collection.db");
        // These names fill cbSoundDevice; writeStore selects the second one, "Speakers", so
        // choosing "Null Output" later is a real change.
        ProgramOptions.SoundDevices = {QStringLiteral("Null Output"), QStringLiteral("Speakers")};
        context.deviceInUse = 2;
        context.templateFolder = QStringLiteral("/templates");
        // Each entry is comma-separated: the dialog lists the middle part ("E: Writer", "F:
        // Other") and saves only its drive letter, as the tests expect "F" to select "F: Other"
        // and "E: Writer" to save "E".
        context.burnDeviceNames = {QStringLiteral("0,E: Writer,x"), QStringLiteral("1,F: Other")};
        // The dialog reads and writes through this pointer, so it must point at the same store
        // that storeFile names.
        context.store = &dataModule->programStore();
    }

    // A store in the layout "Save changes" writes, holding values other than the defaults
    // on every page, read back as the start-up reads it.
    void writeStore(const std::function<void(TProgramOptions&)>& more = {}) {
        IniStore& store = dataModule->programStore();
        // Reading first means every option not set below keeps whatever the store already holds.
        ReadProgramOptions(store);
        TProgramOptions& o = ProgramOptions;
        o.StartPlayAutomatically = false;
        o.EnqueueInsert = true;
        o.UseLastFmRules = true;
        o.SoundDeviceName = QStringLiteral("Speakers");
        o.IntroPlayStart = 45;
        o.IntroPlaySeconds = 20;
        o.ReplayGainPreamp = 3;
        o.PreventClipping = true;
        o.SearchTemplate = QStringLiteral("MySearch.xsl");
        o.PlaylistColor = *IniColor::fromText(QStringLiteral("clCream"));
        o.PlaylistFontName = QStringLiteral("DejaVu Sans");
        o.PlaylistFontSize = 11;
        // The pair is bold then italic: the preview is expected to be italic, and the saved keys
        // are FontStyleBold and FontStyleItalic.
        o.PlaylistFontStyle = {false, true};
        o.PlaylistItemHeight = 18;
        o.PlaylistItems = 12;
        o.ProgressTimeDisplay = 2;
        o.ProgressDisplayType = 1;
        // The preview later shows this colour as QColor(0x56, 0x34, 0x12), so the text holds blue,
        // green and red from the high byte down.
        o.ProgressFontColor = *IniColor::fromText(QStringLiteral("$00123456"));
        o.TrackViewFontNormalText = QStringLiteral("DejaVu Serif");
        o.TrackViewFontSize = 16;
        o.TrackViewColorHyperlink = *IniColor::fromText(QStringLiteral("clGreen"));
        o.TrackViewTemplate = QStringLiteral("MyPlayer.xsl");
        o.TextFontName = QStringLiteral("DejaVu Sans Mono");
        o.BurnPlaylistFilemask = QStringLiteral("%4 %1");
        o.BurnPlaylistDevice = u'F';
        o.CopyPlaylistFolder = QStringLiteral("/music/copies");
        o.CopyPlaylistFilemask = QStringLiteral("%2 - %1");
        o.CheckDays = 5;
        // A fixed date lets the tests tell an unchanged NextCheck from one the dialog moved.
        o.NextCheck = QDate(2026, 1, 2).startOfDay();
        // DontTell starts false so that checking cbDontTell produces a saved change.
        GlobalOptions.DontTell = false;
        // Tests that need other starting values change them here, before anything is written.
        if (more) more(o);
        // With LogMode on, the log buttons start enabled and the save writes the scrobbling lines
        // that SaveLogsWhetherScrobblingChanged reads.
        LogMode = true;
        // NextCheck is written separately afterwards because a save by the dialog leaves that key
        // unwritten, as ChangedCheckDaysMovesTheNextCheck expects.
        ASSERT_TRUE(WriteOptionsOnOK(store, CATinformation.DBname));
        ASSERT_TRUE(settings::write(store, settings::NextCheck, o.NextCheck));
        // Reading back makes ProgramOptions exactly what start-up would read from this file, not
        // the values just assigned.
        ReadProgramOptions(store);
        // This snapshot is the baseline that changesSaved compares against.
        before = valuesOf(storeFile);
    }

    // Waiting until the window is exposed makes focus and geometry real before the test inspects
    // them.
    void open(OptionsPage page = OptionsPage::General) {
        dialog = new TFrmProgramOptions(page, context);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    void close() {
        // Deleting a null pointer does nothing, so TearDown may follow an explicit close.
        delete dialog;
        dialog = nullptr;
    }
    void TearDown() override { close(); }

    template <typename T>
    T* control(const char* name) const {
        // findChild searches all descendants by object name; a missing control fails the test with
        // its name.
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void check(const char* name, bool on) { control<QCheckBox>(name)->setChecked(on); }
    QLabel* preview(const char* name) const { return control<QLabel>(name); }
    // Chooses a colour's item as the user does.
    void chooseColor(const char* selector, const char* colorName) {
        auto* list = control<ColorSelector>(selector);
        const int index = list->findText(QString::fromLatin1(colorName));
        ASSERT_GE(index, 0) << colorName;
        list->setCurrentIndex(index);
        // activated is emitted by hand because setCurrentIndex alone does not emit it, and a
        // user's choice arrives as activated.
        emit list->activated(index);
    }
    void chooseItem(const char* name, const QString& text) {
        auto* list = control<QComboBox>(name);
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // Only valid after writeStore has taken the before snapshot.
    QMap<QString, QString> changesSaved() const { return changes(before, valuesOf(storeFile)); }

    ScriptedMessages messages;
    std::unique_ptr<TDM> dataModule;
    QString storeFile;
    ProgramOptionsContext context;
    QMap<QString, QString> before;
    TFrmProgramOptions* dialog = nullptr;
};

// The dialog opens 50 pixels right of and below the stored main-window position: MainLeft 300 and
// MainTop 200 give (350, 250).
TEST_F(OptionsDialogTest, EveryPageShowsTheStoredOptions) {
    writeStore();
    GlobalOptions.MainLeft = 300;
    GlobalOptions.MainTop = 200;
    open(OptionsPage::Text);

    EXPECT_EQ(dialog->windowTitle(), "Program Options");
    EXPECT_EQ(dialog->size(), QSize(596, 389));
    EXPECT_EQ(dialog->pos(), QPoint(350, 250));
    // Opened on OptionsPage::Text, which is index 4 in the tab order checked just below.
    EXPECT_EQ(dialog->pages->currentIndex(), 4);
    QStringList captions;
    for (int i = 0; i < dialog->pages->count(); ++i) captions << dialog->pages->tabText(i);
    EXPECT_EQ(captions, (QStringList{"General", "Playlist", "Progress", "TrackView", "Text",
                                     "BurnPlaylist", "CopyPlaylist", "Log Options", "WebUpdate"}));
    EXPECT_EQ(dialog->focusWidget(), dialog->btnCancel);

    // Entries not set in writeStore show whatever ReadProgramOptions returned for them.
    const struct {
        const char* name;
        bool on;
    } boxes[] = {
        {"cbStartPlayAutomatically", false},
        {"cbStartInSystemTray", false},
        {"cbBringToFrontWhenAdding", true},
        {"cbEnqueueInsert", true},
        {"cbUseReplayGain", false},
        {"cbPreventClipping", true},
        {"cbGaplessPlayback", false},
        {"cbUseLastFmRules", true},
        {"cbSaveWindowPositions", true},
        {"cbShowPopUp", true},
        {"cbLogMode", true},
        {"cbCheckUpdates", true},
        {"cbDontTell", false},
    };
    for (const auto& box : boxes)
        EXPECT_EQ(control<QCheckBox>(box.name)->isChecked(), box.on) << box.name;
    EXPECT_EQ(control<QComboBox>("cbSoundDevice")->currentText(), "Speakers");
    // The tooltip repeats the selected device name.
    EXPECT_EQ(control<QComboBox>("cbSoundDevice")->toolTip(), "Speakers");
    EXPECT_EQ(control<QSpinBox>("edIntroPlayStart")->value(), 45);
    EXPECT_EQ(control<QSpinBox>("edIntroPlaySeconds")->value(), 20);
    EXPECT_EQ(control<QSpinBox>("edIntroPlaySeconds")->minimum(), 5);
    EXPECT_EQ(control<QSpinBox>("edIntroPlaySeconds")->maximum(), 60);
    EXPECT_EQ(control<QSpinBox>("edReplayGainPreamp")->value(), 3);
    // ReplayGainDefault is not set in writeStore, so it shows the value read back, 0.
    EXPECT_EQ(control<QSpinBox>("edReplayGainDefault")->value(), 0);
    EXPECT_EQ(control<QLineEdit>("edSearchTemplate")->text(), "MySearch.xsl");

    EXPECT_EQ(control<ColorSelector>("cbPlaylistColor")->currentText(), "clCream");
    EXPECT_EQ(preview("laPlaylistFont")->text(), "DejaVu Sans");
    EXPECT_EQ(preview("laPlaylistFont")->font().pointSize(), 11);
    EXPECT_TRUE(preview("laPlaylistFont")->font().italic());
    // The preview label's background carries the playlist colour.
    EXPECT_EQ(preview("laPlaylistFont")->palette().color(QPalette::Window),
              IniColor::fromText("clCream")->rgb());
    EXPECT_EQ(control<QSpinBox>("edPlaylistItemHeight")->value(), 18);
    EXPECT_EQ(control<QSpinBox>("edPlaylistItems")->value(), 12);

    EXPECT_TRUE(control<QRadioButton>("rgTimeDisplay2")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("rgDisplayType1")->isChecked());
    // The selector still shows its own option while the label's text colour is ProgressFontColor,
    // "$00123456" giving red 0x56, green 0x34 and blue 0x12.
    EXPECT_EQ(control<ColorSelector>("cbProgressColor")->currentText(), "clBtnHighlight");
    EXPECT_EQ(preview("laProgressFont")->palette().color(QPalette::WindowText),
              QColor(0x56, 0x34, 0x12));
    EXPECT_TRUE(preview("laProgressFont")->font().bold());

    EXPECT_EQ(control<QComboBox>("cbFontNormalText")->currentText(), "DejaVu Serif");
    EXPECT_EQ(control<QComboBox>("cbFontNormalText")->font().family(), "DejaVu Serif");
    EXPECT_EQ(control<QComboBox>("cbFontPrefText")->currentText(), "Courier New");
    // The stored size of 16 is shown by its name, following the table in
    // TrackViewSizesMapBothWays.
    EXPECT_EQ(control<QComboBox>("cbTrackViewFontSize")->currentText(), "Larger");
    EXPECT_EQ(control<QLineEdit>("edTrackViewTemplate")->text(), "MyPlayer.xsl");
    EXPECT_EQ(control<ColorSelector>("cbColorHyperlink")->currentText(), "clGreen");
    EXPECT_EQ(control<ColorSelector>("cbColorBackground")->currentText(), "clWindow");

    // The text colour is not set in writeStore, so this is the value read back.
    EXPECT_EQ(control<ColorSelector>("cbTextColor")->currentText(), "$00ABFAFC");
    EXPECT_EQ(preview("laTextFont")->text(), "DejaVu Sans Mono");

    EXPECT_EQ(control<QLineEdit>("edBurnFilemask")->text(), "%4 %1");
    EXPECT_TRUE(
        control<QLineEdit>("edBurnFilemask")->toolTip().startsWith("%1 = Title\n%2 = Artist"));
    EXPECT_EQ(control<QComboBox>("cbDrives")->count(), 2);
    // BurnPlaylistDevice 'F' selects the entry whose shown text starts with "F:".
    EXPECT_EQ(control<QComboBox>("cbDrives")->currentText(), "F: Other");
    EXPECT_EQ(control<QLabel>("laCopyFolder")->text(), "/music/copies");
    EXPECT_EQ(control<QLineEdit>("edCopyFilemask")->text(), "%2 - %1");

    EXPECT_TRUE(control<QPushButton>("btnViewLog")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("btnDeleteLog")->isEnabled());
    // The caption carries NextCheck in the system's short date format.
    EXPECT_EQ(control<QCheckBox>("cbCheckUpdates")->text(),
              "Check for updates (" +
                  QLocale::system().toString(QDate(2026, 1, 2), QLocale::ShortFormat) + ")");
    EXPECT_EQ(control<QSpinBox>("edCheckDays")->value(), 5);
}

TEST_F(OptionsDialogTest, SaveWritesExactlyTheChangedKeys) {
    writeStore();
    open();
    // These replace the file and folder dialogs: each checks what it was asked and returns a fixed
    // answer.
    dialog->askTemplate = [](const QString& caption, const QString& folder, const QString& file) {
        EXPECT_EQ(caption, "Select template");
        EXPECT_EQ(folder, "/templates");
        // The suggested file name is "QORplayer.xsl", not the stored "MyPlayer.xsl".
        EXPECT_EQ(file, "QORplayer.xsl");
        // The save keeps only the file name, "Other.xsl", without its folder.
        return QStringLiteral("/templates/Other.xsl");
    };
    dialog->askFolder = [](const QString& caption, const QString& folder) {
        EXPECT_EQ(caption, "Select default folder");
        EXPECT_EQ(folder, "/music/copies");
        return QStringLiteral("/music/elsewhere");
    };

    check("cbEnqueueInsert", false);
    check("cbUseLastFmScrobbling", true);
    chooseItem("cbSoundDevice", "Null Output");
    check("cbGaplessPlayback", true);
    control<QSpinBox>("edReplayGainDefault")->setValue(-6);
    control<QSpinBox>("edPlaylistItemHeight")->setValue(25);
    chooseColor("cbPlaylistColor", "clYellow");
    control<QRadioButton>("rgTimeDisplay1")->setChecked(true);
    chooseItem("cbTrackViewFontSize", "Medium");
    QTest::mouseClick(control<QPushButton>("btnTrackViewTemplate"), Qt::LeftButton);
    chooseColor("cbTextColor", "clSilver");
    chooseItem("cbDrives", "E: Writer");
    QTest::mouseClick(control<QPushButton>("btnCopyFolder"), Qt::LeftButton);
    control<QLineEdit>("edBurnFilemask")->setText("%1");
    check("cbDontTell", true);
    // btnUpdate is the save button; clicking it accepts the dialog.
    QTest::mouseClick(dialog->btnUpdate, Qt::LeftButton);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The map must match exactly, so any extra key written would fail: "Medium" is stored as 12,
    // the drive as the bare letter "E", and DontTell outside any section.
    const QMap<QString, QString> expected = {
        {"Options/EnqueueInsert", "0"},
        {"Options/UseLastFmScrobbling", "1"},
        {"Options/SoundDeviceName", "Null Output"},
        {"Options/GaplessPlayback", "1"},
        {"Options/ReplayGainDefault", "-6"},
        {"Playlist/ItemHeight", "25"},
        {"Playlist/Color", "clYellow"},
        {"Progress/TimeDisplay", "1"},
        {"TrackView/FontSize", "12"},
        {"TrackView/Template", "Other.xsl"},
        {"Text/Color", "clSilver"},
        {"Options/BurnPlaylistDevice", "E"},
        {"Options/BurnPlaylistFilemask", "%1"},
        {"Options/CopyPlaylistFolder", "/music/elsewhere"},
        {"/DontTell", "1"},
    };
    EXPECT_EQ(changesSaved(), expected);
    // CheckDays stayed 5, so NextCheck keeps the date written by writeStore.
    EXPECT_EQ(ProgramOptions.NextCheck, QDate(2026, 1, 2).startOfDay());
}

TEST_F(OptionsDialogTest, AFontChoiceChangesThePreviewAndIsSaved) {
    writeStore();
    open(OptionsPage::Playlist);
    // askFont receives the current playlist font, the size-11 "DejaVu Sans" from writeStore, and
    // returns a bold font of size 14.
    dialog->askFont = [](const QFont& current) -> std::optional<QFont> {
        EXPECT_EQ(current.family(), "DejaVu Sans");
        EXPECT_EQ(current.pointSize(), 11);
        QFont chosen(QStringLiteral("DejaVu Serif"));
        chosen.setPointSize(14);
        chosen.setBold(true);
        return chosen;
    };
    // The Playlist page is tab 1 and holds exactly one push button, the font button.
    const auto buttons = dialog->pages->widget(1)->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(preview("laPlaylistFont")->text(), "DejaVu Serif");
    EXPECT_TRUE(preview("laPlaylistFont")->font().bold());
    QTest::mouseClick(dialog->btnUpdate, Qt::LeftButton);

    // Italic is saved as 0 because the chosen font is not italic, even though the stored style
    // was.
    const QMap<QString, QString> expected = {
        {"Playlist/FontName", "DejaVu Serif"},
        {"Playlist/FontSize", "14"},
        {"Playlist/FontStyleBold", "1"},
        {"Playlist/FontStyleItalic", "0"},
    };
    EXPECT_EQ(changesSaved(), expected);
}

TEST_F(OptionsDialogTest, MoreColorsAsksForAnyColour) {
    writeStore();
    open(OptionsPage::Text);
    auto* selector = control<ColorSelector>("cbTextColor");
    // Choosing "More Colors..." calls askColor, which stands in for the colour dialog.
    selector->askColor = [](const QColor&) -> std::optional<QColor> { return QColor(1, 2, 3); };
    chooseColor("cbTextColor", "More Colors...");
    // QColor(1, 2, 3) becomes "$00030201", the channel bytes reversed: blue 03, green 02, red 01.
    EXPECT_EQ(selector->currentText(), "$00030201");
    EXPECT_EQ(preview("laTextFont")->palette().color(QPalette::Window), QColor(1, 2, 3));
    QTest::mouseClick(dialog->btnUpdate, Qt::LeftButton);
    EXPECT_EQ(changesSaved(), (QMap<QString, QString>{{"Text/Color", "$00030201"}}));
}

TEST_F(OptionsDialogTest, CancelEscapeAndTheCloseBoxWriteNothing) {
    const struct {
        const char* way;
        std::function<void(TFrmProgramOptions&)> close;
    } ways[] = {
        {"Cancel changes",
         [](TFrmProgramOptions& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }},
        {"Escape", [](TFrmProgramOptions& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TFrmProgramOptions& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        writeStore();
        // Raw bytes are compared, so even rewriting the same values would fail the test.
        const QByteArray stored = testenv::readFile(storeFile);
        const TProgramOptions options = ProgramOptions;
        open(OptionsPage::LogOptions);
        // A real mouse click is used so the checkbox's click handling runs; setChecked alone is
        // not used here.
        QTest::mouseClick(control<QCheckBox>("cbLogMode"), Qt::LeftButton);
        EXPECT_FALSE(LogMode);
        // View log is disabled as soon as log mode goes off.
        EXPECT_FALSE(control<QPushButton>("btnViewLog")->isEnabled());
        check("cbEnqueueInsert", false);
        control<QSpinBox>("edCheckDays")->setValue(2);

        way.close(*dialog);

        // Each of the three ways must reject the dialog and hide it, leaving both the file and
        // ProgramOptions as they were.
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(dialog->isHidden());
        EXPECT_EQ(testenv::readFile(storeFile), stored);
        EXPECT_TRUE(ProgramOptions.EnqueueInsert);
        EXPECT_EQ(ProgramOptions.CheckDays, options.CheckDays);
        EXPECT_EQ(ProgramOptions.NextCheck, options.NextCheck);
        EXPECT_FALSE(LogMode);  // the toggle took effect at once
        // Each round closes its dialog, and the next round's writeStore rewrites the store, so
        // rounds do not affect one another.
        close();
    }
}

TEST_F(OptionsDialogTest, ChangedCheckDaysMovesTheNextCheck) {
    // With 5, the value already stored, NextCheck keeps its fixed date; with 3 it moves to today
    // plus 3 days.
    for (const int days : {5, 3}) {
        SCOPED_TRACE(days);
        writeStore();
        open(OptionsPage::WebUpdate);
        control<QSpinBox>("edCheckDays")->setValue(days);
        QTest::mouseClick(dialog->btnUpdate, Qt::LeftButton);
        const QDateTime expected = days == 5 ? QDate(2026, 1, 2).startOfDay()
                                             : QDate::currentDate().addDays(3).startOfDay();
        EXPECT_EQ(ProgramOptions.NextCheck, expected);
        // Only the schedule writes the date.
        EXPECT_EQ(changesSaved().value("Options/NextCheck"), QString());
        close();
    }
}

// A size of 14 has no name, so the size box is blank, and with no burn devices cbDrives has no
// selection; the save then writes 0 and an empty device, and the in-memory device becomes a null
// QChar.
TEST_F(OptionsDialogTest, WithoutAChoiceTheSizeIsSavedAsZeroAndTheDeviceEmpty) {
    writeStore([](TProgramOptions& o) { o.TrackViewFontSize = 14; });
    context.burnDeviceNames.clear();
    open(OptionsPage::TrackView);
    EXPECT_EQ(control<QComboBox>("cbTrackViewFontSize")->currentText(), QString());
    EXPECT_EQ(control<QComboBox>("cbDrives")->currentIndex(), -1);
    QTest::mouseClick(dialog->btnUpdate, Qt::LeftButton);
    const QMap<QString, QString> expected = {
        {"TrackView/FontSize", "0"},
        {"Options/BurnPlaylistDevice", ""},
    };
    EXPECT_EQ(changesSaved(), expected);
    EXPECT_TRUE(ProgramOptions.BurnPlaylistDevice.isNull());
}

TEST_F(OptionsDialogTest, TrackViewSizesMapBothWays) {
    const struct {
        int size;
        const char* text;
    } sizes[] = {{9, "Smallest"}, {10, "Smaller"}, {12, "Medium"}, {16, "Larger"}, {20, "Largest"}};
    for (const auto& s : sizes) {
        // Each listed size maps to its name and back again.
        EXPECT_EQ(TrackViewSizeText(s.size), s.text);
        EXPECT_EQ(TrackViewSizeFromText(s.text), s.size);
    }
    // A size outside the table has no name, and an unknown name gives 0.
    EXPECT_EQ(TrackViewSizeText(14), QString());
    EXPECT_EQ(TrackViewSizeFromText("Huge"), 0);
}

TEST_F(OptionsDialogTest, DeleteLogAsksFirst) {
    writeStore();
    // With LogMode on from writeStore, this creates the log file that the test then checks for.
    WriteToLog("test", "a line");
    ASSERT_TRUE(QFile::exists(APPinformation.LogFilename));
    open(OptionsPage::LogOptions);
    auto* deleteLog = control<QPushButton>("btnDeleteLog");

    // Answers are indexes into the shown buttons {"Yes", "No"}: 1 is "No", so nothing is deleted,
    // and 0 below is "Yes".
    messages.answerNext({1});
    QTest::mouseClick(deleteLog, Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains(
        "The logfile will be deleted and LogMode will be reset.<BR>Is this what you want?"));
    EXPECT_EQ(messages.shown[0].buttons, (QStringList{"Yes", "No"}));
    EXPECT_TRUE(QFile::exists(APPinformation.LogFilename));
    EXPECT_TRUE(LogMode);
    EXPECT_TRUE(deleteLog->isEnabled());

    messages.answerNext({0});
    QTest::mouseClick(deleteLog, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(APPinformation.LogFilename));
    // Deleting the log also turns LogMode off, unticks cbLogMode and disables both log buttons.
    EXPECT_FALSE(LogMode);
    EXPECT_FALSE(control<QCheckBox>("cbLogMode")->isChecked());
    EXPECT_FALSE(deleteLog->isEnabled());
    EXPECT_FALSE(control<QPushButton>("btnViewLog")->isEnabled());
}

TEST_F(OptionsDialogTest, ViewLogWithoutALogSaysSo) {
    writeStore();
    open(OptionsPage::LogOptions);
    // The log is removed after the dialog opens so View log is still enabled when clicked.
    QFile::remove(APPinformation.LogFilename);
    QTest::mouseClick(control<QPushButton>("btnViewLog"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains("The logfile is empty!"));
    EXPECT_EQ(messages.shown[0].buttons, QStringList{"OK"});
}

TEST_F(OptionsDialogTest, SaveLogsWhetherScrobblingChanged) {
    const struct {
        bool before;
        bool after;
        QStringList lines;
    } cases[] = {
        {false, false, {"LastFmScrobbling not changed"}},
        {false, true, {"LastFmScrobbling changed", "LastFmScrobbling enabled"}},
        {true, false, {"LastFmScrobbling changed"}},
    };
    for (const auto& c : cases) {
        // c is captured by reference, which is safe because writeStore calls the lambda before
        // returning.
        writeStore([&](TProgramOptions& o) { o.UseLastFmScrobbling = c.before; });
        // Removing the log leaves only this round's lines in it.
        QFile::remove(APPinformation.LogFilename);
        open();
        check("cbUseLastFmScrobbling", c.after);
        QTest::mouseClick(dialog->btnUpdate, Qt::LeftButton);
        const QString log = QString::fromUtf8(testenv::readFile(APPinformation.LogFilename));
        QStringList written;
        // Only lines carrying the save's marker count; the text after the first " - " is the
        // logged message.
        for (const QString& line : log.split(u'\n'))
            if (line.contains("frmProgramOptions.btnUpdate"))
                written << line.section(" - ", 1).trimmed();
        // Only turning scrobbling on adds the "enabled" line.
        EXPECT_EQ(written, c.lines);
        close();
    }
}

TEST_F(OptionsDialogTest, CheckNowAndReleaseNotesRunTheirCalls) {
    writeStore();
    int checks = 0;
    int notes = 0;
    // The dialog calls these context functions directly; each click must call its function exactly
    // once.
    context.checkNow = [&] { ++checks; };
    context.viewReleaseNotes = [&] { ++notes; };
    open(OptionsPage::WebUpdate);
    QTest::mouseClick(control<QPushButton>("btnCheckNow"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("btnViewReleaseNotes"), Qt::LeftButton);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(notes, 1);
}

}  // namespace
