/*
 * Maps tag field slots 1 to 28 to the key names that APEv2, Ogg Vorbis and FLAC files use, and
 * maps names back to slots. Each family writes its fields under list A, except FLAC, which swaps
 * three names. When reading, each family also accepts its own aliases. SlotForFieldName tries the
 * family's written names first and then its aliases, comparing without regard to case, so a name
 * found in both resolves to the list slot. StoreField uses that lookup to put a value into its
 * slot, and files unrecognised APEv2 and FLAC names into the first free entry of the NsTag arrays.
 */
#include "audio/toolkit/tag_fields.h"

#include <array>
#include <span>
#include <utility>

namespace {

// List A: APEv2 item keys and Ogg Vorbis comment names of fields 1 to 28.
constexpr std::array<const char*, 28> ListA = {"Title",
                                               "Artist",
                                               "Album",
                                               "Album Artist",
                                               "Label",
                                               "Genre",
                                               "Year",
                                               "Composer",
                                               "Lyricist",
                                               "Conductor",
                                               "Orchestra",
                                               "OriginalArtist",
                                               "Subtitle",
                                               "Disc",
                                               "Track",
                                               "BPM",
                                               "AlbumSort",
                                               "ArtistSort",
                                               "TitleSort",
                                               "AlbumArtistSort",
                                               "ComposerSort",
                                               "Compilation",
                                               "Comment",
                                               "Lyrics",
                                               "replaygain_track_gain",
                                               "replaygain_track_peak",
                                               "replaygain_album_gain",
                                               "replaygain_album_peak"};

using Alias = std::pair<const char*, int>;
// Each alias pairs an accepted name with the slot it reads into. Aliases are used only when
// reading names, because FieldNameForSlot consults the lists alone.
constexpr Alias ApeAliases[] = {
    {"PUBLISHER", 5}, {"ENSEMBLE", 4}, {"Date", 7}, {"DISCNUMBER", 14}, {"TRACKNUMBER", 15}};
constexpr Alias OggAliases[] = {{"Organization", 5}, {"ALBUMARTIST", 4},  {"Date", 7},
                                {"DISCNUMBER", 14},  {"TRACKNUMBER", 15}, {"Tempo", 16},
                                {"Performer", 10},   {"Description", 23}};
// FLAC's aliases include the list A spellings "Year", "Disc" and "Track", so fields written under
// list A names still read into slots 7, 14 and 15.
constexpr Alias FlacAliases[] = {{"Organization", 5}, {"ALBUMARTIST", 4}, {"Year", 7},
                                 {"Disc", 14},        {"Track", 15},      {"Tempo", 16},
                                 {"Performer", 10},   {"Description", 23}};

// List B differs from list A in three fields.
const char* listName(FieldFamily family, int slot) {
    if (family == FieldFamily::Flac) {
        if (slot == 7) return "Date";
        if (slot == 14) return "DISCNUMBER";
        if (slot == 15) return "TRACKNUMBER";
    }
    // Slots count from 1 and ListA from 0, so slot 1 reads ListA[0], "Title". Callers pass 1 to
    // 28.
    return ListA[slot - 1];
}

std::span<const Alias> aliases(FieldFamily family) {
    switch (family) {
        case FieldFamily::Ape: return ApeAliases;
        case FieldFamily::OggVorbis: return OggAliases;
        case FieldFamily::Flac: return FlacAliases;
    }
    // Any value outside the three cases gets an empty span, so only list names can match.
    return {};
}

bool same(const QString& name, const char* key) {
    // QLatin1String wraps the key's bytes as Latin-1, and the comparison ignores case, so "TITLE"
    // and "title" both match "Title".
    return name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0;
}

}  // namespace

const char* FieldNameForSlot(FieldFamily family, int slot) { return listName(family, slot); }

int SlotForFieldName(FieldFamily family, const QString& name) {
    // For Ogg, "date" matches no list A name ("Year" is in slot 7), so this loop finishes and the
    // alias pass returns 7.
    for (int slot = 1; slot <= 28; ++slot)
        if (same(name, listName(family, slot))) return slot;
    for (const auto& [key, slot] : aliases(family))
        if (same(name, key)) return slot;
    // StoreField reads -1 as an unknown name.
    return -1;
}

void StoreField(FieldFamily family, FileInfo& info, const QString& name, const QString& value) {
    const int slot = SlotForFieldName(family, name);
    // A known slot is overwritten, so a repeated name keeps its last value.
    if (slot > 0) {
        info.Tag.FieldData[slot] = value;
        return;
    }
    // Unknown Ogg comments are dropped.
    if (family == FieldFamily::OggVorbis) return;
    // Takes the first entry with an empty name. When all MaxNsTags entries are taken, the field is
    // not stored, and NsTagsExist is set only when one is.
    for (int i = 0; i < MaxNsTags; ++i) {
        if (info.NsTag.FieldName[i].isEmpty()) {
            info.NsTag.FieldName[i] = name;
            info.NsTag.FieldData[i] = value;
            info.NsTagsExist = true;
            return;
        }
    }
}
