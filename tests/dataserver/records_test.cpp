// The server's pieces without the bus: the records' XML, the edit window's saving.
#include "data/database.h"
#include "dataserver/edit_window.h"
#include "dataserver/records_xml.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include <QDomDocument>
#include <QLineEdit>

namespace {

// Each test opens db on a fresh fixture collection, whose known rows the expectations below rely
// on.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = fixture::makeCollection(testenv::path(QStringLiteral("Collection.db")));
        db.open(file);
    }

    // Builds the records XML for a filter and returns the Title child of every element with the
    // given tag, found at any depth by elementsByTagName. A parse failure is only an EXPECT, so
    // the list then comes back empty.
    QStringList texts(const QString& filter, const QString& xpathLikeTag) {
        RecordsXml records(db, {});
        QDomDocument document;
        EXPECT_TRUE(document.setContent(records.build(filter)));
        QStringList found;
        const QDomNodeList nodes = document.elementsByTagName(xpathLikeTag);
        for (int i = 0; i < nodes.size(); ++i)
            found.append(nodes.at(i).firstChildElement(QStringLiteral("Title")).text());
        return found;
    }

    QString file;
    Database db;
};

TEST_F(RecordsTest, FiltersSelectATrackAnAlbumWithItsTracksOrAnArtist) {
    EXPECT_EQ(texts("TrackID=3", "Track"), QStringList{"Blue"});
    EXPECT_EQ(texts("TrackID=3", "Album"), QStringList{"Second Album"});
    // Filter keys match regardless of case, and surrounding spaces are ignored. Album 3 includes a
    // title made of SQL text, stored and returned as plain data.
    EXPECT_EQ(texts(" albumid=3 ", "Track"),
              (QStringList{"Producer's Cut", "'); DROP TABLE Track; --", "Unlinked"}));
    // One Album element is written per track by artist 4, so the same title appears three times.
    EXPECT_EQ(texts("ArtistPersonID=4", "Album"),
              (QStringList{"Third Album", "Third Album", "Third Album"}));
    EXPECT_EQ(texts("TrackID=999", "Track"), QStringList{});
}

TEST_F(RecordsTest, TheGeneralPageCountsTheCollection) {
    RecordsXml records(db, {});
    QDomDocument document;
    ASSERT_TRUE(document.setContent(records.build({})));
    const QDomElement collection = document.documentElement().firstChildElement("Collection");
    // The fixture holds 6 tracks, 3 albums and 6 playlists.
    EXPECT_EQ(collection.attribute("TrackCount"), "6");
    EXPECT_EQ(collection.attribute("AlbumCount"), "3");
    EXPECT_EQ(collection.attribute("PlaylistCount"), "6");
}

TEST_F(RecordsTest, FiltersOutsideTheGrammarAreRefused) {
    RecordsXml records(db, {});
    // Each is refused: an unknown field, a missing number, an extra clause, a negative number, and
    // no "=" at all.
    for (const char* filter : {"Title=Blue", "TrackID=", "TrackID=1 OR 1=1", "TrackID=-2", "x"})
        EXPECT_THROW(records.build(QString::fromUtf8(filter)), std::runtime_error) << filter;
}

TEST_F(RecordsTest, TheEditWindowSavesTextFieldsWithTheTimeOfChange) {
    {
        EditWindow window(db, "Track", fixture::Blue);
        window.field("Title")->setText("Blue (Live)");
        window.field("Index")->setText("7");
        window.save();
    }
    EXPECT_EQ(fixture::query(file, "SELECT Title FROM Track WHERE TrackID = 3").toString(),
              "Blue (Live)");
    EXPECT_EQ(fixture::query(file, "SELECT \"Index\" FROM Track WHERE TrackID = 3").toInt(), 7);
    EXPECT_FALSE(fixture::query(file, "SELECT LastModified FROM Track WHERE TrackID = 3").isNull());
    {
        // A lower-case table name is accepted, and quotes in the title are stored exactly as
        // typed.
        EditWindow window(db, "album", fixture::ThirdAlbum);
        window.field("Title")->setText("It's \"Third\"");
        window.save();
    }
    EXPECT_EQ(fixture::query(file, "SELECT Title FROM Album WHERE AlbumID = 3").toString(),
              "It's \"Third\"");
    EXPECT_EQ(fixture::query(file, "SELECT COUNT(*) FROM Track").toInt(), 6);
    // The Playlist table is not offered for editing, so the constructor throws.
    EXPECT_THROW(EditWindow(db, "Playlist", 1), std::runtime_error);
}

}  // namespace
