#include "audio/id3v2/id3v2_writer.h"

#include "audio/audio_file.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/byte_source.h"
#include "audio/toolkit/file_rebuild.h"
#include "audio/toolkit/tag_building.h"
#include "audio/toolkit/taglib_saving.h"
#include "audio/toolkit/taglib_text.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace {

using namespace TagLib;

constexpr uint32_t MaxTagSize = (1u << 28) - 1;  // the header's 28-bit size field

// One entry of the comment or user-text table: a description and a text.
struct Entry {
    QString description, text;
};

template <size_t N>
std::vector<Entry> tableEntries(const std::array<QString, N>& descriptions,
                                const std::array<QString, N>& texts) {
    std::vector<Entry> entries;
    for (size_t i = 0; i < N; ++i) entries.push_back({descriptions[i], texts[i]});
    return entries;
}

// The frames beyond those the analysis put into its table of `tableSize` entries; they are
// written back as they are.
template <typename FrameType>
void appendFramesBeyond(const ID3v2::FrameList& frames, size_t tableSize,
                        std::vector<Entry>& entries) {
    size_t n = 0;
    for (ID3v2::Frame* frame : frames) {
        auto* typed = dynamic_cast<FrameType*>(frame);
        if (!typed || n++ < tableSize) continue;
        if constexpr (std::is_same_v<FrameType, ID3v2::CommentsFrame>) {
            entries.push_back({toQString(typed->description()), toQString(typed->text())});
        } else {
            const StringList fields = typed->fieldList();
            entries.push_back({toQString(typed->description()),
                               fields.size() > 1 ? toQString(fields[1]) : QString()});
        }
    }
}

// The entry described `name` (without regard to case; only entries with a text count) takes
// the value, or is emptied when the value is empty. Without one, a value goes with that
// description into the last entry without a text, or after the others when none is free.
void putNamedEntry(std::vector<Entry>& entries, const QString& name, const QString& value) {
    for (Entry& e : entries) {
        if (e.text.isEmpty() || e.description.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (value.isEmpty())
            e = {};
        else
            e.text = value;
        return;
    }
    if (value.isEmpty()) return;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->text.isEmpty()) {
            *e = {name, value};
            return;
        }
    }
    entries.push_back({name, value});
}

// Lays the tag fields and tables of the analysis over the file's own ID3v2 frames.
class Id3v2Editor {
public:
    Id3v2Editor(ID3v2::Tag& tag, const ID3Tags& tags, bool unicode, bool version4)
        : tag_(tag),
          tags_(tags),
          fields_(tags.FieldData),
          encoding_(unicode ? String::UTF16 : String::Latin1),
          version4_(version4) {}

    void writeTexts() {
        constexpr std::pair<int, const char*> TextFrames[] = {
            {SlotTitle, "TIT2"},          {SlotArtist, "TPE1"},     {SlotAlbum, "TALB"},
            {SlotAlbumArtist, "TPE2"},    {SlotLabel, "TPUB"},      {SlotGenre, "TCON"},
            {SlotComposer, "TCOM"},       {SlotLyricist, "TEXT"},   {SlotConductor, "TPE3"},
            {SlotOriginalArtist, "TOPE"}, {SlotSubtitle, "TIT3"},   {SlotDisc, "TPOS"},
            {SlotTrack, "TRCK"},          {SlotBpm, "TBPM"},        {SlotAlbumSort, "TSOA"},
            {SlotArtistSort, "TSOP"},     {SlotTitleSort, "TSOT"},  {SlotAlbumArtistSort, "TSO2"},
            {SlotComposerSort, "TSOC"},   {SlotCompilation, "TCMP"}};
        for (const auto& [slot, id] : TextFrames) setText(id, fields_[slot]);
    }

    // Version 2.3 keeps the year in TYER and day and month in TDAT ("DDMM"); version 2.4
    // has one recording time, TDRC ("YYYY-MM-DD").
    void writeDate() {
        for (const char* id : {"TYER", "TDAT", "TIME", "TDRC"}) tag_.removeFrames(id);
        const QStringList parts = fields_[SlotYear].split('-');
        const QString year = parts.value(0).trimmed();
        const QString month = twoDigits(parts.value(1).trimmed());
        QString day = twoDigits(parts.value(2).trimmed());
        if (version4_) {
            QString date = year;
            if (!month.isEmpty()) date += "-" + month;
            if (!month.isEmpty() && !day.isEmpty() && day != "00") date += "-" + day;
            setText("TDRC", date);
            return;
        }
        if (!month.isEmpty() && day.isEmpty()) day = "00";
        setText("TYER", year);
        setText("TDAT", day + month);
    }

    void writeComments() {
        std::vector<Entry> entries = tableEntries(tags_.CommentDesc, tags_.CommentText);
        appendFramesBeyond<ID3v2::CommentsFrame>(tag_.frameList("COMM"), MaxComments, entries);
        putNamedEntry(entries, "TrackNotes", fields_[SlotComment]);
        tag_.removeFrames("COMM");
        for (const Entry& e : entries) {
            if (e.text.isEmpty()) continue;
            auto* frame = new ID3v2::CommentsFrame(encoding_);
            frame->setLanguage("eng");
            frame->setDescription(toTagLibString(e.description));
            frame->setText(toTagLibString(e.text));
            tag_.addFrame(frame);
        }
    }

    void writeLyrics() {
        tag_.removeFrames("USLT");
        if (fields_[SlotLyrics].isEmpty()) return;
        auto* frame = new ID3v2::UnsynchronizedLyricsFrame(encoding_);
        frame->setLanguage("eng");
        frame->setDescription("TrackLyrics");
        frame->setText(toTagLibString(fields_[SlotLyrics]));
        tag_.addFrame(frame);
    }

    // The gain texts sit in the table under their "replaygain_" descriptions and go back
    // with it.
    void writeUserTexts() {
        std::vector<Entry> entries = tableEntries(tags_.UserDesc, tags_.UserText);
        appendFramesBeyond<ID3v2::UserTextIdentificationFrame>(tag_.frameList("TXXX"), MaxUserTexts,
                                                               entries);
        putNamedEntry(entries, "Orchestra", fields_[SlotOrchestra]);
        tag_.removeFrames("TXXX");
        for (const Entry& e : entries) {
            if (e.description.isEmpty() || e.text.isEmpty()) continue;
            tag_.addFrame(new ID3v2::UserTextIdentificationFrame(
                toTagLibString(e.description), StringList(toTagLibString(e.text)), encoding_));
        }
    }

    // The front covers give way to the new one; other pictures (a back cover, a leaflet)
    // stay.
    void replaceCover(const std::optional<CoverPicture>& cover) {
        const ID3v2::FrameList pictures = tag_.frameList("APIC");
        for (ID3v2::Frame* frame : pictures) {
            auto* apic = dynamic_cast<ID3v2::AttachedPictureFrame*>(frame);
            if (apic && apic->type() == ID3v2::AttachedPictureFrame::FrontCover)
                tag_.removeFrame(frame);
        }
        if (!cover) return;
        auto* frame = new ID3v2::AttachedPictureFrame;
        frame->setTextEncoding(encoding_);
        frame->setMimeType(toTagLibString(cover->mime()));
        frame->setDescription("CoverImage");
        frame->setType(ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(ByteVector(cover->data.constData(), uint(cover->data.size())));
        tag_.addFrame(frame);
    }

private:
    static QString twoDigits(const QString& part) { return part.size() == 1 ? "0" + part : part; }

    // An empty text removes the frame.
    void setText(const char* id, const QString& text) {
        tag_.removeFrames(id);
        if (text.isEmpty()) return;
        auto* frame = new ID3v2::TextIdentificationFrame(ByteVector(id), encoding_);
        frame->setText(toTagLibString(text));
        tag_.addFrame(frame);
    }

    ID3v2::Tag& tag_;
    const ID3Tags& tags_;
    const TagSlots& fields_;
    const String::Type encoding_;
    const bool version4_;
};

// The tag's bytes with exactly `padding` zero bytes after its frames; empty when it has no
// frames. TagLib chooses its own padding, at least what it gives an empty tag, so that much
// is cut off and the wanted padding put in its place.
QByteArray renderId3v2(ID3v2::Tag& tag, ID3v2::Version version, int padding) {
    if (tag.frameList().isEmpty()) return {};
    const uint headerSize = ID3v2::Header::size();
    const uint minimumPadding = ID3v2::Tag().render(ID3v2::v4).size() - headerSize;
    tag.header()->setTagSize(0);
    const ByteVector rendered = tag.render(version);
    QByteArray data(rendered.data(), int(rendered.size() - minimumPadding));
    const int64_t tagSize = int64_t(data.size()) - headerSize + std::max(0, padding);
    if (tagSize > MaxTagSize) throw AudioError("Writing tag - The tag is larger than 256 MB");
    data.append(QByteArray(std::max(0, padding), '\0'));
    const ByteVector size = ID3v2::SynchData::fromUInt(uint(tagSize));
    data.replace(6, 4, QByteArray(size.data(), 4));
    return data;
}

void setId3v1(ID3v1::Tag& tag, const TagSlots& fields) {
    tag.setTitle(toTagLibString(fields[SlotTitle]));
    tag.setArtist(toTagLibString(fields[SlotArtist]));
    tag.setAlbum(toTagLibString(fields[SlotAlbum]));
    tag.setYear(fields[SlotYear].section('-', 0, 0).trimmed().toUInt());
    tag.setTrack(fields[SlotTrack].section('/', 0, 0).trimmed().toUInt());
    tag.setComment(toTagLibString(fields[SlotComment]));
}

// The new file: `head` in place of the first `headReplaced` bytes, `tail` in place of the
// last `tailReplaced`, the bytes between copied unchanged.
bool rewrite(TAudioFile& audio, const QString& fileName, const QByteArray& head,
             int64_t headReplaced, const QByteArray& tail, int64_t tailReplaced) {
    const int64_t middle = audio.Info.FileSize - headReplaced - tailReplaced;
    return RebuildFile(audio, fileName, "Writing file - ",
                       {head, SourceRange{headReplaced, middle}, tail});
}

}  // namespace

bool SaveId3Tags(TAudioFile& audio, const QString& fileName, Id3FileReader readTags) {
    CoverChange cover;
    if (!AnalyzeForSave(audio, fileName, cover)) return false;
    const FileInfo& info = audio.Info;
    const TagSlots& fields = info.ID3Tag.FieldData;
    QByteArray id3v2, id3v1;
    try {
        ByteSource source(fileName);
        const std::unique_ptr<IOStream> stream = source.tagLibStream();
        const Id3File tags = readTags(*stream);
        Id3v2Editor editor(*tags.id3v2, info.ID3Tag, audio.WriteUnicode, audio.WriteFormat);
        editor.writeTexts();
        editor.writeDate();
        editor.writeComments();
        editor.writeLyrics();
        editor.writeUserTexts();
        if (!cover.keep) editor.replaceCover(cover.picture);
        id3v2 =
            renderId3v2(*tags.id3v2, audio.WriteFormat ? ID3v2::v4 : ID3v2::v3, audio.ID3padSize);
        if (info.ID3v1exist && tags.id3v1) {
            setId3v1(*tags.id3v1, fields);
            const ByteVector rendered = tags.id3v1->render();
            id3v1 = QByteArray(rendered.data(), int(rendered.size()));
        }
    } catch (const AudioError& e) {
        return SaveFailed(audio, e.text());
    }
    return rewrite(audio, fileName, id3v2, info.ID3v2Size, id3v1,
                   id3v1.isEmpty() ? 0 : info.ID3v1Size);
}

bool RemoveId3Tags(TAudioFile& audio, const QString& fileName) {
    const FileInfo& info = audio.Info;
    if (!info.ID3v1exist && !info.ID3v2exist && !info.APEexist) return true;
    return rewrite(audio, fileName, {}, info.ID3v2Size, {}, info.ID3v1Size + info.APEsize);
}
