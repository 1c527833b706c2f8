#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

// The album picture window: one picture of the collection (ReadAlbumImage) scaled to fit with
// its proportions, the caption giving its size. When the picture's row, type or data fail it
// closes as soon as it shows, without a message. Shown modally; Escape closes it.
class TfrmViewImages : public QDialog {
    Q_OBJECT

public:
    TfrmViewImages(int albumID, int imageIndex, QWidget* parent = nullptr);
    ~TfrmViewImages() override;

    QLabel* CoverImage;
    // The picture shown; null when there is none.
    const QImage& picture() const { return picture_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void showScaled();

    int albumID_;
    int imageIndex_;
    QImage picture_;
    bool shown_ = false;
};
