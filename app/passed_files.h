#pragma once

#include <QString>
#include <QStringList>

// The passed playlist file of the request being carried out; each request overwrites it.
struct TPassedFileInformation {
    QString Filename;
    bool StartOption = false;
    int Size = 0;
    QString ExeFile;
    QString DBname;
    QString What;
    QString ID;
    QString Artist;
    QString Title;
};

extern TPassedFileInformation PassedFileInformation;

// Reads a request text: the file name before the first comma and the add flag after it
// ("True"/"False" in any case, or a number that is true unless 0).
void ReadRequestText(const QString& request, QString& fileName, bool& startOption);

// Carries out passed playlist files. For now it takes the request's fields and logs them;
// filling the playlist comes with the playlist and playback.
class PassedFiles {
public:
    // Carries out request (the first queued one) and returns the passed file's name.
    QString ProcessRequest(const QString& request);
};
