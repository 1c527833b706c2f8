/*
 * Drives the HTML track view through the data server. It generates pages from XSL templates into
 * temporary files and loads them into surface_. It turns clicked links into folder openings,
 * rating menus, record edits, image views and explorer windows, and it watches the collection
 * application's windows that it opened. Some state set by one call is read by a later one: the
 * mouse-down point and RatingTarget with its IDs place and serve the rating menu. WatchedWindows,
 * filled by watch, is polled each second. After a watched window closes, the playing track is read
 * again and its page refreshed.
 */
#include "app/track_view_controller.h"

#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/catraxx_queries.h"
#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"
#include "options/program_options.h"
#include "platform/dataserver_client.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace {

const QString kClickLocation = QStringLiteral("frmMain.TrackViewHotSpotClick");
const QString kWatchLocation = QStringLiteral("frmMain.timEditRecordTimer");
const QString kContinue = QStringLiteral("Continue");
// Link prefixes, matched in TrackViewHotSpotClick after percent-decoding.
const QString kGoToFolder = QStringLiteral("CMD:GOTOFOLDER:");
const QString kAlbumRating = QStringLiteral("QOR:SETRATING:Album,");
const QString kTrackRating = QStringLiteral("QOR:SETRATING:Track,");
const QString kEdit = QStringLiteral("CMD:EDIT:");
const QString kViewImage = QStringLiteral("CMD:VIEWIMAGE:");
// How long the player waits after a watched window closed, so that the collection
// application has saved what was edited there.
constexpr int kSaveWaitMs = 2000;

// Runs a call into the data server. A failure is shown: the server gone as
// ShowDataServerError tells it, any other
// with problem (information, kind 4) or, when problem is empty, as "Problem showing track
// information" (error, kind 3). False when the call failed.
template <typename Call>
bool serverCall(Call call, const QString& problem) {
    // Only platform::DataServerError is caught; any other exception passes on to the caller.
    try {
        call();
        return true;
    } catch (const platform::DataServerError& error) {
        const QString message = QString::fromUtf8(error.what());
        // The unavailable-server case is recognised by its message text alone.
        if (message == QLatin1String(platform::kServerUnavailable))
            ShowDataServerError(error);
        else if (problem.isEmpty())
            ShowSMD(3, 0, kContinue, {}, QStringLiteral("Problem showing track information"),
                    QStringLiteral("Error: ") + message);
        else
            ShowSMD(4, 0, kContinue, {}, problem, message);
        return false;
    }
}

// The number in text, or nothing when text is not a whole number.
std::optional<int> number(const QString& text) {
    // Surrounding spaces are ignored: " 42 " gives 42, while "4x" and "" give nothing.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Why a folder link cannot be opened, empty when it can.
QString folderProblem(const QFileInfo& folder) {
    // Checked in order: relative paths first, then missing ones, then paths that are not folders.
    if (!folder.isAbsolute())
        return QStringLiteral("\"%1\" is not a full folder path").arg(folder.filePath());
    if (!folder.exists()) return ShellOpenErrorText(3);
    if (!folder.isDir()) return QStringLiteral("\"%1\" is not a folder").arg(folder.filePath());
    return {};
}

}  // namespace

TrackViewController::TrackViewController(PlaylistModel& playlist, PlayerController& player,
                                         QObject* parent)
    : QObject(parent), playlist_(playlist), player_(player) {
    // Polls the watched windows each second while any are listed.
    timEditRecord.setInterval(1000);
    connect(&timEditRecord, &QTimer::timeout, this, &TrackViewController::timEditRecordTimer);
    // A single-shot refresh after a rating change; restarting it within two seconds delays it, so
    // several quick ratings cause one refresh.
    timRefresh.setInterval(2000);
    timRefresh.setSingleShot(true);
    connect(&timRefresh, &QTimer::timeout, this, &TrackViewController::mnuRefreshClick);
}

// Percent escapes are collected as raw bytes and decoded as UTF-8 together with the rest, so
// multi-byte escapes come back as one character. For example, "a%20b" becomes "a b", while a '%'
// without two hex digits after it, as in "50%", stays as it is.
QString TrackViewController::LinkText(const QString& SRC) {
    const auto hex = [&](qsizetype i) { return i < SRC.size() && isxdigit(SRC[i].toLatin1()); };
    QByteArray bytes;
    for (qsizetype i = 0; i < SRC.size(); ++i) {
        if (SRC[i] == u'%' && hex(i + 1) && hex(i + 2)) {
            bytes += char(SRC.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            // A surrogate pair is encoded as a whole, because half of one has no UTF-8 form.
            const qsizetype length = SRC[i].isHighSurrogate() ? 2 : 1;
            bytes += SRC.mid(i, length).toUtf8();
            i += length - 1;
        }
    }
    return QString::fromUtf8(bytes);
}

int TrackViewController::playingRow() const {
    // A CurrentIndex outside the playlist, for example after rows were deleted, counts as nothing
    // playing.
    const int row = player_.CurrentIndex;
    return row >= 0 && row < playlist_.count() ? row : -1;
}

// --- Pages --------------------------------------------------------------------------------

void TrackViewController::showPage(const QString& xslTemplate, const QString& filter) {
    serverCall(
        [&] {
            QString fileName;
            try {
                // A failure to make the temporary file name is rethrown as a DataServerError, so
                // serverCall shows it like a server failure.
                fileName = MakeTempFileName(APPinformation.TmpServerDir, QStringLiteral(".html"));
            } catch (const std::runtime_error& error) {
                throw platform::DataServerError(error.what());
            }
            CATserver().generateHTML(xslTemplate, filter, false, fileName);
            // Without a surface the page is still generated but not shown.
            if (surface_) surface_->loadPage(fileName, CATinformation.TemplateFolder);
        },
        {});
}

void TrackViewController::ShowTrackView(const QString& TrackID) {
    showPage(ProgramOptions.TrackViewTemplate, QStringLiteral("TrackID=") + TrackID);
}

void TrackViewController::ShowIdleView() { showPage(QStringLiteral("QORidle.xsl"), {}); }

void TrackViewController::mnuRefreshClick() {
    const int row = playingRow();
    // When nothing is playing, the page is left as it is.
    if (row >= 0) ShowTrackView(playlist_.item(row).TrackIDstr);
}

// --- Links --------------------------------------------------------------------------------

void TrackViewController::TrackViewHotSpotCovered(const QString& SRC) {
    // An empty SRC clears the status text instead of being decoded.
    emit statusText(SRC.isEmpty() ? QString() : LinkText(SRC));
}

void TrackViewController::TrackViewMouseDown(const QPoint& screenPoint) {
    // Stored for rateFromLink, which pops the rating menu up at the point where the mouse went
    // down.
    PopupX = screenPoint.x();
    PopupY = screenPoint.y();
}

void TrackViewController::TrackViewHotSpotClick(const QString& SRC) {
    const QString text = LinkText(SRC);
    // Prefixes are tried in this order. Any other link naming an .xsl template opens an explorer,
    // and all remaining links are ignored.
    if (text.startsWith(kGoToFolder))
        openFolder(text.mid(kGoToFolder.size()).trimmed());
    else if (text.startsWith(kAlbumRating))
        rateFromLink(text, 1);
    else if (text.startsWith(kTrackRating))
        rateFromLink(text, 0);
    else if (text.startsWith(kEdit))
        editFromLink(text);
    else if (text.startsWith(kViewImage))
        viewImageFromLink(text);
    else if (text.contains(QStringLiteral(".xsl")))
        exploreFromLink(text);
}

// Only a folder that exists opens, in the desktop's file manager: page text comes from
// anyone's tags, and a file named there must never be run.
void TrackViewController::openFolder(const QString& folder) {
    const QFileInfo info(folder);
    QString problem = folderProblem(info);
    // canonicalFilePath resolves links and dot segments, so the file manager gets the real folder.
    if (problem.isEmpty() &&
        !QDesktopServices::openUrl(QUrl::fromLocalFile(info.canonicalFilePath())))
        problem = ShellOpenErrorText(31);
    if (!problem.isEmpty())
        ShowSMD(3, 0, QStringLiteral("OK"), {}, QStringLiteral("Problem opening folder!"), problem);
}

void TrackViewController::rateFromLink(const QString& text, int target) {
    // The third comma field is the record's ID; a link without a whole number there is ignored.
    const std::optional<int> id = number(GetField(text, QStringLiteral(","), 3, true));
    if (!id) return;
    (target == 0 ? RatingTrackID : RatingAlbumID) = *id;
    RatingTarget = target;
    emit ratingMenuRequested(QPoint(PopupX, PopupY));
}

void TrackViewController::editFromLink(const QString& text) {
    // After the prefix, the link reads "table,id".
    const QString rest = text.mid(kEdit.size());
    const QString table = GetField(rest, QStringLiteral(","), 1, true);
    const std::optional<int> id = number(GetField(rest, QStringLiteral(","), 2, true));
    if (!id) return;
    qint64 handle = 0;
    // Only a window that actually opened is watched.
    if (serverCall([&] { handle = CATserver().editRecord(table, *id); },
                   QStringLiteral("Error opening edit window!")))
        watch(handle, table, QString::number(*id), kClickLocation);
}

void TrackViewController::viewImageFromLink(const QString& text) {
    // Fields 2 and 3 of the whole link are the album and the picture's index; both must be whole
    // numbers.
    const std::optional<int> album = number(GetField(text, QStringLiteral(","), 2, true));
    const std::optional<int> index = number(GetField(text, QStringLiteral(","), 3, true));
    if (!album || !index) return;
    WriteToLog(kClickLocation, QStringLiteral("URL=") + text);
    emit viewImageRequested(*album, *index);
}

void TrackViewController::exploreFromLink(const QString& text) {
    // Splits at the first '?': "QORsearch.xsl?Artist=x" gives the template "QORsearch.xsl" and the
    // filter "Artist=x". With no '?', left(-1) keeps the whole text and the filter is empty.
    const qsizetype question = text.indexOf(u'?');
    const QString xslTemplate = text.left(question).trimmed();
    const QString filter = question < 0 ? QString() : text.mid(question + 1);
    qint64 handle = 0;
    if (serverCall([&] { handle = CATserver().explore(xslTemplate, filter); },
                   QStringLiteral("Problem exploring!")))
        watchExplorer(handle, kClickLocation);
}

void TrackViewController::watchExplorer(qint64 handle, const QString& location) {
    // Explorer windows are logged with ID 0 and moved beside the main window.
    watch(handle, QStringLiteral("Explore"), QStringLiteral("0"), location);
    placeExplorer(handle);
}

void TrackViewController::watch(qint64 handle, const QString& what, const QString& id,
                                const QString& location) {
    // Entries "handle,what,id" are kept in string order by inserting at lower_bound; the same
    // handle given twice makes two entries.
    const QString entry = QStringLiteral("%1,%2,%3").arg(handle).arg(what, id);
    WatchedWindows.insert(std::lower_bound(WatchedWindows.begin(), WatchedWindows.end(), entry),
                          entry);
    WriteToLog(location,
               QStringLiteral("h=%1 What=%2").arg(handle).arg(what) +
                   (what == QLatin1String("Explore") ? QString() : QStringLiteral(" ID=") + id));
    // While the controller is waiting after a close, the timer stays off; afterWindowClosed starts
    // it again.
    if (!waitingAfterClose_) timEditRecord.start();
}

void TrackViewController::placeExplorer(qint64 handle) {
    // With UseLastPosition set, or without a mainWindowFrame callback, the explorer keeps the
    // place the server gives it.
    if (ProgramOptions.UseLastPosition || !mainWindowFrame) return;
    const QRect frame = mainWindowFrame();
    // The explorer's left edge goes to the main window's right edge, at the same top.
    serverCall([&] { CATserver().placeWindow(handle, frame.x() + frame.width(), frame.y(), true); },
               QStringLiteral("Problem exploring!"));
}

// --- The search form and the toolbar ------------------------------------------------------

// The first line is "filter=" + a@b=c@d|..., the second the typed text after "_=": the
// explorer opens template c with the filter a + typed + "@" + d + typed. The typed text goes
// in as one quoted value of the server's search grammar, so whatever the user types is only
// ever searched for.
void TrackViewController::TrackViewFormSubmit(const QString& Action, const QString& Target,
                                              const QString& EncType, const QString& Method,
                                              const QStringList& Results) {
    Q_UNUSED(Action);
    Q_UNUSED(Target);
    Q_UNUSED(EncType);
    Q_UNUSED(Method);
    if (Results.size() < 2) return;
    // mid(7) drops "filter=". Example with s = "A@b=C.xsl@D|E" and typed x: first is 1, equals is
    // 3 and second is 9, so a is "A", c is "C.xsl", d is "@D", and the filter becomes A"x"@D"x".
    QString s = Results[0].mid(7);
    const qsizetype first = s.indexOf(u'@');
    const qsizetype equals = s.indexOf(u'=', first + 1);
    const qsizetype second = s.indexOf(u'@', equals + 1);
    // A line missing either '@' or the '=' between them submits nothing.
    if (first < 0 || equals < 0 || second < 0) return;
    const QString a = s.left(first).trimmed();
    const QString c = s.mid(equals + 1, second - equals - 1).trimmed();
    s = s.mid(second);
    // The typed text is the second field of the second line, split at "_=".
    const QString v = SearchValue(GetField(Results[1], QStringLiteral("_="), 2, true));
    const QString d = GetField(s, QStringLiteral("|"), 1, true);
    serverCall([&] { CATserver().explore(c, a + v + d + v); },
               QStringLiteral("Problem exploring!"));
}

void TrackViewController::btnSearchClick() {
    qint64 handle = 0;
    if (!serverCall([&] { handle = CATserver().explore(ProgramOptions.SearchTemplate, {}); },
                    QStringLiteral("Problem exploring search page!")))
        return;
    watchExplorer(handle, QStringLiteral("TrackViewHotSpotClick"));
}

QString TrackViewController::SearchValue(const QString& typed) {
    QString quoted = typed;
    // Inner quotes are doubled, so 12" mix becomes "12"" mix".
    return u'"' + quoted.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// --- The view's menu ----------------------------------------------------------------------

bool TrackViewController::TrackViewKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Returning true tells the caller the key was handled; keys without Ctrl, and Ctrl keys not
    // listed here, are left to the caller.
    if (!modifiers.testFlag(Qt::ControlModifier)) return false;
    switch (key) {
        case Qt::Key_C: mnuCopyClick(); return true;
        case Qt::Key_R: mnuRefreshClick(); return true;
        case Qt::Key_P: mnuTrackViewPrintClick(); return true;
        case Qt::Key_E: mnuEditTrackClick(); return true;
        case Qt::Key_O: emit optionsRequested(); return true;
        default: return false;
    }
}

void TrackViewController::mnuCopyClick() {
    // Without a surface or a selection nothing is copied, and the user is told instead.
    const QString text = surface_ ? surface_->selectedText() : QString();
    if (text.isEmpty())
        ShowSMD(4, 0, kContinue, {}, QStringLiteral("No text has been selected"), {});
    else
        QGuiApplication::clipboard()->setText(text);
}

void TrackViewController::mnuEditTrackClick() {
    const int row = playingRow();
    if (row < 0) return;
    const TPlaylistItem& entry = playlist_.item(row);
    qint64 handle = 0;
    if (serverCall([&] { handle = CATserver().editRecord(QStringLiteral("Track"), entry.TrackID); },
                   QStringLiteral("Error opening edit window!")))
        watch(handle, QStringLiteral("Track"), entry.TrackIDstr,
              QStringLiteral("frmMain.mnuEditTrackClick"));
}

void TrackViewController::mnuTrackViewPrintClick() {
    if (!surface_) return;
    // countPages answers later, so surface_ is checked again inside the callback.
    surface_->countPages([this](int pages) {
        const std::optional<PrintChoice> choice =
            askPrintRange ? askPrintRange(std::max(pages, 1)) : std::nullopt;
        if (!choice || !surface_) return;
        if (choice->allPages)
            surface_->printPages(1, 9999);
        else
            surface_->printPages(choice->from, choice->to);
    });
}

// --- Ratings ------------------------------------------------------------------------------

void TrackViewController::BuildRatingMenu() {
    // Cleared first, so the menu is empty if the ratings cannot be opened; ratingMenuChanged is
    // emitted either way.
    ratingItems_.clear();
    std::unique_ptr<Recordset> ratings;
    if (OpenPersonalRatings(CATdatabase, ratings)) {
        for (; !ratings->eof(); ratings->moveNext()) {
            RatingMenuItem item;
            item.id = int(ratings->asInteger(QStringLiteral("PersonalRatingID")));
            item.caption = ratings->asText(QStringLiteral("PersonalRating"));
            // Only a non-null picture is read, and it is decoded as GIF; data that does not decode
            // leaves a null image.
            if (!ratings->value(QStringLiteral("RatingImage")).isNull()) {
                QBuffer picture;
                ReadBlobToStream(picture, *ratings, QStringLiteral("RatingImage"));
                item.picture = QImage::fromData(picture.data(), "GIF");
            }
            ratingItems_.append(item);
        }
    }
    emit ratingMenuChanged();
}

void TrackViewController::RatingPopupMenuPopup() {
    // Reads the stored rating of the record named by the last rating link, so the menu can mark
    // it.
    CurrentRatingID = RatingTarget == 0 ? GetTrackRating(CATdatabase, RatingTrackID)
                                        : GetAlbumRating(CATdatabase, RatingAlbumID);
}

void TrackViewController::RatingPopupClick(int ratingID) {
    const bool track = RatingTarget == 0;
    const bool written = track ? SetTrackRating(CATdatabase, RatingTrackID, ratingID)
                               : SetAlbumRating(CATdatabase, RatingAlbumID, ratingID);
    if (!written) {
        ShowSMD(3, 0, QStringLiteral("OK"), {},
                track ? QStringLiteral("Error updating track rating")
                      : QStringLiteral("Error updating album rating"),
                {});
        return;
    }
    // The refresh comes through timRefresh two seconds later, not at once.
    timRefresh.start();
}

// --- The watch over the collection application's windows -----------------------------------

// One closed window per tick. After it, the player waits without freezing the window until
// the collection application has saved, then reads the playing track again and refreshes.
void TrackViewController::timEditRecordTimer() {
    // An empty list stops the polling; watch starts it again.
    if (WatchedWindows.isEmpty()) {
        timEditRecord.stop();
        WriteToLog(kWatchLocation, QStringLiteral("No more windows open"));
        return;
    }
    for (qsizetype i = 0; i < WatchedWindows.size(); ++i) {
        const QString entry = WatchedWindows[i];
        bool open = false;
        try {
            // Field 1 of the entry is the window handle.
            open = CATserver().windowExists(
                GetField(entry, QStringLiteral(","), 1, true).toLongLong());
        } catch (const platform::DataServerError& error) {
            // The server has gone, and its windows with it.
            WriteToLog(kWatchLocation, QString::fromUtf8(error.what()));
            // Every watched window is dropped and the polling stops.
            WatchedWindows.clear();
            timEditRecord.stop();
            return;
        }
        if (open) continue;
        WriteToLog(kWatchLocation, QStringLiteral("h=%1 What=%2 ID=%3")
                                       .arg(GetField(entry, QStringLiteral(","), 1, true),
                                            GetField(entry, QStringLiteral(","), 2, true),
                                            GetField(entry, QStringLiteral(","), 3, true)));
        // Only the first closed window is handled per tick; any others are found once
        // afterWindowClosed restarts the timer.
        WatchedWindows.removeAt(i);
        timEditRecord.stop();
        waitingAfterClose_ = true;
        // The wait runs on a single-shot timer, so the window keeps responding meanwhile.
        QTimer::singleShot(kSaveWaitMs, this, &TrackViewController::afterWindowClosed);
        return;
    }
}

void TrackViewController::afterWindowClosed() {
    waitingAfterClose_ = false;
    // Restarted before the row check, so the remaining windows are still watched when nothing is
    // playing.
    timEditRecord.start();
    const int row = playingRow();
    if (row < 0) return;
    TPlaylistItem entry = playlist_.item(row);
    // ReadTrack fills a copy of the entry; replaceItem then keeps the row's time and TotalSeconds
    // in step before the page is generated again.
    ReadTrack(entry.TrackID, entry);
    playlist_.replaceItem(row, entry);
    mnuRefreshClick();
}
