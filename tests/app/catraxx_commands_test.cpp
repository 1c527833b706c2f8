// The playlist menu's commands that work with the collection application, its two playlist
// dialogs and the input dialog: the real data server on a private bus, the fixture
// collection, and the dialogs themselves answered as a user would.
#include "app/catraxx_commands.h"

#include "app/player_controller.h"
#include "app/playlist_item.h"
#include "app/playlist_menu.h"
#include "app/playlist_model.h"
#include "app/track_view_controller.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/data_module.h"
#include "options/program_options.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/player_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/scripted_messages.h"
#include "ui/catraxx_playlist_dialogs.h"
#include "ui/input_dialog.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

namespace {

// Answers the next modal window of type Dialog as soon as it shows.
template <typename Dialog>
void whenShown(std::function<void(Dialog&)> answer) {
    // The timer has no parent and checks every 10 ms for an active modal window of the wanted
    // type. Each poller looks only for its own type, so two calls made one after the other wait
    // side by side, and the second answers only once its own dialog becomes the active modal one.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // The timer is stopped and scheduled for deletion before the answer runs, so it cannot
            // answer a second time while the answer closes the dialog and control returns to the
            // code that opened it.
            poll->deleteLater();
            poll->stop();
            answer(*dialog);
        }
    });
    poll->start(10);
}

// The row of a dialog whose name column holds name; -1 when none does.
int rowNamed(const TCATraxxPlaylistDialog& dialog, const QString& name) {
    // Column 1 is the name column in both dialogs. The first matching row wins, so of two
    // playlists with the same title the upper one is found.
    for (int row = 0; row < dialog.rowCount(); ++row)
        if (dialog.cellText(row, 1) == name) return row;
    return -1;
}

// Acts as the user would: it selects the named row, then presses the transfer button, which
// records the chosen playlist in CallBackInformation, as the tests below check.
void chooseRow(TCATraxxPlaylistDialog& dialog, const QString& name) {
    dialog.grid()->selectRow(rowNamed(dialog, name));
    dialog.transferButton()->click();
}

// Each test runs against its own data server process on the private bus, using the fixture
// collection's database. The playlist's rows 0, 1 and 2 hold the track ids 1, 2 and 3, as the
// playlistTracks expectations below show.
class CatraxxCommandsTest : public ::testing::Test {
protected:
    // The destructor body runs before any member is destroyed. It closes the database first, then
    // ends the server process by resetting its pointer, then ends the server's bus side, all while
    // the bus member still exists.
    ~CatraxxCommandsTest() override {
        CloseDatabase();
        server.reset();
        EndDataServerOnBus();
    }

    // The collection served with the given server options; the playlist holds Opening,
    // Rock'n'Roll and Blue.
    void start(const QStringList& serverOptions = {}) {
        // The given options are appended after the database and the player, which here is a
        // program that exits at once.
        collection = playerfixture::makePlayerCollection({});
        server = std::make_unique<DataServerProcess>(
            QStringLiteral(QOR_DATASERVER_PATH),
            QStringList{"--database", collection.database, "--player", "/bin/true"} +
                serverOptions);
        // Program options and the CATraxx registry are read in this order before connecting. A
        // failed connect or a failed database open reports EarlyExitText1.
        dataModule = std::make_unique<TDM>(QStringLiteral(QOR_PLAYER_PATH));
        ReadProgramOptions(dataModule->programStore());
        ReadCATregistry();
        ASSERT_TRUE(ConnectToDataServer(0)) << EarlyExitText1.toStdString();
        ASSERT_TRUE(OpenCATraxxDatabase()) << EarlyExitText1.toStdString();
        // Each track is read from the collection into a playlist entry and appended at the end, so
        // the rows keep this order.
        for (int trackID : {fixture::Opening, fixture::RockNRoll, fixture::Blue}) {
            TPlaylistItem entry;
            ReadTrack(trackID, entry);
            playlist.insertItem(playlist.count(), entry);
        }
    }

    // Rows are added to whatever is already selected, which is never cleared first. The current
    // index moves to the first given row with NoUpdate, so moving it does not change the
    // selection. An empty list leaves both unchanged.
    void select(const QList<int>& rows) {
        for (int row : rows)
            selection.select(playlist.index(row, 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.isEmpty())
            selection.setCurrentIndex(playlist.index(rows.first(), 0),
                                      QItemSelectionModel::NoUpdate);
    }

    // The real dialogs in the commands' hands.
    void useDialogs() {
        // The playlist question is answered by a real modal dialog, so any test using this must
        // queue whenShown answers before it runs a command.
        commands.askPlaylistToAddTo = [] {
            return TFrmAddToPlaylist(CATdatabase).exec() == QDialog::Accepted;
        };
        // The name question opens the real input dialog with this caption and prompt.
        commands.askNewPlaylistName = [] {
            return ITD(nullptr, QStringLiteral("Playlist Name"),
                       QStringLiteral("Please enter the new playlist name"));
        };
    }

    // Whether the messages shown so far said these texts, one each, in this order.
    bool said(const QStringList& texts) const {
        // Messages are matched by position. The count must be exact, and each message's HTML body,
        // reduced to plain text, must contain its text rather than equal it.
        if (messages.shown.size() != texts.size()) return false;
        for (int i = 0; i < texts.size(); ++i)
            if (!QTextDocumentFragment::fromHtml(messages.shown[i].body)
                     .toPlainText()
                     .contains(texts[i]))
                return false;
        return true;
    }
    // Every shown message as plain text, joined with " | ", for the failure output.
    QString allSaid() const {
        QStringList all;
        for (const MessageText& message : messages.shown)
            all.append(QTextDocumentFragment::fromHtml(message.body).toPlainText());
        return all.join(QStringLiteral(" | "));
    }

    // The track ids of the playlist of that title, in order, joined with ",".
    QString playlistTracks(const QString& title) const {
        // group_concat over the ordered subquery lists the ids by their Index, which is quoted
        // because it is an SQL keyword. A playlist without tracks gives an empty string.
        return fixture::query(collection.database,
                              "SELECT group_concat(TrackID) FROM (SELECT TrackID FROM "
                              "PlaylistTrack JOIN Playlist USING (PlaylistID) WHERE Title = ? "
                              "ORDER BY \"Index\")",
                              {title})
            .toString();
    }

    // Members are destroyed in reverse order: commands and the controllers go before the playlist
    // and selection they were built on, and the bus outlasts the server process.
    PrivateDBus bus;
    ScriptedMessages messages;
    playerfixture::PlayerCollection collection;
    std::unique_ptr<DataServerProcess> server;
    std::unique_ptr<TDM> dataModule;
    // selection, player, trackView and commands all work on this one playlist model.
    PlaylistModel playlist;
    QItemSelectionModel selection{&playlist};
    PlayerController player{playlist, selection};
    TrackViewController trackView{playlist, player};
    CatraxxCommands commands{playlist, selection, player, trackView};
};

}  // namespace

// Checks both dialogs' captions, header texts and listed names, and the Favourites row cell by
// cell, from a table of cases.
TEST_F(CatraxxCommandsTest, DialogsListTheirPlaylistsWithCaptionsAndColumns) {
    start();
    // Blanks the Empty playlist's creation date so that its Date cell can be checked for an empty
    // text.
    fixture::query(collection.database, "UPDATE Playlist SET CreationDate = '' WHERE Title = ?",
                   {"Empty"});
    // Dates are shown in the system locale's short format, so the expectation is built the same
    // way.
    const QString favouritesDate =
        QLocale::system().toString(QDate(2024, 1, 31), QLocale::ShortFormat);
    // The add dialog counts the tracks in its caption, singular for 1 and plural for 2. Its list
    // starts with a New Playlist row, leaves out Smart Mix and has no Type column. The play dialog
    // lists Smart Mix. Both show the two playlists titled Twin.
    const struct {
        const char* what;
        int tracksToAdd;
        std::function<TCATraxxPlaylistDialog*()> make;
        QString caption;
        QStringList headers;
        QStringList names;
        QStringList favouritesRow;
    } cases[] = {
        {"to play",
         0,
         [] { return new TfrmAddCATraxxPlaylist(CATdatabase); },
         "Transfer CATraxx playlist to player",
         {"ID", "Name", "Type", "Tracks", "Length", "Date", "Created by"},
         {"Empty", "Favourites", "Smart Mix", "Twin", "Twin"},
         {"1", "Favourites", "Manual", "7", "24:20", favouritesDate, "CATraxx"}},
        {"to add one",
         1,
         [] { return new TFrmAddToPlaylist(CATdatabase); },
         "Add 1 track to CATraxx playlist",
         {"ID", "Playlist Name", "Tracks", "Length", "Date", "Created by"},
         {"New Playlist", "Empty", "Favourites", "Twin", "Twin"},
         {"1", "Favourites", "7", "24:20", favouritesDate, "CATraxx"}},
        {"to add two",
         2,
         [] { return new TFrmAddToPlaylist(CATdatabase); },
         "Add 2 tracks to CATraxx playlist",
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // TracksToAdd is set before the dialog is made and shown, and the caption counts it.
        CallBackInformation.TracksToAdd = c.tracksToAdd;
        const std::unique_ptr<TCATraxxPlaylistDialog> dialog(c.make());
        dialog->show();
        EXPECT_EQ(dialog->windowTitle(), c.caption);
        // The two-track case checks only the caption.
        if (c.headers.isEmpty()) continue;
        QStringList headers, names;
        for (int column = 0; column < c.headers.size(); ++column)
            headers.append(dialog->grid()->model()->headerData(column, Qt::Horizontal).toString());
        for (int row = 0; row < dialog->rowCount(); ++row) names.append(dialog->cellText(row, 1));
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(names, c.names) << "a dynamic playlist is listed only for playing";
        QStringList favourites;
        for (int column = 0; column < c.headers.size(); ++column)
            favourites.append(dialog->cellText(rowNamed(*dialog, "Favourites"), column));
        EXPECT_EQ(favourites, c.favouritesRow);
        // The Date column sits in a different place in each dialog, so its position is looked up
        // in the expected headers.
        const int dateColumn = int(c.headers.indexOf("Date"));
        EXPECT_EQ(dialog->cellText(rowNamed(*dialog, "Empty"), dateColumn), "");
        EXPECT_GE(dialog->width(), 360) << "widened to its columns";
    }
}

TEST_F(CatraxxCommandsTest, DialogsHandBackTheChosenRowOrCancel) {
    start();
    // With two tracks to add, choosing New Playlist accepts the dialog with PlaylistIDn 0 and that
    // name, which marks a playlist still to be made.
    CallBackInformation.TracksToAdd = 2;
    TFrmAddToPlaylist adding(CATdatabase);
    adding.show();
    chooseRow(adding, "New Playlist");
    EXPECT_EQ(adding.result(), QDialog::Accepted);
    EXPECT_EQ(CallBackInformation.PlaylistIDn, 0);
    EXPECT_EQ(CallBackInformation.PlaylistName, "New Playlist");

    // The play dialog accepts a dynamic playlist and hands back its id.
    TfrmAddCATraxxPlaylist playing(CATdatabase);
    playing.show();
    chooseRow(playing, "Smart Mix");
    EXPECT_EQ(CallBackInformation.PlaylistIDn, int(fixture::SmartMix));

    TfrmAddCATraxxPlaylist cancelled(CATdatabase);
    cancelled.show();
    // Escape on the grid rejects the dialog, just as a cancel would.
    QTest::keyClick(cancelled.grid(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST_F(CatraxxCommandsTest, ClickingAHeaderSortsByItsColumnAndAThirdClickUndoes) {
    start();
    TfrmAddCATraxxPlaylist dialog(CATdatabase);
    dialog.show();
    // The ID column of every row, in the shown order, joined by commas.
    const auto ids = [&] {
        QStringList all;
        for (int row = 0; row < dialog.rowCount(); ++row) all.append(dialog.cellText(row, 0));
        return all.join(u',');
    };
    const QString byTitle = ids();
    QHeaderView* header = dialog.grid()->horizontalHeader();
    // A point 5 pixels inside section 3, the Tracks header, so that each click lands on it.
    const QPoint tracksHeader(header->sectionViewportPosition(3) + 5, 5);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, tracksHeader);
    EXPECT_EQ(dialog.cellText(0, 1), "Empty") << "fewest tracks first";
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, tracksHeader);
    EXPECT_EQ(dialog.cellText(0, 1), "Favourites") << "most tracks first";
    // The third click on the same header returns the rows to the order they opened in, by title.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, tracksHeader);
    EXPECT_EQ(ids(), byTitle);
}

TEST_F(CatraxxCommandsTest, TheActivePlaylistNamesTheMenuItemAndTakesTheSelectedTracks) {
    // The server option makes Favourites the collection's active playlist.
    start({"--select-playlist", QString::number(fixture::Favourites)});
    PlaylistMenu menu;
    commands.readActivePlaylist();
    // The menu item shows the active playlist's name in brackets and is enabled.
    menu.showActivePlaylist(CATinformation.ActPlaylistID, CATinformation.ActPlaylistName);
    EXPECT_EQ(menu.mnuAddToActivePlaylist->text(), "Add tracks to playlist [Favourites]");
    EXPECT_TRUE(menu.mnuAddToActivePlaylist->isEnabled());

    // With nothing selected, the command only reports that. The messages are then cleared for the
    // next check.
    commands.AddTracksToCATraxxActivePlaylist();
    EXPECT_TRUE(said({"No track(s) has been selected"})) << allSaid().toStdString();
    messages.shown.clear();
    // Rows 0 and 2 hold tracks 1 and 3. Favourites, which holds 1,2,3,4,5,1,3, ends with 1,3
    // appended, so tracks already in it are added again.
    select({0, 2});
    commands.AddTracksToCATraxxActivePlaylist();
    EXPECT_TRUE(said({"2 track(s) added to Favourites"})) << allSaid().toStdString();
    EXPECT_EQ(playlistTracks("Favourites"), "1,2,3,4,5,1,3,1,3");
}

TEST_F(CatraxxCommandsTest, WithoutAnActivePlaylistTheItemIsDisabled) {
    start();
    PlaylistMenu menu;
    commands.readActivePlaylist();
    menu.showActivePlaylist(CATinformation.ActPlaylistID, CATinformation.ActPlaylistName);
    // With no active playlist the id reads -1, and the item falls back to a generic text and is
    // disabled.
    EXPECT_EQ(CATinformation.ActPlaylistID, -1);
    EXPECT_EQ(menu.mnuAddToActivePlaylist->text(), "Add tracks to CATraxx active playlist");
    EXPECT_FALSE(menu.mnuAddToActivePlaylist->isEnabled());
}

TEST_F(CatraxxCommandsTest, TwoSelectedTracksGoToANewPlaylistNamedInTheInputDialog) {
    start();
    useDialogs();
    // Rows 1 and 2 hold tracks 2 and 3.
    select({1, 2});
    // Both answers are queued before the command runs: first the playlist dialog, then the input
    // dialog that choosing New Playlist opens.
    whenShown<TFrmAddToPlaylist>([](TFrmAddToPlaylist& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Add 2 tracks to CATraxx playlist");
        chooseRow(dialog, "New Playlist");
    });
    whenShown<TInputTaskDialog>([](TInputTaskDialog& dialog) {
        EXPECT_FALSE(dialog.okButton()->isEnabled()) << "nothing typed yet";
        // The name is typed with spaces around it. The messages and the stored title both show it
        // trimmed.
        QTest::keyClicks(dialog.edit(), " Road Trip ");
        dialog.okButton()->click();
    });
    commands.AddTracksToCATraxxPlaylist();
    // Two messages come in order: first the announcement of the new playlist with its track count,
    // then the number of tracks added.
    EXPECT_TRUE(said(
        {"Playlist \"Road Trip\" will be created (2 tracks)", "2 track(s) added to Road Trip"}))
        << allSaid().toStdString();
    EXPECT_EQ(playlistTracks("Road Trip"), "2,3");
    // The new playlist is recorded as made by the program name and the user name, joined with a
    // slash.
    EXPECT_EQ(fixture::query(collection.database,
                             "SELECT c.PlaylistCreatedBy FROM Playlist p JOIN PlaylistCreatedBy c "
                             "ON c.PlaylistCreatedByID = p.CreatedByID WHERE p.Title = ?",
                             {"Road Trip"})
                  .toString(),
              "QORaudioPlayer/" + APPinformation.UserName);
}

TEST_F(CatraxxCommandsTest, ANewPlaylistNameInUseIsRefusedAndNothingIsAdded) {
    start();
    useDialogs();
    select({0});
    whenShown<TFrmAddToPlaylist>(
        [](TFrmAddToPlaylist& dialog) { chooseRow(dialog, "New Playlist"); });
    whenShown<TInputTaskDialog>([](TInputTaskDialog& dialog) {
        // The name differs from the existing Favourites only in case and is still refused.
        QTest::keyClicks(dialog.edit(), "favourites");
        dialog.okButton()->click();
    });
    commands.AddTracksToCATraxxPlaylist();
    EXPECT_TRUE(said({"Playlist \"favourites\" already exists"})) << allSaid().toStdString();
    // The refusal offers a single Exit button.
    EXPECT_EQ(messages.shown.value(0).buttons, QStringList{"Exit"});
    // Favourites keeps its seven tracks.
    EXPECT_EQ(playlistTracks("Favourites"), "1,2,3,4,5,1,3");
}

TEST_F(CatraxxCommandsTest, AnExistingPlaylistIsConfirmedAndACancelChangesNothing) {
    start();
    useDialogs();
    select({0, 1});
    whenShown<TFrmAddToPlaylist>([](TFrmAddToPlaylist& dialog) { chooseRow(dialog, "Empty"); });
    // The confirmation is answered with its second button. Each run of the command needs its own
    // whenShown answer for the playlist dialog.
    messages.answerNext({1});  // "No"
    commands.AddTracksToCATraxxPlaylist();
    EXPECT_TRUE(said({"You are adding 2 tracks to \"Empty\""})) << allSaid().toStdString();
    // Answered No, the Empty playlist stays without tracks.
    EXPECT_EQ(playlistTracks("Empty"), "");

    messages.shown.clear();
    whenShown<TFrmAddToPlaylist>([](TFrmAddToPlaylist& dialog) { chooseRow(dialog, "Empty"); });
    // This time no answer is scripted for the confirmation, and tracks 1 and 2 from rows 0 and 1
    // are added.
    commands.AddTracksToCATraxxPlaylist();
    EXPECT_TRUE(said({"You are adding", "2 track(s) added to Empty"})) << allSaid().toStdString();
    EXPECT_EQ(playlistTracks("Empty"), "1,2");

    messages.shown.clear();
    // Cancelling the playlist dialog ends the command before any message is shown.
    whenShown<TFrmAddToPlaylist>([](TFrmAddToPlaylist& dialog) { dialog.reject(); });
    commands.AddTracksToCATraxxPlaylist();
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(CatraxxCommandsTest, TrackInformationOpensTheTrackInAWatchedExplorer) {
    start();
    // With no row selected, the command reports that the track is not valid.
    commands.PlayListViewTrackInformation();
    EXPECT_TRUE(said({"Not a valid track"})) << allSaid().toStdString();
    select({2});
    // The main window's frame comes from a stub that returns a fixed rectangle.
    trackView.mainWindowFrame = [] { return QRect(100, 50, 700, 600); };
    commands.PlayListViewTrackInformation();
    ASSERT_EQ(trackView.WatchedWindows.size(), 1);
    // The watched entry holds the handle, the kind and a 0, separated by commas. The handle is
    // taken from the first field and checked against the whole entry and against the server's
    // windows.
    const qint64 handle = trackView.WatchedWindows[0].section(u',', 0, 0).toLongLong();
    EXPECT_EQ(trackView.WatchedWindows[0], QString::number(handle) + ",Explore,0");
    EXPECT_TRUE(CATserver().windowExists(handle));
    // Opening the track clears the playlist selection.
    EXPECT_FALSE(selection.hasSelection());
}

TEST_F(CatraxxCommandsTest, ACollectionApplicationThatWentAwayIsToldOnce) {
    start();
    // The play question is stubbed to choose Favourites without any dialog.
    commands.askPlaylistToPlay = [] {
        CallBackInformation.PlaylistIDn = fixture::Favourites;
        return true;
    };
    // While the server is running, adding the playlist shows no message.
    commands.AddCATraxxPlaylist();
    EXPECT_TRUE(messages.shown.isEmpty());

    // Killing the server stands for the collection application going away. Both commands that
    // follow need it, yet only one message is shown.
    server->signal(SIGKILL);
    select({0});
    commands.PlayListViewTrackInformation();
    commands.AddCATraxxPlaylist();
    EXPECT_TRUE(said({"CATraxx has been closed down - Please close the program!"}))
        << allSaid().toStdString();
    // After the loss, the active playlist reads as none.
    commands.readActivePlaylist();
    EXPECT_EQ(CATinformation.ActPlaylistID, -1);
}
