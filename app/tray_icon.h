#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

class QAction;
class QMenu;
class QWidget;

// The player's icon in the desktop's system tray: the window hides into it and comes back
// from it, its menu gives the play commands, and it shows balloons while it is visible.
// Tag is 1 while the window is hidden in the tray, 0 otherwise.
//
// Where the desktop has no system tray the window cannot go there: hiding leaves it a normal
// window (minimised when the user minimised it), so the user always has a way back.
//
// Main thread only; the window outlives the tray.
class PlayerTray : public QObject {
    Q_OBJECT

public:
    explicit PlayerTray(QWidget& window, QObject* parent = nullptr);
    ~PlayerTray() override;

    // Sets the balloon title and the hint from the program's name.
    void setProgramName(const QString& name);
    // True when the desktop offers a system tray.
    static bool available();

    void HideApplication();
    void ShowApplication();
    void TrayClick();
    bool isVisible() const { return Tray.isVisible(); }
    int Tag = 0;

    // Shown only while the icon is visible.
    void showBalloon(const QString& text);
    // The icon moves while a track plays; "Pause" reads "Resume" while paused.
    void showPlayState(const QString& playStatus);
    void setCommandsEnabled(bool next, bool previous, bool pause);

    QMenu* menu() const { return menu_; }
    QAction* popNext;
    QAction* popPrevious;
    QAction* popPause;
    QAction* popExit;

signals:
    void nextClicked();
    void previousClicked();
    void pauseClicked();
    void exitClicked();

private:
    void nextFrame();

    QWidget& window_;
    QSystemTrayIcon Tray;
    QMenu* menu_;
    QIcon still_;
    QList<QIcon> frames_;
    int frame_ = 0;
    QTimer animation_;
    QString title_;
};

// The program's icon, as the desktop entry names it; the shipped picture when the desktop's
// theme has none.
QIcon ProgramIcon();
