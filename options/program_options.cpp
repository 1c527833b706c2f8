/*
 * Moves the program's options between the settings store and the global records ProgramOptions and
 * GlobalOptions, always through the typed accessors in settings, so key names and defaults stay in
 * one place. ReadProgramOptions fills the records once at start-up. Each write function wraps its
 * writes in store.batch so that one call ends in one write of the file, and returns batch's
 * result. EffectiveOptionsText replays the read and the writes into a separate store to show the
 * values in use. LogMode, a global outside ProgramOptions, is written at both the OK and the close
 * but is not loaded by ReadProgramOptions.
 */
#include "options/program_options.h"

#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "options/settings_keys.h"

// The one instance the whole program reads; its fields hold their in-class defaults until
// ReadProgramOptions runs.
TProgramOptions ProgramOptions;

namespace k = settings;
using platform::IniStore;

namespace {

// Keeps only the first character of the stored text: "E:\" gives 'E', and empty text gives a space
// rather than a null character.
QChar driveLetter(const QString& text) { return text.isEmpty() ? QChar(u' ') : text.front(); }

// Not batched itself: WriteOnMainWindowClose calls it inside its own batch, and
// EffectiveOptionsText calls it on the store whose text it returns.
void writeMainBounds(IniStore& store, const QRect& bounds) {
    k::write(store, k::MainTop, bounds.top());
    k::write(store, k::MainLeft, bounds.left());
    k::write(store, k::MainHeight, bounds.height());
    k::write(store, k::MainWidth, bounds.width());
}

// One batch, so the six values reach the file in one write; the result is false when that write
// fails.
bool writeVisualization(IniStore& store, const TVisualizationPosition& place) {
    return store.batch([&] {
        k::write(store, k::VisualizationTop, place.Top);
        k::write(store, k::VisualizationLeft, place.Left);
        k::write(store, k::VisualizationWidth, place.Width);
        k::write(store, k::VisualizationHeight, place.Height);
        k::write(store, k::VisualizationZoomPos, place.ZoomPos);
        k::write(store, k::VisualizationAmplPos, place.AmplPos);
    });
}

}  // namespace

// Each field is read on its own, and a key that is missing or unparsable yields its default, so a
// new or damaged store still gives a full set of options. Fields are assigned in place, so a
// second call, as EffectiveOptionsText makes, replaces whatever the running program had changed in
// ProgramOptions.
void ReadProgramOptions(const IniStore& store, const QDate& today) {
    WriteToLog(QStringLiteral("frmMain.ReadProgramOptions"), QStringLiteral("Enter"));
    TProgramOptions& o = ProgramOptions;
    // DontTell and the main window's place go to GlobalOptions, not ProgramOptions; the place is
    // read even with SaveWindowPositions off, in which case the stored or default values are used.
    GlobalOptions.DontTell = k::read(store, k::DontTell);

    GlobalOptions.MainTop = k::read(store, k::MainTop);
    GlobalOptions.MainLeft = k::read(store, k::MainLeft);
    GlobalOptions.MainHeight = k::read(store, k::MainHeight);
    GlobalOptions.MainWidth = k::read(store, k::MainWidth);

    o.StartPlayAutomatically = k::read(store, k::StartPlayAutomatically);
    o.StartInSystemTray = k::read(store, k::StartInSystemTray);
    o.BringToFrontWhenAdding = k::read(store, k::BringToFrontWhenAdding);
    o.EnqueueInsert = k::read(store, k::EnqueueInsert);
    o.UseReplayGain = k::read(store, k::UseReplayGain);
    o.AlwaysUseTrackGain = k::read(store, k::AlwaysUseTrackGain);
    o.ReplayGainPreamp = k::read(store, k::ReplayGainPreamp);
    o.PreventClipping = k::read(store, k::PreventClipping);
    o.ReplayGainDefault = k::read(store, k::ReplayGainDefault);
    o.GaplessPlayback = k::read(store, k::GaplessPlayback);
    o.SearchTemplate = k::read(store, k::SearchTemplate);
    o.UseLastPosition = k::read(store, k::UseLastPosition);
    o.SaveWindowPositions = k::read(store, k::SaveWindowPositions);
    o.ShowPopUp = k::read(store, k::ShowPopUp);
    o.UseLastFmRules = k::read(store, k::UseLastFmRules);
    o.UseLastFmScrobbling = k::read(store, k::UseLastFmScrobbling);
    o.NoAlbumPlayCount = k::read(store, k::NoAlbumPlayCount);
    o.IntroPlayStart = k::read(store, k::IntroPlayStart);
    o.IntroPlaySeconds = k::read(store, k::IntroPlaySeconds);
    o.SoundDeviceName = k::read(store, k::SoundDeviceName);
    o.BurnPlaylistFilemask = k::read(store, k::BurnPlaylistFilemask);
    o.BurnPlaylistDevice = driveLetter(k::read(store, k::BurnPlaylistDevice));
    o.CopyPlaylistFolder = k::read(store, k::CopyPlaylistFolder);
    // An empty stored folder is replaced in memory by the documents folder, which WriteOptionsOnOK
    // then writes out, so after the next OK the store holds an explicit path.
    if (o.CopyPlaylistFolder.isEmpty()) o.CopyPlaylistFolder = GetDocumentsFolder(false);
    o.CopyPlaylistFilemask = k::read(store, k::CopyPlaylistFilemask);
    o.CheckUpdates = k::read(store, k::CheckUpdates);
    // NextCheck has no default of its own; an absent key reads as the start of the given day,
    // which is the current date unless the caller passes another.
    o.NextCheck = k::read(store, k::NextCheck, today.startOfDay());
    o.CheckDays = k::read(store, k::CheckDays);

    o.PlaylistColor = k::read(store, k::PlaylistColor);
    o.PlaylistFontName = k::read(store, k::PlaylistFontName);
    o.PlaylistFontSize = k::read(store, k::PlaylistFontSize);
    o.PlaylistFontColor = k::read(store, k::PlaylistFontColor);
    o.PlaylistFontStyle = k::read(store, k::PlaylistFontStyle);
    o.PlaylistItems = k::read(store, k::PlaylistItems);
    o.PlaylistItemHeight = k::read(store, k::PlaylistItemHeight);

    o.ProgressTimeDisplay = k::read(store, k::ProgressTimeDisplay);
    o.ProgressDisplayType = k::read(store, k::ProgressDisplayType);
    o.ProgressColor = k::read(store, k::ProgressColor);
    o.ProgressFontName = k::read(store, k::ProgressFontName);
    o.ProgressFontSize = k::read(store, k::ProgressFontSize);
    o.ProgressFontColor = k::read(store, k::ProgressFontColor);
    o.ProgressFontStyle = k::read(store, k::ProgressFontStyle);

    o.TrackViewFontNormalText = k::read(store, k::TrackViewFontNormalText);
    o.TrackViewFontPrefText = k::read(store, k::TrackViewFontPrefText);
    o.TrackViewFontSize = k::read(store, k::TrackViewFontSize);
    o.TrackViewColorText = k::read(store, k::TrackViewColorText);
    o.TrackViewColorBackground = k::read(store, k::TrackViewColorBackground);
    o.TrackViewColorHyperlink = k::read(store, k::TrackViewColorHyperlink);
    o.TrackViewColorActiveHyper = k::read(store, k::TrackViewColorActiveHyper);
    o.TrackViewTemplate = k::read(store, k::TrackViewTemplate);

    o.TextColor = k::read(store, k::TextColor);
    o.TextFontName = k::read(store, k::TextFontName);
    o.TextFontSize = k::read(store, k::TextFontSize);
    o.TextFontColor = k::read(store, k::TextFontColor);
    o.TextFontStyle = k::read(store, k::TextFontStyle);
}

// LastUsedDatabase comes from the argument, not from a record; every other value is an option the
// dialog edits. NextCheck is left to ScheduleNextUpdateCheck and the window places to the close,
// so the OK never moves them.
bool WriteOptionsOnOK(IniStore& store, const QString& lastUsedDatabase) {
    const TProgramOptions& o = ProgramOptions;
    return store.batch([&] {
        k::write(store, k::LastUsedDatabase, lastUsedDatabase);
        k::write(store, k::StartPlayAutomatically, o.StartPlayAutomatically);
        k::write(store, k::StartInSystemTray, o.StartInSystemTray);
        k::write(store, k::BringToFrontWhenAdding, o.BringToFrontWhenAdding);
        k::write(store, k::EnqueueInsert, o.EnqueueInsert);
        k::write(store, k::UseReplayGain, o.UseReplayGain);
        k::write(store, k::AlwaysUseTrackGain, o.AlwaysUseTrackGain);
        k::write(store, k::ReplayGainPreamp, o.ReplayGainPreamp);
        k::write(store, k::PreventClipping, o.PreventClipping);
        k::write(store, k::ReplayGainDefault, o.ReplayGainDefault);
        k::write(store, k::GaplessPlayback, o.GaplessPlayback);
        k::write(store, k::SearchTemplate, o.SearchTemplate);
        k::write(store, k::UseLastPosition, o.UseLastPosition);
        k::write(store, k::SaveWindowPositions, o.SaveWindowPositions);
        k::write(store, k::ShowPopUp, o.ShowPopUp);
        k::write(store, k::UseLastFmRules, o.UseLastFmRules);
        k::write(store, k::UseLastFmScrobbling, o.UseLastFmScrobbling);
        k::write(store, k::NoAlbumPlayCount, o.NoAlbumPlayCount);
        k::write(store, k::IntroPlayStart, o.IntroPlayStart);
        k::write(store, k::IntroPlaySeconds, o.IntroPlaySeconds);
        k::write(store, k::SoundDeviceName, o.SoundDeviceName);

        k::write(store, k::PlaylistColor, o.PlaylistColor);
        k::write(store, k::PlaylistFontName, o.PlaylistFontName);
        k::write(store, k::PlaylistFontSize, o.PlaylistFontSize);
        k::write(store, k::PlaylistFontColor, o.PlaylistFontColor);
        k::write(store, k::PlaylistFontStyle, o.PlaylistFontStyle);
        k::write(store, k::PlaylistItems, o.PlaylistItems);
        k::write(store, k::PlaylistItemHeight, o.PlaylistItemHeight);

        k::write(store, k::ProgressTimeDisplay, o.ProgressTimeDisplay);
        k::write(store, k::ProgressDisplayType, o.ProgressDisplayType);
        k::write(store, k::ProgressColor, o.ProgressColor);
        k::write(store, k::ProgressFontName, o.ProgressFontName);
        k::write(store, k::ProgressFontSize, o.ProgressFontSize);
        k::write(store, k::ProgressFontColor, o.ProgressFontColor);
        k::write(store, k::ProgressFontStyle, o.ProgressFontStyle);

        k::write(store, k::TrackViewFontNormalText, o.TrackViewFontNormalText);
        k::write(store, k::TrackViewFontPrefText, o.TrackViewFontPrefText);
        k::write(store, k::TrackViewFontSize, o.TrackViewFontSize);
        k::write(store, k::TrackViewColorText, o.TrackViewColorText);
        k::write(store, k::TrackViewColorBackground, o.TrackViewColorBackground);
        k::write(store, k::TrackViewColorHyperlink, o.TrackViewColorHyperlink);
        k::write(store, k::TrackViewColorActiveHyper, o.TrackViewColorActiveHyper);
        k::write(store, k::TrackViewTemplate, o.TrackViewTemplate);

        k::write(store, k::TextColor, o.TextColor);
        k::write(store, k::TextFontName, o.TextFontName);
        k::write(store, k::TextFontSize, o.TextFontSize);
        k::write(store, k::TextFontColor, o.TextFontColor);
        k::write(store, k::TextFontStyle, o.TextFontStyle);

        k::write(store, k::BurnPlaylistFilemask, o.BurnPlaylistFilemask);
        // A null letter is written as empty text, which driveLetter reads back as a space.
        k::write(store, k::BurnPlaylistDevice,
                 o.BurnPlaylistDevice.isNull() ? QString() : QString(o.BurnPlaylistDevice));
        k::write(store, k::CopyPlaylistFolder, o.CopyPlaylistFolder);
        k::write(store, k::CopyPlaylistFilemask, o.CopyPlaylistFilemask);
        // The current value of the global LogMode is stored here and again at the main window's
        // close.
        k::write(store, k::LogMode, LogMode);
        k::write(store, k::CheckUpdates, o.CheckUpdates);
        k::write(store, k::CheckDays, o.CheckDays);
        k::write(store, k::DontTell, GlobalOptions.DontTell);
    });
}

bool WriteOnMainWindowClose(IniStore& store, const QString& versionUsed,
                            const QString& databaseName, const QRect& bounds) {
    return store.batch([&] {
        k::write(store, k::LatestVersionUsed, versionUsed);
        k::write(store, k::LatestDBname, databaseName);
        k::write(store, k::LogMode, LogMode);
        // Without SaveWindowPositions the stored bounds are left as they were, so the next start
        // reads the last saved place or the defaults.
        if (ProgramOptions.SaveWindowPositions) writeMainBounds(store, bounds);
    });
}

// Updates the record first, so the running program sees the new date, then stores only that key:
// with CheckDays 7, NextCheck becomes midnight seven days after today. The record is changed even
// when the write fails.
bool ScheduleNextUpdateCheck(IniStore& store, const QDate& today) {
    ProgramOptions.NextCheck = today.addDays(ProgramOptions.CheckDays).startOfDay();
    return k::write(store, k::NextCheck, ProgramOptions.NextCheck);
}

// Read from the store at each call rather than kept in a record, so a position written at the
// window's close is seen at its next show.
TVisualizationPosition ReadVisualizationPosition(const IniStore& store) {
    return TVisualizationPosition{
        k::read(store, k::VisualizationTop),     k::read(store, k::VisualizationLeft),
        k::read(store, k::VisualizationWidth),   k::read(store, k::VisualizationHeight),
        k::read(store, k::VisualizationZoomPos), k::read(store, k::VisualizationAmplPos)};
}

// With SaveWindowPositions off nothing is written and the result is true, so callers cannot tell a
// skip from a successful write.
bool WriteVisualizationPosition(IniStore& store, const TVisualizationPosition& place) {
    return !ProgramOptions.SaveWindowPositions || writeVisualization(store, place);
}

// Loads the records as start-up does, replacing ProgramOptions and GlobalOptions with what the
// store holds, then runs the same write functions into a second, separate store and returns its
// text, so each key appears with the value the program would use.
QByteArray EffectiveOptionsText(const IniStore& store) {
    ReadProgramOptions(store);
    IniStore effective{QString()};
    // No write function takes LatestDBname from the records, so it is copied straight from the
    // store.
    k::write(effective, k::LatestDBname, k::read(store, k::LatestDBname));
    // WriteOptionsOnOK writes the global LogMode, so the stored value is swapped in for that call,
    // and the running program's value is restored right after it.
    const bool logMode = LogMode.exchange(k::read(store, k::LogMode));
    WriteOptionsOnOK(effective, k::read(store, k::LastUsedDatabase));
    LogMode = logMode;
    // NextCheck and the main window's place are not written by the OK, so they follow separately;
    // QRect takes left, top, width and height in that order.
    k::write(effective, k::NextCheck, ProgramOptions.NextCheck);
    writeMainBounds(effective, QRect(GlobalOptions.MainLeft, GlobalOptions.MainTop,
                                     GlobalOptions.MainWidth, GlobalOptions.MainHeight));
    // The visualisation place is read straight from the store and written without the
    // SaveWindowPositions check that WriteVisualizationPosition applies.
    writeVisualization(effective, ReadVisualizationPosition(store));
    return effective.text();
}
