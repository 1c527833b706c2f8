/*
 * Reads one audio file by choosing a format record from the file-name extension and running that
 * format's analysis into the raw FileInfo record (Info). fill then turns Info into typed results
 * and display texts: first the facts every format shares, then the format's own describe step and
 * its tag slots. Saving and removal take the same extension lookup to the format's writer.
 * tagProperty maps a TagSlot number to its member string; copySlots uses it to read tags out of
 * Info, and PutPropertiesIntoSlots uses it to put edited tags back before a save.
 */
#include "audio/audio_file.h"

#include "audio/display_numbers.h"
#include "audio/formats.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <taglib/taglib.h>

#include <QDir>

namespace {

// Runs the format's save or removal, as the file's extension chooses.
bool runTagWriter(TAudioFile& audio, const QString& fileName, TagWriter AudioFormat::*writer) {
    // AudioTyp is set even when the format has no writer, so it always names the format of the
    // last file name tried.
    const AudioFormat& format = FormatOfFile(fileName);
    audio.AudioTyp = format.id;
    // The member pointer picks save or remove from the same record; a format with no such writer
    // fails here, before the file is opened.
    const TagWriter write = format.*writer;
    if (!write) {
        audio.ErrorMsg = "Not a supported audiofile";
        return false;
    }
    return write(audio, fileName);
}

// Uses the default locale, not the object's Locale: 1234567 gives "1,234,567 bytes" under an
// English locale.
QString bytesText(int64_t size) { return QLocale().toString(qlonglong(size)) + " bytes"; }

// The temporary folder, made if missing. Objects are made for every file read, so the folder
// is looked up and made again only when TMPDIR changes.
QString temporaryFolder() {
    // thread_local: each thread keeps its own cached variable and folder, so threads never share
    // these statics.
    static thread_local QByteArray variable;
    static thread_local QString folder;
    const QByteArray current = qgetenv("TMPDIR");
    // An empty folder means the first call on this thread; a changed TMPDIR value means
    // QDir::tempPath may now give another folder.
    if (folder.isEmpty() || current != variable) {
        variable = current;
        folder = QDir::tempPath() + "/";
        QDir().mkpath(folder);
    }
    return folder;
}

}  // namespace

// TmpDir is an option, so ClearProperties leaves it as set here.
TAudioFile::TAudioFile() : TmpDir(temporaryFolder()) { ClearProperties(); }

// UNKNOWN when the name has no recognised extension.
TAudioFormatID TAudioFile::FormatFromExtension(const QString& fileName) {
    return FormatOfFile(fileName).id;
}

// Info, AudioTyp, Locale and the options are left alone; Info is reset by AnalyzeFile instead.
// Gain factors start at 1, which leaves the volume unchanged.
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

// The order matters: fill reads Info, and the gain factors read TrackGain and AlbumGain, which
// fill copies from the tag slots. On failure every property stays cleared.
bool TAudioFile::ReadFromFile(const QString& fileName) {
    ClearProperties();
    if (!AnalyzeFile(fileName)) return false;
    fill();
    ReplayGainT = GainFactor(TrackGain);
    ReplayGainA = GainFactor(AlbumGain);
    return true;
}

bool TAudioFile::AnalyzeFile(const QString& fileName) {
    const AudioFormat& format = FormatOfFile(fileName);
    AudioTyp = format.id;
    if (!format.analyze) {
        ErrorMsg = "Not a supported audiofile";
        return false;
    }
    // A fresh record: a format's analysis sets only what it finds, and nothing of a file read
    // earlier may pass for this one's (a save or removal acts on what is in it).
    Info = FileInfo{};
    // Set after the reset so that the analysis sees which format it runs for.
    Info.AudioType = AudioTyp;
    // The last member is the note that an analysis may leave; it is empty unless the analysis sets
    // it.
    AnalysisContext ctx{fileName, Info, ReadCover, ComputeMD5, TmpDir, {}};
    try {
        format.analyze(ctx);
    } catch (const AudioError& e) {
        ErrorMsg = e.text();
        return false;
    } catch (const std::exception& e) {
        ErrorMsg = QString::fromLocal8Bit(e.what());
        return false;
    }
    // Copying the note also clears any earlier message when the note is empty.
    ErrorMsg = ctx.note;
    return true;
}

bool TAudioFile::SaveTag(const QString& fileName) {
    return runTagWriter(*this, fileName, &AudioFormat::save);
}

bool TAudioFile::RemoveTag(const QString& fileName) {
    return runTagWriter(*this, fileName, &AudioFormat::remove);
}

// "-6.02 dB" gives text "-6.02" and 10^(-6.02/20) ≈ 0.50; "+3 dB" gives about 1.41. Under a locale
// whose decimal separator is a comma, "-6,02 dB" reads the same.
float TAudioFile::GainFactor(const QString& gain) const {
    if (gain.isEmpty()) return 1.0f;  // most files carry no gain
    // The number before the first space, with a point or the locale's decimal separator.
    QString text = gain.section(' ', 0, 0).trimmed();
    text.replace(Locale.decimalPoint(), QLatin1String("."));
    QByteArray number = text.toLatin1();
    // std::from_chars takes no leading '+', so one is stripped; "+-3" keeps it and so fails to
    // parse instead of reading -3.
    if (number.startsWith('+') && !number.startsWith("+-")) number.remove(0, 1);
    double db = 0;
    const char* end = number.constData() + number.size();
    const auto [stop, error] = std::from_chars(number.constData(), end, db);
    // The whole text must parse: "6dB" (no space) stops before "dB" and gives 1.0, as do "inf" and
    // "nan".
    if (number.isEmpty() || error != std::errc() || stop != end || !std::isfinite(db)) return 1.0f;
    return static_cast<float>(std::pow(10.0, db / 20));
}

// 185.4 rounds to 185, giving " 3:05"; 3727 gives 1 hour and 127 seconds, " 1:02:07". Negative,
// NaN or huge values count as 0, giving " 0:00".
QString TAudioFile::DurationText(double seconds) {
    const double rounded = std::nearbyint(seconds);
    // The bound keeps the value below the unsigned maximum of about 4.29e9.
    const unsigned total = rounded > 0 && rounded < 4e9 ? static_cast<unsigned>(rounded) : 0;
    const unsigned hours = total / 3600, rest = total % 3600;
    char text[32];
    if (hours == 0)
        std::snprintf(text, sizeof text, "%2u:%02u", rest / 60, rest % 60);
    else
        std::snprintf(text, sizeof text, "%2u:%02u:%02u", hours, rest / 60, rest % 60);
    return QString::fromLatin1(text);
}

// Common facts go first because a format's describe step reads and may replace them (Encoder,
// ChannelMode, BitRate).
void TAudioFile::fill() {
    fillCommon();
    fillFormat(FormatOf(AudioTyp));
}

void TAudioFile::fillCommon() {
    AudioType = AudioTyp;
    FileSize = Info.FileSize;
    FileSizeF = bytesText(FileSize);
    Duration = Info.Duration;
    DurationSecs = RoundedInt(Duration);
    // 185.4 seconds gives " 3:05 (185.40 seconds)" under an English locale.
    DurationF = DurationText(Duration) + " (" + NumberText(Significant4(Duration), 2) + " seconds)";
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

// The table must follow the TagSlot order exactly; slot must be from 0 to TagSlotCount - 1, as it
// is not checked.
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

// Slots 25 to 28 are the gain texts, so TrackGain and the others come from the tag. With covers,
// lastSlot is SlotImageType, so ImageFn and ImageType are copied; SlotCommentDesc lies beyond it
// and is copied only when asked.
void TAudioFile::copySlots(const TagSlots& fields, int lastSlot, bool withCommentDesc) {
    for (int slot = 0; slot <= lastSlot; ++slot) *tagProperty(slot) = fields[slot];
    // ImageSize (slot 32) lies past SlotImageType (30), so it needs its own copy for formats with
    // covers.
    if (lastSlot >= SlotImageType) ImageSize = fields[SlotImageSize];
    if (withCommentDesc) CommentDesc = fields[SlotCommentDesc];
}

void TAudioFile::PutPropertiesIntoSlots() {
    const AudioFormat& format = FormatOf(AudioTyp);
    TagSlots& fields = format.slotsIn(Info);
    // Formats that keep the vendor (FLAC) start at the title, so the vendor slot keeps what the
    // file holds. The loop ends at SlotLyrics, so the gain slots are never written here.
    const int first = format.keepsVendor ? SlotTitle : SlotVendor;
    for (int slot = first; slot <= SlotLyrics; ++slot) fields[slot] = tagProperty(slot)->trimmed();
    if (!format.covers) return;
    // An empty ImageFn with KeepImage off writes an empty cover slot; with KeepImage on, the slot
    // keeps the extracted cover.
    if (!ImageFn.trimmed().isEmpty() || !KeepImage) fields[SlotImageFile] = ImageFn.trimmed();
    fields[SlotImageType] = ImageType.trimmed();
    if (format.id3Tags) fields[SlotCommentDesc] = CommentDesc.trimmed();
}

void TAudioFile::fillFormat(const AudioFormat& format) {
    ID3v2exist = Info.ID3v2exist;
    APEexist = Info.APEexist;
    AudioTypeF = format.name;
    // Formats without a tag-type text (MP3, TTA) may set TagType in their describe step.
    if (format.tagType) TagType = format.tagType;
    format.describe(*this);
    // Runs after describe, so a tag value replaces any property that describe set.
    copySlots(format.slotsIn(Info), format.covers ? SlotImageType : SlotLyrics, format.id3Tags);
    if (format.id3Tags) Vendor.clear();  // an ID3v2 tag has no vendor
    // Built after describe so that a replaced ChannelMode shows, e.g. "Left,right (2)".
    ChannelModeF = ChannelMode + " (" + QString::number(Channels) + ")";
    // Otherwise TagSizeF stays empty, as ClearProperties left it.
    if (TagSize > 0) TagSizeF = bytesText(TagSize);
}

// The macros give the TagLib headers this code was built against, not the library loaded at run
// time.
QString TagLibraryVersionText() {
    return QStringLiteral("TagLib %1.%2.%3")
        .arg(TAGLIB_MAJOR_VERSION)
        .arg(TAGLIB_MINOR_VERSION)
        .arg(TAGLIB_PATCH_VERSION);
}
