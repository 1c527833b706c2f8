#include "app/frm_main.h"
#include "app/request_intake.h"
#include "data/data_module.h"
#include "export/burner_module.h"
#include "platform/single_instance.h"
#include "platform/termination.h"
#include "ui/message_dialog.h"
#include "ui/screen_facts.h"

#include <cstdio>

#include <QApplication>

namespace {

QStringList argumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    const QStringList arguments = argumentList(argc, argv);
    platform::SingleInstance instance(QStringLiteral("QORaudioPlayer"));
    switch (instance.claim(arguments.mid(1))) {
        case platform::SingleInstance::Role::Forwarded: return 0;
        case platform::SingleInstance::Role::Failed:
            std::fprintf(stderr, "QORaudioPlayer: the running player does not answer.\n");
            return 1;
        case platform::SingleInstance::Role::First: break;
    }
    const QString firstRequest = FirstRequestText(arguments);

    // The track view's pages are still pictures: its web view draws them in software, which
    // keeps the graphics driver's memory out of the player. A user's own choice stays.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    // A request to end that comes while the window is being made closes it once it is there.
    platform::holdTerminationRequests();
    InstallMessageDialogs();
    QApplication::setApplicationName(QStringLiteral("QORaudioPlayer"));
    QApplication::setDesktopFileName(QStringLiteral("QORaudioPlayer"));
    // The program ends with its main window, also when that is hidden in the tray, and not
    // when a message shown while it is hidden closes.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!instance.listen())
        std::fprintf(stderr, "QORaudioPlayer: later starts cannot reach this instance.\n");

    TDM dataModule(QApplication::applicationFilePath());
    FillScreenFacts(APPinformation);
    [[maybe_unused]] TDM2 burnerModule;
    TFrmMain mainWindow(firstRequest);
    QObject::connect(&instance, &platform::SingleInstance::commandLineReceived, &mainWindow,
                     &TFrmMain::commandLineReceived);
    QObject::connect(&mainWindow, &TFrmMain::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    platform::onTerminationRequest(&mainWindow, [&mainWindow] {
        QApplication::closeAllWindows();
        mainWindow.close();
    });
    mainWindow.showAtStart();
    const int result = app.exec();
    return mainWindow.earlyExit() ? 1 : result;
}
