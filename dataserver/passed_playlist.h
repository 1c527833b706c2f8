#pragma once

#include <QString>

class Database;

// Writes a playlist of the collection as a passed playlist file for the player: three
// header lines (the server's program, the database, the list's kind), the list's id, artist
// and title, the end line "#", then for each track its id, artist and title lines and its
// audio file. The file is UTF-8 with a byte-order mark, in folder, under a new unique name
// "FNP....m3u"; returns its full name. Throws std::runtime_error when the playlist does not
// exist or the file cannot be written, DatabaseError when the collection cannot be read.
QString WritePassedPlaylist(Database& db, int playlistID, const QString& folder,
                            const QString& serverProgram, const QString& audioFolder);
