/*
 * Fills an AudioInformation from the tag reader's summary of one file. It also computes the
 * playback volume factor from the ReplayGain values and the options, and maps format codes to
 * small pictures. ReadAudioInformation copies the summary field by field. ReplayGainFactor relies
 * on the RGexists, GainT, GainA and peak texts that this read produced.
 */
#include "app/audio_information.h"

#include "audio/tag_item.h"
#include "data/data_module.h"
#include "options/program_options.h"

#include <algorithm>
#include <array>
#include <cmath>

void ReadAudioInformation(const QString& FileName, AudioInformation& Info) {
    TTagItem item;
    item.Filename = FileName;
    item.TmpDir = APPinformation.TempDir;
    if (!ReadAudioFileSummary(item)) {
        // Only the error text changes on failure, so a reused Info still holds the previous file's
        // other fields.
        Info.ErrorMsg = item.ErrorMsg1;
        return;
    }
    Info.Filename = FileName;
    Info.ErrorMsg = item.ErrorMsg1;
    Info.AudioType = item.AudioType_num;
    // MPtype and EncodedBy are cleared rather than read, so they never carry over from an earlier
    // file.
    Info.MPtype.clear();
    Info.Length = item.Duration_secs;
    Info.AudioTypeF = item.AudioType;
    Info.FileSize = item.FileSize;
    Info.Duration = item.Duration;
    Info.Version = item.Version;
    Info.Encoder = item.Encoder;
    Info.EncodedBy.clear();
    Info.Bitrate = item.BitRate;
    Info.Ratio = item.Ratio;
    Info.SampleRate = item.SampleRate;
    Info.ChannelMode = item.ChannelMode;
    Info.TagSize = item.TagSize;
    Info.TagType = item.TagType;
    Info.ID3v2Exists = item.ID3v2exist;
    Info.APEexists = item.APEexist;
    Info.Info = item.PlayerVersion;
    Info.TrackGain = item.TrackGain;
    Info.TrackPeak = item.TrackPeak;
    Info.AlbumGain = item.AlbumGain;
    Info.AlbumPeak = item.AlbumPeak;
    // The flag depends only on the gain texts, so a peak without a gain does not count.
    Info.RGexists = !Info.TrackGain.isEmpty() || !Info.AlbumGain.isEmpty();
    Info.GainT = item.ReplayGainT;
    Info.GainA = item.ReplayGainA;
    Info.TrackTitle = item.TrackTitle;
    Info.TrackArtist = item.TrackArtist;
    Info.AlbumTitle = item.AlbumTitle;
    Info.AlbumArtist = item.AlbumArtist;
    Info.AlbumLabel = item.AlbumLabel;
    Info.Genre = item.Genre;
    Info.Released = item.Released;
    Info.Composer = item.Composer;
    Info.Lyricist = item.Lyricist;
    Info.Conductor = item.Conductor;
    Info.Orchestra = item.Orchestra;
    Info.OriginalArtist = item.OriginalArtist;
    Info.SubTitles = item.SubTitles;
    Info.DiscNo = item.DiscNo;
    Info.TrackNo = item.TrackNo;
    Info.BPM = item.BPM;
    Info.AlbumSort = item.AlbumSort;
    Info.ArtistSort = item.ArtistSort;
    Info.TitleSort = item.TitleSort;
    Info.AlbumArtistSort = item.AlbumArtistSort;
    Info.ComposerSort = item.ComposerSort;
    Info.Compilation = item.Compilation;
    Info.Comment = item.Comment;
    Info.CommentDesc = item.CommentDesc;
    Info.Lyrics = item.Lyrics;
    Info.ImageFn = item.ImageFn;
    Info.ImageType = item.ImageType;
    // A size that does not convert to a number gives 0.
    Info.ImageSize = item.ImageSize.toInt();
    Info.NsTagsExist = item.NsTagsExist;
    Info.NsTagList = item.NsTaglist;
}

float ReplayGainFactor(const AudioInformation& Info, const TProgramOptions& Options) {
    // Converts decibels to a linear factor: 6 dB gives about 1.995 and -6 dB about 0.501. Dividing
    // by 20.0 keeps the fraction for odd dB values.
    const auto decibels = [](int dB) { return float(std::pow(10.0, dB / 20.0)); };
    // Untagged files get the default gain alone, with no preamp and no clipping limit.
    if (!Info.RGexists) return decibels(Options.ReplayGainDefault);
    // The track gain is used when it is forced or when there is no album gain text.
    const bool trackGain = Options.AlwaysUseTrackGain || Info.AlbumGain.isEmpty();
    float factor = (trackGain ? Info.GainT : Info.GainA) * decibels(Options.ReplayGainPreamp);
    bool stated = false;
    // The album peak is used only together with the album gain and only when it has text;
    // otherwise the track peak is used.
    const float peak = (trackGain || Info.AlbumPeak.isEmpty() ? Info.TrackPeak : Info.AlbumPeak)
                           .trimmed()
                           .toFloat(&stated);
    // A factor of 1.5 with peak 0.8 is capped at 1.25, so factor times peak stays at 1. An
    // unreadable or zero peak leaves the factor uncapped.
    if (Options.PreventClipping && stated && peak > 0) factor = std::min(factor, 1 / peak);
    return factor;
}

QString FormatPictureName(int audioType) {
    static const std::array<const char*, 12> pictures = {
        "",           "mp3-16.gif", "wma-16.gif", "ape-16.gif", "fla-16.gif", "wav-16.gif",
        "ogg-16.gif", "mpc-16.gif", "aac-16.gif", "m4a-16.gif", "tta-16.gif", "wv-16.gif"};
    if (audioType < 0 || audioType >= int(pictures.size())) return {};
    return QString::fromLatin1(pictures[size_t(audioType)]);
}
