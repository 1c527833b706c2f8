/*
 * Writes WMA tags through TagLib on a copy supplied by SaveThroughTagLib: title, artist and
 * comment go through the tag's own setters, the slots in the table become attributes, and unless
 * the cover is kept the front covers are replaced. Removal clears the properties and saves the
 * same way.
 */
#include "audio/asf/asf.h"
#include "audio/audio_file.h"
#include "audio/toolkit/tag_building.h"
#include "audio/toolkit/taglib_saving.h"
#include "audio/toolkit/taglib_text.h"

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>

namespace {

using namespace TagLib;

// Title, author and description live in the content description; these in attributes.
constexpr std::pair<int, const char*> Attributes[] = {
    {SlotAlbum, "WM/AlbumTitle"},
    {SlotAlbumArtist, "WM/AlbumArtist"},
    {SlotLabel, "WM/Publisher"},
    {SlotGenre, "WM/Genre"},
    {SlotYear, "WM/Year"},
    {SlotComposer, "WM/Composer"},
    {SlotLyricist, "WM/Writer"},
    {SlotConductor, "WM/Conductor"},
    {SlotOrchestra, "WM/Orchestra"},
    {SlotOriginalArtist, "WM/OriginalArtist"},
    {SlotSubtitle, "WM/SubTitle"},
    {SlotDisc, "WM/PartOfSet"},
    {SlotTrack, "WM/TrackNumber"},
    {SlotBpm, "WM/BeatsPerMinute"},
    {SlotAlbumSort, "WM/AlbumSortOrder"},
    {SlotArtistSort, "WM/ArtistSortOrder"},
    {SlotTitleSort, "WM/TitleSortOrder"},
    {SlotAlbumArtistSort, "WM/AlbumArtistSortOrder"},
    {SlotComposerSort, "WM/ComposerSortOrder"},
    {SlotCompilation, "WM/PartOfCompilation"},
    {SlotLyrics, "WM/Lyrics"}};

void writeSlots(ASF::Tag& tag, const TagSlots& fields) {
    tag.setTitle(toTagLibString(fields[SlotTitle]));
    tag.setArtist(toTagLibString(fields[SlotArtist]));
    tag.setComment(toTagLibString(fields[SlotComment]));
    // An empty slot removes its attribute; a filled one replaces it with a single text attribute.
    // Attributes outside the table, such as the replay-gain ones the reader maps, stay as the file
    // has them.
    for (const auto& [slot, name] : Attributes) {
        if (fields[slot].isEmpty())
            tag.removeItem(name);
        else
            tag.setAttribute(name, ASF::Attribute(toTagLibString(fields[slot])));
    }
}

// The front covers give way to the new one, which comes first, where readers look for the
// cover; other pictures stay.
void replaceCover(ASF::Tag& tag, const std::optional<CoverPicture>& cover) {
    ASF::AttributeList pictures;
    // Invalid pictures and pictures of other types are kept in their order.
    if (tag.contains("WM/Picture")) {
        for (const ASF::Attribute& a : tag.attribute("WM/Picture")) {
            const ASF::Picture p = a.toPicture();
            if (!p.isValid() || p.type() != ASF::Picture::FrontCover) pictures.append(a);
        }
    }
    // With no new picture the front covers are just dropped: front and back become back alone.
    if (cover) {
        ASF::Picture picture;
        picture.setMimeType(toTagLibString(cover->mime()));
        picture.setType(ASF::Picture::FrontCover);
        picture.setPicture(ByteVector(cover->data.constData(), uint(cover->data.size())));
        pictures.prepend(ASF::Attribute(picture));
    }
    // An empty list removes the attribute rather than writing it empty.
    if (pictures.isEmpty())
        tag.removeItem("WM/Picture");
    else
        tag.setAttribute("WM/Picture", pictures);
}

}  // namespace

bool SaveWmaTag(TAudioFile& audio, const QString& fileName) {
    CoverChange cover;
    if (!AnalyzeForSave(audio, fileName, cover)) return false;
    const TagSlots& fields = audio.Info.Tag.FieldData;
    // The lambda writes into the copy and returns false with error set when the file is not ASF or
    // will not save.
    return SaveThroughTagLib(audio, fileName, [&](IOStream& copy, QString& error) {
        // Audio properties are not read; only the tag is needed.
        ASF::File file(&copy, false);
        if (!file.isValid() || !file.tag()) {
            error = "Not a valid wma-file";
            return false;
        }
        writeSlots(*file.tag(), fields);
        // With keep set the pictures are untouched.
        if (!cover.keep) replaceCover(*file.tag(), cover.picture);
        if (file.save()) return true;
        error = "The tag could not be saved";
        return false;
    });
}

// Every text the save writes is written empty; the picture follows KeepImage.
bool RemoveWmaTag(TAudioFile& audio, const QString& fileName) {
    audio.ClearProperties();
    return SaveWmaTag(audio, fileName);
}
