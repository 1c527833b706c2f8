#pragma once

#include "scrobbler/scrobbler_data.h"

#include <QList>
#include <QString>

// The play history on disk: "songs" with one "song" per play, its eight fields as child
// elements, written indented.

// Appends every "song" of the file to plays, in document order; a missing field is empty
// or 0. Throws std::runtime_error when the file cannot be read or parsed; the plays read
// before the fault are appended all the same.
void ReadScrobbleCache(const QString& fileName, QList<TScrobblerData>& plays);
// Replaces the file by one holding plays (a new file renamed over the old one), or removes
// it when plays is empty. Throws std::runtime_error when that fails.
void WriteScrobbleCache(const QString& fileName, const QList<TScrobblerData>& plays);
