#pragma once

#include "platform/dataserver_client.h"

#include <QString>

// The link to the collection application: its settings, its data server and the choice of
// the database at start-up. Main thread only. Failures that must stop the start-up set
// EarlyExitText1 and EarlyExitText2, log them and return false.

// The connection to the data server, made on first use on the session bus.
platform::DataServerClient& CATserver();

// The executable of the data server that serves this session's bus, when its file is named
// exeName (in any letter case); empty when none runs. Servers of other sessions and users
// do not count. The path is the program the server was started as
// (platform::StartedDataServerProgram).
QString FindRunningDataServerPath(const QString& exeName);

// The data-server program started when none runs. Empty: "catraxx-dataserver"
// ("catvids-dataserver" for CATvids) as platform::findProgram finds it.
extern QString DataServerProgram;
QString FindDataServerProgram();
// How long a started data server may take to offer its service.
constexpr int DataServerStartTimeoutMs = 10000;

// Reads the collection application's settings into CATinformation: DataFolder, LastDBname,
// AudioFolder, ImageFolder and FavEditor.
void ReadCATregistry();
// Connects to a running data server, else starts one; checks its version and fills
// CATinformation (Status, Version, DBname, Dir, TemplateFolder) and the server's picture
// and temporary-folder settings. How is always 0.
bool ConnectToDataServer(int How);
// When the data server was started here it has no database yet: gives it latestDBname (the
// player's "LatestDBname"), else CATinformation.LastDBname, whichever exists.
bool ChooseStartDatabase(const QString& latestDBname);
// Reads the data server's database into serverDatabase; true when it is not DBname (compared
// with letter case). Throws platform::DataServerError.
bool DataServerDatabaseDiffers(QString& serverDatabase);
