/*
 * Owns at most one spectrum window: the button toggles it, opening builds it on the player's
 * current stream and then lets followPlayer set its timer, and closing stops the timer before
 * freeing it.
 */
#include "app/visualization_control.h"

#include "app/player_controller.h"
#include "data/log.h"
#include "data/messages.h"
#include "visual/frm_visualization.h"
#include "visual/spectrum_3d.h"

#include <stdexcept>

VisualizationControl::VisualizationControl(PlayerController& player, platform::IniStore& store,
                                           QObject* parent)
    : QObject(parent), player_(player), store_(store) {}

VisualizationControl::~VisualizationControl() = default;

void VisualizationControl::btnVisualizeClick() {
    if (window_)
        closeWindow();
    else
        openWindow();
}

void VisualizationControl::openWindow() {
    // A construction error is shown to the user and leaves no window, so the next click tries
    // again.
    try {
        window_ = std::make_unique<TfrmVisualization>(
            store_,
            [](const QString& location, const QString& text) { WriteToLog(location, text); },
            owner ? owner() : nullptr);
    } catch (const std::runtime_error& error) {
        ShowSMD(3, 0, QStringLiteral("Continue"), {},
                QStringLiteral("An error occurred with Spectrum"),
                QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
        return;
    }
    window_->startDrawing(player_.CurrentStream);
    followPlayer();
    window_->show();
}

void VisualizationControl::closeWindow() {
    if (!window_) return;
    // The timer is stopped before the window closes and is freed.
    window_->timVisualize.stop();
    window_->close();
    window_.reset();
}

void VisualizationControl::followPlayer() {
    if (!window_) return;
    // A play state other than 3 halts drawing; a changed stream restarts drawing on it; otherwise
    // a stopped timer is started again.
    if (player_.GetPlayState() != 3) {
        window_->timVisualize.stop();
    } else if (window_->Spectrum->Channel != player_.CurrentStream) {
        window_->startDrawing(player_.CurrentStream);
    } else if (!window_->timVisualize.isActive()) {
        window_->timVisualize.start();
    }
}
