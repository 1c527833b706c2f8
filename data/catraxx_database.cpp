/*
 * Keeps the player's one collection database connection. OpenCATraxxDatabase closes any open
 * connection, then opens CATinformation.DBname through OpenDatabase. OpenDatabase first checks
 * that the file exists, then turns the engine's error into the early-exit texts and a log line,
 * and logs a successful open as well.
 */
#include "data/catraxx_database.h"

#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"

Database CATdatabase;
bool DatabaseIsOpen = false;

namespace {

bool earlyExit(const QString& text1, const QString& text2) {
    EarlyExitText1 = text1;
    EarlyExitText2 = text2;
    WriteToLog(QStringLiteral("TDM.OpenDatabase"), text1 + u'/' + text2);
    return false;
}

}  // namespace

bool OpenDatabase(const QString& DBname) {
    if (!FileExistsCheck(DBname))
        return earlyExit(QStringLiteral("Database: \"%1\" does not exist!").arg(DBname),
                         QStringLiteral("Please select a correct database."));
    try {
        CATdatabase.open(DBname);
    } catch (const DatabaseError& error) {
        return earlyExit(QStringLiteral("Error: ") + error.message(),
                         QStringLiteral("Unrecognized database format."));
    }
    // Recorded only after the open succeeded, so a failed open keeps the earlier value.
    APPinformation.JetVersion = Database::version();
    WriteToLog(QStringLiteral("TDM.OpenDatabase"), DBname + QStringLiteral(" is now open"));
    return true;
}

bool CloseDatabase() {
    CATdatabase.close();
    WriteToLog(QStringLiteral("TDM.CloseDatabase"), QStringLiteral("Database is now closed"));
    return true;
}

bool OpenCATraxxDatabase() {
    if (DatabaseIsOpen) {
        CloseDatabase();
        DatabaseIsOpen = false;
    }
    // DatabaseIsOpen is kept only along this path; calling OpenDatabase or CloseDatabase directly
    // leaves it as it was.
    DatabaseIsOpen = OpenDatabase(CATinformation.DBname);
    return DatabaseIsOpen;
}
