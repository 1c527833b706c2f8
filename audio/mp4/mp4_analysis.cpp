#include "audio/toolkit/cover_file.h"
#include "audio/toolkit/tag_location.h"
#include "audio/toolkit/taglib_text.h"

#include <cwchar>
#include <taglib/mp4file.h>

#include <QHash>

namespace {

using namespace TagLib;

// TagLib 1.13 does not say an item's kind; the atom's name does.
QString itemText(const QString& key, const MP4::Item& item) {
    if (key == "trkn" || key == "disk" || key == " dsk") {
        const MP4::Item::IntPair pair = item.toIntPair();
        if (pair.first == 0) return {};
        return pair.second > 0 ? QString("%1/%2").arg(pair.first).arg(pair.second)
                               : QString::number(pair.first);
    }
    if (key == "tmpo") return item.toInt() ? QString::number(item.toInt()) : QString();
    if (key == "cpil") return item.toBool() ? "1" : QString();
    if (key == "gnre") return item.toInt() ? QString::number(item.toInt()) : QString();
    return toQString(item.toStringList().toString(" / "));
}

// An atom by its four-character name ("\251nam"). A tag holds a few atoms, so a scan beats
// making a key for each look-up.
QString atom(const MP4::ItemMap& items, const char* id) {
    for (const auto& [key, item] : items)
        if (key == id) return itemText(QString::fromLatin1(id), item);
    return {};
}

// The free-form items ("----:com.apple.iTunes:NAME") by their lower-case name, of any mean.
QHash<QString, QString> freeFormItems(MP4::Tag* tag) {
    QHash<QString, QString> items;
    for (const auto& [key, item] : tag->itemMap()) {
        if (std::wcsncmp(key.toCWString(), L"----:", 5) != 0) continue;
        const QString k = toQString(key);
        items.insert(k.section(':', 2).toLower(), itemText(k, item));
    }
    return items;
}

struct Source {
    bool freeForm;
    const char* name;
};

struct Sources {
    int slot;
    std::initializer_list<Source> sources;
};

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
    const MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty()) return;
    const MP4::CoverArt& first = covers.front();
    TagSlots& fields = ctx.info.Tag.FieldData;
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
    MP4::File mp4(stream.get(), true, AudioProperties::Average);
    const MP4::Properties* p = mp4.isValid() ? mp4.audioProperties() : nullptr;
    if (!p || p->sampleRate() <= 0) throw AudioError("Not a valid MP4/M4a-file");
    MP4::Tag* tag = mp4.tag();
    const bool alac = p->codec() == MP4::Properties::ALAC;
    info.FileSize = mp4.length();
    info.Duration = float(p->lengthInMilliseconds() / 1000.0);
    info.SampleRate = p->sampleRate();
    info.Channels = p->channels();
    info.ChannelMode = info.Channels == 1   ? "Mono"
                       : info.Channels == 2 ? "Stereo"
                                            : QString(QString::number(info.Channels) + " channels");
    info.MP4fileType = alac ? "ALAC" : "MP4";
    info.Version = alac                                 ? "Apple Lossless"
                   : p->codec() == MP4::Properties::AAC ? "MPEG-4 AAC"
                                                        : "MPEG-4";
    const MP4::ItemMap& items = tag->itemMap();
    info.Encoder = atom(items, "\251too");
    if (info.Encoder.isEmpty() && alac) info.Encoder = "Apple Lossless (ALAC)";
    if (alac) {
        info.BitRate = 1411;
        info.Ratio = p->bitrate() / 1411.0 * 100;
    } else {
        info.BitRate = p->bitrate();
    }
    info.BitRateVBR = false;
    FindId3v1(file, info);
    const QHash<QString, QString> freeForms = freeFormItems(tag);
    for (const Sources& slot : SlotSources) {
        for (const Source& source : slot.sources) {
            QString& value = info.Tag.FieldData[slot.slot];
            value = source.freeForm ? freeForms.value(QString::fromLatin1(source.name).toLower())
                                    : atom(items, source.name);
            if (!value.isEmpty()) break;
        }
    }
    if (ctx.readCover) readPicture(ctx, tag);
}
