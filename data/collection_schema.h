#pragma once

#include <QString>

struct sqlite3;

// The collection database: one SQLite file holding the tables and columns below. The
// schema's text lives in collection_schema.cpp; this is the one place that defines it.
//
//   Playlist           PlaylistID, Title, CreationDate ("yyyymmdd"), PlaylistType (0 an
//                      ordinary playlist; below 2 listed for playing), CreatedByID,
//                      PlayingTime (seconds), NumberOfTracks
//   PlaylistCreatedBy  PlaylistCreatedByID, PlaylistCreatedBy, SortBy
//   PlaylistTrack      PlaylistID, Index (position from 1), TrackID
//   Track              TrackID, Title, Length (seconds), Index (track number), AlbumID,
//                      PrimaryGenreID, PersonalRatingID, PlayCount, LastPlayed, LastModified
//   Genre              GenreID, Genre
//   AudioFileLink      TrackID, Folder, Filename
//   Album              AlbumID, Title, PersonalRatingID, PlayCount, LastPlayed, LastModified
//   AlbumImage         AlbumID, Index, ImageType (0 bmp, 1 gif, 2 jpg, 3 png), ImageExternal,
//                      ImageCompressed, Image, ImageFilename
//   PersonalRating     PersonalRatingID, PersonalRating, SortBy, RatingImage
//   ArtistPerson       ArtistPersonID, Name
//   ArtistRole         ArtistRoleID, ArtistRole
//   ArtistTrackLink    TrackID, ArtistPersonID, RoleID
//   ArtistAlbumLink    AlbumID, ArtistPersonID, RoleID
//   PlayHistory        TrackID, Date, User, Computer
//
// Since version 2, for what the tags of imported music carry and for rescans of its folders:
//
//   Album              + Released (the tag's text), Label, ImportKey (how the importer
//                      grouped its tracks; null for albums entered by hand)
//   Track              + DiscNumber
//   ImportedFile       TrackID, Path (absolute), Size (bytes), Modified (milliseconds since the
//                      epoch), Missing (not found by the latest rescan)
//
// Texts compare without regard to letter case, as users of the collection expect. Date-times
// are local time as text "yyyy-mm-dd hh:mm:ss"; Yes/No columns are 0 or not 0.

// Stored in the file's user_version; raised with every change of the schema.
constexpr int CollectionSchemaVersion = 2;

// Creates a new, empty collection database file. Throws DatabaseError when the file exists
// or cannot be made; leaves no file behind then.
void CreateCollection(const QString& fileName);

// Brings a collection file of an older version up to CollectionSchemaVersion, adding tables
// and columns only, in one transaction. Does nothing for a current or read-only file. Throws
// DatabaseError when the upgrade fails; the file is then as it was.
void UpgradeCollection(sqlite3* db);

// Empty when db holds every table and column of the first version of the schema, else what
// is missing (UpgradeCollection adds the rest). Throws
// DatabaseError when db cannot be read (a file that is no SQLite database).
QString CollectionSchemaProblem(sqlite3* db);
