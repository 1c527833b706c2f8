#pragma once

#include <QStyle>
#include <QTreeView>

class ExportFileList;
class QAction;
class QToolBar;

// The playlist's colours and font from the options; the player's playlist and the copy and
// burn lists look alike.
void ApplyPlaylistLook(QWidget& view);

// A toolbar button of the copy and burn windows: the style's picture, a text and a hint.
QAction* AddToolAction(QToolBar* toolbar, QStyle::StandardPixmap icon, const QString& text,
                       const QString& hint);

// The file list of the copy and burn windows: the first three columns, several rows
// selectable, the playlist's colours and font, and the Delete key removing the selected
// rows through the list.
class ExportListView : public QTreeView {
    Q_OBJECT

public:
    ExportListView(ExportFileList& list, QWidget* parent = nullptr);

    // Fits "Time" and "Size" to their content and gives the first column the rest.
    void fitColumns();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ExportFileList& list_;
};
