#pragma once

#include <functional>
#include <memory>

#include <QObject>

class PlayerController;
class QWidget;
class TfrmVisualization;
namespace platform {
class IniStore;
}

// The spectrum window's life beside the player: the visualisation button opens it on the
// playing stream and closes it again; while it is open it follows play (a new track's stream
// is handed over, pause and stop halt its timer, resume starts it). When the window cannot be
// made (no OpenGL on the display) the user is told and play goes on.
class VisualizationControl : public QObject {
    Q_OBJECT

public:
    VisualizationControl(PlayerController& player, platform::IniStore& store,
                         QObject* parent = nullptr);
    ~VisualizationControl() override;

    // The window the spectrum window belongs to; may be null.
    std::function<QWidget*()> owner;

    void btnVisualizeClick();
    // Called whenever the player's state may have changed.
    void followPlayer();
    // Stops, closes and frees the window when it is open.
    void closeWindow();
    TfrmVisualization* window() const { return window_.get(); }

private:
    void openWindow();

    PlayerController& player_;
    platform::IniStore& store_;
    std::unique_ptr<TfrmVisualization> window_;
};
