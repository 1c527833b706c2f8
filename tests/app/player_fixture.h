#pragma once

// The player as the main window makes it, without the window: the real audio engine on a
// private PulseAudio daemon, the real data server on a private bus, a collection of tone
// tracks, and scripted message answers.
#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "data/data_module.h"
#include "tests/support/audio_capture.h"
#include "tests/support/player_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/scripted_messages.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <QItemSelectionModel>

class DataServerProcess;

class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture();
    ~PlayerFixture() override;

    // Makes the collection with these tracks, opens it and the audio output, and fills the
    // playlist with the tracks in their order.
    void start(const QList<playerfixture::ToneTrack>& tracks);
    // The entry of a collection track, as a passed playlist would add it.
    void addTrack(int trackID);
    // Moves play to the given second of the playing stream.
    void seekTo(double seconds);
    // Seeks close to the end and waits until the stream has run out, with the player's own
    // tick stopped: the caller ticks.
    void playToTheEnd();
    double position() const;
    // Selects exactly these rows.
    void select(const QList<int>& rows);
    QString title(int row) const { return playlist.item(row).TrackTitle; }
    int playCount(int trackID) const;

    PrivateDBus bus;
    PrivatePulseAudio pulse{2};
    ScriptedMessages messages;
    playerfixture::PlayerCollection collection;
    std::unique_ptr<DataServerProcess> server;
    std::unique_ptr<TDM> dataModule;
    PlaylistModel playlist;
    QItemSelectionModel selection{&playlist};
    PlayerController player{playlist, selection};
};

// A tone track of the given length and frequency in a FLAC file named after the frequency.
playerfixture::ToneTrack tone(int frequency, int seconds = 5);
