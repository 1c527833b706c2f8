#include "app/passed_files.h"

#include "data/file_utils.h"
#include "data/log.h"

TPassedFileInformation PassedFileInformation;

void ReadRequestText(const QString& request, QString& fileName, bool& startOption) {
    fileName = GetField(request, QStringLiteral(","), 1, true);
    const QString flag = GetField(request, QStringLiteral(","), 2, true);
    bool isNumber = false;
    const int number = flag.toInt(&isNumber);
    startOption =
        isNumber ? number != 0 : flag.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
}

QString PassedFiles::ProcessRequest(const QString& request) {
    ReadRequestText(request, PassedFileInformation.Filename, PassedFileInformation.StartOption);
    WriteToLog(QStringLiteral("frmMain.ProcessRequest"),
               QStringLiteral("Passed file=%1, add=%2")
                   .arg(PassedFileInformation.Filename)
                   .arg(PassedFileInformation.StartOption ? "True" : "False"));
    return PassedFileInformation.Filename;
}
