/*
 * Checks AdaptJetStatement, which takes one Jet-style statement and returns two forms of it for
 * SQLite. In sql, only the Jet constructs SQLite refuses are rewritten. In parameterizedSql,
 * literal values are also replaced by ?, with their values gathered in parameters in order. A text
 * holding other than exactly one statement is refused with DatabaseError, and JetTextLiteral
 * quotes a text value for use in such statements.
 */
#include "data/jet_dialect.h"

#include <gtest/gtest.h>

#include "data/database_error.h"

namespace {

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

TEST(JetDialect, RewritesOnlyWhatSQLiteRefusesAndTurnsLiteralsIntoParameters) {
    // Each case gives the input, the rewritten sql, the parameterized form and its values. Bare
    // Index gets double quotes, a table prefix on a SET target is dropped, and Now() becomes
    // datetime('now','localtime').
    const struct {
        const char* jet;
        const char* sql;
        const char* parameterized;
        QVariantList parameters;
    } cases[] = {
        {"SELECT MAX(Index) AS [NextIx] FROM PlaylistTrack WHERE PlaylistID = 5",
         "SELECT MAX(\"Index\") AS [NextIx] FROM PlaylistTrack WHERE PlaylistID = 5",
         "SELECT MAX(\"Index\") AS [NextIx] FROM PlaylistTrack WHERE PlaylistID = ?",
         {5}},
        {"UPDATE Track SET Track.PersonalRatingID = 3, Track.LastModified = Now() WHERE "
         "(((Track.TrackID)=12));",
         "UPDATE Track SET PersonalRatingID = 3, LastModified = datetime('now','localtime') "
         "WHERE (((Track.TrackID)=12));",
         "UPDATE Track SET PersonalRatingID = ?, LastModified = datetime('now','localtime') "
         "WHERE (((Track.TrackID)=?));",
         {3, 12}},
        // Qualified columns on the right stay; so does the SET target of a subquery's alias.
        {"UPDATE Album SET Album.PlayCount = Album.PlayCount + 1 WHERE Album.AlbumID=2",
         "UPDATE Album SET PlayCount = Album.PlayCount + 1 WHERE Album.AlbumID=2",
         "UPDATE Album SET PlayCount = Album.PlayCount + ? WHERE Album.AlbumID=?",
         {1, 2}},
        {"update PlaylistTrack set PlaylistTrack . index = 2 where PlaylistID = 1",
         "update PlaylistTrack set \"Index\" = 2 where PlaylistID = 1",
         "update PlaylistTrack set \"Index\" = ? where PlaylistID = ?",
         {2, 1}},
        // Nothing inside quotes changes; doubled quotes stand for one.
        {"SELECT [Index], \"Index\" FROM Track WHERE Title = 'Index of Now(); Rock''n''Roll'",
         "SELECT [Index], \"Index\" FROM Track WHERE Title = 'Index of Now(); Rock''n''Roll'",
         "SELECT [Index], \"Index\" FROM Track WHERE Title = ?",
         {QStringLiteral("Index of Now(); Rock'n'Roll")}},
        // Result column numbers, aliases, decimals and blobs stay literal.
        {"SELECT Title AS 'Name', Length * 1.5 FROM Track WHERE Length > 100 ORDER BY 2 DESC, 1",
         "SELECT Title AS 'Name', Length * 1.5 FROM Track WHERE Length > 100 ORDER BY 2 DESC, 1",
         "SELECT Title AS 'Name', Length * 1.5 FROM Track WHERE Length > ? ORDER BY 2 DESC, 1",
         {100}},
        {"SELECT Now FROM T WHERE x = X'00ff' -- Index; Now()",
         "SELECT Now FROM T WHERE x = X'00ff' -- Index; Now()",
         "SELECT Now FROM T WHERE x = X'00ff' -- Index; Now()",
         {}},
        // Only data statements are rewritten.
        {"CREATE INDEX TrackTitle ON Track (Title)", "CREATE INDEX TrackTitle ON Track (Title)",
         "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jet);
        const AdaptedStatement adapted = AdaptJetStatement(QString::fromUtf8(c.jet));
        EXPECT_EQ(text(adapted.sql), c.sql);
        EXPECT_EQ(text(adapted.parameterizedSql), c.parameterized);
        // Sizes are checked first, so the loop below never reads past either list.
        ASSERT_EQ(adapted.parameters.size(), c.parameters.size());
        // Values compare as text, so 5 and "5" pass alike.
        for (int i = 0; i < c.parameters.size(); ++i)
            EXPECT_EQ(adapted.parameters[i].toString(), c.parameters[i].toString());
    }
}

TEST(JetDialect, RefusesATextThatHoldsMoreThanOneStatementOrNone) {
    // Refused: two statements, even with the second hidden after a semicolon, nothing but blanks
    // or a comment, and a lone semicolon.
    for (const char* jet :
         {"INSERT INTO PlaylistTrack (PlaylistID, Index, TrackID) VALUES (1, 8, 12); DELETE FROM "
          "Track; --);",
          "SELECT 1;SELECT 2", "SELECT 1; /* x */ ;", "", "  ", "-- nothing", ";"}) {
        SCOPED_TRACE(jet);
        EXPECT_THROW(AdaptJetStatement(QString::fromUtf8(jet)), DatabaseError);
    }
    // One statement may end in a semicolon and a trailing comment, and a semicolon inside a string
    // literal does not split it.
    for (const char* jet : {"SELECT 1;", "SELECT 1;  -- done", "SELECT ';DELETE FROM Track'"}) {
        SCOPED_TRACE(jet);
        EXPECT_NO_THROW(AdaptJetStatement(QString::fromUtf8(jet)));
    }
}

TEST(JetDialect, QuotesTextValues) {
    // Each single quote inside is doubled and the whole wrapped in single quotes, so a null string
    // gives two quotes.
    EXPECT_EQ(JetTextLiteral(QStringLiteral("Rock'n'Roll")), "'Rock''n''Roll'");
    EXPECT_EQ(JetTextLiteral(QString()), "''");
}
