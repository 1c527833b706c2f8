#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTimer>

class PlayerController;
class PlaylistModel;

// What the track view's controller asks of the view that shows its pages.
class TrackViewSurface {
public:
    virtual ~TrackViewSurface() = default;
    // Shows the page file; relative links and pictures are found from baseFolder.
    virtual void loadPage(const QString& fileName, const QString& baseFolder) = 0;
    virtual QString selectedText() const = 0;
    // Calls done with the number of printed pages the page needs (0 when it cannot tell).
    virtual void countPages(std::function<void(int)> done) = 0;
    // Prints the pages from to to (both counted from 1) on the view's printer.
    virtual void printPages(int from, int to) = 0;
};

// One item of the rating pop-up: a personal rating of the collection with its picture.
struct RatingMenuItem {
    int id = 0;
    QString caption;
    QImage picture;  // null when the rating has none
};

// The pages chosen in the print dialog.
struct PrintChoice {
    bool allPages = true;
    int from = 1;
    int to = 1;
};

// The track view's routines without the view: the track and idle pages made by the data
// server, the link commands of the pages, the search form, the view's menu and keys, the
// rating pop-up, and the watch over the collection application's windows opened from the
// view. Main thread only. It reaches the view through a TrackViewSurface and the window
// through its signals and the two functions below.
class TrackViewController : public QObject {
    Q_OBJECT

public:
    TrackViewController(PlaylistModel& playlist, PlayerController& player,
                        QObject* parent = nullptr);

    void setSurface(TrackViewSurface* surface) { surface_ = surface; }
    // The main window's frame on the screen: explorer windows open right of it.
    std::function<QRect()> mainWindowFrame;
    // The print dialog for pages 1 to n; nothing when the user cancelled.
    std::function<std::optional<PrintChoice>(int pages)> askPrintRange;

    void ShowTrackView(const QString& TrackID);
    void ShowIdleView();

    // The view's events. SRC is a link as the view delivers it, with %XX escapes.
    void TrackViewHotSpotClick(const QString& SRC);
    void TrackViewHotSpotCovered(const QString& SRC);
    void TrackViewFormSubmit(const QString& Action, const QString& Target, const QString& EncType,
                             const QString& Method, const QStringList& Results);
    // A mouse button went down in the view at this point of the screen.
    void TrackViewMouseDown(const QPoint& screenPoint);
    // True when the key is one of the view menu's Ctrl keys and was acted on.
    bool TrackViewKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // The view's menu and the toolbar's "Search for Music".
    void mnuCopyClick();
    void mnuEditTrackClick();
    void mnuTrackViewPrintClick();
    void mnuRefreshClick();
    void btnSearchClick();

    // The rating pop-up: its items from the collection's personal ratings, the rating that
    // is current when it opens, and the chosen rating written.
    void BuildRatingMenu();
    const QList<RatingMenuItem>& ratingItems() const { return ratingItems_; }
    void RatingPopupMenuPopup();
    void RatingPopupClick(int ratingID);

    void timEditRecordTimer();

    // The link text of SRC: every %XX escape is a byte, the bytes are read as UTF-8.
    static QString LinkText(const QString& SRC);
    // Typed text as a value of the data server's search filters: in double quotes, a double
    // quote inside written twice.
    static QString SearchValue(const QString& typed);

    // An explorer window opened by the player: watched like the view's, and placed right of
    // the main window unless the options keep the windows' last places.
    void watchExplorer(qint64 handle, const QString& location);

    // The windows of the collection application opened from the view: "handle,What,ID",
    // sorted.
    QStringList WatchedWindows;
    int RatingTarget = 0;  // 0 track, 1 album
    int RatingTrackID = 0;
    int RatingAlbumID = 0;
    int CurrentRatingID = 0;
    int PopupX = 0;
    int PopupY = 0;
    QTimer timEditRecord;
    QTimer timRefresh;

signals:
    // The status bar's text: the link under the mouse, empty off a link.
    void statusText(const QString& text);
    void ratingMenuChanged();
    // Opens the rating pop-up at this point of the screen.
    void ratingMenuRequested(const QPoint& screenPoint);
    // "CMD:VIEWIMAGE:": the album's picture of this index in the image viewer.
    void viewImageRequested(int albumID, int imageIndex);
    // The view menu's "Options": the options dialog on the track view's page.
    void optionsRequested();

private:
    void showPage(const QString& xslTemplate, const QString& filter);
    void openFolder(const QString& folder);
    void rateFromLink(const QString& text, int target);
    void editFromLink(const QString& text);
    void viewImageFromLink(const QString& text);
    void exploreFromLink(const QString& text);
    void watch(qint64 handle, const QString& what, const QString& id, const QString& location);
    void placeExplorer(qint64 handle);
    void afterWindowClosed();
    int playingRow() const;

    PlaylistModel& playlist_;
    PlayerController& player_;
    TrackViewSurface* surface_ = nullptr;
    QList<RatingMenuItem> ratingItems_;
    // Set during the pause after a watched window closed, while the watch timer waits.
    bool waitingAfterClose_ = false;
};
