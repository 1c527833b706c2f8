#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// A small collection database for tests, written with SQLite directly so that it does not
// depend on the layer it tests. It holds:
//
//   Ratings    1 "Poor", 2 "Good", 3 "Excellent" (SortBy 3, 2, 1), each with a GIF picture
//   Genres     1 "Rock", 2 "Jazz";  roles 1 "Vocals", 2 "Producer"
//   Artists    1 Alice, 2 Bob, 3 Carol, 4 Dave
//   Albums     1 "First Album"   rated 2, played 3 times   Alice
//              2 "Second Album"  not rated                 Alice, Bob (Vocals), Carol
//              3 "Third Album"   rated 3                   Dave (Producer)
//   Tracks     1 "Opening"          album 1 no 1  200 s  Rock  rated 3  Alice, Bob, Carol
//              2 "Rock'n'Roll"      album 1 no 2  180 s  Rock  not rated  Alice
//              3 "Blue"             album 2 no 1  240 s  Jazz  rated 1  Alice, Bob (Vocals), Carol
//              4 "Producer's Cut"   album 3 no 1  300 s  -     rated 2  Dave (Producer)
//              5 "'); DROP TABLE Track; --"  album 3 no 2  100 s        Dave (Producer)
//              6 "Unlinked"         album 3 no 3  no length, no artist, no audio file
//   Files      tracks 1-5 have an AudioFileLink (relative folders, track 4 absolute)
//   Playlists  1 "Favourites" (type 0, created by "CATraxx", tracks 1 2 3 4 5 1 3 at
//              positions 1-7), 2 "Empty" (type 0), 3 "Smart Mix" (type 1, tracks 3 4),
//              4 "Hidden" (type 2), 5 and 6 "Twin" (type 0, both)
//   Pictures   album 1 index 1 plain PNG, index 2 the same PNG zlib-compressed, index 3
//              external "covers/first-back.jpg"; album 2 index 1 exactly 262,144 bytes
namespace fixture {

enum Track { Opening = 1, RockNRoll, Blue, ProducersCut, Injection, Unlinked };
enum Album { FirstAlbum = 1, SecondAlbum, ThirdAlbum };
enum Playlist { Favourites = 1, Empty, SmartMix, Hidden, Twin1, Twin2 };

// Creates the collection as fileName and returns fileName.
QString makeCollection(const QString& fileName);

// The GIF picture of a rating, the album picture and the 262,144-byte picture.
QByteArray ratingPicture(int ratingID);
QByteArray albumPicture();
QByteArray chunkSizedPicture();

// Runs one statement with bound values on the file, outside the layer under test, and
// returns the first column of the first row (null when there is none).
QVariant query(const QString& fileName, const QString& sql, const QVariantList& values = {});

}  // namespace fixture
