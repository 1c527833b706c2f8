#pragma once

#include "audio/file_info.h"

#include <QLocale>
#include <QString>

struct AudioFormat;

// Reads the stream properties and tags of one audio file of eleven formats and offers them
// as typed values and display texts. One object may read any number of files; every read
// starts from cleared properties, and only the options survive it. Not thread-safe: one
// object per thread.
class TAudioFile {
public:
    TAudioFile();

    // Reads stream properties and tags. False with ErrorMsg set when the file cannot be
    // used; on true ErrorMsg may still hold a note (a cover that could not be extracted).
    bool ReadFromFile(const QString& fileName);
    // Sets AudioTyp from the extension and runs the format's analysis into Info.
    bool AnalyzeFile(const QString& fileName);
    // Writes the tag properties into the file's tag, laid over what the file holds. False
    // with ErrorMsg set on failure; the file is then as it was.
    bool SaveTag(const QString& fileName);
    // Removes the file's tag; false with ErrorMsg set on failure.
    bool RemoveTag(const QString& fileName);
    // The first step of every save, after the analysis: copies the trimmed tag properties
    // into the tag slots that the format's save writes (Info.ID3Tag for MP3 and TTA,
    // Info.Tag otherwise). The gain slots keep what the file holds; the cover slot keeps the
    // extracted cover when KeepImage is set and ImageFn is empty.
    void PutPropertiesIntoSlots();
    // Empties every result and tag property; the options stay. Every read starts with it,
    // and a removal that saves an empty tag.
    void ClearProperties();

    static TAudioFormatID FormatFromExtension(const QString& fileName);
    // Gain text ("-6.02 dB") to linear factor; 1.0 for an empty or unreadable text.
    float GainFactor(const QString& gain) const;
    // " 3:05", " 1:02:07": seconds rounded, ties to even.
    static QString DurationText(double seconds);

    TAudioFormatID AudioTyp = UNKNOWN;
    FileInfo Info;
    QLocale Locale;

    // Options.
    bool ReadCover = true;
    QString TmpDir;  // with trailing separator
    bool WriteUnicode = true;
    bool WriteFormat = false;
    bool KeepImage = false;
    bool PreserveTags = false;
    int32_t ID3padSize = 1024;
    // The MP3 audio MD5 reads the whole file, so it is computed only when asked for.
    bool ComputeMD5 = false;

    // Results.
    int32_t AudioType = 0;
    int64_t FileSize = 0;
    double Duration = 0;
    int32_t DurationSecs = 0;
    QString PlayerVersion, Version;
    uint8_t VersionB = 0, SubVersion = 0;
    QString Encoder;
    double BitRate = 0;
    bool BitRateVBR = false;
    int32_t SampleRate = 0;
    QString ChannelMode;
    int32_t Channels = 0;
    double Ratio = 0;
    uint8_t ProfileID = 0;
    QString Profile;
    int32_t FrameCount = 0;
    uint8_t BitsPerSample = 0;
    int64_t Samples = 0;
    float ReplayGainT = 1, ReplayGainA = 1;
    QString AudioTypeF, FileSizeF, DurationF, VersionF, BitRateF, SampleRateF, ChannelModeF, RatioF,
        TagSizeF, BitsPerSampleF, SamplesF;
    bool ID3v2exist = false, ID3v1exist = false, APEexist = false;
    int64_t TagSize = 0;
    QString TagType, TagEncoding, ErrorMsg, MD5value;
    bool NsTagsExist = false;
    QString NsTaglist, Vendor, TrackGain, TrackPeak, AlbumGain, AlbumPeak, ImageSize;

    // Tags.
    QString TrackTitle, TrackArtist, AlbumTitle, AlbumArtist, AlbumLabel, Genre, Released, Composer,
        Lyricist, Conductor, Orchestra, OriginalArtist, SubTitles, DiscNo, TrackNo, BPM, AlbumSort,
        ArtistSort, TitleSort, AlbumArtistSort, ComposerSort, Compilation, Comment, Lyrics, ImageFn,
        ImageType, CommentDesc;

private:
    void fill();
    void fillCommon();
    void fillFormat(const AudioFormat& format);
    void copySlots(const TagSlots& fields, int lastSlot, bool withCommentDesc);
    QString* tagProperty(int slot);
};

// The tag library's name and version ("TagLib 1.13.0"), as the about box shows it.
QString TagLibraryVersionText();
