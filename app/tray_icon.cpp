/*
 * Hides the main window to the system tray and brings it back, with a tray menu whose actions are
 * emitted as PlayerTray's signals. Tag holds the state (1 hidden, 0 shown), and a tray click
 * switches between the two. While the play state is "Playing", a timer steps the tray icon through
 * four frames drawn at construction. In any other state the plain icon is shown.
 */
#include "app/tray_icon.h"

#include "app/shared_files.h"
#include "data/log.h"

#include <array>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

namespace {

const QString kHide = QStringLiteral("frmMain.HideApplication");
const QString kShow = QStringLiteral("frmMain.ShowApplication");
constexpr int kFrameMs = 250;
constexpr int kIconSize = 64;

// The program's picture with three level bars over its lower right corner; heights in
// sixteenths of the icon.
QIcon frameWithBars(const QIcon& icon, const std::array<int, 3>& heights) {
    // Units are sixteenths of 64 px, that is 4 px. Bars 0 to 2 start at x 8, 28 and 48 and are 16
    // px wide. A height of 6 gives a 24 px bar standing on the bottom edge.
    QPixmap picture = icon.pixmap(kIconSize, kIconSize);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    const int unit = kIconSize / 16;
    for (int bar = 0; bar < 3; ++bar) {
        const int height = heights[size_t(bar)] * unit;
        const QRect place(kIconSize - (3 - bar) * 5 * unit + unit, kIconSize - height, 4 * unit,
                          height);
        painter.fillRect(place, QColor(255, 140, 0));
    }
    return QIcon(picture);
}

}  // namespace

QIcon ProgramIcon() {
    return QIcon::fromTheme(
        QStringLiteral("QORaudioPlayer"),
        QIcon(SharedFilesFolder() + QStringLiteral("icons/QORaudioPlayer.png")));
}

PlayerTray::PlayerTray(QWidget& window, QObject* parent)
    : QObject(parent), window_(window), menu_(new QMenu(&window)), still_(ProgramIcon()) {
    menu_->setObjectName(QStringLiteral("TrayMenu"));
    popNext = menu_->addAction(QStringLiteral("Next track"), this, &PlayerTray::nextClicked);
    popPrevious =
        menu_->addAction(QStringLiteral("Previous track"), this, &PlayerTray::previousClicked);
    popPause = menu_->addAction(QStringLiteral("Pause"), this, &PlayerTray::pauseClicked);
    menu_->addSeparator();
    popExit = menu_->addAction(QStringLiteral("Exit player"), this, &PlayerTray::exitClicked);
    Tray.setIcon(still_);
    Tray.setContextMenu(menu_);
    connect(&Tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) TrayClick();
            });
    for (const auto& heights :
         {std::array{6, 10, 4}, std::array{10, 5, 8}, std::array{4, 8, 11}, std::array{8, 11, 6}})
        frames_.append(frameWithBars(still_, heights));
    animation_.setInterval(kFrameMs);
    connect(&animation_, &QTimer::timeout, this, &PlayerTray::nextFrame);
}

PlayerTray::~PlayerTray() = default;

void PlayerTray::setProgramName(const QString& name) {
    title_ = name;
    Tray.setToolTip(name + QStringLiteral("\r\nClick to restore\r\nRight clik for options"));
}

bool PlayerTray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void PlayerTray::HideApplication() {
    WriteToLog(kHide, QStringLiteral("Trying to HideApplication"));
    // Without a tray the window is left shown, so the program does not become unreachable, and Tag
    // stays 0.
    if (!available()) {
        WriteToLog(kHide, QStringLiteral("No system tray on this desktop: the window stays"));
        return;
    }
    window_.hide();
    Tray.show();
    Tag = 1;
    WriteToLog(kHide, QStringLiteral("Hidden"));
}

void PlayerTray::ShowApplication() {
    WriteToLog(kShow, QStringLiteral("Trying to ShowApplication"));
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
    Tray.hide();
    Tag = 0;
    WriteToLog(kShow, QStringLiteral("Showed"));
}

void PlayerTray::TrayClick() {
    if (Tag == 1)
        ShowApplication();
    else
        HideApplication();
}

void PlayerTray::showBalloon(const QString& text) {
    // A balloon is shown only while the program sits in the tray.
    if (Tray.isVisible()) Tray.showMessage(title_, text, still_);
}

void PlayerTray::showPlayState(const QString& playStatus) {
    popPause->setText(playStatus == QLatin1String("Paused") ? QStringLiteral("Resume")
                                                            : QStringLiteral("Pause"));
    const bool playing = playStatus == QLatin1String("Playing");
    // Nothing changes when the animation already matches the state, so repeated "Playing" reports
    // do not restart the timer.
    if (playing == animation_.isActive()) return;
    if (playing) {
        animation_.start();
    } else {
        animation_.stop();
        Tray.setIcon(still_);
    }
}

void PlayerTray::setCommandsEnabled(bool next, bool previous, bool pause) {
    popNext->setEnabled(next);
    popPrevious->setEnabled(previous);
    popPause->setEnabled(pause);
}

void PlayerTray::nextFrame() {
    // The frames repeat in a loop: after frame 3 comes frame 0.
    frame_ = (frame_ + 1) % int(frames_.size());
    Tray.setIcon(frames_[frame_]);
}
