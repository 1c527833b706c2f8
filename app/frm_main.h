#pragma once

#include "app/passed_files.h"
#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "app/request_intake.h"

#include <QItemSelectionModel>
#include <QMainWindow>
#include <QTimer>

class QLabel;

// The player's main window. It owns the widgets, the timers and the wiring; the routines
// live in the controllers it owns.
class TFrmMain : public QMainWindow {
    Q_OBJECT

public:
    // firstRequest: the request text the program entry made of its own command line.
    explicit TFrmMain(const QString& firstRequest, QWidget* parent = nullptr);

    RequestIntake& intake() { return intake_; }
    bool earlyExit() const { return EarlyExit; }

    // A later start's arguments: the window comes forward and the request is queued.
    void commandLineReceived(const QStringList& arguments);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();

    QTimer Process;
    RequestIntake intake_;
    PlaylistModel playlist_;
    QItemSelectionModel selection_{&playlist_};
    PlayerController player_{playlist_, selection_};
    PassedFiles passedFiles_{playlist_, selection_, player_, intake_};
    QLabel* laPlayStatus = nullptr;
    bool EarlyExit = true;
};
