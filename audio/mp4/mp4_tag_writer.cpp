/*
 * Writes the tag slots into an MP4/M4A file through TagLib, or empties its tag. SaveMp4Tag first
 * calls AnalyzeForSave to fill the slots and learn the cover change, then hands SaveThroughTagLib
 * a callback that opens the stream it is given, writes every slot with writeSlots, replaces the
 * first cover unless it is to be kept, and saves. An empty slot removes its atom or free-form item
 * rather than writing empty text. RemoveMp4Tag analyses the file again and then removes every item
 * of the tag.
 */
#include "audio/audio_file.h"
#include "audio/mp4/mp4.h"
#include "audio/toolkit/tag_building.h"
#include "audio/toolkit/taglib_saving.h"
#include "audio/toolkit/taglib_text.h"

#include <taglib/mp4file.h>

namespace {

using namespace TagLib;

// Slots written as plain text atoms, one atom each; the reader's other sources for a slot, such as
// \251des or subt for the subtitle, are left as they are.
constexpr std::pair<int, const char*> TextAtoms[] = {
    {SlotTitle, "\251nam"},    {SlotArtist, "\251ART"},       {SlotAlbum, "\251alb"},
    {SlotAlbumArtist, "aART"}, {SlotYear, "\251day"},         {SlotComposer, "\251wrt"},
    {SlotSubtitle, "desc"},    {SlotAlbumSort, "soal"},       {SlotArtistSort, "soar"},
    {SlotTitleSort, "sonm"},   {SlotAlbumArtistSort, "soaa"}, {SlotComposerSort, "soco"},
    {SlotComment, "\251cmt"},  {SlotLyrics, "\251lyr"}};

// Free-form items, "----:com.apple.iTunes:" and the name.
constexpr std::pair<int, const char*> FreeFormItems[] = {{SlotLabel, "PUBLISHER"},
                                                         {SlotLyricist, "LYRICIST"},
                                                         {SlotConductor, "CONDUCTOR"},
                                                         {SlotOrchestra, "ORCHESTRA"},
                                                         {SlotOriginalArtist, "ORIGARTIST"},
                                                         {SlotTrackGain, "replaygain_track_gain"},
                                                         {SlotTrackPeak, "replaygain_track_peak"},
                                                         {SlotAlbumGain, "replaygain_album_gain"},
                                                         {SlotAlbumPeak, "replaygain_album_peak"}};

// Empty text removes the key instead of writing an empty item.
void setText(MP4::Tag& tag, const String& key, const QString& value) {
    if (value.isEmpty())
        tag.removeItem(key);
    else
        tag.setItem(key, StringList(toTagLibString(value)));
}

// A free-form item replaces those of the same name in any case and under any mean, which
// a reader could otherwise take for it.
void setFreeForm(MP4::Tag& tag, const char* name, const QString& value) {
    // Keys are gathered first and removed after the walk, because removing items while iterating
    // the map would change it under the loop.
    StringList stale;
    for (const auto& [key, item] : tag.itemMap()) {
        const QString k = toQString(key);
        // A "----:" key is stale when its third colon field equals name in any case:
        // "----:com.apple.iTunes:publisher" matches "PUBLISHER".
        if (k.startsWith("----:") && k.section(':', 2).compare(name, Qt::CaseInsensitive) == 0)
            stale.append(key);
    }
    for (const String& key : stale) tag.removeItem(key);
    // The value is written back under the com.apple.iTunes mean, or not at all if it is empty.
    setText(tag, String("----:com.apple.iTunes:") + name, value);
}

// "3/12" as number and count; an empty or unreadable text removes the atom.
void setNumberPair(MP4::Tag& tag, const char* key, const QString& value) {
    bool ok = false;
    // Only the number decides: "3/12" gives (3, 12), "3" gives (3, 0) since the missing count
    // reads as 0, and "x/12" or "0/12" removes the atom.
    const int number = value.section('/', 0, 0).trimmed().toInt(&ok);
    const int count = value.section('/', 1, 1).trimmed().toInt();
    if (ok && number > 0)
        tag.setItem(key, MP4::Item(number, count));
    else
        tag.removeItem(key);
}

MP4::CoverArt::Format coverFormat(const QString& mime) {
    if (mime == "image/jpeg") return MP4::CoverArt::JPEG;
    if (mime == "image/png") return MP4::CoverArt::PNG;
    if (mime == "image/bmp") return MP4::CoverArt::BMP;
    if (mime == "image/gif") return MP4::CoverArt::GIF;
    // An unlisted MIME type is written with the Unknown format.
    return MP4::CoverArt::Unknown;
}

void writeSlots(MP4::Tag& tag, const TagSlots& fields) {
    for (const auto& [slot, key] : TextAtoms) setText(tag, key, fields[slot]);
    for (const auto& [slot, name] : FreeFormItems) setFreeForm(tag, name, fields[slot]);
    tag.removeItem("gnre");  // a genre number would stand beside the text
    setText(tag, "\251gen", fields[SlotGenre]);
    setNumberPair(tag, "trkn", fields[SlotTrack]);
    // The " dsk" atom, which the reader tries before disk, is removed so only disk carries the
    // disc number.
    tag.removeItem(" dsk");
    setNumberPair(tag, "disk", fields[SlotDisc]);
    bool ok = false;
    // A tempo that is not a positive whole number removes tmpo.
    const int bpm = fields[SlotBpm].toInt(&ok);
    if (ok && bpm > 0)
        tag.setItem("tmpo", MP4::Item(bpm));
    else
        tag.removeItem("tmpo");
    // Empty text removes cpil; any other text sets the flag, false only for "0", "false" or "no"
    // in any case, so "No" gives false and "yes" or "1" true.
    const QString compilation = fields[SlotCompilation].toLower();
    if (compilation.isEmpty())
        tag.removeItem("cpil");
    else
        tag.setItem("cpil",
                    MP4::Item(compilation != "0" && compilation != "false" && compilation != "no"));
}

// The first picture is the cover: it gives way to the new one, which takes its place.
void replaceCover(MP4::Tag& tag, const std::optional<CoverPicture>& cover) {
    // Later pictures keep their order; only the first is dropped and the new picture, if any,
    // takes the front. With no new picture the first is simply deleted, and an empty list removes
    // covr.
    MP4::CoverArtList covers;
    if (tag.contains("covr")) covers = tag.item("covr").toCoverArtList();
    if (!covers.isEmpty()) covers.erase(covers.begin());
    if (cover)
        covers.prepend(
            MP4::CoverArt(coverFormat(cover->mime()),
                          ByteVector(cover->data.constData(), uint(cover->data.size()))));
    if (covers.isEmpty())
        tag.removeItem("covr");
    else
        tag.setItem("covr", MP4::Item(covers));
}

bool openMp4(IOStream& copy, std::unique_ptr<MP4::File>& file, QString& error) {
    // The file reads the caller's stream, which must outlive it; false skips reading audio
    // properties, which saving does not use.
    file = std::make_unique<MP4::File>(&copy, false);
    // A file without a tag is refused too, since the callers dereference tag() straight away.
    if (file->isValid() && file->tag()) return true;
    error = "Not a valid MP4/M4a-file";
    return false;
}

}  // namespace

bool SaveMp4Tag(TAudioFile& audio, const QString& fileName) {
    CoverChange cover;
    if (!AnalyzeForSave(audio, fileName, cover)) return false;
    const TagSlots& fields = audio.Info.Tag.FieldData;
    return SaveThroughTagLib(audio, fileName, [&](IOStream& copy, QString& error) {
        std::unique_ptr<MP4::File> file;
        if (!openMp4(copy, file, error)) return false;
        writeSlots(*file->tag(), fields);
        // When cover.keep is set the covr atom is left untouched.
        if (!cover.keep) replaceCover(*file->tag(), cover.picture);
        if (file->save()) return true;
        error = "The tag could not be saved";
        return false;
    });
}

bool RemoveMp4Tag(TAudioFile& audio, const QString& fileName) {
    if (!audio.AnalyzeFile(fileName)) return false;
    return SaveThroughTagLib(audio, fileName, [](IOStream& copy, QString& error) {
        std::unique_ptr<MP4::File> file;
        if (!openMp4(copy, file, error)) return false;
        MP4::Tag& tag = *file->tag();
        StringList keys;
        // Keys are copied first, since removing items while walking the map would change it under
        // the loop.
        for (const auto& [key, item] : tag.itemMap()) keys.append(key);
        for (const String& key : keys) tag.removeItem(key);
        if (file->save()) return true;
        error = "The tag could not be saved";
        return false;
    });
}
