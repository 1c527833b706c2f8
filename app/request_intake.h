#pragma once

#include <functional>

#include <QObject>
#include <QStringList>

class QTimer;

// The request intake: a first-in, first-out queue of request texts ("path,flag"), filled by
// the program entry and by later starts, and emptied one request a tick of the timer
// `Process`. Modal dialogs run nested event loops, so a later start's command line or a
// tick can arrive while a request is being carried out; two flags keep the two apart.
class RequestIntake : public QObject {
    Q_OBJECT

public:
    // processRequest carries out the first queued request and returns the name of the
    // passed file to delete afterwards.
    RequestIntake(QTimer& process, std::function<QString()> processRequest,
                  QObject* parent = nullptr);

    QStringList RequestQueue;
    bool ReceivingCommandLine = false;
    bool ReadyForRequest = false;
    bool AddFlag = false;

    // A later start's arguments 1 to n, in order.
    void AppInstCmdLineReceived(const QStringList& cmdLine);
    void ProcessTimer();

private:
    QTimer& process_;
    std::function<QString()> processRequest_;
};

// The first request of the running instance, from the program path and arguments 1 to 9.
QString FirstRequestText(const QStringList& arguments);
