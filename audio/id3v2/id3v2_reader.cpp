/*
 * Copies an ID3v2 tag loaded by TagLib into the record's ID3Tags. Frames indexes the tag's frame
 * lists once against the fixed ID table. readUserTexts and readComments then fill the TXXX and
 * COMM tables, and ReadId3v2Tags copies text frames, the date, sort values, lyrics, gain texts
 * and, on request, the front cover into the field slots. The tables must be filled first, because
 * userText finds Orchestra, the sort fallbacks and the replaygain values in the user-text table.
 * The ByteSource overload opens the file as TrueAudio and passes its tag down the same path.
 */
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

// Packs the first four characters big-endian into one key, so "TIT2" becomes 0x54495432. It reads
// exactly four bytes, which is why the constructor only passes keys of size 4.
constexpr uint32_t idCode(const char* id) {
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 |
           uint32_t(uint8_t(id[2])) << 8 | uint8_t(id[3]);
}

// Every frame ID the reader looks at.
constexpr const char* FrameIds[] = {"TIT2", "TPE1", "TALB", "TPE2", "TPUB", "TCON", "TCOM",
                                    "TEXT", "TPE3", "TOPE", "TIT3", "TPOS", "TRCK", "TBPM",
                                    "TSOA", "TSOP", "TSOT", "TSO2", "TSOC", "TCMP", "TYER",
                                    "TDAT", "TDRC", "TXXX", "COMM", "APIC", "USLT"};

// The tag's frames of those IDs, found in one pass over the tag.
class Frames {
public:
    explicit Frames(ID3v2::Tag* tag) {
        for (const auto& [key, frames] : tag->frameListMap())
            if (key.size() == 4) {
                // IDs outside FrameIds get -1 and are dropped. The stored pointers point into the
                // tag's own map, so they hold only while the tag is alive and unchanged.
                const int i = indexOf(idCode(key.data()));
                if (i >= 0) lists_[i] = &frames;
            }
    }
    const ID3v2::FrameList& operator()(const char* id) const {
        // An ID that is unknown or absent from the tag yields this shared empty list, so callers
        // can iterate or test isEmpty without a null check.
        static const ID3v2::FrameList none;
        const int i = indexOf(idCode(id));
        return i >= 0 && lists_[i] ? *lists_[i] : none;
    }
    QString text(const char* id) const {
        const ID3v2::FrameList& frames = (*this)(id);
        return frames.isEmpty() ? QString() : toQString(frames.front()->toString());
    }

private:
    // Linear search over the 27 table IDs.
    static int indexOf(uint32_t code) {
        for (size_t i = 0; i < std::size(FrameIds); ++i)
            if (idCode(FrameIds[i]) == code) return int(i);
        return -1;
    }

    std::array<const ID3v2::FrameList*, std::size(FrameIds)> lists_{};
};

QString userText(const ID3Tags& t, const char* name) {
    const QLatin1String description(name);
    // The scan stops at the first empty description, so the table is read as packed from the
    // front. Matching ignores case, so "ORCHESTRA" matches "Orchestra".
    for (int i = 0; i < MaxUserTexts && !t.UserDesc[i].isEmpty(); ++i)
        if (t.UserDesc[i].size() == description.size() &&
            t.UserDesc[i].compare(description, Qt::CaseInsensitive) == 0)
            return t.UserText[i];
    return {};
}

void readUserTexts(const Frames& frames, ID3Tags& t) {
    int n = 0;
    for (ID3v2::Frame* frame : frames("TXXX")) {
        auto* txxx = dynamic_cast<ID3v2::UserTextIdentificationFrame*>(frame);
        // TXXX frames past MaxUserTexts are skipped silently.
        if (!txxx || n == MaxUserTexts) continue;
        const StringList fields = txxx->fieldList();
        t.UserDesc[n] = toQString(txxx->description());
        // fieldList holds the description first and the values after it, so a frame with only a
        // description gives an empty text.
        t.UserText[n] = fields.size() > 1 ? toQString(fields[1]) : QString();
        ++n;
    }
}

// The comment described "TrackNotes" is the comment; without one, the first comment
// becomes it.
void readComments(const Frames& frames, ID3Tags& t) {
    int n = 0;
    for (ID3v2::Frame* frame : frames("COMM")) {
        auto* comm = dynamic_cast<ID3v2::CommentsFrame*>(frame);
        if (!comm || n == MaxComments) continue;
        t.CommentDesc[n] = toQString(comm->description());
        t.CommentText[n] = toQString(comm->text());
        ++n;
    }
    // With no comments the comment slots are left untouched.
    if (n == 0) return;
    int found = 0;
    // found stays 0 when no entry is described "TrackNotes". With descriptions "" and "x", entry 0
    // is relabelled "TrackNotes"; with "" and "TrackNotes", entry 1 is chosen.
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
QString releaseDate(const Frames& frames) {
    QString year = frames.text("TYER");
    QString date = frames.text("TDAT");
    // Only without TYER is TDRC consulted. "YYYY-03-08" gives date "0803", while a TDRC of 5 to 9
    // characters, such as "YYYY-03", is returned unchanged.
    if (year.isEmpty()) {
        const QString tdrc = frames.text("TDRC");
        year = tdrc.left(4);
        if (tdrc.size() >= 10 && tdrc[4] == '-')
            date = tdrc.mid(8, 2) + tdrc.mid(5, 2);
        else if (tdrc.size() > 4)
            return tdrc;
    }
    if (year.isEmpty()) return {};
    // TDAT is day first, so "0803" yields month "03" and day "08".
    const QString month = date.mid(2, 2), day = date.mid(0, 2);
    // A missing or zero month gives the year alone, and a zero day drops only the day.
    if (month.isEmpty() || month == "00") return year;
    year += "-" + month;
    if (!day.isEmpty() && day != "00") year += "-" + day;
    return year;
}

void readCover(AnalysisContext& ctx, const Frames& frames, TagSlots& fields) {
    for (ID3v2::Frame* frame : frames("APIC")) {
        auto* apic = dynamic_cast<ID3v2::AttachedPictureFrame*>(frame);
        // Only the first front cover counts. If its picture or CoverFile is empty, the search ends
        // without trying later front covers.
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
    // The note tells a missing tag apart from an empty one.
    if (!tag || tag->isEmpty()) {
        ctx.note = tag ? "ID3v2 tag is empty." : "No ID3v2 tag found.";
        return false;
    }
    FileInfo& info = ctx.info;
    ID3Tags& t = info.ID3Tag;
    const Frames frames(tag);
    // Major version 3 with revision 0 gives "2.3.0".
    info.ID3v2Version = "2." + QString::number(tag->header()->majorVersion()) + "." +
                        QString::number(tag->header()->revisionNumber());
    const ID3v2::FrameList& titles = frames("TIT2");
    // The title frame's encoding becomes TagEncodingID. Without a TIT2 frame, the field keeps its
    // earlier value.
    if (auto* title = titles.isEmpty()
                          ? nullptr
                          : dynamic_cast<ID3v2::TextIdentificationFrame*>(titles.front()))
        info.TagEncodingID = title->textEncoding();
    readUserTexts(frames, t);
    readComments(frames, t);
    TagSlots& s = t.FieldData;
    s[SlotVendor].clear();
    constexpr std::pair<int, const char*> TextFrames[] = {
        {SlotTitle, "TIT2"},          {SlotArtist, "TPE1"},   {SlotAlbum, "TALB"},
        {SlotAlbumArtist, "TPE2"},    {SlotLabel, "TPUB"},    {SlotGenre, "TCON"},
        {SlotComposer, "TCOM"},       {SlotLyricist, "TEXT"}, {SlotConductor, "TPE3"},
        {SlotOriginalArtist, "TOPE"}, {SlotSubtitle, "TIT3"}, {SlotDisc, "TPOS"},
        {SlotTrack, "TRCK"},          {SlotBpm, "TBPM"}};
    // An absent frame gives an empty string, so every listed slot is overwritten.
    for (const auto& [slot, id] : TextFrames) s[slot] = frames.text(id);
    s[SlotOrchestra] = userText(t, "Orchestra");
    s[SlotYear] = releaseDate(frames);
    constexpr std::tuple<int, const char*, const char*> SortFrames[] = {
        {SlotAlbumSort, "TSOA", "AlbumSort"},
        {SlotArtistSort, "TSOP", "ArtistSort"},
        {SlotTitleSort, "TSOT", "TitleSort"},
        {SlotAlbumArtistSort, "TSO2", "AlbumArtistSort"},
        {SlotComposerSort, "TSOC", "ComposerSort"},
        {SlotCompilation, "TCMP", "Compilation"}};
    // The dedicated frame wins. Without one, the TXXX of that description is used, for example
    // "ArtistSort" when TSOP is missing.
    for (const auto& [slot, id, description] : SortFrames) {
        s[slot] = frames.text(id);
        if (s[slot].isEmpty()) s[slot] = userText(t, description);
    }
    const ID3v2::FrameList& lyrics = frames("USLT");
    if (!lyrics.isEmpty())
        if (auto* uslt = dynamic_cast<ID3v2::UnsynchronizedLyricsFrame*>(lyrics.front()))
            s[SlotLyrics] = toQString(uslt->text());
    s[SlotTrackGain] = userText(t, "replaygain_track_gain");
    s[SlotTrackPeak] = userText(t, "replaygain_track_peak");
    s[SlotAlbumGain] = userText(t, "replaygain_album_gain");
    s[SlotAlbumPeak] = userText(t, "replaygain_album_peak");
    if (ctx.readCover) readCover(ctx, frames, s);
    return true;
}

bool ReadId3v2Tags(AnalysisContext& ctx, ByteSource& source) {
    // The stream is declared before the file, so it is destroyed after the file that reads through
    // it.
    const std::unique_ptr<IOStream> stream = source.tagLibStream();
    // The second argument is false, so audio properties are not read.
    TrueAudio::File file(stream.get(), false);
    if (!file.isValid()) {
        ctx.note = "Error reading file.";
        return false;
    }
    return ReadId3v2Tags(ctx, file.ID3v2Tag());
}
