#pragma once

#include "app/track_view_controller.h"

#include <QPrinter>
#include <QWebEngineView>

class QMenu;
class TrackViewPage;

// The track view: a web view that shows the data server's pages and hands everything the
// user does in them to the controller. No link is followed and no form is sent by the view
// itself; it loads only local files, runs no page scripts and reaches no network.
class TrackViewWidget : public QWebEngineView, public TrackViewSurface {
    Q_OBJECT

public:
    TrackViewWidget(TrackViewController& controller, QWidget* parent = nullptr);
    ~TrackViewWidget() override;

    // The fonts and colours of the TrackView options; the page shown is loaded again.
    void SetTrackViewOptions();
    // Shows nothing.
    void clearPage();

    void loadPage(const QString& fileName, const QString& baseFolder) override;
    QString selectedText() const override;
    void countPages(std::function<void(int)> done) override;
    void printPages(int from, int to) override;

    QPrinter& printer() { return printer_; }
    QMenu* popupMenu() const { return TrackViewPopup_; }
    QMenu* ratingMenu() const { return RatingPopupMenu_; }

signals:
    // The page is loaded (ok) or could not be (not ok).
    void pageLoaded(bool ok);
    void printed(bool ok);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPopupMenu();
    void buildRatingMenu();
    void showPageText();
    void showRatingMenu(const QPoint& screenPoint);

    TrackViewController& controller_;
    TrackViewPage* page_ = nullptr;
    QPrinter printer_;
    QMenu* TrackViewPopup_ = nullptr;
    QMenu* RatingPopupMenu_ = nullptr;
    QAction* mnuCopy_ = nullptr;
    QString pageFile_;
    QString baseFolder_;
    bool loading_ = false;
    int pages_ = 0;  // as last counted
};
