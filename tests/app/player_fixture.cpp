/*
 * Builds a PlayerController as the main window would, on a real data server, a tone collection and
 * a real audio output, and exposes helpers that read and move the BASS stream the player is
 * playing. start() must run first: it makes the collection, starts the server process on its
 * database, reads options and registry, connects, opens the database and audio, then fills the
 * playlist. The destructor undoes this in reverse. Position helpers convert between seconds and
 * bytes of player.CurrentStream, and playCount reads the database file directly rather than
 * through the player.
 */
#include "tests/app/player_fixture.h"

#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "options/program_options.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/fixture_collection.h"

#include <QDeadlineTimer>
#include <QTest>

namespace {

// Only bounds a hang; no test depends on how fast anything is.
constexpr int kWaitMs = 30000;

}  // namespace

// The file name is the frequency, so tone(440) gives "440.flac" with frequency 440 and the
// header's default 5 seconds.
playerfixture::ToneTrack tone(int frequency, int seconds) {
    return {QStringLiteral("%1.flac").arg(frequency), frequency, seconds};
}

PlayerFixture::PlayerFixture() = default;

// Stops a stream still playing before its output is freed, and closes the database before the
// server process goes.
PlayerFixture::~PlayerFixture() {
    if (player.GetPlayState() > 1) player.StopPlayTheTrack(false);
    player.FreeAudioOutput();
    CloseDatabase();
    server.reset();
    EndDataServerOnBus();
}

// Each step needs the one before: the server is given the collection's database, and connecting
// and opening need the options and registry read first. A failed ASSERT returns from start() at
// once, so later steps and the playlist filling are skipped.
void PlayerFixture::start(const QList<playerfixture::ToneTrack>& tracks) {
    collection = playerfixture::makePlayerCollection(tracks);
    server = std::make_unique<DataServerProcess>(QStringLiteral(QOR_DATASERVER_PATH),
                                                 QStringList{"--database", collection.database});
    dataModule = std::make_unique<TDM>(QStringLiteral(QOR_PLAYER_PATH));
    ReadProgramOptions(dataModule->programStore());
    ReadCATregistry();
    ASSERT_TRUE(ConnectToDataServer(0)) << EarlyExitText1.toStdString();
    ASSERT_TRUE(OpenCATraxxDatabase()) << EarlyExitText1.toStdString();
    ASSERT_TRUE(player.SetUpAudioOutput()) << EarlyExitText1.toStdString();
    // Tracks go in collection.trackIDs order, so row n holds the n-th track.
    for (int trackID : collection.trackIDs) addTrack(trackID);
}

void PlayerFixture::addTrack(int trackID) {
    TPlaylistItem entry;
    ReadTrack(trackID, entry);
    // Inserting at count() appends, so each call adds after the rows already there.
    playlist.insertItem(playlist.count(), entry);
}

// Seconds are turned into a byte offset of the current stream, since the position is set in bytes.
void PlayerFixture::seekTo(double seconds) {
    BASS_ChannelSetPosition(player.CurrentStream,
                            BASS_ChannelSeconds2Bytes(player.CurrentStream, seconds),
                            BASS_POS_BYTE);
}

void PlayerFixture::playToTheEnd() {
    const double length = BASS_ChannelBytes2Seconds(
        player.CurrentStream, BASS_ChannelGetLength(player.CurrentStream, BASS_POS_BYTE));
    // The caller ticks by hand once the stream has ended; the player's own tick must not take
    // the end first while this waits.
    player.timPlay.stop();
    // Seeks 0.2 s before the end, clamped at 0 for shorter streams; a 5 s tone seeks to 4.8 s. The
    // loop then polls every 20 ms until play state 1 or 30 s.
    seekTo(std::max(0.0, length - 0.2));
    const QDeadlineTimer deadline(kWaitMs);
    while (player.GetPlayState() != 1 && !deadline.hasExpired()) QTest::qWait(20);
    ASSERT_EQ(player.GetPlayState(), 1) << "the stream does not end";
}

// The byte position converted back to seconds of the same stream.
double PlayerFixture::position() const {
    return BASS_ChannelBytes2Seconds(player.CurrentStream,
                                     BASS_ChannelGetPosition(player.CurrentStream, BASS_POS_BYTE));
}

void PlayerFixture::select(const QList<int>& rows) {
    // Clearing first means rows from an earlier call do not stay selected.
    selection.clearSelection();
    for (int row : rows)
        selection.select(playlist.index(row, 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first given row becomes current without changing the selection; an empty list leaves the
    // current index as it was.
    if (!rows.isEmpty())
        selection.setCurrentIndex(playlist.index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

// Reads the count straight from the collection file, so it shows what was written, not what the
// player holds.
int PlayerFixture::playCount(int trackID) const {
    return fixture::query(collection.database, "SELECT PlayCount FROM Track WHERE TrackID = ?",
                          {trackID})
        .toInt();
}
