/*
 * Two update windows: a release-notes viewer and a download-progress window. The viewer holds a
 * web view with a profile owned by the dialog, and loads its address the first time it is shown.
 * The progress window shows the source and target as plain text. Its owner calls showProgress as
 * data arrives, and it turns the received, total and elapsed figures into a percentage bar and
 * time estimates. Cancelling only emits cancelClicked and leaves ending the download to whoever
 * listens.
 */
#include "app/frm_update_info.h"

#include "data/file_utils.h"
#include "data/log.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

constexpr int kNotesWidth = 584;
constexpr int kNotesHeight = 568;

}  // namespace

TFrmUpdateInfo::TFrmUpdateInfo(const QString& url, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), url_(url) {
    setObjectName(QStringLiteral("frmUpdateInfo"));
    setWindowTitle(QStringLiteral("Release Notes"));
    // A profile of its own that keeps nothing on disk.
    view_ = new QWebEngineView(this);
    // The view was made before the profile, so as children of the dialog the view and its page are
    // destroyed before the profile they use.
    view_->setPage(new QWebEnginePage(new QWebEngineProfile(this), view_));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(kNotesWidth, kNotesHeight);
    // This runs after resize, so the notes size is centred on the parent's frame; without a parent
    // the window manager places it.
    if (parent) move(parent->frameGeometry().center() - rect().center());
}

TFrmUpdateInfo::~TFrmUpdateInfo() {
    WriteToLog(QStringLiteral("frmUpdateInfo.FormClose"), QStringLiteral("Closed with caFree"));
}

void TFrmUpdateInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    WriteToLog(QStringLiteral("frmUpdateInfo.FormShow"), QStringLiteral("Enter"));
    // The page loads only while the view has no address yet, so showing the window again keeps the
    // page as it was instead of reloading it.
    if (view_->url().isEmpty()) view_->load(QUrl(url_));
}

TFrmDownloadProgress::TFrmDownloadProgress(const QString& url, const QString& target,
                                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmDownloadProgress"));
    setWindowTitle(QStringLiteral("Downloading update"));
    auto* from = new QLabel(QStringLiteral("From: ") + url, this);
    auto* to = new QLabel(QStringLiteral("To: ") + target, this);
    // Plain text, so an address or path is never read as markup.
    for (QLabel* label : {from, to}) label->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("barDownload"));
    elapsed_ = new QLabel(this);
    timeLeft_ = new QLabel(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFrmDownloadProgress::cancelClicked);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : std::initializer_list<QWidget*>{from, to, bar_, elapsed_, timeLeft_})
        layout->addWidget(widget);
    layout->addWidget(buttons);
    setMinimumWidth(460);
    // The window opens in the unknown-size state: a busy bar, zero elapsed time and an unknown
    // time left.
    showProgress(0, -1, 0);
}

void TFrmDownloadProgress::showProgress(qint64 received, qint64 total, qint64 elapsedMs) {
    // Whole seconds, truncated: 2999 ms shows as 2 seconds.
    const int seconds = int(elapsedMs / 1000);
    elapsed_->setText(QStringLiteral("Elapsed time: ") + SecondsToTimeText(seconds));
    if (total <= 0) {
        // A 0..0 range makes the bar an endless busy indicator instead of a percentage.
        bar_->setRange(0, 0);
        timeLeft_->setText(QStringLiteral("Time left: unknown"));
        return;
    }
    bar_->setRange(0, 100);
    // Multiplying before dividing keeps the percentage exact in qint64: 30 of 120 bytes gives 25.
    bar_->setValue(int(received * 100 / total));
    // The remaining bytes are assumed to come at the rate seen so far: after 10000 ms with 30 of
    // 120 received, 10000*90/30/1000 gives 30 seconds. With nothing received yet it is -1, shown
    // as unknown.
    const qint64 left = received > 0 ? elapsedMs * (total - received) / received / 1000 : -1;
    timeLeft_->setText(QStringLiteral("Time left: ") +
                       (left < 0 ? QStringLiteral("unknown") : SecondsToTimeText(int(left))));
}
