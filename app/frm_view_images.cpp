/*
 * Shows one album picture in a dialog. The constructor only builds the label. The first show makes
 * the window a square of 80% of the screen height and reads the picture, and a failed read queues
 * a reject. Every later resize rescales from the full-size picture kept in picture_, so repeated
 * resizing never compounds scaling losses.
 */
#include "app/frm_view_images.h"

#include "app/album_image.h"
#include "data/catraxx_database.h"
#include "data/data_module.h"
#include "data/log.h"

#include <cmath>

#include <QLabel>
#include <QVBoxLayout>

TfrmViewImages::TfrmViewImages(int albumID, int imageIndex, QWidget* parent)
    : QDialog(parent), albumID_(albumID), imageIndex_(imageIndex) {
    setObjectName(QStringLiteral("frmViewImages"));
    CoverImage = new QLabel;
    CoverImage->setObjectName(QStringLiteral("CoverImage"));
    CoverImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // This lets the layout shrink the label below the shown pixmap, so the window can be made
    // smaller than the current picture.
    CoverImage->setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CoverImage);
}

TfrmViewImages::~TfrmViewImages() {
    WriteToLog(QStringLiteral("frmViewImages.FormClose"), QStringLiteral("Closed with caFree"));
}

void TfrmViewImages::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events repeat, for instance after a restore from minimised; only the first one reads
    // the picture.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfrmViewImages::FormShow() {
    WriteToLog(QStringLiteral("frmViewImages.FormShow"),
               QStringLiteral("Enter with AlbumID=%1").arg(albumID_));
    // The integer product comes before the division: a screen height of 1080 gives 86400/100.0, a
    // 864 by 864 window.
    const int side = int(std::lround(APPinformation.ScreenHeight * 80 / 100.0));
    resize(side, side);
    const std::optional<QImage> read = ReadAlbumImage(
        CATdatabase, albumID_, imageIndex_, CATinformation.ImageFolder, APPinformation.TmpDir);
    if (!read) {
        // The call is queued, so the dialog closes after the show event has finished instead of
        // from inside it.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    picture_ = *read;
    setWindowTitle(
        QStringLiteral("View image (W=%1 H=%2)").arg(picture_.width()).arg(picture_.height()));
    showScaled();
}

void TfrmViewImages::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    showScaled();
}

// Shrunk or enlarged to the window with its proportions, at the top left.
void TfrmViewImages::showScaled() {
    // The picture is null before it has been read and after a failed read; resizes then leave the
    // label empty.
    if (picture_.isNull()) {
        CoverImage->clear();
        return;
    }
    CoverImage->setPixmap(QPixmap::fromImage(
        picture_.scaled(CoverImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
