#pragma once

#include <QString>

// The summary of one audio file through which the rest of the program reads audio files.
class TTagItem {
public:
    QString AudioType;
    int AudioType_num = 0;
    QString FileSize, Duration;
    int Duration_secs = 0;
    QString Version, PlayerVersion, Encoder, BitRate;
    int BitRate_num = 0;
    QString Ratio, SampleRate, ChannelMode, TrackGain, TrackPeak, AlbumGain, AlbumPeak;
    float ReplayGainT = 1, ReplayGainA = 1;
    QString TagSize;
    bool ID3v2exist = false, APEexist = false;
    QString TagType;
    bool NsTagsExist = false;
    QString NsTaglist, TrackTitle, TrackArtist, AlbumTitle, AlbumArtist, AlbumLabel, Genre,
        Released, Composer, Lyricist, Conductor, Orchestra, OriginalArtist, SubTitles, DiscNo,
        TrackNo, BPM, AlbumSort, ArtistSort, TitleSort, AlbumArtistSort, ComposerSort, Compilation,
        Comment, CommentDesc, Lyrics, ImageFn, ImageType;
    bool ImageChanged = false;
    QString ImageSize, Filename, ErrorMsg1, ErrorMsg2, TmpDir;
    // Options for writing tags and copying files, set by their users.
    bool WriteUnicode = false, WriteFormat = false, PreserveTags = false, KeepImage = false;
};

// Reads Item.Filename into Item. False with ErrorMsg1 and ErrorMsg2 set on failure.
bool ReadAudioFileSummary(TTagItem& Item);
