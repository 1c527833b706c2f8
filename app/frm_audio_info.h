#pragma once

#include "app/audio_info_rows.h"
#include "app/audio_information.h"

#include <QDialog>

class QLabel;
class QTableWidget;

// The audio information window "AudioInformation": the format's picture, the track's title
// and file name, and a Name/Value grid of the file's stream facts and tags (AudioInfoRows).
// The grid's rows fit their text; the window grows with them up to 80 % of the screen's
// height and then the grid scrolls. Shown modally; Escape closes it.
class TFrmAudioInfo : public QDialog {
    Q_OBJECT

public:
    // info: the record shown; trackName: the playlist entry's title.
    TFrmAudioInfo(const AudioInformation& info, const QString& trackName,
                  QWidget* parent = nullptr);
    ~TFrmAudioInfo() override;

    QLabel* laIcon;
    QLabel* laTrackName;
    QTableWidget* STG;

    // The rows' heights together, the header's included.
    int gridRowsHeight() const;
    // Whether the grid shows its vertical scroll bar.
    bool gridScrolls() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void fillHeader();
    void fillGrid();
    void setRow(int row, const AudioInfoRow& shown);
    void fitRowHeights();
    void fitColumns();

    AudioInformation info_;
    QString trackName_;
    int rememberedWindowHeight_ = 0;
    int rememberedGridHeight_ = 0;
    int coverRow_ = -1;
    bool shown_ = false;
};
