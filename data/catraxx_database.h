#pragma once

#include <QString>

#include "data/database.h"

// The player's one connection to the collection database, open between a successful
// OpenDatabase and CloseDatabase; every query of data/catraxx_queries.h runs on it.
extern Database CATdatabase;
// Whether CATdatabase is open, kept by OpenCATraxxDatabase.
extern bool DatabaseIsOpen;

// Opens CATdatabase on the file DBname, shared and read-write, and sets
// APPinformation.JetVersion to the engine's version. On failure sets EarlyExitText1 and
// EarlyExitText2, logs them and returns false.
bool OpenDatabase(const QString& DBname);
// Closes CATdatabase; always true.
bool CloseDatabase();
// Closes the open database, then opens CATinformation.DBname and keeps the result in
// DatabaseIsOpen.
bool OpenCATraxxDatabase();
