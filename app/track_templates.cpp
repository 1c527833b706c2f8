/*
 * Puts the track view's files in place at start-up. Each template is copied from the shipped
 * folder when it is missing or, after the user agrees, when it is older. The pictures are copied
 * at every start, and the flag pictures only when their folder is absent. Problems are shown with
 * ShowSMD or written to the log under the form-creation location.
 */
#include "app/track_templates.h"

#include "app/shared_files.h"
#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"

#include <QLocale>
#include <QTime>

namespace {

const QString kCreateLocation = QStringLiteral("frmMain.FormCreate");

// A file's time stamp without its seconds.
QDateTime minuteStamp(const QString& fileName) {
    QDateTime stamp = GetFileDateTime(fileName);
    // QTime(hour, minute) drops seconds and milliseconds, so 10:15:40 and 10:15:05 compare equal.
    stamp.setTime(QTime(stamp.time().hour(), stamp.time().minute()));
    return stamp;
}

QString stampText(const QDateTime& stamp) {
    // Used only in the question's text; the comparisons use the QDateTime values.
    return QLocale::system().toString(stamp, QLocale::ShortFormat);
}

}  // namespace

void CheckTemplate(const QString& targetFolder, const QString& sourceFolder, const QString& name) {
    // Names are joined without a separator, so both folders must end with one.
    const QString source = sourceFolder + name;
    const QString target = targetFolder + name;
    if (!FileExistsCheck(source)) {
        ShowSMD(3, 0, QStringLiteral("OK"), {},
                name + QStringLiteral(" does not exist in \r\n\"") + sourceFolder + u'"',
                QStringLiteral("Please close the player and reinstall"));
        return;
    }
    const QDateTime sourceAge = minuteStamp(source);
    if (FileExistsCheck(target)) {
        const QDateTime targetAge = minuteStamp(target);
        // A target equal to the source, to the minute, counts as up to date and is kept without
        // asking.
        if (targetAge >= sourceAge) return;
        // When ShowSMD answers false, the older target stays.
        if (!ShowSMD(2, 0, QStringLiteral("Yes"), QStringLiteral("No"),
                     source + QStringLiteral(" (") + stampText(sourceAge) +
                         QStringLiteral(") will replace \r\n") + target + QStringLiteral(" (") +
                         stampText(targetAge) + u')',
                     QStringLiteral("Is this what you want?")))
            return;
    }
    // Reached for a missing target or an agreed replacement; a copy problem is only logged.
    const QString problem = CopyFileShell(source, targetFolder);
    if (!problem.isEmpty()) WriteToLog(kCreateLocation, problem);
}

void SetUpTrackViewFiles() {
    WriteToLog(kCreateLocation, QStringLiteral("Check templates"));
    const QString shipped = SharedFilesFolder();
    for (const char* name :
         {"QORplayer.xsl", "QORsearch.xsl", "QORartistPersonList.xsl", "QORidle.xsl"})
        CheckTemplate(CATinformation.TemplateFolder, shipped + QStringLiteral("templates/"),
                      QString::fromLatin1(name));
    WriteToLog(kCreateLocation, QStringLiteral("Copy images"));
    const QString copied = CopyFolder(shipped + QStringLiteral("img"),
                                      APPinformation.TmpServerDir + QStringLiteral("img"), true);
    // A failed picture copy is shown but does not stop the remaining steps.
    if (!copied.isEmpty())
        ShowSMD(2, 0, QStringLiteral("Continue"), {}, QStringLiteral("Copy of images failed"),
                QStringLiteral("Error: ") + copied);
    WriteToLog(kCreateLocation, QStringLiteral("Check flagicons"));
    const QString flags = CATinformation.TemplateFolder + QStringLiteral("flagicons");
    // An existing flagicons folder is left as it is, so the shipped flags are copied only once.
    if (FolderExists(flags)) {
        WriteToLog(kCreateLocation, QStringLiteral("Flagicons found in '%1'").arg(flags));
        return;
    }
    CopyFolder(shipped + QStringLiteral("flagicons"), flags, true);
    WriteToLog(kCreateLocation, QStringLiteral("Flagicons copied to '%1'").arg(flags));
}
