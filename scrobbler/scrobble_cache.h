#pragma once

#include "scrobbler/scrobbler_data.h"

#include <QList>
#include <QString>

// The play history on disk: "songs" with one "song" per play, its eight fields as child
// elements, written indented. The plays Last.fm refused for good follow in an element
// "rejected", as "song"s with a "reason" after the eight fields; it is left out while there
// are none, and a reader that knows only the plays passes over it.

// Appends every "song" of the file to plays and every rejected one to rejected, in
// document order; a missing field is empty or 0. Throws std::runtime_error when the file
// cannot be read or parsed; the plays read before the fault are appended all the same.
void ReadScrobbleCache(const QString& fileName, QList<TScrobblerData>& plays,
                       QList<TRejectedPlay>& rejected);
// Replaces the file by one holding plays and rejected (a new file renamed over the old
// one), or removes it when both are empty. Throws std::runtime_error when that fails.
void WriteScrobbleCache(const QString& fileName, const QList<TScrobblerData>& plays,
                        const QList<TRejectedPlay>& rejected);
