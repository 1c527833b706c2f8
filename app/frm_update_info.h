#pragma once

#include <QDialog>

class QProgressBar;
class QLabel;
class QWebEngineView;

// The release-notes window: a web view of the release notes, on top of the player, closed
// with Escape.
class TFrmUpdateInfo : public QDialog {
    Q_OBJECT

public:
    TFrmUpdateInfo(const QString& url, QWidget* parent = nullptr);
    ~TFrmUpdateInfo() override;

    QWebEngineView* view() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWebEngineView* view_;
    QString url_;
};

// The progress window of the update file's download: how much has arrived, the time gone
// and the time left, and a cancel button.
class TFrmDownloadProgress : public QDialog {
    Q_OBJECT

public:
    TFrmDownloadProgress(const QString& url, const QString& target, QWidget* parent = nullptr);

    // total -1 while the size is not known.
    void showProgress(qint64 received, qint64 total, qint64 elapsedMs);

    QProgressBar* bar() const { return bar_; }
    QLabel* laElapsed() const { return elapsed_; }
    QLabel* laTimeLeft() const { return timeLeft_; }
    // Escape and the close box cancel the download too.
    void reject() override { emit cancelClicked(); }

signals:
    void cancelClicked();

private:
    QProgressBar* bar_;
    QLabel* elapsed_;
    QLabel* timeLeft_;
};
