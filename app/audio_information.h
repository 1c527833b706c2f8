#pragma once

#include <QString>

struct TProgramOptions;

// One audio file's stream and tag properties as the player shows and uses them.
struct AudioInformation {
    QString Filename;
    QString ErrorMsg;
    qint32 AudioType = 0;  // format code, 0 when not recognised
    QString MPtype;
    qint32 Length = 0;  // seconds
    QString AudioTypeF, FileSize, Duration, Version, Encoder, EncodedBy, Bitrate, Ratio, SampleRate,
        ChannelMode;
    bool ID3v2Exists = false;
    bool APEexists = false;
    QString TagSize, TagType;
    QString Info;  // the one-line stream description
    QString TrackGain, TrackPeak, AlbumGain, AlbumPeak;
    bool RGexists = false;
    float GainT = 1;  // linear ReplayGain factors, 1 without the tag
    float GainA = 1;
    QString TrackTitle, TrackArtist, AlbumTitle, AlbumArtist, AlbumLabel, Genre, Released, Composer,
        Lyricist, Conductor, Orchestra, OriginalArtist, SubTitles, DiscNo, TrackNo, BPM, AlbumSort,
        ArtistSort, TitleSort, AlbumArtistSort, ComposerSort, Compilation, Comment, CommentDesc,
        Lyrics, ImageFn, ImageType;
    qint32 ImageSize = 0;
    bool NsTagsExist = false;
    QString NsTagList;
};

// Reads FileName's summary into Info, with APPinformation.TempDir as the temporary folder.
// On failure only Info.ErrorMsg changes.
void ReadAudioInformation(const QString& FileName, AudioInformation& Info);

// The volume factor of the file's ReplayGain under the options: the album's gain (the track's
// when AlwaysUseTrackGain or without an album gain) raised by ReplayGainPreamp, at most 1 / peak
// with PreventClipping when the tag states a peak; ReplayGainDefault for files without tags.
float ReplayGainFactor(const AudioInformation& Info, const TProgramOptions& Options);

// The small picture of a format code ("mp3-16.gif", ...), empty for codes without one.
QString FormatPictureName(int audioType);
