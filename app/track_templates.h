#pragma once

#include <QString>

// The files the track view's pages need, put in place at start-up.

// Copies the template name from sourceFolder into targetFolder when it is missing there, and
// asks before replacing an older one; a newer one there is kept. Time stamps are compared to
// the minute. A missing source is reported and nothing is copied.
void CheckTemplate(const QString& targetFolder, const QString& sourceFolder, const QString& name);

// The start-up steps of the track view's files: the four player templates checked into the
// data server's template folder, the pages' pictures ("img") copied into the data server's
// temporary folder, and the flag pictures copied into the template folder once.
void SetUpTrackViewFiles();
