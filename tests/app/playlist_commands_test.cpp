// The playlist's commands with the real player behind them.
#include "app/playlist_commands.h"

#include "data/file_utils.h"
#include "tests/app/player_fixture.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

namespace {

// Runs PlaylistCommands against the fixture's playlist, selection and player. Tests read the
// messages the commands show from messages.shown.
class Playlist : public PlayerFixture {
protected:
    // Built from members of the base fixture. Base classes are constructed before members, so
    // those objects already exist when this is initialized.
    PlaylistCommands commands{playlist, selection, player};

    // Lists the row titles in order, so tests can compare row order before and after a command.
    QStringList titles() const {
        QStringList all;
        for (int row = 0; row < playlist.count(); ++row) all.append(title(row));
        return all;
    }
    // Gives an empty string when nothing was shown, so contains checks fail cleanly instead of
    // reading past the end of an empty list.
    QString lastMessage() const {
        return messages.shown.isEmpty() ? QString() : messages.shown.last().body;
    }
};

// Five tones with distinct frequencies give five distinct titles, so any change of order shows up
// in titles().
QList<playerfixture::ToneTrack> fiveTones() {
    return {tone(440), tone(550), tone(660), tone(770), tone(880)};
}

}  // namespace

// Each case clears the list, optionally adds one track, runs the command through a member pointer,
// then checks the row count and the message. For example, shuffle shows nothing on an empty list
// and complains when the list holds a single row.
TEST_F(Playlist, CommandsOnAnEmptyOrUnselectedListOnlyTellWhy) {
    start({});
    const struct {
        const char* what;
        void (PlaylistCommands::*command)();
        bool rows;
        const char* message;  // empty: nothing shown
    } cases[] = {
        {"delete", &PlaylistCommands::DeleteTracks, false, "Playlist is empty"},
        {"delete all", &PlaylistCommands::DeleteAllTracks, false, "Playlist is empty"},
        {"export", &PlaylistCommands::mnuCopyPlaylistTom3uClick, false, "Playlist is empty"},
        {"shuffle", &PlaylistCommands::btnShuffleClick, false, ""},
        {"delete", &PlaylistCommands::DeleteTracks, true, "No track(s) has been selected"},
        {"shuffle one", &PlaylistCommands::btnShuffleClick, true,
         "Only one track exist in the playlist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is cleared before every case so that a row added by an earlier case does not
        // leak into this one.
        playlist.clear();
        if (c.rows) addTrack(fixture::Opening);
        // Only messages from this command remain, so lastMessage and the isEmpty check refer to
        // this case alone.
        messages.shown.clear();
        (commands.*c.command)();
        // None of these commands may change the list. It stays at 0 rows, or at the 1 row that was
        // added.
        EXPECT_EQ(playlist.count(), c.rows ? 1 : 0);
        if (*c.message)
            EXPECT_TRUE(lastMessage().contains(c.message)) << lastMessage().toStdString();
        else
            EXPECT_TRUE(messages.shown.isEmpty());
    }
}

// Row 2 is played first, so the test can check that the playing mark moves along with its track.
TEST_F(Playlist, ShuffleSwapsDistinctRowsTwiceTheRowsLessOneAndFollowsThePlayingRow) {
    start(fiveTones());
    QSignalSpy swaps(&playlist, &PlaylistModel::rowsSwapped);
    player.PlayIndex = 2;
    player.PlayTheTrack(2);
    const QString playing = title(2);
    commands.btnShuffleClick();
    // With 5 rows, twice the rows less one is 2 × (5 − 1) = 8 swaps, each recorded with its two
    // row arguments.
    ASSERT_EQ(swaps.count(), 8);
    for (const QList<QVariant>& swap : swaps) EXPECT_NE(swap[0], swap[1]);
    EXPECT_EQ(title(player.CurrentIndex), playing);
    EXPECT_EQ(player.PlayIndex, player.CurrentIndex);
    EXPECT_EQ(playlist.iconRow(), player.CurrentIndex);
    QStringList sorted = titles();
    sorted.sort();
    EXPECT_EQ(sorted.size(), 5);
    // removeDuplicates returns how many entries it removed. Zero, with five titles, means every
    // track is still present exactly once, so shuffle only reordered the rows.
    EXPECT_EQ(sorted.removeDuplicates(), 0);
}

// With two rows the only distinct pair is 0 and 1. By the rule above it is swapped 2 × (2 − 1) = 2
// times, which puts both rows back where they started.
TEST_F(Playlist, ShufflingTwoRowsLeavesThemAsTheyWere) {
    start({tone(440), tone(550)});
    const QStringList before = titles();
    commands.btnShuffleClick();
    EXPECT_EQ(titles(), before);
}

// The track at row 3 plays. Deleting rows 0 and 1 above it moves it to row 1 and leaves the play
// state at 3. Three rows of five seconds remain, so the total is 15 seconds.
TEST_F(Playlist, DeletingThePlayingRowStopsAndRowsAboveItKeepTheMark) {
    start(fiveTones());
    QSignalSpy idle(&player, &PlayerController::showIdleView);
    player.PlayIndex = 3;
    player.PlayTheTrack(3);
    const QString playing = title(3);
    select({0, 1});
    commands.DeleteTracks();
    EXPECT_TRUE(lastMessage().contains("2 tracks will be removed"));
    EXPECT_EQ(player.GetPlayState(), 3);
    EXPECT_EQ(player.CurrentIndex, 1);
    EXPECT_EQ(playlist.iconRow(), 1);
    EXPECT_EQ(title(1), playing);
    EXPECT_EQ(playlist.TotalSeconds(), 15);
    EXPECT_EQ(player.display().TracksInPlaylist, "3");

    // Row 1 now holds the playing track. Deleting it changes the play state to 1, shows the idle
    // view once, and leaves two rows totalling 10 seconds.
    select({1});
    commands.DeleteTracks();
    EXPECT_EQ(player.GetPlayState(), 1);
    EXPECT_EQ(idle.count(), 1);
    EXPECT_EQ(playlist.count(), 2);
    EXPECT_EQ(player.display().TotalTime, SecondsToTimeText(10));
}

// The next question gets answer 1, which this test treats as "no". The rows stay, and the
// selection is still cleared.
TEST_F(Playlist, AnsweringNoDeletesNothingAndClearsTheSelection) {
    start(fiveTones());
    messages.answerNext({1});
    select({0, 2});
    commands.DeleteTracks();
    EXPECT_EQ(playlist.count(), 5);
    EXPECT_FALSE(selection.hasSelection());
}

TEST_F(Playlist, DeleteAllStopsPlayAndEmptiesTheList) {
    start(fiveTones());
    player.PlayTheTrack(0);
    commands.DeleteAllTracks();
    EXPECT_TRUE(lastMessage().contains("5 tracks will be removed"));
    EXPECT_EQ(player.GetPlayState(), 1);
    EXPECT_TRUE(playlist.isEmpty());
    EXPECT_EQ(playlist.TotalSeconds(), 0);
    EXPECT_FALSE(player.display().PlayAllEnabled);
    EXPECT_EQ(player.display().TracksInPlaylist, "0");
}

// Dropping before row 4 after taking out row 0 lands the track at row 3. Play index and current
// index follow it, so "play next" goes to row 4.
TEST_F(Playlist, DraggingThePlayingRowKeepsItPlayingAndTheNextRowFollowsItsNewPlace) {
    start(fiveTones());
    player.PlayTheTrack(0);
    const QString playing = title(0);
    std::unique_ptr<QMimeData> dragged(playlist.mimeData({playlist.index(0, 0)}));
    playlist.dropMimeData(dragged.get(), Qt::MoveAction, 4, 0, {});
    EXPECT_EQ(title(3), playing);
    EXPECT_EQ(player.CurrentIndex, 3);
    EXPECT_EQ(player.PlayIndex, 3);
    player.btnPlayNextClick();
    EXPECT_EQ(player.CurrentIndex, 4);
}

// Opening the popup on row 2 selects that row, and copy puts that row's file name on the
// clipboard. With two rows selected, the popup call returns false.
TEST_F(Playlist, CopyTrackPutsTheOneSelectedRowsFileOnTheClipboard) {
    start(fiveTones());
    EXPECT_TRUE(commands.PlayListPopupPopup(2)) << "the row under the pointer is selected";
    commands.mnuCopyTrackClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), playlist.item(2).Filename);
    select({1, 2});
    EXPECT_FALSE(commands.PlayListPopupPopup(4));
}

// askExportFile replaces the file dialog. It records the name that was offered and returns the
// chosen file.
TEST_F(Playlist, ExportWritesTheHeaderAndFourLinesARow) {
    start(fiveTones());
    QString proposed;
    const QString fileName = testenv::path("lists/party.v2.m3u");
    // The target folder is created first so that the export can write into it.
    QDir().mkpath(testenv::path("lists"));
    commands.askExportFile = [&](const QString& offered) {
        proposed = offered;
        return fileName;
    };
    commands.mnuCopyPlaylistTom3uClick();
    EXPECT_EQ(proposed, testenv::documentsFolder() + "/QORplaylist.m3u");
    EXPECT_EQ(lastMessage().contains("Current playlist copied to \"" + fileName + "\""), true)
        << lastMessage().toStdString();
    const QByteArray bytes = testenv::readFile(fileName);
    // The file starts with the UTF-8 byte order mark. The lines after it are split on CRLF.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    // Five header lines, four lines for each of the five rows, and an empty string after the final
    // CRLF make 26 lines.
    ASSERT_EQ(lines.size(), 5 + 4 * 5 + 1);
    EXPECT_EQ(lines.last(), "");
    EXPECT_EQ(lines[1], "#CATraxx Database=" + collection.database);
    EXPECT_EQ(lines[2], "#CATraxx Type=Playlist");
    // The title is the file name cut at its first dot, so "party.v2.m3u" gives "party".
    EXPECT_EQ(lines[3], "#CATraxx Title=party");
    EXPECT_EQ(lines[4], "#");
    EXPECT_EQ(
        lines.mid(5, 4),
        (QStringList{"#CATraxx ID=" + playlist.item(0).TrackIDstr, "#CATraxx Artist=Tone Maker",
                     "#CATraxx Title=Tone 440 Hz", playlist.item(0).Filename}));
    // Every LF is part of a CRLF, so the file has no bare LF line ends.
    EXPECT_EQ(QString::fromUtf8(bytes).count('\n'), QString::fromUtf8(bytes).count("\r\n"));
}

// When the dialog returns an empty name, nothing is written and no message is shown.
TEST_F(Playlist, ACancelledExportWritesNothing) {
    start({tone(440)});
    commands.askExportFile = [](const QString&) { return QString(); };
    messages.shown.clear();
    commands.mnuCopyPlaylistTom3uClick();
    EXPECT_TRUE(messages.shown.isEmpty());
}

// The tones last 5, 7 and 9 seconds. Selecting rows 0 and 2 shows 2 tracks and 5 + 9 = 14 seconds.
// A single selected row shows the whole list: 3 tracks and 21 seconds.
TEST_F(Playlist, AClickShowsTheTotalsOfASelectionWhileNothingPlays) {
    start({tone(440, 5), tone(550, 7), tone(660, 9)});
    select({0, 2});
    commands.PLClick();
    EXPECT_EQ(player.display().TracksInPlaylist, "2");
    EXPECT_EQ(player.display().TotalTime, SecondsToTimeText(14));
    select({1});
    commands.PLClick();
    EXPECT_EQ(player.display().TracksInPlaylist, "3");
    EXPECT_EQ(player.display().TotalTime, SecondsToTimeText(21));
}
