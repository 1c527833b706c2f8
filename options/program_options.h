#pragma once

#include "platform/ini_store.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QRect>
#include <QStringList>

// The program's options: loaded once at start-up by ReadProgramOptions (which fills every
// field but SoundDevices; the defaults live with the keys) and authoritative from then on. Changes
// made to the store while the program runs are not seen, and the next write from these records
// overwrites them.
struct TProgramOptions {
    QDateTime NextCheck;
    bool StartPlayAutomatically{};
    bool StartInSystemTray{};
    bool BringToFrontWhenAdding{};
    bool EnqueueInsert{};
    bool UseReplayGain{};
    bool AlwaysUseTrackGain{};
    qint32 ReplayGainPreamp{};   // dB added to the tags' gain
    bool PreventClipping{};      // the gain never lifts the tag's peak above full scale
    qint32 ReplayGainDefault{};  // dB for files without ReplayGain tags
    bool GaplessPlayback{};      // the next track follows the last sample of the current one
    bool UseLastFmRules{};
    bool UseLastFmScrobbling{};
    bool NoAlbumPlayCount{};
    bool SaveWindowPositions{};
    bool ShowPopUp{};
    QStringList SoundDevices;  // not stored: the output devices, filled at start-up
    QString SoundDeviceName;
    bool CheckUpdates{};
    qint32 CheckDays{};
    qint32 IntroPlayStart{};    // seconds
    qint32 IntroPlaySeconds{};  // seconds
    QString SearchTemplate;
    bool UseLastPosition{};
    platform::IniColor PlaylistColor;
    QString PlaylistFontName;
    qint32 PlaylistFontSize{};
    platform::IniColor PlaylistFontColor;
    platform::FontStyle PlaylistFontStyle;
    qint32 PlaylistItems{};
    qint32 PlaylistItemHeight{};
    platform::IniColor TextColor;
    QString TextFontName;
    qint32 TextFontSize{};
    platform::IniColor TextFontColor;
    platform::FontStyle TextFontStyle;
    qint32 ProgressTimeDisplay{};  // 0 % of track length, 1 elapsed, 2 remaining time
    qint32 ProgressDisplayType{};  // 0 triple colour, 1 solid colour
    platform::IniColor ProgressColor;
    QString ProgressFontName;
    qint32 ProgressFontSize{};
    platform::IniColor ProgressFontColor;
    platform::FontStyle ProgressFontStyle;
    QString TrackViewFontNormalText;
    QString TrackViewFontPrefText;
    qint32 TrackViewFontSize{};
    platform::IniColor TrackViewColorText;
    platform::IniColor TrackViewColorBackground;
    platform::IniColor TrackViewColorHyperlink;
    platform::IniColor TrackViewColorActiveHyper;
    QString TrackViewTemplate;
    QString CopyPlaylistFolder;  // never empty once read: the documents folder by default
    QString CopyPlaylistFilemask;
    QString BurnPlaylistFilemask;
    QChar BurnPlaylistDevice{};  // a drive letter; null when no drive is chosen
};

extern TProgramOptions ProgramOptions;

// The visualisation window's place and its two track bars.
struct TVisualizationPosition {
    int Top{};
    int Left{};
    int Width{};
    int Height{};
    int ZoomPos{};
    int AmplPos{};
};

// Loads every option into ProgramOptions, and the main window's place and DontTell into
// GlobalOptions, with the defaults for what the store lacks. NextCheck defaults to today.
void ReadProgramOptions(const platform::IniStore& store, const QDate& today = QDate::currentDate());

// The write points. Each is one write of the store; each returns false when the store's
// file could not be written.
// The options dialog's OK: every option the dialog edits, LogMode and DontTell.
bool WriteOptionsOnOK(platform::IniStore& store, const QString& lastUsedDatabase);
// The main window's close: version, database and LogMode always, the window's place (pos and
// client size) only with SaveWindowPositions.
bool WriteOnMainWindowClose(platform::IniStore& store, const QString& versionUsed,
                            const QString& databaseName, const QRect& bounds);
// After an update check: the next one is CheckDays after today.
bool ScheduleNextUpdateCheck(platform::IniStore& store, const QDate& today);

// Read at each show of the visualisation window; written at its close with
// SaveWindowPositions only.
TVisualizationPosition ReadVisualizationPosition(const platform::IniStore& store);
bool WriteVisualizationPosition(platform::IniStore& store, const TVisualizationPosition& place);

// Every key the program reads, with the value it uses, as INI text: what the store holds,
// the default elsewhere. Loads the records from store as the start-up does.
QByteArray EffectiveOptionsText(const platform::IniStore& store);
