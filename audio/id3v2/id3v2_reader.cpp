#include "audio/id3v2/id3v2_reader.h"

#include "audio/toolkit/cover_file.h"
#include "audio/toolkit/taglib_text.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/trueaudiofile.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace {

using namespace TagLib;

constexpr uint32_t idCode(const char* id) {
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 |
           uint32_t(uint8_t(id[2])) << 8 | uint8_t(id[3]);
}

// The frames of one ID. A tag holds a few IDs, so comparing each key as one number beats
// making a key for each look-up (and the map's [] would add an empty entry each time).
const ID3v2::FrameList& framesOf(ID3v2::Tag* tag, const char* id) {
    static const ID3v2::FrameList none;
    const uint32_t code = idCode(id);
    for (const auto& [key, frames] : tag->frameListMap())
        if (key.size() == 4 && idCode(key.data()) == code) return frames;
    return none;
}

QString frameText(ID3v2::Tag* tag, const char* id) {
    const ID3v2::FrameList& frames = framesOf(tag, id);
    return frames.isEmpty() ? QString() : toQString(frames.front()->toString());
}

QString userText(const ID3Tags& t, const char* description) {
    for (int i = 0; i < MaxUserTexts && !t.UserDesc[i].isEmpty(); ++i)
        if (t.UserDesc[i].compare(QLatin1String(description), Qt::CaseInsensitive) == 0)
            return t.UserText[i];
    return {};
}

void readUserTexts(ID3v2::Tag* tag, ID3Tags& t) {
    int n = 0;
    for (ID3v2::Frame* frame : framesOf(tag, "TXXX")) {
        auto* txxx = dynamic_cast<ID3v2::UserTextIdentificationFrame*>(frame);
        if (!txxx || n == MaxUserTexts) continue;
        const StringList fields = txxx->fieldList();
        t.UserDesc[n] = toQString(txxx->description());
        t.UserText[n] = fields.size() > 1 ? toQString(fields[1]) : QString();
        ++n;
    }
}

// The comment described "TrackNotes" is the comment; without one, the first comment
// becomes it.
void readComments(ID3v2::Tag* tag, ID3Tags& t) {
    int n = 0;
    for (ID3v2::Frame* frame : framesOf(tag, "COMM")) {
        auto* comm = dynamic_cast<ID3v2::CommentsFrame*>(frame);
        if (!comm || n == MaxComments) continue;
        t.CommentDesc[n] = toQString(comm->description());
        t.CommentText[n] = toQString(comm->text());
        ++n;
    }
    if (n == 0) return;
    int found = 0;
    for (int i = 0; i < MaxComments && !t.CommentText[i].isEmpty(); ++i) {
        if (t.CommentDesc[i] == "TrackNotes") {
            found = i;
            break;
        }
    }
    t.CommentDesc[found] = "TrackNotes";
    t.FieldData[SlotComment] = t.CommentText[found];
    t.FieldData[SlotCommentDesc] = "TrackNotes";
}

// The year, with month and day from TDAT (DDMM) when they are given. TagLib hands a
// version 2.3 year and date over as one TDRC frame "YYYY-MM-DD".
QString releaseDate(ID3v2::Tag* tag) {
    QString year = frameText(tag, "TYER");
    QString date = frameText(tag, "TDAT");
    if (year.isEmpty()) {
        const QString tdrc = frameText(tag, "TDRC");
        year = tdrc.left(4);
        if (tdrc.size() >= 10 && tdrc[4] == '-')
            date = tdrc.mid(8, 2) + tdrc.mid(5, 2);
        else if (tdrc.size() > 4)
            return tdrc;
    }
    if (year.isEmpty()) return {};
    const QString month = date.mid(2, 2), day = date.mid(0, 2);
    if (month.isEmpty() || month == "00") return year;
    year += "-" + month;
    if (!day.isEmpty() && day != "00") year += "-" + day;
    return year;
}

void readCover(AnalysisContext& ctx, ID3v2::Tag* tag, TagSlots& fields) {
    for (ID3v2::Frame* frame : framesOf(tag, "APIC")) {
        auto* apic = dynamic_cast<ID3v2::AttachedPictureFrame*>(frame);
        if (!apic || apic->type() != ID3v2::AttachedPictureFrame::FrontCover) continue;
        const ByteVector data = apic->picture();
        const CoverFile cover = CoverFileFromMime(ctx.tmpDir, toQString(apic->mimeType()));
        if (data.isEmpty() || cover.isEmpty()) return;
        try {
            SaveCover(cover, QByteArray(data.data(), data.size()), fields, false);
        } catch (const AudioError&) {
            ctx.note = "Error reading CoverImage";
        }
        return;
    }
}

}  // namespace

bool ReadId3v2Tags(AnalysisContext& ctx, ID3v2::Tag* tag) {
    if (!tag || tag->isEmpty()) {
        ctx.note = tag ? "ID3v2 tag is empty." : "No ID3v2 tag found.";
        return false;
    }
    FileInfo& info = ctx.info;
    ID3Tags& t = info.ID3Tag;
    info.ID3v2Version =
        QString("2.%1.%2").arg(tag->header()->majorVersion()).arg(tag->header()->revisionNumber());
    const ID3v2::FrameList& titles = framesOf(tag, "TIT2");
    if (auto* title = titles.isEmpty()
                          ? nullptr
                          : dynamic_cast<ID3v2::TextIdentificationFrame*>(titles.front()))
        info.TagEncodingID = title->textEncoding();
    readUserTexts(tag, t);
    readComments(tag, t);
    TagSlots& s = t.FieldData;
    s[SlotVendor].clear();
    constexpr std::pair<int, const char*> TextFrames[] = {
        {SlotTitle, "TIT2"},          {SlotArtist, "TPE1"},   {SlotAlbum, "TALB"},
        {SlotAlbumArtist, "TPE2"},    {SlotLabel, "TPUB"},    {SlotGenre, "TCON"},
        {SlotComposer, "TCOM"},       {SlotLyricist, "TEXT"}, {SlotConductor, "TPE3"},
        {SlotOriginalArtist, "TOPE"}, {SlotSubtitle, "TIT3"}, {SlotDisc, "TPOS"},
        {SlotTrack, "TRCK"},          {SlotBpm, "TBPM"}};
    for (const auto& [slot, id] : TextFrames) s[slot] = frameText(tag, id);
    s[SlotOrchestra] = userText(t, "Orchestra");
    s[SlotYear] = releaseDate(tag);
    constexpr std::tuple<int, const char*, const char*> SortFrames[] = {
        {SlotAlbumSort, "TSOA", "AlbumSort"},
        {SlotArtistSort, "TSOP", "ArtistSort"},
        {SlotTitleSort, "TSOT", "TitleSort"},
        {SlotAlbumArtistSort, "TSO2", "AlbumArtistSort"},
        {SlotComposerSort, "TSOC", "ComposerSort"},
        {SlotCompilation, "TCMP", "Compilation"}};
    for (const auto& [slot, id, description] : SortFrames) {
        s[slot] = frameText(tag, id);
        if (s[slot].isEmpty()) s[slot] = userText(t, description);
    }
    const ID3v2::FrameList& lyrics = framesOf(tag, "USLT");
    if (!lyrics.isEmpty())
        if (auto* uslt = dynamic_cast<ID3v2::UnsynchronizedLyricsFrame*>(lyrics.front()))
            s[SlotLyrics] = toQString(uslt->text());
    s[SlotTrackGain] = userText(t, "replaygain_track_gain");
    s[SlotTrackPeak] = userText(t, "replaygain_track_peak");
    s[SlotAlbumGain] = userText(t, "replaygain_album_gain");
    s[SlotAlbumPeak] = userText(t, "replaygain_album_peak");
    if (ctx.readCover) readCover(ctx, tag, s);
    return true;
}

bool ReadId3v2Tags(AnalysisContext& ctx, ByteSource& source) {
    const std::unique_ptr<IOStream> stream = source.tagLibStream();
    TrueAudio::File file(stream.get(), false);
    if (!file.isValid()) {
        ctx.note = "Error reading file.";
        return false;
    }
    return ReadId3v2Tags(ctx, file.ID3v2Tag());
}
