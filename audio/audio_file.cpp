#include "audio/audio_file.h"

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <QDir>

namespace {

struct Extension {
    const char* text;
    TAudioFormatID format;
};

// In the order in which extensions are compared.
constexpr Extension Extensions[] = {
    {".mp3", MPEG},      {".mp4", MP4M4A},   {".m4a", MP4M4A}, {".m4b", MP4M4A}, {".m4p", MP4M4A},
    {".ogg", OGGVORBIS}, {".wma", WMA},      {".ape", MONKEY}, {".flac", FLAC},  {".aac", AAC},
    {".mpc", MPEGPLUS},  {".mp+", MPEGPLUS}, {".wav", WAV},    {".tta", TTA},    {".wv", WAVPACK}};

using Analysis = void (*)(AnalysisContext&);

Analysis analysisFor(TAudioFormatID format) {
    switch (format) {
        case MPEG: return AnalyzeMpeg;
        case WMA: return AnalyzeWma;
        case MONKEY: return AnalyzeMonkey;
        case FLAC: return AnalyzeFlac;
        case WAV: return AnalyzeWav;
        case OGGVORBIS: return AnalyzeOggVorbis;
        case MPEGPLUS: return AnalyzeMusepack;
        case AAC: return AnalyzeAac;
        case MP4M4A: return AnalyzeMp4;
        case TTA: return AnalyzeTta;
        case WAVPACK: return AnalyzeWavPack;
        case UNKNOWN: break;
    }
    return nullptr;
}

TagWriter saveFor(TAudioFormatID format) {
    switch (format) {
        case MPEG: return SaveMpegTag;
        case TTA: return SaveTtaTag;
        case MP4M4A: return SaveMp4Tag;
        case WMA: return SaveWmaTag;
        case WAV: return SaveWavTag;
        case MONKEY:
        case MPEGPLUS:
        case AAC:
        case WAVPACK: return SaveApeTag;
        case FLAC: return SaveFlacTag;
        case OGGVORBIS: return SaveOggVorbisTag;
        case UNKNOWN: break;
    }
    return nullptr;
}

TagWriter removalFor(TAudioFormatID format) {
    switch (format) {
        case MPEG: return RemoveMpegTag;
        case TTA: return RemoveTtaTag;
        case MP4M4A: return RemoveMp4Tag;
        case WMA: return RemoveWmaTag;
        case WAV: return RemoveWavTag;
        case MONKEY:
        case MPEGPLUS:
        case AAC:
        case WAVPACK: return RemoveApeTag;
        case FLAC: return RemoveFlacTag;
        case OGGVORBIS: return RemoveOggVorbisTag;
        case UNKNOWN: break;
    }
    return nullptr;
}

// Runs the writer that writerFor picks by the file's extension.
bool runTagWriter(TAudioFile& audio, const QString& fileName,
                  TagWriter (*writerFor)(TAudioFormatID)) {
    audio.AudioTyp = TAudioFile::FormatFromExtension(fileName);
    const TagWriter write = writerFor(audio.AudioTyp);
    if (!write) {
        audio.ErrorMsg = "Not a supported audiofile";
        return false;
    }
    return write(audio, fileName);
}

double roundHalfEven(double value) { return std::nearbyint(value); }

// A rounded value as a 32-bit integer; values out of its range (from a damaged file) give 0.
int32_t roundedInt(double value) {
    const double rounded = roundHalfEven(value);
    return rounded >= INT32_MIN && rounded <= INT32_MAX ? static_cast<int32_t>(rounded) : 0;
}

// value rounded to four significant digits.
double significant4(double value) {
    if (value == 0 || !std::isfinite(value)) return 0;
    const double scale = std::pow(10.0, 3 - std::floor(std::log10(std::fabs(value))));
    return std::nearbyint(value * scale) / scale;
}

QString number(double value, int decimals) {
    // Whole numbers take the shorter integer path; the text is the same.
    if (decimals == 0 && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QLocale().toString(qlonglong(value));
    return QLocale().toString(value, 'f', decimals);
}

QString bytesText(int64_t size) { return QLocale().toString(qlonglong(size)) + " bytes"; }

const char* const AacHeaderTypes[] = {"Unknown", "ADIF", "ADTS"};
const char* const AacVersions[] = {"Unknown", "MPEG-2", "MPEG-4"};
const char* const AacProfiles[] = {"Unknown", "AAC Main", "AAC LC", "AAC SSR", "AAC LTP"};
const char* const AacBitRateTypes[] = {"Unknown", "CBR", "VBR"};
const char* const MusepackProfiles[] = {"Unknown",      "Thumb",       "Radio",       "Standard",
                                        "Xtreme",       "Insane",      "BrainDead",   "--quality 9",
                                        "--quality 10", "--quality 0", "--quality 1", "Telephone",
                                        "Experimental"};

template <size_t N>
QString nameAt(const char* const (&names)[N], unsigned index) {
    return QString::fromLatin1(index < N ? names[index] : names[0]);
}

QString encodingName(int code) {
    switch (code) {
        case 0: return "ISO-8859-1";
        case 1:
        case 2: return "UTF-16";
        case 3: return "UTF-8";
        default: return {};
    }
}

// The temporary folder, made if missing. Objects are made for every file read, so the folder
// is looked up and made again only when TMPDIR changes.
QString temporaryFolder() {
    static thread_local QByteArray variable;
    static thread_local QString folder;
    const QByteArray current = qgetenv("TMPDIR");
    if (folder.isEmpty() || current != variable) {
        variable = current;
        folder = QDir::tempPath() + "/";
        QDir().mkpath(folder);
    }
    return folder;
}

}  // namespace

TAudioFile::TAudioFile() : TmpDir(temporaryFolder()) { ClearProperties(); }

TAudioFormatID TAudioFile::FormatFromExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0 || dot < fileName.lastIndexOf('/')) return UNKNOWN;
    const QStringView ext = QStringView(fileName).mid(dot);
    for (const Extension& e : Extensions)
        if (ext.compare(QLatin1String(e.text), Qt::CaseInsensitive) == 0) return e.format;
    return UNKNOWN;
}

void TAudioFile::ClearProperties() {
    AudioType = 0;
    FileSize = 0;
    Duration = 0;
    DurationSecs = 0;
    PlayerVersion = Version = Encoder = ChannelMode = Profile = {};
    VersionB = SubVersion = 0;
    BitRate = 0;
    BitRateVBR = false;
    SampleRate = Channels = FrameCount = 0;
    Ratio = 0;
    ProfileID = BitsPerSample = 0;
    Samples = 0;
    ReplayGainT = ReplayGainA = 1;
    AudioTypeF = FileSizeF = DurationF = VersionF = BitRateF = SampleRateF = ChannelModeF = RatioF =
        TagSizeF = BitsPerSampleF = SamplesF = {};
    ID3v2exist = ID3v1exist = APEexist = NsTagsExist = false;
    TagSize = 0;
    TagType = TagEncoding = ErrorMsg = MD5value = NsTaglist = Vendor = {};
    TrackGain = TrackPeak = AlbumGain = AlbumPeak = ImageSize = {};
    TrackTitle = TrackArtist = AlbumTitle = AlbumArtist = AlbumLabel = Genre = Released = Composer =
        Lyricist = Conductor = Orchestra = OriginalArtist = SubTitles = DiscNo = TrackNo = BPM =
            AlbumSort = ArtistSort = TitleSort = AlbumArtistSort = ComposerSort = Compilation =
                Comment = Lyrics = ImageFn = ImageType = CommentDesc = {};
}

bool TAudioFile::ReadFromFile(const QString& fileName) {
    ClearProperties();
    if (!AnalyzeFile(fileName)) return false;
    fill();
    ReplayGainT = GainFactor(TrackGain);
    ReplayGainA = GainFactor(AlbumGain);
    return true;
}

bool TAudioFile::AnalyzeFile(const QString& fileName) {
    AudioTyp = FormatFromExtension(fileName);
    const Analysis analysis = analysisFor(AudioTyp);
    if (!analysis) {
        ErrorMsg = "Not a supported audiofile";
        return false;
    }
    // A fresh record: a format's analysis sets only what it finds, and nothing of a file read
    // earlier may pass for this one's (a save or removal acts on what is in it).
    Info = FileInfo{};
    Info.AudioType = AudioTyp;
    AnalysisContext ctx{fileName, Info, ReadCover, ComputeMD5, TmpDir, {}};
    try {
        analysis(ctx);
    } catch (const AudioError& e) {
        ErrorMsg = e.text();
        return false;
    } catch (const std::exception& e) {
        ErrorMsg = QString::fromLocal8Bit(e.what());
        return false;
    }
    ErrorMsg = ctx.note;
    return true;
}

bool TAudioFile::SaveTag(const QString& fileName) { return runTagWriter(*this, fileName, saveFor); }

bool TAudioFile::RemoveTag(const QString& fileName) {
    return runTagWriter(*this, fileName, removalFor);
}

float TAudioFile::GainFactor(const QString& gain) const {
    if (gain.isEmpty()) return 1.0f;  // most files carry no gain
    // The number before the first space, with a point or the locale's decimal separator.
    QString text = gain.section(' ', 0, 0).trimmed();
    text.replace(Locale.decimalPoint(), QLatin1String("."));
    QByteArray number = text.toLatin1();
    if (number.startsWith('+') && !number.startsWith("+-")) number.remove(0, 1);
    double db = 0;
    const char* end = number.constData() + number.size();
    const auto [stop, error] = std::from_chars(number.constData(), end, db);
    if (number.isEmpty() || error != std::errc() || stop != end || !std::isfinite(db)) return 1.0f;
    return static_cast<float>(std::pow(10.0, db / 20));
}

QString TAudioFile::DurationText(double seconds) {
    const double rounded = roundHalfEven(seconds);
    const unsigned total = rounded > 0 && rounded < 4e9 ? static_cast<unsigned>(rounded) : 0;
    const unsigned hours = total / 3600, rest = total % 3600;
    char text[32];
    if (hours == 0)
        std::snprintf(text, sizeof text, "%2u:%02u", rest / 60, rest % 60);
    else
        std::snprintf(text, sizeof text, "%2u:%02u:%02u", hours, rest / 60, rest % 60);
    return QString::fromLatin1(text);
}

void TAudioFile::fill() {
    fillCommon();
    fillFormat();
}

void TAudioFile::fillCommon() {
    AudioType = AudioTyp;
    FileSize = Info.FileSize;
    FileSizeF = bytesText(FileSize);
    Duration = Info.Duration;
    DurationSecs = roundedInt(Duration);
    DurationF = DurationText(Duration) + " (" + number(significant4(Duration), 2) + " seconds)";
    BitRate = Info.BitRate;
    SampleRate = Info.SampleRate;
    SampleRateF = QString::number(SampleRate) + " hz";
    Channels = Info.Channels;
    ChannelMode = Info.ChannelMode;
    Ratio = Info.Ratio;
    Version = Info.Version;
    VersionF = Version;
    Encoder = Info.Encoder;
    ID3v1exist = Info.ID3v1exist;
}

QString* TAudioFile::tagProperty(int slot) {
    QString* const properties[TagSlotCount] = {
        &Vendor,         &TrackTitle,  &TrackArtist,     &AlbumTitle,   &AlbumArtist, &AlbumLabel,
        &Genre,          &Released,    &Composer,        &Lyricist,     &Conductor,   &Orchestra,
        &OriginalArtist, &SubTitles,   &DiscNo,          &TrackNo,      &BPM,         &AlbumSort,
        &ArtistSort,     &TitleSort,   &AlbumArtistSort, &ComposerSort, &Compilation, &Comment,
        &Lyrics,         &TrackGain,   &TrackPeak,       &AlbumGain,    &AlbumPeak,   &ImageFn,
        &ImageType,      &CommentDesc, &ImageSize};
    return properties[slot];
}

void TAudioFile::copySlots(const TagSlots& fields, int lastSlot, bool withCommentDesc) {
    for (int slot = 0; slot <= lastSlot; ++slot) *tagProperty(slot) = fields[slot];
    if (lastSlot >= SlotImageType) ImageSize = fields[SlotImageSize];
    if (withCommentDesc) CommentDesc = fields[SlotCommentDesc];
}

void TAudioFile::PutPropertiesIntoSlots() {
    const bool id3 = AudioTyp == MPEG || AudioTyp == TTA;
    TagSlots& fields = id3 ? Info.ID3Tag.FieldData : Info.Tag.FieldData;
    const int first = AudioTyp == FLAC ? SlotTitle : SlotVendor;
    for (int slot = first; slot <= SlotLyrics; ++slot) fields[slot] = tagProperty(slot)->trimmed();
    if (AudioTyp == WAV) return;  // no pictures
    if (!ImageFn.trimmed().isEmpty() || !KeepImage) fields[SlotImageFile] = ImageFn.trimmed();
    fields[SlotImageType] = ImageType.trimmed();
    if (id3) fields[SlotCommentDesc] = CommentDesc.trimmed();
}

void TAudioFile::fillFormat() {
    auto bitRateText = [this](const QString& prefix) {
        BitRateF = prefix + number(significant4(BitRate), 0) + " kbps";
    };
    auto ratioText = [this](const char* suffix) {
        RatioF = QString::number(100 - roundedInt(Ratio)) + suffix;
    };
    auto standardVersion = [this](const QString& first) {
        PlayerVersion = first + " BR[" + BitRateF + "]" + " SR[" + SampleRateF + "]";
    };
    auto id3v2TagType = [this] {
        if (!Info.ID3v2exist) return;
        TagType = "ID3v" + Info.ID3v2Version;
        TagEncoding = encodingName(Info.TagEncodingID);
        TagSize = Info.ID3v2Size;
    };
    auto losslessRate = [this] {
        BitRate = double(int64_t(Info.Bps) * SampleRate * Channels / 1000);
    };
    auto nsTags = [this] {
        NsTagsExist = Info.NsTagsExist;
        QStringList fields;
        for (int i = 0; i < MaxNsTags && !Info.NsTag.FieldName[i].isEmpty(); ++i)
            fields << Info.NsTag.FieldName[i] + " = " + Info.NsTag.FieldData[i];
        NsTaglist = fields.join(';');
    };
    const TagSlots& tags = Info.Tag.FieldData;
    ID3v2exist = Info.ID3v2exist;
    APEexist = Info.APEexist;
    switch (AudioTyp) {
        case MPEG:
            AudioTypeF = "MP3 Audio File";
            BitRateVBR = Info.BitRateVBR;
            bitRateText(BitRateVBR ? "VBR " : "CBR ");
            id3v2TagType();
            if (!TagEncoding.isEmpty()) TagType += " ¤ " + TagEncoding;
            MD5value = Info.MD5value;
            standardVersion(Version + " " + Encoder);
            copySlots(Info.ID3Tag.FieldData, SlotImageType, true);
            Vendor.clear();
            break;
        case WMA:
            AudioTypeF = "Windows Media Audio File";
            BitRateVBR = Info.BitRateVBR;
            bitRateText(BitRateVBR ? "VBR " : "CBR ");
            TagType = "WMAtags";
            TagSize = Info.ID3v2Size;
            standardVersion(Version + " " + Encoder);
            copySlots(tags, SlotImageType, false);
            break;
        case MONKEY:
            AudioTypeF = "Monkey's Audio Lossless Audio File";
            VersionF = Info.VersionID > 0
                           ? "Version " + QString::number(Info.VersionID / 1000.0, 'f', 2)
                           : QString();
            Encoder = "Monkey's Audio";
            ChannelMode = ChannelCountText(Channels);
            losslessRate();
            bitRateText({});
            ratioText(" % compressed");
            TagType = "APEv2";
            TagSize = Info.APEsize;
            standardVersion(VersionF);
            nsTags();
            copySlots(tags, SlotImageType, false);
            break;
        case FLAC:
            AudioTypeF = "Free Lossless Audio Codec File";
            BitsPerSample = static_cast<uint8_t>(Info.Bps);
            BitsPerSampleF = QString::number(BitsPerSample) + " bits";
            Samples = Info.Samples;
            SamplesF = QLocale().toString(qlonglong(Samples));
            Version.clear();
            VersionF = "Bps (" + QString::number(BitsPerSample) + ") Samples (" + SamplesF + ")";
            Encoder = tags[SlotVendor];
            losslessRate();
            bitRateText({});
            ratioText(" % compressed");
            TagType = "Vorbis Comments";
            TagSize = Info.MetaEndPos - Info.MetaStartPos;
            standardVersion({});
            PlayerVersion += " Bps[" + BitsPerSampleF + "]" + " Samples[" + SamplesF + "]";
            nsTags();
            copySlots(tags, SlotImageType, false);
            break;
        case WAV:
            AudioTypeF = "Waveform Audio File Format";
            Encoder.clear();
            bitRateText({});
            TagType = "INFOtags";
            standardVersion(Version);
            copySlots(tags, SlotLyrics, false);
            break;
        case OGGVORBIS:
            AudioTypeF = "Ogg Vorbis Compressed Audio File";
            VersionF = "Nominal Bitrate " + QString::number(Info.BitRateNominal) + " kbps";
            Encoder = tags[SlotVendor];
            BitRateVBR = Info.BitRateVBR;
            bitRateText(BitRateVBR ? "VBR " : "CBR ");
            Samples = Info.Samples;
            SamplesF = QLocale().toString(qlonglong(Samples));
            TagType = "Vorbis Comments";
            TagSize = Info.TagEndPos - Info.TagStartPos;
            standardVersion("NomBR[" + QString::number(Info.BitRateNominal) + " kbps]");
            APEexist = false;
            copySlots(tags, SlotImageType, false);
            break;
        case MPEGPLUS:
            AudioTypeF = "Musepack Compressed Audio File";
            VersionB = Info.VersionB;
            VersionF = QString::asprintf("StreamVersion %u.%u", VersionB % 100u, VersionB / 100u);
            ProfileID = Info.ProfileID;
            Profile = nameAt(MusepackProfiles, ProfileID);
            FrameCount = Info.TotalFrames;
            bitRateText({});
            ratioText("% compressed");
            TagType = "APEv2";
            TagSize = Info.APEsize;
            standardVersion(VersionF);
            copySlots(tags, SlotImageType, false);
            break;
        case AAC:
            AudioTypeF = "Advanced Audio Coding File";
            BitRate = Info.BitRate / 1000;
            FrameCount = Info.TotalFrames;
            ProfileID = Info.ProfileID;
            Profile = nameAt(AacProfiles, ProfileID) + " (" +
                      nameAt(AacHeaderTypes, Info.HeaderTypeID) + ")";
            ChannelMode = ChannelCountText(Channels);
            VersionF = nameAt(AacVersions, Info.MPEGVersionID);
            Encoder.clear();
            bitRateText(nameAt(AacBitRateTypes, Info.BitRateTypeID) + " ");
            ratioText("% compressed");
            TagType = "APEv2";
            TagSize = Info.APEsize;
            standardVersion(VersionF + " Profile[" + Profile + "]");
            copySlots(tags, SlotImageType, false);
            break;
        case MP4M4A:
            AudioTypeF = "MPEG-4 Audio File (" + Info.MP4fileType + ")";
            bitRateText({});
            if (Info.MP4fileType == "ALAC") ratioText(" % compressed");
            standardVersion(Info.MP4fileType + " " + Encoder);
            copySlots(tags, SlotImageType, false);
            break;
        case TTA:
            AudioTypeF = "The True Audio File";
            Encoder.clear();
            bitRateText("ABR ");
            RatioF = "Compression " + number(significant4(100 - Ratio), 2) + "%";
            SampleRateF =
                QString::number(SampleRate) + " hz - " + QString::number(Info.Samples) + " samples";
            id3v2TagType();
            TagEncoding.clear();
            standardVersion(Version + " " + Encoder);
            copySlots(Info.ID3Tag.FieldData, SlotImageType, true);
            Vendor.clear();
            break;
        case WAVPACK:
            AudioTypeF = "WavPack Compressed Audio File";
            VersionB = Info.VersionB;
            SubVersion = Info.SubVersion;
            VersionF = QString::asprintf("Version %u.%u", VersionB, SubVersion);
            bitRateText({});
            ratioText("% compressed");
            TagType = "APEv2";
            TagSize = Info.APEsize;
            standardVersion(VersionF);
            copySlots(tags, SlotImageType, false);
            break;
        case UNKNOWN: break;
    }
    ChannelModeF = ChannelMode + " (" + QString::number(Channels) + ")";
    if (TagSize > 0) TagSizeF = bytesText(TagSize);
}
