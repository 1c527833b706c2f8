/*
 * Opens the copy and burn windows on two short FLAC sources and drives their buttons as a user
 * would. SetUp sets the global ProgramOptions masks and copy folder that the windows read.
 * ScriptedMessages records the message boxes the windows show, so the copy report can be checked.
 */
#include "data/file_utils.h"
#include "export/burner_module.h"
#include "export/frm_burn_playlist.h"
#include "export/frm_copy_playlist.h"
#include "options/program_options.h"
#include "tests/support/audio_capture.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

class ExportWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramOptions.CopyPlaylistFilemask = QStringLiteral("%1 - %2");
        ProgramOptions.BurnPlaylistFilemask = QStringLiteral("%4 %1");
        ProgramOptions.CopyPlaylistFolder = testenv::path(QStringLiteral("target"));
        QDir().mkpath(ProgramOptions.CopyPlaylistFolder);
        // Each entry claims 61 seconds ("1:01") although its audio lasts one second, so the
        // playing-time label shows 122 seconds as text.
        for (const char* title : {"One", "Two"})
            entries.append(
                {audiotest::makeAudio(QStringLiteral("src/%1.flac").arg(QLatin1String(title)),
                                      QStringLiteral("sine=duration=1")),
                 QString::fromLatin1(title),
                 QStringLiteral("Band"),
                 {},
                 61,
                 QStringLiteral("1:01")});
    }

    QStringList labels(QWidget& window) const {
        QStringList texts;
        // Gathers the text of every label under the window, so the checks need not know which
        // label holds a value.
        for (const QLabel* label : window.findChildren<QLabel*>()) texts.append(label->text());
        return texts;
    }

    ScriptedMessages messages;
    QList<ExportEntry> entries;
};

TEST_F(ExportWindowsTest, CopyWindowListsCopiesAndReports) {
    // A QPointer becomes null once the window is deleted, and the end of the test uses that to see
    // that closing frees the window.
    QPointer<TFrmCopyPlaylist> window = new TFrmCopyPlaylist(entries, nullptr);
    window->show();
    ASSERT_EQ(window->list().rowCount(), 2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Copy Playlist"));
    EXPECT_EQ(window->folder(), ProgramOptions.CopyPlaylistFolder);
    EXPECT_TRUE(labels(*window).contains(QStringLiteral("Files to copy: 2")));
    EXPECT_TRUE(
        labels(*window).contains(QStringLiteral("Playing Time: ") + SecondsToTimeText(122)));

    QSignalSpy finished(window.data(), &TFrmCopyPlaylist::copyFinished);
    window->btnCopyClick();
    ASSERT_TRUE(finished.wait(30000));
    // One message box holds both counts of the report.
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("2 files copied!")));
    EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("0 files not copied!")));
    EXPECT_EQ(QDir(ProgramOptions.CopyPlaylistFolder).entryList(QDir::Files),
              (QStringList{"One - Band.flac", "Two - Band.flac"}));
    window->close();
    // qWait lets the close complete; sending the posted DeferredDelete events then runs the
    // pending deletion before the pointer is checked.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(ExportWindowsTest, BurnWindowShowsTheDriveAndWrites) {
    // The module is given a single image path, and the combo below lists exactly one drive for it.
    TDM2 module{QStringList{testenv::path(QStringLiteral("disc.iso"))}};
    auto* window = new TFrmBurnPlaylist(module.DVDCD, entries, nullptr);
    window->show();
    const auto* drives = window->findChild<QComboBox*>(QStringLiteral("cbDrives"));
    ASSERT_EQ(drives->count(), 1);
    EXPECT_TRUE(drives->currentText().startsWith(QStringLiteral("D: stdio:")));
    EXPECT_TRUE(labels(*window).contains(QStringLiteral(" Idle ")));
    // The button is checked before the click, so a disabled Burn button fails here rather than in
    // the wait.
    ASSERT_TRUE(window->controller().buttons().Burn);

    // writeDone comes from the module's burner rather than the window, so the spy is attached
    // before the click.
    QSignalSpy done(&module.DVDCD, &platform::Burner::writeDone);
    window->controller().btnBurnClick();
    ASSERT_TRUE(done.wait(30000));
    const QString log = window->findChild<QPlainTextEdit*>()->toPlainText();
    // On failure, the log text is printed to show what the burn reported.
    EXPECT_TRUE(log.contains(QStringLiteral(": Write done"))) << log.toStdString();
    // After the write, one label reads "1", which the streamed note names as one session.
    EXPECT_TRUE(labels(*window).contains(QStringLiteral("1"))) << "one session";
    window->close();
}

}  // namespace
