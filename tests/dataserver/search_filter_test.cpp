// The search filters of the pages: what they find in a fixture collection, that typed text
// is only ever searched for, and that the server refuses what is not a search.
#include "data/database.h"
#include "dataserver/explorer_window.h"
#include "dataserver/records_xml.h"
#include "platform/dataserver_client.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include <QDir>
#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

namespace {

// Reads the file through fixture::query rather than db; the tests use it to show no filter deleted
// any rows.
int trackCount(const QString& file) {
    return fixture::query(file, QStringLiteral("SELECT COUNT(*) FROM Track")).toInt();
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = fixture::makeCollection(testenv::path(QStringLiteral("Collection.db")));
        // A title full of the characters LIKE would read as wildcards.
        fixture::query(file, QStringLiteral("UPDATE Track SET Title = '50% off_line' "
                                            "WHERE TrackID = 6"));
        // db is opened only after the retitling, so queries through it see the new title of track
        // 6.
        db.open(file);
    }

    // The titles of the tracks the filter finds, in the page's order.
    QStringList found(const QString& filter) {
        RecordsXml records(db, {});
        QDomDocument document;
        EXPECT_TRUE(document.setContent(records.build(filter)));
        const QDomElement search = document.documentElement().firstChildElement("Search");
        EXPECT_FALSE(search.isNull()) << filter.toStdString();
        QStringList titles;
        for (QDomElement track = search.firstChildElement("Track"); !track.isNull();
             track = track.nextSiblingElement("Track"))
            titles.append(track.firstChildElement("Title").text());
        EXPECT_EQ(search.attribute("Count").toInt(), titles.size());
        return titles;
    }

    QString file;
    Database db;
};

// The same text is also a stored title in the fixture, so searching for it must find exactly that
// track.
const QString kInjection = QStringLiteral("'); DROP TABLE Track; --");

}  // namespace

// "title is "BLUE"" finding Blue shows that field names and values compare regardless of case.
// LIKE takes * and ? as wildcards. In the AND/OR case, Genre Rock AND Artist Bob gives Opening,
// and OR Title Blue adds Blue, so AND binds first. "Any" also covers genre, and "GenreID=2" is the
// record-number form.
TEST_F(SearchTest, TermsMatchTheirFieldsJoinedWithAndBeforeOr) {
    const struct {
        const char* filter;
        QStringList titles;
    } cases[] = {
        {R"(Title CONTAINS "o")",
         {kInjection, "50% off_line", "Opening", "Producer's Cut", "Rock'n'Roll"}},
        {R"(title is "BLUE")", {"Blue"}},
        {R"(Title STARTS "rock")", {"Rock'n'Roll"}},
        {R"(Title LIKE "*'n'*")", {"Rock'n'Roll"}},
        {R"(Title LIKE "?lue")", {"Blue"}},
        // Album artists count: "Unlinked" has none of its own.
        {R"(Artist IS "Dave")", {kInjection, "50% off_line", "Producer's Cut"}},
        {R"(Album CONTAINS "second" OR Genre IS "rock")", {"Blue", "Opening", "Rock'n'Roll"}},
        {R"(Genre IS "Rock" AND Artist IS "Bob" OR Title IS "Blue")", {"Blue", "Opening"}},
        {R"(Any CONTAINS "jazz")", {"Blue"}},
        {"GenreID=2", {"Blue"}},
        {R"(Title CONTAINS "nothing like it")", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(QString::fromUtf8(c.filter)), c.titles) << c.filter;
}

// Each typed string is searched through both Any and Title. "%" and "_" match only the title that
// really holds them, and backslash matches nothing.
TEST_F(SearchTest, TypedTextIsSearchedForLiterallyAndChangesNothing) {
    const struct {
        QString typed;
        QStringList titles;
    } cases[] = {
        {"x' OR 1=1 --", {}},         {"%", {"50% off_line"}},    {"_", {"50% off_line"}},
        {"\"; DROP TABLE Track", {}}, {kInjection, {kInjection}}, {"\\", {}},
    };
    for (const auto& c : cases) {
        QString quoted = c.typed;
        // Wraps the text in double quotes and doubles inner ones: "; DROP TABLE Track becomes """;
        // DROP TABLE Track".
        quoted = u'"' + quoted.replace(u'"', QStringLiteral("\"\"")) + u'"';
        // As the search form leaves it: the "@" where the template name stood.
        const QString filter = "Any CONTAINS" + quoted + "@OR Title CONTAINS" + quoted;
        EXPECT_EQ(found(filter), c.titles) << c.typed.toStdString();
    }
    EXPECT_EQ(trackCount(file), 6);
}

// Each filter must throw a runtime_error whose message contains the given reason; a filter that is
// accepted is reported with ADD_FAILURE.
TEST_F(SearchTest, FiltersOutsideTheGrammarAreRefusedWithTheReason) {
    const struct {
        const char* filter;
        const char* reason;
    } cases[] = {
        {R"(Title CONTAINS blue)", "must be followed by a value in double quotes"},
        {R"(Title CONTAINS "blue)", "closing double quote"},
        {R"(Title CONTAINS "a" Title IS "b")", "AND or OR"},
        {R"(Rating IS "Good")", "is no field"},
        {R"(Title EQUALS "Blue")", "must be followed by CONTAINS"},
        {R"(Title IS "x"; DROP TABLE Track)", "is not expected here"},
        {R"(Title IS "x" OR)", "is no field"},
        {"GenreID=Rock", "needs a record number"},
    };
    RecordsXml records(db, {});
    for (const auto& c : cases) {
        try {
            records.build(QString::fromUtf8(c.filter));
            ADD_FAILURE() << c.filter << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(c.reason))
                << c.filter << ": " << error.what();
        }
    }
    EXPECT_EQ(trackCount(file), 6);
}

// The server's own templates make the explorer's pages from a search and a track, over the
// bus, with an empty template folder.
TEST(SearchServer, ShippedTemplatesShowSearchesAndTracks) {
    PrivateDBus bus;
    const QString collection = fixture::makeCollection(testenv::path("Collection.db"));
    const QString templates = testenv::path("templates");
    const QString temp = testenv::path("temp");
    QDir().mkpath(templates);
    QDir().mkpath(temp);
    DataServerProcess server(QStringLiteral(QOR_DATASERVER_PATH),
                             {"--database", collection, "--templates", templates});
    platform::DataServerClient client;
    client.setTempFolder(temp);
    // Generates a page into temp/page.html through the client and reads it back; every call
    // overwrites the same file.
    const auto page = [&](const QString& xslTemplate, const QString& filter) {
        const QString fileName = temp + "/page.html";
        client.generateHTML(xslTemplate, filter, false, fileName);
        return QString::fromUtf8(testenv::readFile(fileName));
    };

    // Searching for the injection text through both terms finds exactly one track, number 5, and
    // links to its page.
    const QString result =
        page("SearchResult.xsl", R"(Any CONTAINS "'); DROP"@OR Any CONTAINS "'); DROP")");
    EXPECT_TRUE(result.contains("One track found.")) << result.toStdString();
    EXPECT_TRUE(result.contains("Track.xsl?TrackID=5"));
    EXPECT_TRUE(page("SearchResult.xsl", "GenreID=1").contains("2 tracks found."));

    // The track page carries its heading, links to its album and artist list, an edit command for
    // the album, and a search for its genre.
    const QString track = page("Track.xsl", "TrackID=1");
    for (const char* part :
         {"<h1>Opening</h1>", "Album.xsl?AlbumID=1", "QORartistPersonList.xsl?ArtistPersonID=2",
          "CMD:EDIT:Album,1", "SearchResult.xsl?GenreID=1"})
        EXPECT_TRUE(track.contains(part)) << part;
    EXPECT_TRUE(page("Album.xsl", "AlbumID=1").contains("Rock'n'Roll"));

    // The server refuses the filter, and the client throws DataServerError carrying "is not
    // understood".
    try {
        page("SearchResult.xsl", R"(Title IS "x" OR 1=1)");
        ADD_FAILURE() << "the filter was taken";
    } catch (const platform::DataServerError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("is not understood"));
    }
    EXPECT_EQ(trackCount(collection), 6);
}

// The explorer is named after its page; the links of the page reach the server as the page
// wrote them: a template's name with its filter, or a command.
TEST(SearchResultPage, LinksReachTheServerAsWritten) {
    const QString page =
        testenv::writeFile("temp/page.html",
                           R"(<html><head><title>Search results</title></head><body>
            <a href="Track.xsl?TrackID=6">Low Tide</a>
            <a href="SearchResult.xsl?GenreID=1">Folk</a> <a href="CMD:EDIT:Track,6">Edit</a>
            </body></html>)");
    // The window title is taken from the page's <title>.
    ExplorerWindow window("SearchResult.xsl", "GenreID=1", page, {}, -1, {testenv::path("temp")});
    window.show();
    EXPECT_EQ(window.windowTitle(), "CATraxx Explorer - Search results");
    QSignalSpy clicked(&window, &ExplorerWindow::linkClicked);
    auto* browser = window.findChild<QTextBrowser*>();
    browser->setFocus();
    // Each round returns to the start and tabs once per link number to focus the n-th link, then
    // presses Return, so the spy records links 1 to 3 in order.
    for (int link = 1; link <= 3; ++link) {
        browser->moveCursor(QTextCursor::Start);
        for (int tab = 0; tab < link; ++tab) QTest::keyClick(browser, Qt::Key_Tab);
        QTest::keyClick(browser, Qt::Key_Return);
    }
    QStringList links;
    // The first argument of each signal is the href exactly as the page wrote it.
    for (const QList<QVariant>& arguments : std::as_const(clicked))
        links.append(arguments.at(0).toString());
    EXPECT_EQ(links, (QStringList{"Track.xsl?TrackID=6", "SearchResult.xsl?GenreID=1",
                                  "CMD:EDIT:Track,6"}));
}
