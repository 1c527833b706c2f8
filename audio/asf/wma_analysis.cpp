/*
 * Reads WMA stream facts and the tag through TagLib's ASF file over the byte source, checks for an
 * ID3v1 tag, fills each field slot from the first non-empty of its attribute names and, when
 * asked, saves the first embedded picture. An invalid file throws; a picture problem only sets the
 * note.
 */
#include "audio/asf/asf.h"
#include "audio/toolkit/cover_file.h"
#include "audio/toolkit/tag_location.h"
#include "audio/toolkit/taglib_text.h"

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>

namespace {

using namespace TagLib;

// Typed values become text; booleans give "1" or "0", which is what the IsVBR test compares, and
// other types give an empty string.
QString attributeText(const ASF::Attribute& a) {
    switch (a.type()) {
        case ASF::Attribute::UnicodeType: return toQString(a.toString());
        case ASF::Attribute::BoolType: return a.toBool() ? "1" : "0";
        case ASF::Attribute::DWordType: return QString::number(a.toUInt());
        case ASF::Attribute::QWordType: return QString::number(a.toULongLong());
        case ASF::Attribute::WordType: return QString::number(a.toUShort());
        default: return {};
    }
}

// An attribute by name; the title, author and description live in the content description.
QString userItem(ASF::Tag* tag, const char* name) {
    if (qstrcmp(name, "WM/Title") == 0) return toQString(tag->title());
    if (qstrcmp(name, "WM/Author") == 0) return toQString(tag->artist());
    if (qstrcmp(name, "WM/Description") == 0) return toQString(tag->comment());
    // A tag holds a few attributes: a scan beats making a key for each look-up.
    for (const auto& [key, list] : tag->attributeListMap())
        if (key == name) return list.isEmpty() ? QString() : attributeText(list.front());
    // A name not in the map reads as empty, as does an empty list.
    return {};
}

struct Sources {
    int slot;
    std::initializer_list<const char*> names;
};

// The names in each entry are tried in order, the WM/ one first; the first non-empty value wins,
// and a slot with none is set empty.
const Sources SlotSources[] = {
    {SlotVendor, {"WM/EncodedBy"}},
    {SlotTitle, {"WM/Title"}},
    {SlotArtist, {"WM/Author"}},
    {SlotAlbum, {"WM/AlbumTitle"}},
    {SlotAlbumArtist, {"WM/AlbumArtist"}},
    {SlotLabel, {"WM/Publisher"}},
    {SlotGenre, {"WM/Genre"}},
    {SlotYear, {"WM/Year"}},
    {SlotComposer, {"WM/Composer"}},
    {SlotLyricist, {"WM/Writer"}},
    {SlotConductor, {"WM/Conductor"}},
    {SlotOrchestra, {"WM/Orchestra", "Orchestra"}},
    {SlotOriginalArtist, {"WM/OriginalArtist"}},
    {SlotSubtitle, {"WM/SubTitle"}},
    {SlotDisc, {"WM/PartOfSet"}},
    {SlotTrack, {"WM/TrackNumber"}},
    {SlotBpm, {"WM/BeatsPerMinute", "WM/BPM"}},
    {SlotAlbumSort, {"WM/AlbumSortOrder", "AlbumSort"}},
    {SlotArtistSort, {"WM/ArtistSortOrder", "ArtistSort"}},
    {SlotTitleSort, {"WM/TitleSortOrder", "TitleSort"}},
    {SlotAlbumArtistSort, {"WM/AlbumArtistSortOrder", "AlbumArtistSort"}},
    {SlotComposerSort, {"WM/ComposerSortOrder", "ComposerSort"}},
    {SlotCompilation,
     {"WM/PartOfCompilation", "Compilation", "ITunesCompilation", "IsCompilation"}},
    {SlotComment, {"WM/Description"}},
    {SlotLyrics, {"WM/Lyrics"}},
    {SlotTrackGain, {"replaygain_track_gain"}},
    {SlotTrackPeak, {"replaygain_track_peak"}},
    {SlotAlbumGain, {"replaygain_album_gain"}},
    {SlotAlbumPeak, {"replaygain_album_peak"}},
};

// The first picture; a failure is noted, the read goes on.
void readPicture(AnalysisContext& ctx, ASF::Tag* tag) {
    const ASF::AttributeListMap& map = tag->attributeListMap();
    // Only the first WM/Picture attribute is read; further pictures are ignored.
    if (!map.contains("WM/Picture") || map["WM/Picture"].isEmpty()) return;
    const ASF::Picture picture = map["WM/Picture"].front().toPicture();
    if (!picture.isValid()) {
        ctx.note = "Error reading picture";
        return;
    }
    TagSlots& fields = ctx.info.Tag.FieldData;
    // The size is recorded even when the MIME type gives no cover file.
    fields[SlotImageSize] = QString::number(picture.picture().size());
    const CoverFile cover = CoverFileFromMime(ctx.tmpDir, toQString(picture.mimeType()));
    if (cover.isEmpty()) return;
    try {
        const ByteVector& data = picture.picture();
        SaveCover(cover, QByteArray(data.data(), data.size()), fields, false);
    } catch (const AudioError& e) {
        ctx.note = e.text();
    }
}

}  // namespace

void AnalyzeWma(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    // Declared before asf, so the stream is destroyed after the file that reads it.
    const std::unique_ptr<IOStream> stream = file.tagLibStream();
    ASF::File asf(stream.get(), true, AudioProperties::Average);
    const ASF::Properties* p = asf.isValid() ? asf.audioProperties() : nullptr;
    // An invalid file and one without audio properties both end here.
    if (!p) throw AudioError("Not a valid wma-file");
    ASF::Tag* tag = asf.tag();
    info.FileSize = asf.length();
    // Milliseconds to seconds: 215400 ms gives 215.4 s.
    info.Duration = float(p->lengthInMilliseconds() / 1000.0);
    info.SampleRate = p->sampleRate();
    info.Channels = p->channels();
    info.ChannelMode = ChannelCountText(info.Channels);
    info.Version = userItem(tag, "WMFSDKVersion");
    info.Encoder = toQString(p->codecName());
    info.BitRate = p->bitrate();
    // True only when the IsVBR attribute's text is exactly "1", as a boolean true gives.
    info.BitRateVBR = userItem(tag, "IsVBR") == "1";
    FindId3v1(file, info);
    for (const Sources& source : SlotSources) {
        for (const char* name : source.names) {
            info.Tag.FieldData[source.slot] = userItem(tag, name);
            if (!info.Tag.FieldData[source.slot].isEmpty()) break;
        }
    }
    // Runs after the fields, so a picture error only sets the note over a complete field read.
    if (ctx.readCover) readPicture(ctx, tag);
}
