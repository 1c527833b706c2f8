#include "app/frm_main.h"

#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "options/old_keys.h"
#include "options/program_options.h"
#include "options/settings_keys.h"

#include <stdexcept>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString kCreateLocation = QStringLiteral("frmMain.FormCreate");

// The file version of our own executable, as its version block holds it.
QString fileVersionText() {
    try {
        return GetFileVersionText(QCoreApplication::applicationFilePath());
    } catch (const std::runtime_error&) {
        return {};
    }
}

}  // namespace

TFrmMain::TFrmMain(const QString& firstRequest, QWidget* parent)
    : QMainWindow(parent), intake_(Process, [this] { return passedFiles_.ProcessRequest(); }) {
    intake_.RequestQueue.append(firstRequest);
    Process.setInterval(1000);
    connect(&Process, &QTimer::timeout, &intake_, &RequestIntake::ProcessTimer);

    setWindowTitle(QStringLiteral("QORaudioPlayer"));
    move(221, 140);
    resize(737, 645);
    setMinimumSize(753, 680);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    laPlayStatus = new QLabel(QStringLiteral("Stopped"), central);
    laPlayStatus->setToolTip(QStringLiteral("Play Status"));
    layout->addWidget(laPlayStatus);
    layout->addStretch();
    setCentralWidget(central);
    statusBar()->setFixedHeight(25);

    FormCreate();
}

void TFrmMain::FormCreate() {
    EarlyExit = true;
    platform::IniStore& store = TDM::instance()->programStore();
    LogMode = settings::read(store, settings::LogMode);
    WriteToLog(APPinformation.Name, QStringLiteral("---------- Program started ----------"));
    RemoveOldKeys(store);
    ReadProgramOptions(store);
    ReadCATregistry();
    if (!ConnectToDataServer(0) ||
        !ChooseStartDatabase(settings::read(store, settings::LatestDBname)))
        return;
    if (!passedFiles_.ReadFirstRequest()) return;
    WriteToLog(kCreateLocation, QStringLiteral("Open database"));
    DatabaseIsOpen = false;
    if (!OpenCATraxxDatabase()) return;
    passedFiles_.FillFirstRequest();
    intake_.ReadyForRequest = true;
    intake_.ReceivingCommandLine = false;
    EarlyExit = false;
    WriteToLog(kCreateLocation, QStringLiteral("Exit"));
}

void TFrmMain::commandLineReceived(const QStringList& arguments) {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    intake_.AppInstCmdLineReceived(arguments);
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TFrmMain::FormClose() {
    Process.stop();
    intake_.RequestQueue.clear();
    if (DatabaseIsOpen) CloseDatabase();
    WriteOnMainWindowClose(TDM::instance()->programStore(), fileVersionText(),
                           CATinformation.DBname, QRect(pos(), size()));
    WriteToLog(QStringLiteral("frmMain.FormClose"), QStringLiteral("Exit"));
}
