// The track view on the real data server, a collection with rated tracks and pictures, and
// the web view offscreen.
#include "app/track_templates.h"
#include "app/track_view_controller.h"
#include "app/track_view_widget.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/catraxx_queries.h"
#include "data/data_module.h"
#include "options/program_options.h"
#include "tests/app/player_fixture.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

// Only bounds a hang; no test depends on how fast anything is.
constexpr int kWaitMs = 30000;

// Opening for ReadWrite creates the file if it is missing. Setting its modification time lets
// tests give template files chosen ages.
void touch(const QString& fileName, const QDateTime& time) {
    QFile file(fileName);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Polls every 20 ms while letting Qt process events, until the condition holds or kWaitMs passes.
// It returns one final evaluation of the condition, so callers can assert on the result.
template <typename Condition>
bool waitFor(Condition condition) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!condition() && !deadline.hasExpired()) QTest::qWait(20);
    return condition();
}

// The method calls that reach the data server on the test's bus, as dbus-monitor sees them.
class ServerCalls {
public:
    // Watches only method calls on the data server's interface on the session bus. It waits for
    // the monitor's first output and keeps it in the buffer, so calls made after construction are
    // not missed.
    ServerCalls() {
        monitor_.start(QStringLiteral("dbus-monitor"),
                       {QStringLiteral("--session"),
                        QStringLiteral("type='method_call',interface='CATraxx.Dataserver'")});
        // The monitor says hello once it watches the bus.
        waitFor([this] { return monitor_.waitForReadyRead(50) || !buffer_.isEmpty(); });
        buffer_ += monitor_.readAllStandardOutput();
    }
    // The monitor is killed and reaped so that no dbus-monitor outlives the test.
    ~ServerCalls() {
        monitor_.kill();
        monitor_.waitForFinished();
    }
    // The string and number arguments of every call of member so far.
    QList<QStringList> calls(const QString& member) {
        // New output is appended to the buffer and the whole buffer is parsed again on every call.
        // Earlier calls are therefore always counted, and the same call is never split across
        // reads.
        buffer_ += monitor_.readAllStandardOutput();
        QList<QStringList> found;
        QStringList* current = nullptr;
        for (const QString& line : QString::fromUtf8(buffer_).split(u'\n')) {
            // A "method call" line opens a record only when it names the wanted member. The
            // argument lines that follow fill that record until the next call starts.
            if (line.startsWith(QStringLiteral("method call"))) {
                current = nullptr;
                if (line.endsWith(QStringLiteral("member=") + member))
                    current = &found.emplace_back();
            } else if (current && !line.trimmed().isEmpty()) {
                // dbus-monitor writes each argument as its type followed by the value. Dropping
                // the type word and any surrounding quotes turns a line such as `string
                // "ArtistPersonID=1"` into ArtistPersonID=1.
                QString value = line.trimmed().section(u' ', 1);
                if (value.startsWith(u'"')) value = value.mid(1).chopped(1);
                current->append(value);
            }
        }
        return found;
    }
    // Returns whatever was found even after a timeout, so the caller's size assertion reports the
    // shortfall.
    QList<QStringList> waitForCalls(const QString& member, int count = 1) {
        waitFor([&] { return calls(member).size() >= count; });
        return calls(member);
    }

private:
    QProcess monitor_;
    QByteArray buffer_;
};

// Receives the folders the desktop is asked to open.
class OpenedFolders : public QObject {
    Q_OBJECT

public:
    // While this object lives, file URLs passed to QDesktopServices reach open instead of the
    // desktop. A test can therefore see which folders would be opened without any window
    // appearing.
    OpenedFolders() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Removing the handler on destruction restores the normal behaviour for later cases and tests.
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Adds a TrackViewController and a shown TrackViewWidget to the player fixture, with helpers that
// run JavaScript in the page and click its elements.
class TrackView : public PlayerFixture {
protected:
    // The widget is sized and shown so its pages are laid out and clickable. The main window frame
    // is fixed at x 100, y 50, width 700, so windows placed beside it go to x = 100 + 700 = 800.
    // Connecting showTrackView makes playing a track show its page.
    void startView() {
        start({tone(440), tone(660)});
        SetUpTrackViewFiles();
        view = std::make_unique<TrackViewWidget>(control);
        view->resize(900, 520);
        view->show();
        control.mainWindowFrame = [] { return QRect(100, 50, 700, 600); };
        connect(&player, &PlayerController::showTrackView, &control,
                &TrackViewController::ShowTrackView);
        control.BuildRatingMenu();
    }

    // Lets the fixture and test bodies call connect without qualifying it.
    static void connect(auto&&... arguments) { QObject::connect(arguments...); }

    // Shows a page and waits until the view has loaded it.
    template <typename Show>
    void showAndWait(Show show) {
        // The spy is created before show runs, so a load that finishes during show is still
        // counted. The first signal argument tells whether the load succeeded.
        QSignalSpy loaded(view.get(), &TrackViewWidget::pageLoaded);
        show();
        ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); })) << "no page";
        ASSERT_TRUE(loaded.last().at(0).toBool());
    }

    // Runs the code in the application world, waits for its callback, and returns the result. The
    // result stays an invalid QVariant if no answer arrives before the deadline.
    QVariant script(const QString& code) {
        QVariant result;
        bool done = false;
        view->page()->runJavaScript(code, QWebEngineScript::ApplicationWorld,
                                    [&](const QVariant& value) {
                                        result = value;
                                        done = true;
                                    });
        waitFor([&] { return done; });
        return result;
    }

    QString pageText() { return script(QStringLiteral("document.body.innerText")).toString(); }

    QString pageHtml() {
        return script(QStringLiteral("document.documentElement.outerHTML")).toString();
    }

    // Clicks the first element the CSS selector finds, as the user does with the mouse.
    void click(const QString& selector) {
        // The element is scrolled into view, and its centre is returned in viewport coordinates.
        // An empty list is returned when the selector matches nothing.
        const QVariantList box =
            script(QStringLiteral("(() => { const e = document.querySelector('%1'); if (!e) "
                                  "return []; e.scrollIntoView(); const r = "
                                  "e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + "
                                  "r.height / 2]; })()")
                       .arg(selector))
                .toList();
        ASSERT_EQ(box.size(), 2) << "nothing to click: " << selector.toStdString();
        const QPoint point(int(box[0].toDouble()), int(box[1].toDouble()));
        // The mouse events are sent to the view's focus proxy, the widget that receives its input.
        QWidget* surface = view->focusProxy();
        ASSERT_NE(surface, nullptr);
        // The pointer is moved before clicking, so the page sees it over the element, as with a
        // real mouse.
        QTest::mouseMove(surface, point);
        QTest::mouseClick(surface, Qt::LeftButton, {}, point);
    }

    QStringList bodies() const {
        QStringList texts;
        for (const MessageText& message : messages.shown) texts.append(message.body);
        return texts;
    }

    TrackViewController control{playlist, player};
    // Created by startView. Holding it in a unique_ptr lets a test swap in a subclass.
    std::unique_ptr<TrackViewWidget> view;
};

}  // namespace

// Rating 2 is stored before the track plays, so its page shows the rating 2 image from the start.
TEST_F(TrackView, TrackRatingLinkOpensTheMenuAndTheChosenRatingShowsOnThePage) {
    startView();
    fixture::query(collection.database, "UPDATE Track SET PersonalRatingID = 2 WHERE TrackID = ?",
                   {collection.trackIDs[0]});
    showAndWait([&] { player.PlayTheTrack(0); });
    EXPECT_TRUE(pageHtml().contains(QStringLiteral("CATraxxRating2.gif")));

    // A link whose third field is no number does nothing.
    control.TrackViewHotSpotClick(QStringLiteral("QOR:SETRATING:Track,2,one"));
    EXPECT_FALSE(view->ratingMenu()->isVisible());

    // A track link sets RatingTarget to 0, while an album link sets it to 1. The menu checks only
    // the current rating, and every item has an icon.
    click(QStringLiteral("a[href^=\"QOR:SETRATING:Track\"]"));
    ASSERT_TRUE(waitFor([&] { return view->ratingMenu()->isVisible(); }));
    EXPECT_EQ(control.RatingTarget, 0);
    EXPECT_EQ(control.RatingTrackID, collection.trackIDs[0]);
    QList<int> checked;
    QAction* excellent = nullptr;
    for (QAction* item : view->ratingMenu()->actions()) {
        if (item->isChecked()) checked.append(item->data().toInt());
        if (item->text() == QLatin1String("Excellent")) excellent = item;
        EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
    }
    EXPECT_EQ(checked, QList<int>{2});
    ASSERT_NE(excellent, nullptr);

    // The spy is created before the rating is chosen, so the reload it causes is caught. Choosing
    // Excellent stores rating 3, starts timRefresh, and the page comes back with the rating 3
    // image.
    QSignalSpy loaded(view.get(), &TrackViewWidget::pageLoaded);
    excellent->trigger();
    EXPECT_EQ(GetTrackRating(CATdatabase, collection.trackIDs[0]), 3);
    EXPECT_TRUE(control.timRefresh.isActive());
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); }));
    EXPECT_TRUE(pageHtml().contains(QStringLiteral("CATraxxRating3.gif")));
}

TEST_F(TrackView, AlbumRatingLinkMarksTheAlbumsRating) {
    startView();
    // The album's current rating is 2 here, and it is read into CurrentRatingID when the album
    // link is clicked.
    showAndWait([&] { control.ShowTrackView(QString::number(fixture::Opening)); });
    click(QStringLiteral("a[href^=\"QOR:SETRATING:Album\"]"));
    ASSERT_TRUE(waitFor([&] { return view->ratingMenu()->isVisible(); }));
    EXPECT_EQ(control.RatingTarget, 1);
    EXPECT_EQ(control.RatingAlbumID, int(fixture::FirstAlbum));
    EXPECT_EQ(control.CurrentRatingID, 2);
}

// The album editor opened from the page; once it closes the player waits for the save
// without freezing, reads the playing track again and shows its page anew.
TEST_F(TrackView, ClosingTheAlbumEditorReadsThePlayingTrackAgain) {
    startView();
    showAndWait([&] { player.PlayTheTrack(0); });
    ASSERT_EQ(player.CurrentIndex, 0);
    click(QStringLiteral("a[href^=\"CMD:EDIT:Album\"]"));
    // A watched entry reads "handle,kind,record id". The handle is used to ask the server whether
    // the window exists and, later, to close it.
    ASSERT_TRUE(waitFor([&] { return !control.WatchedWindows.isEmpty(); }));
    const QString entry = control.WatchedWindows.first();
    EXPECT_TRUE(entry.endsWith(QStringLiteral(",Album,%1").arg(collection.albumID)))
        << entry.toStdString();
    const qint64 handle = entry.section(u',', 0, 0).toLongLong();
    EXPECT_TRUE(CATserver().windowExists(handle));
    EXPECT_TRUE(control.timEditRecord.isActive());

    // The title is changed while the editor is open, so only reading the track again can bring it
    // into the playlist and onto the page.
    fixture::query(collection.database, "UPDATE Track SET Title = 'Edited tone' WHERE TrackID = ?",
                   {collection.trackIDs[0]});
    QSignalSpy loaded(view.get(), &TrackViewWidget::pageLoaded);
    // The clock counts 100 ms timeouts delivered between closing the editor and the reload. More
    // than ten means the event loop kept running for over a second of that wait.
    int ticks = 0;
    QTimer clock;
    connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(100);
    CATserver().closeWindow(handle);
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); }));
    EXPECT_GT(ticks, 10) << "the window did not react while the player waited";
    EXPECT_EQ(playlist.item(0).TrackTitle, "Edited tone");
    EXPECT_TRUE(pageText().contains(QStringLiteral("Edited tone")));
    EXPECT_TRUE(control.WatchedWindows.isEmpty());
}

TEST_F(TrackView, TemplateLinkOpensAnExplorerRightOfThePlayerUnlessItKeepsItsPlace) {
    // The view is built once and then reused for the second pass.
    for (const bool useLastPosition : {false, true}) {
        SCOPED_TRACE(useLastPosition ? "UseLastPosition" : "placed");
        if (!view) startView();
        ProgramOptions.UseLastPosition = useLastPosition;
        showAndWait([&] { control.ShowTrackView(QString::number(fixture::Blue)); });
        // The monitor starts before the click, so the Explore call is captured.
        ServerCalls calls;
        click(QStringLiteral("a[href^=\"QORartistPersonList.xsl\"]"));
        const QList<QStringList> explored = calls.waitForCalls(QStringLiteral("Explore"));
        ASSERT_EQ(explored.size(), 1);
        EXPECT_EQ(explored[0], (QStringList{"QORartistPersonList.xsl", "ArtistPersonID=1"}));
        ASSERT_TRUE(waitFor([&] { return !control.WatchedWindows.isEmpty(); }));
        // An explorer window is watched with record id 0. Closing it and clearing the list makes
        // the second pass read its own entry.
        EXPECT_TRUE(control.WatchedWindows.last().endsWith(QStringLiteral(",Explore,0")));
        const QString handle = control.WatchedWindows.last().section(u',', 0, 0);
        const QList<QStringList> placed = calls.calls(QStringLiteral("PlaceWindow"));
        // Without UseLastPosition, the window is placed at x 800, the main frame's right edge, and
        // y 50, its top. With UseLastPosition, PlaceWindow is never called.
        if (useLastPosition)
            EXPECT_TRUE(placed.isEmpty());
        else
            EXPECT_EQ(placed, (QList<QStringList>{{handle, "800", "50", "true"}}));
        CATserver().closeWindow(handle.toLongLong());
        control.WatchedWindows.clear();
    }
}

// A folder link opens only a folder that exists; a file, even a program, opens nothing.
TEST_F(TrackView, FolderLinksOpenOnlyFoldersThatExist) {
    startView();
    // The first case percent-encodes everything except "/", and the link still has to find the
    // folder whose name holds "é". The script and the desktop entry are files, so they must open
    // nothing.
    const QString folder = testenv::path(QStringLiteral("Café folder"));
    QDir().mkpath(folder);
    const QString program = testenv::writeFile(QStringLiteral("run.sh"), "#!/bin/sh\ntouch ran\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    const QString entry =
        testenv::writeFile(QStringLiteral("app.desktop"), "[Desktop Entry]\nExec=touch ran\n");
    const struct {
        QString link;
        QString opened;  // empty: nothing opens and the problem is shown
        QString problem;
    } cases[] = {
        {QStringLiteral("CMD:GOTOFOLDER:") +
             QString::fromLatin1(QUrl::toPercentEncoding(folder, "/")),
         folder,
         {}},
        {QStringLiteral("CMD:GOTOFOLDER:") + program, {}, QStringLiteral("is not a folder")},
        {QStringLiteral("CMD:GOTOFOLDER:") + entry, {}, QStringLiteral("is not a folder")},
        {QStringLiteral("CMD:GOTOFOLDER:") + folder + QStringLiteral("/gone"),
         {},
         QStringLiteral("Path not found")},
        {QStringLiteral("CMD:GOTOFOLDER:Music"), {}, QStringLiteral("is not a full folder path")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // A fresh handler for each case means urls holds only what this case opened.
        OpenedFolders opened;
        messages.shown.clear();
        control.TrackViewHotSpotClick(c.link);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opened.urls.isEmpty());
            ASSERT_EQ(messages.shown.size(), 1);
            EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("Problem opening folder!")));
            EXPECT_TRUE(messages.shown[0].body.contains(c.problem))
                << messages.shown[0].body.toStdString();
        } else {
            EXPECT_TRUE(messages.shown.isEmpty());
            EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(c.opened)});
        }
    }
}

// The two escapes of the UTF-8 form of a letter are that one letter, in the status bar and in
// what the link does.
TEST_F(TrackView, EscapesOfOneLetterActOnThatLetter) {
    startView();
    QSignalSpy status(&control, &TrackViewController::statusText);
    // The status text shows the decoded link, where %C3%A9 becomes é and %20 becomes a space.
    // Uncovering the link sends an empty string.
    control.TrackViewHotSpotCovered(QStringLiteral("CMD:GOTOFOLDER:/m/Caf%C3%A9%20Noir"));
    control.TrackViewHotSpotCovered({});
    ASSERT_EQ(status.size(), 2);
    EXPECT_EQ(status[0].at(0).toString(), QStringLiteral("CMD:GOTOFOLDER:/m/Café Noir"));
    EXPECT_EQ(status[1].at(0).toString(), QString());

    const QString folder = testenv::path(QStringLiteral("é"));
    QDir().mkpath(folder);
    OpenedFolders opened;
    control.TrackViewHotSpotClick(QStringLiteral("CMD:GOTOFOLDER:") + testenv::root() +
                                  QStringLiteral("/%C3%A9"));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

// The search form's submit reaches Explore with the template and the filter of the form's
// two first lines; the typed text stays text.
TEST_F(TrackView, SearchFormOpensTheExplorerWithTheTypedText) {
    startView();
    showAndWait([&] { control.ShowIdleView(); });
    ServerCalls calls;
    // The typed value holds a single quote, SQL-like text, an escaped double quote and é, which
    // together test how the text is quoted.
    script(QStringLiteral("document.querySelector('input[name=text_]').value = %1")
               .arg(QStringLiteral("\"x' OR 1=1 -- \\\"\\u00e9\"")));
    click(QStringLiteral("input[type=submit]"));
    const QList<QStringList> explored = calls.waitForCalls(QStringLiteral("Explore"));
    ASSERT_EQ(explored.size(), 1);
    // The typed text arrives as one quoted value of the server's search grammar, its double
    // quote written twice.
    const QString value = QStringLiteral("\"x' OR 1=1 -- \"\"é\"");
    // The filter repeats the condition for the form's two first lines and joins them with "@OR".
    EXPECT_EQ(explored[0], (QStringList{"SearchResult.xsl",
                                        "Any CONTAINS" + value + "@OR Any CONTAINS" + value}));
    EXPECT_TRUE(control.WatchedWindows.isEmpty()) << "a search window is not watched";
}

TEST_F(TrackView, TemplateCheckKeepsNewerAsksAboutOlderAndCopiesMissing) {
    const QString source = testenv::path(QStringLiteral("shipped/"));
    const QString target = testenv::path(QStringLiteral("templates/"));
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        // A target age of 10 marks a newer target, 0 the same age, and −10 an older one. Answers
        // go to the replace question, where 0 replaces the file and 1 keeps it.
        int targetAgeMinutes;  // relative to the source; 1000: no target
        QList<int> answers;
        bool asked;
        bool replaced;
    } cases[] = {
        {"newer.xsl", 10, {}, false, false},     {"same.xsl", 0, {}, false, false},
        {"older-yes.xsl", -10, {0}, true, true}, {"older-no.xsl", -10, {1}, true, false},
        {"missing.xsl", 1000, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // The source is dated an hour back, so a target ten minutes newer is still in the past.
        touch(testenv::writeFile(source + name, "shipped"), now.addSecs(-3600));
        if (c.targetAgeMinutes != 1000)
            touch(testenv::writeFile(target + name, "user's"),
                  now.addSecs(-3600 + c.targetAgeMinutes * 60));
        messages.shown.clear();
        messages.answerNext(c.answers);
        CheckTemplate(target, source, name);
        ASSERT_EQ(messages.shown.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("will replace")));
            EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("Is this what you want?")));
        }
        EXPECT_EQ(testenv::readFile(target + name), c.replaced ? "shipped" : "user's");
    }
    // When the source file does not exist, one message is shown and nothing is created in the
    // target.
    messages.shown.clear();
    CheckTemplate(target, source, QStringLiteral("gone.xsl"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("gone.xsl does not exist in")));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("gone.xsl")));
}

// The view as it is, noting the pages it is asked to print.
class PrintingView : public TrackViewWidget {
public:
    using TrackViewWidget::TrackViewWidget;
    // Records the range it was asked for, then prints as usual.
    void printPages(int from, int to) override {
        asked = {from, to};
        TrackViewWidget::printPages(from, to);
    }
    QPair<int, int> asked;
};

// Printing all pages sends pages 1 to 9999; the printer gets every page the view needs.
TEST_F(TrackView, PrintingAllPagesSendsOneTo9999) {
    startView();
    view.reset();
    // The raw pointer is kept to read asked. The widget itself is owned by view.
    auto* printing = new PrintingView(control);
    view.reset(printing);
    view->resize(900, 520);
    view->show();
    // 4000 W characters with a space after every 40 give a title that wraps over many lines and
    // fills more than one page.
    fixture::query(
        collection.database, "UPDATE Track SET Title = ? WHERE TrackID = ?",
        {QString(4000, u'W')
             .replace(QRegularExpression(QStringLiteral("(W{40})")), QStringLiteral("\\1 ")),
         fixture::Opening});
    showAndWait([&] { control.ShowTrackView(QString::number(fixture::Opening)); });
    const struct {
        std::optional<PrintChoice> choice;
        QPair<int, int> asked;
        bool printed;
    } cases[] = {
        {std::nullopt, {0, 0}, false},
        {PrintChoice{}, {1, 9999}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.second);
        int offered = 0;
        control.askPrintRange = [&](int pages) {
            offered = pages;
            return c.choice;
        };
        const QString pdf = testenv::path(QStringLiteral("track%1.pdf").arg(c.asked.second));
        view->printer().setOutputFormat(QPrinter::PdfFormat);
        view->printer().setOutputFileName(pdf);
        // asked is reset so that a range recorded by the previous case cannot satisfy this one.
        printing->asked = {};
        QSignalSpy printed(view.get(), &TrackViewWidget::printed);
        control.mnuTrackViewPrintClick();
        ASSERT_TRUE(waitFor([&] { return offered > 0; }));
        EXPECT_GT(offered, 1) << "the long title fills more than one page";
        EXPECT_EQ(printing->asked, c.asked);
        if (!c.printed) continue;
        ASSERT_TRUE(waitFor([&] { return !printed.isEmpty(); }));
        EXPECT_TRUE(printed[0].at(0).toBool());
        // Counting page objects in the PDF shows that the printer received exactly the number of
        // pages the dialog offered.
        const int pages = int(testenv::readFile(pdf).count("/Type /Page\n"));
        EXPECT_EQ(pages, offered);
    }
}

TEST_F(TrackView, CopyTakesTheSelectedText) {
    startView();
    showAndWait([&] { control.ShowTrackView(QString::number(fixture::Opening)); });
    // Without a selection, copy only shows a message. After the heading is selected through
    // JavaScript, copy puts its text on the clipboard.
    control.mnuCopyClick();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("No text has been selected")));

    script(QStringLiteral("getSelection().selectAllChildren(document.querySelector('h1'))"));
    ASSERT_TRUE(waitFor([&] { return view->hasSelection(); }));
    control.mnuCopyClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Opening")));
}

// Text of the collection stays text, and the view reaches no network.
TEST_F(TrackView, PagesShowTagsAsTextAndLoadNothingRemote) {
    startView();
    // A local server stands in for a remote host and records any connection made to it.
    QTcpServer remote;
    ASSERT_TRUE(remote.listen(QHostAddress::LocalHost));
    const QString title = QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\"><b>Bold</b>")
                              .arg(remote.serverPort());
    fixture::query(collection.database, "UPDATE Track SET Title = ? WHERE TrackID = ?",
                   {title, fixture::Opening});
    showAndWait([&] { control.ShowTrackView(QString::number(fixture::Opening)); });
    // textContent equals the raw markup and the heading has no child elements, so the tags were
    // inserted as text.
    EXPECT_EQ(script(QStringLiteral("document.querySelector('h1').textContent")).toString(), title);
    EXPECT_EQ(script(QStringLiteral("document.querySelectorAll('h1 *').length")).toInt(), 0);

    const QString page = testenv::writeFile(
        QStringLiteral("remote.html"),
        QStringLiteral("<html><body><img src=\"http://127.0.0.1:%1/a.png\">"
                       "<link rel=stylesheet href=\"http://127.0.0.1:%1/a.css\">"
                       "<a id=away href=\"http://127.0.0.1:%1/\">away</a></body></html>")
            .arg(remote.serverPort())
            .toUtf8());
    showAndWait([&] { view->loadPage(page, CATinformation.TemplateFolder); });
    // The page loaded from a file has an image, a stylesheet and a link, all pointing at the
    // server. After the click and a short wait, the server must have seen no connection.
    click(QStringLiteral("#away"));
    QTest::qWait(500);
    EXPECT_FALSE(remote.hasPendingConnections());
    EXPECT_FALSE(remote.waitForNewConnection(0));
}

#include "track_view_test.moc"
