/*
 * Declares each setting as a constexpr record of section, name and default, grouped by section,
 * and the overloaded read and write functions that pick the IniStore call by the record's type.
 * The options code passes these records instead of strings, so a key's spelling and default change
 * in one line here. Keys in different sections may share a name, such as "Color" or "FontSize",
 * and stay distinct through their section.
 */
#pragma once

#include "platform/ini_store.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

// Every key of the program's settings store with its section and default, and the typed
// accessors that read and write them. No other place names a key. Section "" is the
// program key itself.
namespace settings {

// The plain key types differ only in the default's type, and which overload of read and write is
// chosen follows from which type a constant has.
struct BoolKey {
    QStringView section;
    QStringView name;
    bool defaultValue;
};
struct IntKey {
    QStringView section;
    QStringView name;
    int defaultValue;
};
// The default is a view of a string literal, so it lives as long as the program; read turns it
// into a QString at each call.
struct TextKey {
    QStringView section;
    QStringView name;
    QStringView defaultValue;
};
// The default is a colour's text: a constant name or "$00BBGGRR".
struct ColorKey {
    QStringView section;
    QStringView name;
    QStringView defaultValue;
};
// The default (today, for the one date) is given when reading.
struct DateKey {
    QStringView section;
    QStringView name;
};
// The Booleans "FontStyleBold" and "FontStyleItalic" of a section.
struct FontStyleKey {
    // Has no name, because the style is stored under two fixed names within the section.
    QStringView section;
    platform::FontStyle defaultValue;
};

// Sections are views of string literals, so every key can be constexpr and its views stay valid
// for the program's whole life.
inline constexpr QStringView kRoot = u"";
inline constexpr QStringView kWindowPosition = u"WindowPosition";
inline constexpr QStringView kOptions = u"Options";
inline constexpr QStringView kPlaylist = u"Playlist";
inline constexpr QStringView kProgress = u"Progress";
inline constexpr QStringView kTrackView = u"TrackView";
inline constexpr QStringView kText = u"Text";

// --- The program key ----------------------------------------------------------------------
inline constexpr BoolKey LogMode{kRoot, u"LogMode", false};
// Written at the main window's close together with LatestVersionUsed, and copied straight into the
// text EffectiveOptionsText returns.
inline constexpr TextKey LatestDBname{kRoot, u"LatestDBname", u""};
inline constexpr TextKey LatestVersionUsed{kRoot, u"LatestVersionUsed", u""};
// Written at the options dialog's OK from the value the caller passes in.
inline constexpr TextKey LastUsedDatabase{kRoot, u"LastUsedDatabase", u""};
// Read into GlobalOptions at start-up and written back at the OK; absent, it counts as true.
inline constexpr BoolKey DontTell{kRoot, u"DontTell", true};

// --- "WindowPosition" -----------------------------------------------------------------------
inline constexpr IntKey MainTop{kWindowPosition, u"frmMain.Top", 140};
// The main window's place, read at start-up into GlobalOptions and written at the close only with
// SaveWindowPositions; each missing key gives its own default.
inline constexpr IntKey MainLeft{kWindowPosition, u"frmMain.Left", 221};
inline constexpr IntKey MainHeight{kWindowPosition, u"frmMain.Height", 680};
inline constexpr IntKey MainWidth{kWindowPosition, u"frmMain.Width", 753};
// Read at each show of the visualisation window and written in one batch at its close.
inline constexpr IntKey VisualizationTop{kWindowPosition, u"frmVisualization.Top", 229};
inline constexpr IntKey VisualizationLeft{kWindowPosition, u"frmVisualization.Left", 470};
inline constexpr IntKey VisualizationWidth{kWindowPosition, u"frmVisualization.Width", 492};
inline constexpr IntKey VisualizationHeight{kWindowPosition, u"frmVisualization.Height", 297};
// The positions of the window's two track bars, stored beside its place.
inline constexpr IntKey VisualizationZoomPos{kWindowPosition, u"frmVisualization.tbZoomPos", 101};
inline constexpr IntKey VisualizationAmplPos{kWindowPosition, u"frmVisualization.tbAmplPos", 3};

// --- "Options" ------------------------------------------------------------------------------
inline constexpr BoolKey StartPlayAutomatically{kOptions, u"StartPlayAutomatically", true};
inline constexpr BoolKey StartInSystemTray{kOptions, u"StartInSystemTray", false};
inline constexpr BoolKey BringToFrontWhenAdding{kOptions, u"BringToFrontWhenAdding", true};
inline constexpr BoolKey EnqueueInsert{kOptions, u"EnqueueInsert", false};
inline constexpr BoolKey UseReplayGain{kOptions, u"UseReplayGain", false};
inline constexpr BoolKey AlwaysUseTrackGain{kOptions, u"AlwaysUseTrackGain", false};
// Whole decibels added to the ReplayGain of tagged files, and the gain of files without tags.
inline constexpr IntKey ReplayGainPreamp{kOptions, u"ReplayGainPreamp", 0};
inline constexpr BoolKey PreventClipping{kOptions, u"PreventClipping", false};
inline constexpr IntKey ReplayGainDefault{kOptions, u"ReplayGainDefault", 0};
inline constexpr BoolKey GaplessPlayback{kOptions, u"GaplessPlayback", false};
inline constexpr TextKey SearchTemplate{kOptions, u"SearchTemplate", u"QORsearch.xsl"};
inline constexpr BoolKey UseLastPosition{kOptions, u"UseLastPosition", false};
// Decides whether the main window's close and the visualisation window's close store their places;
// on by default.
inline constexpr BoolKey SaveWindowPositions{kOptions, u"SaveWindowPositions", true};
inline constexpr BoolKey ShowPopUp{kOptions, u"ShowPopUp", true};
inline constexpr BoolKey UseLastFmRules{kOptions, u"UseLastFmRules", false};
inline constexpr BoolKey UseLastFmScrobbling{kOptions, u"UseLastFmScrobbling", false};
inline constexpr BoolKey NoAlbumPlayCount{kOptions, u"NoAlbumPlayCount", false};
// Both in seconds; by default 30 and 15.
inline constexpr IntKey IntroPlayStart{kOptions, u"IntroPlayStart", 30};
inline constexpr IntKey IntroPlaySeconds{kOptions, u"IntroPlaySeconds", 15};
inline constexpr TextKey SoundDeviceName{kOptions, u"SoundDeviceName", u""};
inline constexpr TextKey BurnPlaylistFilemask{kOptions, u"BurnPlaylistFilemask", u"%1 - %2"};
// A drive letter: only the first character counts.
inline constexpr TextKey BurnPlaylistDevice{kOptions, u"BurnPlaylistDevice", u" "};
// Empty means the user's documents folder.
inline constexpr TextKey CopyPlaylistFolder{kOptions, u"CopyPlaylistFolder", u""};
inline constexpr TextKey CopyPlaylistFilemask{kOptions, u"CopyPlaylistFilemask", u"%1 - %2"};
inline constexpr BoolKey CheckUpdates{kOptions, u"CheckUpdates", true};
// No default here: ReadProgramOptions passes the start of today, and among the options code only
// ScheduleNextUpdateCheck writes it.
inline constexpr DateKey NextCheck{kOptions, u"NextCheck"};
// Days between update checks; ScheduleNextUpdateCheck adds it to today, so the default 7 puts the
// next check a week away.
inline constexpr IntKey CheckDays{kOptions, u"CheckDays", 7};
// The https folder address of the update information, in place of the one the program was
// built with; never written by the program.
inline constexpr TextKey UpdateLocation{kOptions, u"UpdateLocation", u""};

// --- "Playlist" -----------------------------------------------------------------------------
inline constexpr ColorKey PlaylistColor{kPlaylist, u"Color", u"clWindow"};
// The Playlist, Progress and Text groups reuse the same names, kept apart only by their sections.
inline constexpr TextKey PlaylistFontName{kPlaylist, u"FontName", u"Segoe UI"};
inline constexpr IntKey PlaylistFontSize{kPlaylist, u"FontSize", 9};
inline constexpr ColorKey PlaylistFontColor{kPlaylist, u"FontColor", u"clMenuText"};
// The style default is a platform::FontStyle value rather than text, so reading needs no parsing
// for it.
inline constexpr FontStyleKey PlaylistFontStyle{kPlaylist, {false, false}};
inline constexpr IntKey PlaylistItems{kPlaylist, u"Items", 14};
inline constexpr IntKey PlaylistItemHeight{kPlaylist, u"ItemHeight", 16};

// --- "Progress" -----------------------------------------------------------------------------
inline constexpr IntKey ProgressTimeDisplay{kProgress, u"TimeDisplay", 0};
inline constexpr IntKey ProgressDisplayType{kProgress, u"DisplayType", 0};
// Defaults given as constant names are resolved by IniColor::fromText when read.
inline constexpr ColorKey ProgressColor{kProgress, u"Color", u"clBtnHighlight"};
inline constexpr TextKey ProgressFontName{kProgress, u"FontName", u"Segoe UI"};
inline constexpr IntKey ProgressFontSize{kProgress, u"FontSize", 10};
inline constexpr ColorKey ProgressFontColor{kProgress, u"FontColor", u"clMaroon"};
inline constexpr FontStyleKey ProgressFontStyle{kProgress, {true, false}};

// --- "TrackView" ----------------------------------------------------------------------------
inline constexpr TextKey TrackViewFontNormalText{kTrackView, u"FontNormalText", u"Segoe UI"};
inline constexpr TextKey TrackViewFontPrefText{kTrackView, u"FontPrefText", u"Courier New"};
inline constexpr IntKey TrackViewFontSize{kTrackView, u"FontSize", 9};
inline constexpr ColorKey TrackViewColorText{kTrackView, u"ColorText", u"clBlack"};
inline constexpr ColorKey TrackViewColorBackground{kTrackView, u"ColorBackground", u"clWindow"};
inline constexpr ColorKey TrackViewColorHyperlink{kTrackView, u"ColorHyperlink", u"clBlue"};
inline constexpr ColorKey TrackViewColorActiveHyper{kTrackView, u"ColorActiveHyper", u"clBlue"};
inline constexpr TextKey TrackViewTemplate{kTrackView, u"Template", u"QORplayer.xsl"};

// --- "Text" ---------------------------------------------------------------------------------
inline constexpr ColorKey TextColor{kText, u"Color", u"$00ABFAFC"};
inline constexpr TextKey TextFontName{kText, u"FontName", u"Segoe UI"};
inline constexpr IntKey TextFontSize{kText, u"FontSize", 9};
inline constexpr ColorKey TextFontColor{kText, u"FontColor", u"clMenuText"};
inline constexpr FontStyleKey TextFontStyle{kText, {true, false}};

// --- Typed access -----------------------------------------------------------------------------
// A missing value, or one that is no value of the key's type, yields the key's default.
bool read(const platform::IniStore& store, const BoolKey& key);
// Each read passes the key's section and name as they stand; the store decides what counts as a
// value of the type.
int read(const platform::IniStore& store, const IntKey& key);
QString read(const platform::IniStore& store, const TextKey& key);
platform::IniColor read(const platform::IniStore& store, const ColorKey& key);
platform::FontStyle read(const platform::IniStore& store, const FontStyleKey& key);
// The date reader alone takes its default from the caller, since DateKey stores none.
QDateTime read(const platform::IniStore& store, const DateKey& key, const QDateTime& defaultValue);

// Each returns false when the store's file could not be written.
bool write(platform::IniStore& store, const BoolKey& key, bool value);
bool write(platform::IniStore& store, const IntKey& key, int value);
bool write(platform::IniStore& store, const TextKey& key, const QString& value);
bool write(platform::IniStore& store, const ColorKey& key, platform::IniColor value);
// One value covers both style keys of the section.
bool write(platform::IniStore& store, const FontStyleKey& key, platform::FontStyle value);
bool write(platform::IniStore& store, const DateKey& key, const QDateTime& value);

}  // namespace settings
