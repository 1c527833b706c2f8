/*
 * Reads an MP4/M4A file through TagLib into a FileInfo: stream facts come from the audio
 * properties, then the tag's text slots and, on request, the first cover picture. AnalyzeMp4
 * builds one ItemIndex from the tag's item map, then walks SlotSources, asking the index for each
 * slot's sources in order and keeping the first non-empty text. itemText turns an item into text
 * by its atom name, so number pairs, numbers and flags all read as text. readPicture runs last and
 * only when the context asks for covers.
 */
#include "audio/mp4/mp4.h"
#include "audio/toolkit/cover_file.h"
#include "audio/toolkit/tag_location.h"
#include "audio/toolkit/taglib_text.h"

#include <cwchar>
#include <taglib/mp4file.h>
#include <vector>

namespace {

using namespace TagLib;

// TagLib 1.13 does not say an item's kind; the atom's name does.
QString itemText(const QString& key, const MP4::Item& item) {
    // Track and disc atoms hold a number and a count: {3, 12} gives "3/12", {3, 0} gives "3", and
    // a zero number gives empty text, so the slot falls through to its next source.
    if (key == "trkn" || key == "disk" || key == " dsk") {
        const MP4::Item::IntPair pair = item.toIntPair();
        if (pair.first == 0) return {};
        return pair.second > 0 ? QString("%1/%2").arg(pair.first).arg(pair.second)
                               : QString::number(pair.first);
    }
    // A zero tempo or genre number reads as empty rather than "0"; a false compilation flag reads
    // as empty and a true one as "1".
    if (key == "tmpo") return item.toInt() ? QString::number(item.toInt()) : QString();
    if (key == "cpil") return item.toBool() ? "1" : QString();
    if (key == "gnre") return item.toInt() ? QString::number(item.toInt()) : QString();
    // Any other atom is taken as text, several values joined, so {"A", "B"} gives "A / B".
    return toQString(item.toStringList().toString(" / "));
}

// Packs four characters big-endian into one number, as 't' << 24 | 'r' << 16 | 'k' << 8 | 'n' for
// "trkn"; each byte is taken unsigned first, so a character such as \251 does not sign-extend into
// the higher bytes.
constexpr uint32_t atomCode(const char* id) {
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 |
           uint32_t(uint8_t(id[2])) << 8 | uint8_t(id[3]);
}

// The tag's items, found in one pass: atoms by their four-character name ("\251nam") packed
// into a number, free-form items ("----:com.apple.iTunes:NAME") by their name, of any mean.
class ItemIndex {
public:
    explicit ItemIndex(MP4::Tag* tag) {
        for (const auto& [key, item] : tag->itemMap()) {
            const wchar_t* k = key.toCWString();
            // Free-form keys are kept by their third colon-separated field, so
            // "----:com.apple.iTunes:LYRICIST" is stored as "LYRICIST" whatever its mean; the text
            // is made once here.
            if (std::wcsncmp(k, L"----:", 5) == 0) {
                const QString name = toQString(key);
                freeForms_.push_back({name.section(':', 2), itemText(name, item)});
            } else if (key.size() == 4 && k[0] < 256 && k[1] < 256 && k[2] < 256 && k[3] < 256) {
                // Reached only for four-character keys whose characters each fit in a byte; any
                // other key stays out of the index.
                const char id[] = {char(k[0]), char(k[1]), char(k[2]), char(k[3])};
                // The item is held by pointer into the tag's map, so the index must not outlive
                // the tag or see its map change.
                atoms_.push_back({atomCode(id), &item});
            }
        }
    }
    // Linear search in which the first atom with that code wins and an absent atom gives empty
    // text; id must have at least four characters, as all four are read.
    QString atom(const char* id) const {
        const uint32_t code = atomCode(id);
        for (const auto& [c, item] : atoms_)
            if (c == code) return itemText(QString::fromLatin1(id, 4), *item);
        return {};
    }
    // Names match without regard to case; with several free-form items of one name, the first in
    // map order wins.
    QString freeForm(const char* name) const {
        for (const auto& [n, text] : freeForms_)
            if (n.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return text;
        return {};
    }

private:
    std::vector<std::pair<uint32_t, const MP4::Item*>> atoms_;
    std::vector<std::pair<QString, QString>> freeForms_;
};

struct Source {
    bool freeForm;
    const char* name;
};

struct Sources {
    int slot;
    std::initializer_list<Source> sources;
};

// Each slot lists its sources in order of preference, with freeForm choosing which half of
// ItemIndex is asked; Label, for example, tries the PUBLISHER free-form item, then labl, then
// cprt, then a free-form Label.
const Sources SlotSources[] = {
    {SlotTitle, {{false, "\251nam"}}},
    {SlotArtist, {{false, "\251ART"}}},
    {SlotAlbum, {{false, "\251alb"}}},
    {SlotAlbumArtist, {{false, "aART"}}},
    {SlotLabel, {{true, "PUBLISHER"}, {false, "labl"}, {false, "cprt"}, {true, "Label"}}},
    {SlotGenre, {{false, "\251gen"}, {false, "gnre"}}},
    {SlotYear, {{false, "\251day"}}},
    {SlotComposer, {{false, "\251wrt"}}},
    {SlotLyricist, {{true, "LYRICIST"}, {false, "\251aut"}, {false, "\251grp"}, {false, "lyrt"}}},
    {SlotConductor, {{true, "CONDUCTOR"}, {false, "cond"}}},
    {SlotOrchestra, {{true, "ORCHESTRA"}, {false, "orch"}}},
    {SlotOriginalArtist, {{true, "ORIGARTIST"}, {false, "\251ope"}}},
    {SlotSubtitle, {{false, "desc"}, {false, "\251des"}, {false, "subt"}, {true, "Subtitle"}}},
    {SlotDisc, {{false, " dsk"}, {false, "disk"}}},
    {SlotTrack, {{false, "trkn"}}},
    {SlotBpm, {{false, "tmpo"}}},
    {SlotAlbumSort, {{false, "soal"}}},
    {SlotArtistSort, {{false, "soar"}}},
    {SlotTitleSort, {{false, "sonm"}}},
    {SlotAlbumArtistSort, {{false, "soaa"}}},
    {SlotComposerSort, {{false, "soco"}}},
    {SlotCompilation, {{false, "cpil"}}},
    {SlotComment, {{false, "\251cmt"}}},
    {SlotLyrics, {{false, "\251lyr"}}},
    {SlotTrackGain, {{true, "replaygain_track_gain"}}},
    {SlotTrackPeak, {{true, "replaygain_track_peak"}}},
    {SlotAlbumGain, {{true, "replaygain_album_gain"}}},
    {SlotAlbumPeak, {{true, "replaygain_album_peak"}}},
};

QString mimeOf(MP4::CoverArt::Format format) {
    switch (format) {
        case MP4::CoverArt::JPEG: return "image/jpeg";
        case MP4::CoverArt::PNG: return "image/png";
        case MP4::CoverArt::BMP: return "image/bmp";
        case MP4::CoverArt::GIF: return "image/gif";
        default: return {};
    }
}

void readPicture(AnalysisContext& ctx, MP4::Tag* tag) {
    if (!tag->contains("covr")) return;
    // Only the first picture of the covr atom is read; any others are left out.
    const MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty()) return;
    const MP4::CoverArt& first = covers.front();
    TagSlots& fields = ctx.info.Tag.FieldData;
    // The size is set before the MIME check, so it is recorded even when the picture is not saved.
    fields[SlotImageSize] = QString::number(first.data().size());
    const CoverFile cover = CoverFileFromMime(ctx.tmpDir, mimeOf(first.format()));
    if (cover.isEmpty()) return;
    const ByteVector& data = first.data();
    SaveCover(cover, QByteArray(data.data(), data.size()), fields, false);
}

}  // namespace

void AnalyzeMp4(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    const std::unique_ptr<IOStream> stream = file.tagLibStream();
    // The stream is owned by the unique_ptr above and must outlive mp4; properties are read at
    // average accuracy.
    MP4::File mp4(stream.get(), true, AudioProperties::Average);
    const MP4::Properties* p = mp4.isValid() ? mp4.audioProperties() : nullptr;
    // A file TagLib cannot parse, or one with no positive sample rate, is refused before any field
    // is set.
    if (!p || p->sampleRate() <= 0) throw AudioError("Not a valid MP4/M4a-file");
    MP4::Tag* tag = mp4.tag();
    const bool alac = p->codec() == MP4::Properties::ALAC;
    info.FileSize = mp4.length();
    info.Duration = float(p->lengthInMilliseconds() / 1000.0);
    info.SampleRate = p->sampleRate();
    info.Channels = p->channels();
    info.ChannelMode = ChannelCountText(info.Channels);
    info.MP4fileType = alac ? "ALAC" : "MP4";
    info.Version = alac                                 ? "Apple Lossless"
                   : p->codec() == MP4::Properties::AAC ? "MPEG-4 AAC"
                                                        : "MPEG-4";
    const ItemIndex items(tag);
    info.Encoder = items.atom("\251too");
    // An ALAC file without an encoder atom still gets an encoder text.
    if (info.Encoder.isEmpty() && alac) info.Encoder = "Apple Lossless (ALAC)";
    if (alac) {
        // ALAC is lossless, so the shown bit rate is that of CD audio, 1411 kbit/s, and the ratio
        // is the real bit rate as a percentage of it: 705 kbit/s gives about 50.
        info.BitRate = 1411;
        info.Ratio = p->bitrate() / 1411.0 * 100;
    } else {
        info.BitRate = p->bitrate();
    }
    info.BitRateVBR = false;
    FindId3v1(file, info);
    for (const Sources& slot : SlotSources) {
        for (const Source& source : slot.sources) {
            // Each source tried overwrites the slot, so a slot whose sources are all empty ends up
            // empty rather than keeping an earlier value.
            QString& value = info.Tag.FieldData[slot.slot];
            value = source.freeForm ? items.freeForm(source.name) : items.atom(source.name);
            if (!value.isEmpty()) break;
        }
    }
    if (ctx.readCover) readPicture(ctx, tag);
}
