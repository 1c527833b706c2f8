/*
 * A table with one AudioFormat record per format code, indexed by that code, gives each format's
 * extensions, display name, analysis, save and removal, tag-type text, flags and describe step.
 * FormatOfFile picks a record by extension and FormatOf by code; anything unrecognised gives the
 * UNKNOWN record. A describe step runs after the common fill and builds the format's own texts
 * from the helpers here. Helper order matters: setPlayerVersion reads BitRateF and SampleRateF, so
 * the bit rate text must come first.
 */
#include "audio/formats.h"

#include "audio/aac/aac.h"
#include "audio/ape/ape.h"
#include "audio/asf/asf.h"
#include "audio/audio_file.h"
#include "audio/display_numbers.h"
#include "audio/flac/flac.h"
#include "audio/mp4/mp4.h"
#include "audio/mpc/mpc.h"
#include "audio/mpeg/mpeg.h"
#include "audio/ogg/ogg.h"
#include "audio/riff/riff.h"
#include "audio/toolkit/stream_arithmetic.h"
#include "audio/tta/tta.h"
#include "audio/wavpack/wavpack.h"

#include <iterator>

#include <QStringList>

namespace {

// Index 0 of each table is "Unknown", the name nameAt falls back to.
const char* const AacHeaderTypes[] = {"Unknown", "ADIF", "ADTS"};
const char* const AacVersions[] = {"Unknown", "MPEG-2", "MPEG-4"};
const char* const AacProfiles[] = {"Unknown", "AAC Main", "AAC LC", "AAC SSR", "AAC LTP"};
const char* const AacBitRateTypes[] = {"Unknown", "CBR", "VBR"};
const char* const MusepackProfiles[] = {"Unknown",      "Thumb",       "Radio",       "Standard",
                                        "Xtreme",       "Insane",      "BrainDead",   "--quality 9",
                                        "--quality 10", "--quality 0", "--quality 1", "Telephone",
                                        "Experimental"};

// Out-of-range indexes give names[0]: AAC profile 7 gives "Unknown".
template <size_t N>
QString nameAt(const char* const (&names)[N], unsigned index) {
    return QString::fromLatin1(index < N ? names[index] : names[0]);
}

// Codes 1 and 2 both name UTF-16; -1 (unknown) gives an empty text.
QString encodingName(int code) {
    switch (code) {
        case 0: return "ISO-8859-1";
        case 1:
        case 2: return "UTF-16";
        case 3: return "UTF-8";
        default: return {};
    }
}

// The texts every format builds the same way, from values it may have set first.

void setBitRateText(TAudioFile& a, const QString& prefix) {
    // A BitRate of 1411.2 rounds to 1411 and gives "1,411 kbps" under an English locale.
    a.BitRateF = prefix + NumberText(Significant4(a.BitRate), 0) + " kbps";
}

// A Ratio of 58.3 rounds to 58 and gives "42 % compressed".
void setRatioText(TAudioFile& a, const char* suffix) {
    a.RatioF = QString::number(100 - RoundedInt(a.Ratio)) + suffix;
}

// The format's first part, then the bit rate and sample rate texts.
void setPlayerVersion(TAudioFile& a, const QString& first) {
    // Gives e.g. " BR[1,411 kbps] SR[44100 hz]" after the given first part.
    a.PlayerVersion = first + " BR[" + a.BitRateF + "]" + " SR[" + a.SampleRateF + "]";
}

// Without an ID3v2 tag, TagType, TagEncoding and TagSize stay as they were.
void setId3v2TagType(TAudioFile& a) {
    if (!a.Info.ID3v2exist) return;
    a.TagType = "ID3v" + a.Info.ID3v2Version;
    a.TagEncoding = encodingName(a.Info.TagEncodingID);
    a.TagSize = a.Info.ID3v2Size;
}

// The bit rate of the lossless formats: that of the PCM they hold.
void setPcmBitRate(TAudioFile& a) { a.BitRate = PcmKbitRate(a.Info.Bps, a.SampleRate, a.Channels); }

// The fields outside the known set, as "NAME = value" joined by ';'.
void listOtherFields(TAudioFile& a) {
    // The list stops at the first empty name, e.g. "MOOD = calm;RATING = 5".
    a.NsTagsExist = a.Info.NsTagsExist;
    QStringList fields;
    for (int i = 0; i < MaxNsTags && !a.Info.NsTag.FieldName[i].isEmpty(); ++i)
        fields << a.Info.NsTag.FieldName[i] + " = " + a.Info.NsTag.FieldData[i];
    a.NsTaglist = fields.join(';');
}

void describeMpeg(TAudioFile& a) {
    a.BitRateVBR = a.Info.BitRateVBR;
    setBitRateText(a, a.BitRateVBR ? "VBR " : "CBR ");
    setId3v2TagType(a);
    // The encoding is appended only when known, e.g. "ID3v2.3.0 ¤ UTF-16".
    if (!a.TagEncoding.isEmpty()) a.TagType += " ¤ " + a.TagEncoding;
    a.MD5value = a.Info.MD5value;
    setPlayerVersion(a, a.Version + " " + a.Encoder);
}

void describeWma(TAudioFile& a) {
    a.BitRateVBR = a.Info.BitRateVBR;
    setBitRateText(a, a.BitRateVBR ? "VBR " : "CBR ");
    a.TagSize = a.Info.ID3v2Size;
    setPlayerVersion(a, a.Version + " " + a.Encoder);
}

void describeMonkey(TAudioFile& a) {
    // VersionID 3990 gives "Version 3.99"; 0 gives an empty text.
    a.VersionF = a.Info.VersionID > 0
                     ? "Version " + QString::number(a.Info.VersionID / 1000.0, 'f', 2)
                     : QString();
    a.Encoder = "Monkey's Audio";
    a.ChannelMode = ChannelCountText(a.Channels);
    // The bit rate is replaced by the PCM rate before its text is built.
    setPcmBitRate(a);
    setBitRateText(a, {});
    setRatioText(a, " % compressed");
    a.TagSize = a.Info.APEsize;
    setPlayerVersion(a, a.VersionF);
    listOtherFields(a);
}

void describeFlac(TAudioFile& a) {
    // Version is cleared so the version text shows bits and samples instead. The encoder is the
    // vendor string from the comment block. TagSize covers the whole metadata area after
    // STREAMINFO, padding and pictures included.
    a.BitsPerSample = static_cast<uint8_t>(a.Info.Bps);
    a.BitsPerSampleF = QString::number(a.BitsPerSample) + " bits";
    a.Samples = a.Info.Samples;
    a.SamplesF = QLocale().toString(qlonglong(a.Samples));
    a.Version.clear();
    a.VersionF = "Bps (" + QString::number(a.BitsPerSample) + ") Samples (" + a.SamplesF + ")";
    a.Encoder = a.Info.Tag.FieldData[SlotVendor];
    setPcmBitRate(a);
    setBitRateText(a, {});
    setRatioText(a, " % compressed");
    a.TagSize = a.Info.MetaEndPos - a.Info.MetaStartPos;
    setPlayerVersion(a, {});
    a.PlayerVersion += " Bps[" + a.BitsPerSampleF + "]" + " Samples[" + a.SamplesF + "]";
    listOtherFields(a);
}

void describeWav(TAudioFile& a) {
    a.Encoder.clear();
    setBitRateText(a, {});
    setPlayerVersion(a, a.Version);
}

void describeOggVorbis(TAudioFile& a) {
    a.VersionF = "Nominal Bitrate " + QString::number(a.Info.BitRateNominal) + " kbps";
    a.Encoder = a.Info.Tag.FieldData[SlotVendor];
    a.BitRateVBR = a.Info.BitRateVBR;
    setBitRateText(a, a.BitRateVBR ? "VBR " : "CBR ");
    a.Samples = a.Info.Samples;
    a.SamplesF = QLocale().toString(qlonglong(a.Samples));
    a.TagSize = a.Info.TagEndPos - a.Info.TagStartPos;
    setPlayerVersion(a, "NomBR[" + QString::number(a.Info.BitRateNominal) + " kbps]");
    // describe runs after fillFormat copied APEexist, so this replaces that copy.
    a.APEexist = false;
}

void describeMusepack(TAudioFile& a) {
    a.VersionB = a.Info.VersionB;
    // VersionB 7 gives "StreamVersion 7.0".
    a.VersionF = QString::asprintf("StreamVersion %u.%u", a.VersionB % 100u, a.VersionB / 100u);
    a.ProfileID = a.Info.ProfileID;
    a.Profile = nameAt(MusepackProfiles, a.ProfileID);
    a.FrameCount = a.Info.TotalFrames;
    setBitRateText(a, {});
    setRatioText(a, "% compressed");
    a.TagSize = a.Info.APEsize;
    setPlayerVersion(a, a.VersionF);
}

void describeAac(TAudioFile& a) {
    // The AAC analysis gives bit/s: 128000 becomes 128 kbit/s.
    a.BitRate = a.Info.BitRate / 1000;
    a.FrameCount = a.Info.TotalFrames;
    a.ProfileID = a.Info.ProfileID;
    a.Profile =
        nameAt(AacProfiles, a.ProfileID) + " (" + nameAt(AacHeaderTypes, a.Info.HeaderTypeID) + ")";
    a.ChannelMode = ChannelCountText(a.Channels);
    a.VersionF = nameAt(AacVersions, a.Info.MPEGVersionID);
    a.Encoder.clear();
    setBitRateText(a, nameAt(AacBitRateTypes, a.Info.BitRateTypeID) + " ");
    setRatioText(a, "% compressed");
    a.TagSize = a.Info.APEsize;
    setPlayerVersion(a, a.VersionF + " Profile[" + a.Profile + "]");
}

void describeMp4(TAudioFile& a) {
    // E.g. "MPEG-4 Audio File (ALAC)"; only ALAC gets a compression text.
    a.AudioTypeF += " (" + a.Info.MP4fileType + ")";
    setBitRateText(a, {});
    if (a.Info.MP4fileType == "ALAC") setRatioText(a, " % compressed");
    setPlayerVersion(a, a.Info.MP4fileType + " " + a.Encoder);
}

void describeTta(TAudioFile& a) {
    a.Encoder.clear();
    setBitRateText(a, "ABR ");
    // A Ratio of 58.3 gives "Compression 41.70%".
    a.RatioF = "Compression " + NumberText(Significant4(100 - a.Ratio), 2) + "%";
    // Replaced before setPlayerVersion, so the player text shows the sample count too.
    a.SampleRateF =
        QString::number(a.SampleRate) + " hz - " + QString::number(a.Info.Samples) + " samples";
    setId3v2TagType(a);
    // TTA's TagType never carries the encoding, and the encoding text is cleared.
    a.TagEncoding.clear();
    setPlayerVersion(a, a.Version + " " + a.Encoder);
}

void describeWavPack(TAudioFile& a) {
    a.VersionB = a.Info.VersionB;
    a.SubVersion = a.Info.SubVersion;
    a.VersionF = QString::asprintf("Version %u.%u", a.VersionB, a.SubVersion);
    setBitRateText(a, {});
    setRatioText(a, "% compressed");
    a.TagSize = a.Info.APEsize;
    setPlayerVersion(a, a.VersionF);
}

// Indexed by format code.
constexpr AudioFormat Formats[] = {
    {.id = UNKNOWN},
    {.id = MPEG,
     .extensions = {".mp3"},
     .name = "MP3 Audio File",
     .analyze = AnalyzeMpeg,
     .save = SaveMpegTag,
     .remove = RemoveMpegTag,
     .id3Tags = true,
     .describe = describeMpeg},
    {.id = WMA,
     .extensions = {".wma"},
     .name = "Windows Media Audio File",
     .analyze = AnalyzeWma,
     .save = SaveWmaTag,
     .remove = RemoveWmaTag,
     .tagType = "WMAtags",
     .describe = describeWma},
    {.id = MONKEY,
     .extensions = {".ape"},
     .name = "Monkey's Audio Lossless Audio File",
     .analyze = AnalyzeMonkey,
     .save = SaveApeTag,
     .remove = RemoveApeTag,
     .tagType = "APEv2",
     .describe = describeMonkey},
    {.id = FLAC,
     .extensions = {".flac"},
     .name = "Free Lossless Audio Codec File",
     .analyze = AnalyzeFlac,
     .save = SaveFlacTag,
     .remove = RemoveFlacTag,
     .tagType = "Vorbis Comments",
     .keepsVendor = true,
     .describe = describeFlac},
    {.id = WAV,
     .extensions = {".wav"},
     .name = "Waveform Audio File Format",
     .analyze = AnalyzeWav,
     .save = SaveWavTag,
     .remove = RemoveWavTag,
     .tagType = "INFOtags",
     .covers = false,
     .describe = describeWav},
    {.id = OGGVORBIS,
     .extensions = {".ogg"},
     .name = "Ogg Vorbis Compressed Audio File",
     .analyze = AnalyzeOggVorbis,
     .save = SaveOggVorbisTag,
     .remove = RemoveOggVorbisTag,
     .tagType = "Vorbis Comments",
     .describe = describeOggVorbis},
    {.id = MPEGPLUS,
     .extensions = {".mpc", ".mp+"},
     .name = "Musepack Compressed Audio File",
     .analyze = AnalyzeMusepack,
     .save = SaveApeTag,
     .remove = RemoveApeTag,
     .tagType = "APEv2",
     .describe = describeMusepack},
    {.id = AAC,
     .extensions = {".aac"},
     .name = "Advanced Audio Coding File",
     .analyze = AnalyzeAac,
     .save = SaveApeTag,
     .remove = RemoveApeTag,
     .tagType = "APEv2",
     .describe = describeAac},
    {.id = MP4M4A,
     .extensions = {".mp4", ".m4a", ".m4b", ".m4p"},
     .name = "MPEG-4 Audio File",
     .analyze = AnalyzeMp4,
     .save = SaveMp4Tag,
     .remove = RemoveMp4Tag,
     .describe = describeMp4},
    {.id = TTA,
     .extensions = {".tta"},
     .name = "The True Audio File",
     .analyze = AnalyzeTta,
     .save = SaveTtaTag,
     .remove = RemoveTtaTag,
     .id3Tags = true,
     .describe = describeTta},
    {.id = WAVPACK,
     .extensions = {".wv"},
     .name = "WavPack Compressed Audio File",
     .analyze = AnalyzeWavPack,
     .save = SaveApeTag,
     .remove = RemoveApeTag,
     .tagType = "APEv2",
     .describe = describeWavPack},
};

// Run at compile time: entries must be in code order with no gaps, so Formats[id] is the record
// for id.
constexpr bool indexedByCode() {
    for (size_t code = 0; code < std::size(Formats); ++code)
        if (static_cast<size_t>(Formats[code].id) != code) return false;
    return true;
}
static_assert(indexedByCode() && std::size(Formats) == WAVPACK + 1);

}  // namespace

// Codes outside the table give the UNKNOWN record.
const AudioFormat& FormatOf(TAudioFormatID id) {
    return static_cast<size_t>(id) < std::size(Formats) ? Formats[id] : Formats[UNKNOWN];
}

const AudioFormat& FormatOfFile(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf('.');
    // A dot before the last '/' belongs to a folder name, as in "a.b/file", so there is no
    // extension.
    if (dot < 0 || dot < fileName.lastIndexOf('/')) return Formats[UNKNOWN];
    // The extension keeps its dot and is compared regardless of case: "Song.FLAC" gives FLAC, and
    // "x.tar.flac" uses ".flac".
    const QStringView extension = QStringView(fileName).mid(dot);
    for (const AudioFormat& format : Formats)
        for (const char* candidate : format.extensions)
            if (extension.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
                return format;
    return Formats[UNKNOWN];
}
