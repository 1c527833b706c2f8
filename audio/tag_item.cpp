/*
 * Reads one audio file through TAudioFile and copies its summary into a TTagItem. Only the fields
 * the reader fills are copied; Filename, ImageChanged, the writing options and, on success, the
 * error texts keep their values.
 */
#include "audio/tag_item.h"

#include "audio/audio_file.h"

#include <climits>
#include <cmath>

bool ReadAudioFileSummary(TTagItem& Item) {
    TAudioFile reader;
    reader.ReadCover = true;
    // A reader that already carries an error message after construction is reported as a
    // tag-reading failure before the file is opened.
    if (!reader.ErrorMsg.isEmpty()) {
        Item.ErrorMsg1 = "Error reading audiotag";
        Item.ErrorMsg2 = reader.ErrorMsg;
        return false;
    }
    // The reader's own message becomes the second error line, under a fixed first line that tells
    // the two failure points apart.
    if (!reader.ReadFromFile(Item.Filename)) {
        Item.ErrorMsg1 = "Error reading audiofile";
        Item.ErrorMsg2 = reader.ErrorMsg;
        return false;
    }
    Item.TmpDir = reader.TmpDir;
    Item.AudioType = reader.AudioTypeF;
    Item.AudioType_num = reader.AudioType;
    Item.FileSize = reader.FileSizeF;
    // Duration, version and the player and encoder texts are trimmed; the other texts are copied
    // as the reader formats them.
    Item.Duration = reader.DurationF.trimmed();
    Item.Duration_secs = reader.DurationSecs;
    Item.Version = reader.VersionF.trimmed();
    Item.PlayerVersion = reader.PlayerVersion.trimmed();
    Item.Encoder = reader.Encoder.trimmed();
    Item.BitRate = reader.BitRateF;
    // The bit rate is rounded to the nearest integer, and anything outside 0 to INT_MAX becomes 0,
    // so a cast can never overflow. A rate of 320.6 gives 321, and NaN gives 0 because both
    // comparisons are false.
    const double bitRate = std::nearbyint(reader.BitRate);
    Item.BitRate_num = bitRate >= 0 && bitRate <= INT_MAX ? static_cast<int>(bitRate) : 0;
    Item.Ratio = reader.RatioF;
    Item.SampleRate = reader.SampleRateF;
    Item.ChannelMode = reader.ChannelModeF;
    Item.TrackGain = reader.TrackGain;
    Item.TrackPeak = reader.TrackPeak;
    Item.ReplayGainT = reader.ReplayGainT;
    Item.AlbumGain = reader.AlbumGain;
    Item.AlbumPeak = reader.AlbumPeak;
    Item.ReplayGainA = reader.ReplayGainA;
    Item.TagSize = reader.TagSizeF;
    Item.ID3v2exist = reader.ID3v2exist;
    Item.APEexist = reader.APEexist;
    Item.TagType = reader.TagType;
    Item.NsTagsExist = reader.NsTagsExist;
    Item.NsTaglist = reader.NsTaglist;
    Item.TrackTitle = reader.TrackTitle;
    Item.TrackArtist = reader.TrackArtist;
    Item.AlbumTitle = reader.AlbumTitle;
    Item.AlbumArtist = reader.AlbumArtist;
    Item.AlbumLabel = reader.AlbumLabel;
    Item.Genre = reader.Genre;
    Item.Released = reader.Released;
    Item.Composer = reader.Composer;
    Item.Lyricist = reader.Lyricist;
    Item.Conductor = reader.Conductor;
    Item.Orchestra = reader.Orchestra;
    Item.OriginalArtist = reader.OriginalArtist;
    Item.SubTitles = reader.SubTitles;
    Item.DiscNo = reader.DiscNo;
    Item.TrackNo = reader.TrackNo;
    Item.BPM = reader.BPM;
    Item.AlbumSort = reader.AlbumSort;
    Item.ArtistSort = reader.ArtistSort;
    Item.TitleSort = reader.TitleSort;
    Item.AlbumArtistSort = reader.AlbumArtistSort;
    Item.ComposerSort = reader.ComposerSort;
    Item.Compilation = reader.Compilation;
    Item.Comment = reader.Comment;
    Item.CommentDesc = reader.CommentDesc;
    Item.Lyrics = reader.Lyrics;
    // Cover data is available here because ReadCover was set before the read.
    Item.ImageFn = reader.ImageFn;
    Item.ImageType = reader.ImageType;
    Item.ImageSize = reader.ImageSize;
    return true;
}
