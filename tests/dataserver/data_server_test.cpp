// The data server as the player meets it: the real program on the test's own session bus,
// over a fixture collection.
#include "platform/dataserver_client.h"
#include "platform/ini_store.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

// A fixture collection at a path inside the test's folder, its folders made.
QString makeCollectionAt(const QString& relative) {
    // The parent folders are made first, so a relative path into a new folder works.
    const QString fileName = testenv::path(relative);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return fixture::makeCollection(fileName);
}

// Also expected, as an absolute path, in the EXEfile line of the playlist the server writes.
const QString kServer = QStringLiteral(QOR_DATASERVER_PATH);

// Shows the track's title, album, artists, rating and pictures.
const QByteArray kTrackTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/Records">
<html><body>
<h1><xsl:value-of select="Track/Title"/></h1>
<p class="album"><xsl:value-of select="Track/Album/Title"/></p>
<p class="artists"><xsl:value-of select="Track/Artists/@Text"/></p>
<p class="rating"><img src="{Track/Rating/@Image}"/><xsl:value-of select="Track/Rating"/></p>
<p class="file"><xsl:value-of select="Track/AudioFile/@Path"/></p>
<xsl:for-each select="Track/Album/Images/Image"><img class="cover" src="{@File}"/></xsl:for-each>
</body></html>
</xsl:template>
</xsl:stylesheet>
)";

// Waits for what another process does; the test's own time limit ends a wait that lasts.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) QThread::msleep(10);
}

// A file its writer renames into place: complete once it exists.
QString waitForFile(const QString& fileName) {
    waitUntil([&] { return QFileInfo::exists(fileName); });
    return fileName;
}

// Gives the message of a DataServerError, or "(no error)" when the call succeeds. Other exceptions
// pass through to the test.
QString errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::DataServerError& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no error)");
}

// The interfaces of an introspection document by name: each property and method with its
// arguments, one line each, in order.
QMap<QString, QStringList> interfacesOf(const QByteArray& introspection) {
    // The result of setContent is not checked. A document that fails to parse has a null root, so
    // no interfaces are found.
    QDomDocument document;
    document.setContent(introspection);
    QMap<QString, QStringList> interfaces;
    const QDomNodeList elements = document.documentElement().elementsByTagName("interface");
    for (int i = 0; i < elements.size(); ++i) {
        const QDomElement interface = elements.at(i).toElement();
        // operator[] creates the entry, so an interface without children still shows up as a key
        // with no lines.
        QStringList& lines = interfaces[interface.attribute("name")];
        for (QDomElement e = interface.firstChildElement(); !e.isNull();
             e = e.nextSiblingElement()) {
            // Each child element gives one line of tag, name, type and access, with empty fields
            // where an attribute is missing. For example, a read-only string property named
            // Version gives "property Version s read". Because QStringList compares in order, a
            // reordered member counts as a difference.
            lines.append(e.tagName() + u' ' + e.attribute("name") + u' ' + e.attribute("type") +
                         u' ' + e.attribute("access"));
            // Arguments follow their member, indented by two spaces and including their direction.
            for (QDomElement arg = e.firstChildElement("arg"); !arg.isNull();
                 arg = arg.nextSiblingElement("arg"))
                lines.append("  arg " + arg.attribute("name") + u' ' + arg.attribute("type") +
                             u' ' + arg.attribute("direction"));
        }
    }
    return interfaces;
}

class DataServerTest : public ::testing::Test {
protected:
    // The server is not started here. Several tests change the collection or the templates first,
    // then call startServer.
    void SetUp() override {
        collection = makeCollectionAt(QStringLiteral("music/Collection.db"));
        templates = testenv::path(QStringLiteral("templates"));
        temp = testenv::path(QStringLiteral("temp"));
        QDir().mkpath(temp);
        testenv::writeFile(QStringLiteral("templates/track.xsl"), kTrackTemplate);
    }

    // Extra arguments go after --database and --templates. Replacing the pointer destroys the
    // previous process object.
    void startServer(const QStringList& more = {}) {
        server = std::make_unique<DataServerProcess>(
            kServer, QStringList{QStringLiteral("--database"), collection,
                                 QStringLiteral("--templates"), templates} +
                         more);
    }

    // Errors from generateHTML pass out as exceptions, so errorOf can wrap a call to page.
    QString page(const QString& filter, const QString& name = QStringLiteral("page.html")) {
        const QString fileName = temp + u'/' + name;
        client.generateHTML(QStringLiteral("track.xsl"), filter, false, fileName);
        return QString::fromUtf8(testenv::readFile(fileName));
    }

    // The bus comes first in declaration order, so it is built before the server and client and
    // destroyed after them.
    PrivateDBus bus;
    QString collection, templates, temp;
    std::unique_ptr<DataServerProcess> server;
    platform::DataServerClient client;
};

TEST_F(DataServerTest, OffersItsPropertiesAndKeepsTheCollectionSettings) {
    startServer();
    EXPECT_EQ(client.version(), "9.30.0.0");
    EXPECT_EQ(client.database(), collection);
    // The template folder is reported with a trailing slash, even though it was given without one.
    EXPECT_EQ(client.templateFolder(), templates + u'/');
    client.setTempFolder(temp);
    EXPECT_EQ(client.tempFolder(), temp);

    const QString other = makeCollectionAt(QStringLiteral("elsewhere/Other.db"));
    client.setDatabase(other);
    EXPECT_EQ(client.database(), other);
    // Switching the collection is stored in the settings file. DataFolder holds the folder with a
    // trailing slash, and Databases_v9 entry 1 holds the file name.
    const platform::IniStore settings(testenv::configFolder() + QStringLiteral("/Fnp/CATraxx.ini"));
    EXPECT_EQ(settings.readString("Config", "DataFolder"), testenv::path("elsewhere") + u'/');
    EXPECT_EQ(settings.readString("Databases_v9", "1"), "Other.db");
    EXPECT_FALSE(settings.readString("Config", "DefaultFolderAudio").isEmpty());
    EXPECT_FALSE(settings.readString("Config", "DefaultFolderImage").isEmpty());
    EXPECT_FALSE(settings.readString("Config", "XSLEditor").isEmpty());

    const QString missing = errorOf([&] { client.setDatabase(testenv::path("gone.db")); });
    EXPECT_TRUE(missing.contains("does not exist")) << missing.toStdString();
    // A refused path leaves the previous collection open.
    EXPECT_EQ(client.database(), other);
}

TEST_F(DataServerTest, OffersTheInterfaceOfItsDescription) {
    startServer();
    // The interface description file must name exactly one interface, the client's.
    const QMap<QString, QStringList> described = interfacesOf(
        testenv::readFile(QStringLiteral(QOR_SOURCE_DIR "/platform/catraxx_dataserver.xml")));
    ASSERT_EQ(described.keys(), QStringList{platform::DataServerClient::kInterface});

    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        platform::DataServerClient::kService, platform::DataServerClient::kPath,
        "org.freedesktop.DBus.Introspectable", "Introspect");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(introspect);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QMap<QString, QStringList> offered = interfacesOf(reply.arguments().value(0).toByteArray());
    // The bus adds these standard interfaces on its own, so they are removed before comparing with
    // the description.
    for (const char* standard :
         {"org.freedesktop.DBus.Properties", "org.freedesktop.DBus.Introspectable",
          "org.freedesktop.DBus.Peer"})
        offered.remove(standard);
    EXPECT_EQ(offered, described);
}

TEST_F(DataServerTest, MakesATrackPageWithItsPicturesAsFiles) {
    startServer();
    client.setTempFolder(temp);
    // Pictures are written out as files in the temp folder, and the page refers to them by their
    // full path.
    client.setExtractImages(true);
    client.setUseExternalImageFilename(true);
    QString guid;
    const QString fileName = temp + QStringLiteral("/track.html");
    // generateHTML returns the page's file name and fills in a GUID.
    EXPECT_EQ(client.generateHTML("track.xsl", "TrackID=1", false, fileName, &guid), fileName);
    EXPECT_FALSE(guid.isEmpty());
    const QString html = QString::fromUtf8(testenv::readFile(fileName));
    EXPECT_TRUE(html.contains("<h1>Opening</h1>")) << html.toStdString();
    EXPECT_TRUE(html.contains("First Album"));
    EXPECT_TRUE(html.contains("Alice, Bob &amp; Carol")) << html.toStdString();
    EXPECT_TRUE(html.contains("Excellent"));
    for (const QString& picture :
         {QStringLiteral("CATraxxRating3.gif"), QStringLiteral("CATraxxAlbum1_1.png"),
          QStringLiteral("CATraxxAlbum1_2.png")}) {
        EXPECT_TRUE(html.contains(temp + u'/' + picture)) << picture.toStdString();
        EXPECT_TRUE(QFileInfo::exists(temp + u'/' + picture)) << picture.toStdString();
    }
    // The compressed picture arrives inflated, the same as the plain one.
    EXPECT_EQ(testenv::readFile(temp + "/CATraxxAlbum1_2.png"), fixture::albumPicture());
    // This picture path is kept as written in the collection rather than extracted.
    EXPECT_TRUE(html.contains("covers/first-back.jpg"));
}

TEST_F(DataServerTest, TextFromTheCollectionStaysTextInThePage) {
    // The title is changed before the server starts, so the page must escape markup that comes
    // from the collection.
    fixture::query(collection, "UPDATE Track SET Title = ? WHERE TrackID = 1",
                   {QStringLiteral("<script>alert('x')</script> & <b>bold</b>")});
    startServer();
    client.setTempFolder(temp);
    const QString html = page("TrackID=1");
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_FALSE(html.contains("<b>bold"));
    EXPECT_TRUE(html.contains("&lt;script&gt;alert('x')&lt;/script&gt; &amp; &lt;b&gt;bold"))
        << html.toStdString();
}

TEST_F(DataServerTest, RefusesPagesOutsideItsTemporaryFolder) {
    startServer();
    client.setTempFolder(temp);
    QDir().mkpath(temp + "/sub");
    // The cases are: a file outside, escapes through "..", a relative name, the temp folder
    // itself, and a folder that does not exist. Each is refused with the same message.
    for (const QString& fileName :
         {testenv::path("outside.html"), temp + "/../outside.html",
          temp + "/sub/../../outside.html", QStringLiteral("relative.html"), temp,
          temp + "/missing-folder/page.html"}) {
        const QString error =
            errorOf([&] { client.generateHTML("track.xsl", "TrackID=1", false, fileName); });
        EXPECT_TRUE(error.contains("must be made in the temporary folder"))
            << fileName.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(testenv::path("outside.html")));
    // After the refusals, a page in an existing subfolder of the temp folder is still made.
    EXPECT_TRUE(page("TrackID=1", "sub/inside.html").contains("Opening"));
}

TEST_F(DataServerTest, ARefusedDatabaseLeavesTheOpenCollectionServing) {
    const QString noCollection = testenv::path("other.db");
    // A valid SQLite file that has none of the collection's tables.
    fixture::query(noCollection, "CREATE TABLE Notes (Text TEXT)");
    const struct {
        QString file;
        const char* error;
    } cases[] = {
        {testenv::writeFile("notes.txt", "not a collection\n"), "file is not a database"},
        {noCollection, "not a collection database"},
    };
    startServer();
    client.setTempFolder(temp);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString error = errorOf([&] { client.setDatabase(c.file); });
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        EXPECT_EQ(client.database(), collection);
        // After each refused file, the original collection still produces the track page.
        EXPECT_TRUE(page("TrackID=1").contains("<h1>Opening</h1>"));
    }
}

TEST_F(DataServerTest, TemplatesAreFilesInTheTemplateFolderOnly) {
    // Each name outside would make a page if the server read it.
    const QString outside = testenv::writeFile("x.xsl", kTrackTemplate);
    testenv::writeFile("templates/sub/page.xsl", kTrackTemplate);
    ASSERT_TRUE(QFile::link(outside, templates + "/sub/link.xsl"));
    // If this line appeared in an error message, the server would have read /etc/passwd and shown
    // its text.
    const QByteArray firstLine = testenv::readFile("/etc/passwd").split('\n').value(0);
    startServer();
    client.setTempFolder(temp);
    const QString fileName = temp + "/page.html";
    // Each name is refused by both generateHTML and explore. The cases are: escapes through "..",
    // an absolute path, and a link inside the template folder that points outside it.
    for (const char* name : {"../x.xsl", "sub/../../x.xsl", "/etc/passwd", "sub/link.xsl"}) {
        SCOPED_TRACE(name);
        for (const QString& error :
             {errorOf([&] { client.generateHTML(name, "TrackID=1", false, fileName); }),
              errorOf([&] { client.explore(name, "TrackID=1"); })}) {
            // The error quotes the name as given.
            EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(name))) << error.toStdString();
            EXPECT_FALSE(error.contains(firstLine)) << error.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(fileName));
    // A template in a real subfolder still works.
    client.generateHTML("sub/page.xsl", "TrackID=1", false, fileName);
    EXPECT_TRUE(testenv::readFile(fileName).contains("<h1>Opening</h1>"));
}

TEST_F(DataServerTest, AMalformedTemplateGivesTheParsersMessageNotItsText) {
    testenv::writeFile("templates/broken.xsl", R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<!-- a note of the template's author -->
<xsl:template match="/"><p>unclosed</xsl:template>
</xsl:stylesheet>
)");
    startServer();
    client.setTempFolder(temp);
    const QString error =
        errorOf([&] { client.generateHTML("broken.xsl", "", false, temp + "/page.html"); });
    EXPECT_TRUE(error.contains("broken.xsl")) << error.toStdString();
    // The message names the file but does not repeat the template's text, comments included.
    EXPECT_FALSE(error.contains("a note of the template's author")) << error.toStdString();
}

TEST_F(DataServerTest, TemplatesCannotWriteFiles) {
    const QString target = temp + QStringLiteral("/written-by-template.txt");
    testenv::writeFile("templates/writer.xsl", QStringLiteral(R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:exsl="http://exslt.org/common" extension-element-prefixes="exsl">
<xsl:template match="/"><exsl:document href="%1">x</exsl:document><p/></xsl:template>
</xsl:stylesheet>)")
                                                   .arg(target)
                                                   .toUtf8());
    startServer();
    client.setTempFolder(temp);
    const QString error =
        errorOf([&] { client.generateHTML("writer.xsl", "", false, temp + "/page.html"); });
    // A real error is expected, not kServerUnavailable, so the server is still running after the
    // template is refused.
    EXPECT_NE(error, "(no error)");
    EXPECT_NE(error, platform::kServerUnavailable);
    EXPECT_FALSE(QFileInfo::exists(target));
    // Neither the file the template asked for nor the page itself is written.
    EXPECT_FALSE(QFileInfo::exists(temp + "/page.html"));
}

TEST_F(DataServerTest, UnknownFiltersAndTemplatesGiveTheServersMessage) {
    startServer();
    client.setTempFolder(temp);
    EXPECT_TRUE(errorOf([&] { page("Colour=blue"); }).contains("is not understood"));
    EXPECT_TRUE(errorOf([&] { page("TrackID=x"); }).contains("needs a record number"));
    EXPECT_TRUE(errorOf([&] {
                    client.generateHTML("none.xsl", "", false, temp + "/p.html");
                }).contains("none.xsl"));
}

TEST_F(DataServerTest, WindowHandlesLiveUntilTheirWindowsClose) {
    startServer();
    client.setTempFolder(temp);
    // Both calls return window handles, and the handles differ.
    const qint64 explorer = client.explore("track.xsl", "TrackID=2");
    const qint64 editor = client.editRecord("Album", fixture::SecondAlbum);
    EXPECT_NE(explorer, editor);
    EXPECT_TRUE(client.windowExists(explorer));
    EXPECT_TRUE(client.windowExists(editor));
    client.placeWindow(explorer, 100, 50, true);

    client.closeWindow(editor);
    EXPECT_FALSE(client.windowExists(editor));
    EXPECT_TRUE(client.windowExists(explorer));
    client.closeWindow(explorer);
    EXPECT_FALSE(client.windowExists(explorer));
    // Once its window is closed, a handle is rejected with "no window".
    EXPECT_TRUE(errorOf([&] { client.placeWindow(explorer, 0, 0, false); }).contains("no window"));

    EXPECT_TRUE(errorOf([&] { client.editRecord("Genre", 1); }).contains("cannot be edited"));
    EXPECT_TRUE(errorOf([&] { client.editRecord("Track", 999); }).contains("does not exist"));
}

TEST_F(DataServerTest, PlayPlaylistStartsThePlayerWithAPassedFile) {
    const QString player =
        testenv::writeFile("player/stand-in",
                           "#!/bin/sh\nfor file; do :; done\ncp \"$file\" \"$0.m3u\"\n"
                           "printf '%s\\n' \"$@\" > \"$0.args.new\"\n"
                           "mv \"$0.args.new\" \"$0.args\"\n");
    QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    startServer({QStringLiteral("--player"), player});

    for (const bool enqueue : {true, false}) {
        // The previous pass's arguments file is removed, so waitForFile waits for the new one.
        QFile::remove(player + ".args");
        client.playPlaylist(fixture::SmartMix, enqueue);
        const QStringList arguments =
            QString::fromUtf8(testenv::readFile(waitForFile(player + ".args")))
                .split(u'\n', Qt::SkipEmptyParts);
        // With enqueue, the arguments are "/ADD" and then the file. Without it, only the file is
        // passed.
        ASSERT_EQ(arguments.size(), enqueue ? 2 : 1);
        EXPECT_EQ(arguments.first() == "/ADD", enqueue);  // the flag before the file
        const QString passed = QFileInfo(arguments.last()).fileName();
        EXPECT_TRUE(passed.startsWith("FNP") && passed.endsWith(".m3u")) << passed.toStdString();
    }
    // This copy comes from the last pass, the one without enqueue.
    const QByteArray bytes = testenv::readFile(player + ".m3u");
    // The playlist starts with a UTF-8 BOM and uses CRLF line breaks, so both are stripped before
    // comparing lines.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    const QStringList expected = {
        "#CATraxx EXEfile=" + QFileInfo(kServer).absoluteFilePath(),
        "#CATraxx Database=" + collection,
        "#CATraxx Type=Playlist",
        "#CATraxx ID=3",
        "#CATraxx Artist=",
        "#CATraxx Title=Smart Mix",
        "#",
        "#CATraxx ID=3",
        "#CATraxx Artist=" + lines.value(8).mid(16),
        "#CATraxx Title=Blue",
    };
    // At least 15 lines are needed, so lines[14], the third album's track path, exists.
    ASSERT_GE(lines.size(), expected.size() + 5);
    EXPECT_TRUE(lines[8].contains("Bob")) << lines[8].toStdString();
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_TRUE(lines[10].endsWith("/Second Album/01 Blue.ogg")) << lines[10].toStdString();
    EXPECT_EQ(lines[11], "#CATraxx ID=4");
    EXPECT_EQ(lines[14], "/music/Third Album/01.mp3");

    EXPECT_TRUE(errorOf([&] { client.playPlaylist(99, true); }).contains("does not exist"));
}

TEST_F(DataServerTest, ActiveRecordIsThePlaylistSelectedInTheServer) {
    startServer();
    EXPECT_EQ(errorOf([&] { client.activeRecord("Playlist"); }), "No playlist is selected");
    // The first server is ended before the second start. Otherwise the second start would find a
    // server already running and end, as the next test shows.
    server.reset();
    startServer({QStringLiteral("--select-playlist"), QString::number(fixture::SmartMix)});
    EXPECT_EQ(client.activeRecord("Playlist"), fixture::SmartMix);
}

TEST_F(DataServerTest, ASecondStartEndsAndLeavesTheFirstServing) {
    startServer();
    const QString other = makeCollectionAt("elsewhere/Other.db");
    QProcess second;
    // The second start uses a different collection, so it can be seen that neither the running
    // server nor the settings take it up.
    second.start(kServer, {QStringLiteral("--database"), other});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("already running"));
    EXPECT_EQ(client.database(), collection);
    const platform::IniStore settings(testenv::configFolder() + "/Fnp/CATraxx.ini");
    EXPECT_EQ(settings.readString("Databases_v9", "1"), "Collection.db");
}

TEST_F(DataServerTest, RefreshViewRemakesTheExplorersPages) {
    startServer();
    client.setTempFolder(temp);
    const qint64 explorer = client.explore("track.xsl", "TrackID=2");
    // The explorer's page is named after its window handle, for example CATraxxExplore7.html for
    // handle 7.
    const QString page = temp + QStringLiteral("/CATraxxExplore%1.html").arg(explorer);
    EXPECT_TRUE(QString::fromUtf8(testenv::readFile(page)).contains("Rock'n'Roll"));
    fixture::query(collection, "UPDATE Track SET Title = 'Renamed' WHERE TrackID = 2");
    // refreshView remakes the open explorer's page from the changed collection.
    client.refreshView("Playlist", true);
    EXPECT_TRUE(QString::fromUtf8(testenv::readFile(page)).contains("Renamed"));
    client.closeWindow(explorer);
    // The page is removed after closeWindow returns, not before, so the test waits for it.
    waitUntil([&] { return !QFileInfo::exists(page); });
}

TEST_F(DataServerTest, AServerThatDiesOrHangsIsUnavailable) {
    startServer();
    // A second client with a short timeout, so calls to a stopped server give up quickly.
    platform::DataServerClient impatient(QDBusConnection::sessionBus(), 300);
    EXPECT_EQ(impatient.version(), "9.30.0.0");
    // A stopped process does not answer, so the call times out and reports kServerUnavailable.
    server->signal(SIGSTOP);
    EXPECT_EQ(errorOf([&] { impatient.version(); }), platform::kServerUnavailable);
    server->signal(SIGCONT);
    server->signal(SIGKILL);
    // After the kill, both getters and actions report kServerUnavailable, including through the
    // default client.
    EXPECT_EQ(errorOf([&] { client.database(); }), platform::kServerUnavailable);
    EXPECT_EQ(errorOf([&] { client.playPlaylist(1, true); }), platform::kServerUnavailable);
}

}  // namespace
