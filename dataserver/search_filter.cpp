/*
 * Parses a search filter into groups of terms and turns them into one SELECT over the tracks.
 * Scanner yields words, quoted values and an end token; term() reads field, match and value in
 * that order, and ParseSearchFilter joins terms with AND inside a group and starts a new group at
 * OR. SearchStatement builds one LIKE condition per term, with the value escaped so only the
 * wildcards SearchPattern adds act as wildcards.
 */
#include "dataserver/search_filter.h"

#include "data/jet_dialect.h"

#include <stdexcept>

#include <QStringList>

namespace {

// Both lists must keep the order of SearchTerm::Field and SearchTerm::Match, since term() casts a
// found index straight to the enum.
const QStringList kFields = {QStringLiteral("Any"), QStringLiteral("Title"),
                             QStringLiteral("Artist"), QStringLiteral("Album"),
                             QStringLiteral("Genre")};
const QStringList kMatches = {QStringLiteral("CONTAINS"), QStringLiteral("IS"),
                              QStringLiteral("STARTS"), QStringLiteral("LIKE")};

// One word or one quoted value of a filter.
struct Token {
    // A default Token is End, which next() returns as {} once the text is used up.
    enum class Kind { Word, Value, End } kind = Kind::End;
    QString text;
};

class Scanner {
public:
    explicit Scanner(const QString& filter) : text_(filter) {}

    Token next() {
        // "@" marks where a form's template name stood; it separates like a blank.
        while (at_ < text_.size() && (text_[at_].isSpace() || text_[at_] == u'@')) ++at_;
        if (at_ >= text_.size()) return {};
        if (text_[at_] == u'"') return value();
        // A word is a run of letters only, so "=", "(" or a digit where a word is expected fails,
        // quoting up to 20 characters from there.
        const qsizetype start = at_;
        while (at_ < text_.size() && text_[at_].isLetter()) ++at_;
        if (at_ == start)
            fail(QStringLiteral("\"%1\" is not expected here").arg(text_.mid(start, 20)));
        return {Token::Kind::Word, text_.mid(start, at_ - start)};
    }

    [[noreturn]] void fail(const QString& why) const {
        throw std::runtime_error(QStringLiteral("The search \"%1\" is not understood: %2")
                                     .arg(text_, why)
                                     .toStdString());
    }

private:
    // A value in double quotes; a double quote inside it is written twice.
    Token value() {
        QString value;
        // For example "say ""hi""" gives the value say "hi"; the scan starts after the opening
        // quote and stops just past the closing one.
        for (++at_; at_ < text_.size(); ++at_) {
            if (text_[at_] != u'"') {
                value += text_[at_];
            } else if (at_ + 1 < text_.size() && text_[at_ + 1] == u'"') {
                value += u'"';
                ++at_;
            } else {
                ++at_;
                return {Token::Kind::Value, value};
            }
        }
        fail(QStringLiteral("the closing double quote of a value is missing"));
    }

    const QString& text_;
    qsizetype at_ = 0;
};

int indexOfWord(const QStringList& words, const Token& token) {
    // Only words match, so a quoted "Title" is never a field; case is ignored.
    if (token.kind != Token::Kind::Word) return -1;
    for (int i = 0; i < words.size(); ++i)
        if (words[i].compare(token.text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Reads a field word, a match word and a quoted value, e.g. artist starts "Bea" gives Artist,
// Starts, Bea; a missing part throws naming what was expected.
SearchTerm term(Scanner& scanner, const Token& first) {
    const int field = indexOfWord(kFields, first);
    if (field < 0)
        scanner.fail(QStringLiteral("\"%1\" is no field (%2)")
                         .arg(first.text, kFields.join(QStringLiteral(", "))));
    const Token how = scanner.next();
    const int match = indexOfWord(kMatches, how);
    if (match < 0)
        scanner.fail(QStringLiteral("%1 must be followed by %2")
                         .arg(kFields[field], kMatches.join(QStringLiteral(", "))));
    const Token value = scanner.next();
    if (value.kind != Token::Kind::Value)
        scanner.fail(
            QStringLiteral("%1 must be followed by a value in double quotes").arg(kMatches[match]));
    return {SearchTerm::Field(field), SearchTerm::Match(match), value.text};
}

// Every character that LIKE would read as a wildcard, and the escape character, escaped.
QString literalPattern(const QString& text) {
    QString pattern;
    for (const QChar c : text) {
        // For example 50%_off becomes 50\%\_off, which the ESCAPE clause of likeOf reads as
        // literal text.
        if (c == u'\\' || c == u'%' || c == u'_') pattern += u'\\';
        pattern += c;
    }
    return pattern;
}

QString likeOf(const QString& column, const QString& pattern) {
    return column + QStringLiteral(" LIKE ") + JetTextLiteral(pattern) +
           QStringLiteral(" ESCAPE '\\'");
}

QString artistCondition(const QString& pattern) {
    // %2 names both the link column and the track's column, so a track matches when an artist is
    // linked to the track itself or to its album.
    const QString people = QStringLiteral(
        "EXISTS (SELECT 1 FROM %1 l INNER JOIN ArtistPerson p ON p.ArtistPersonID = "
        "l.ArtistPersonID WHERE l.%2 = t.%2 AND %3)");
    const QString name = likeOf(QStringLiteral("p.Name"), pattern);
    return u'(' + people.arg(QStringLiteral("ArtistTrackLink"), QStringLiteral("TrackID"), name) +
           QStringLiteral(" OR ") +
           people.arg(QStringLiteral("ArtistAlbumLink"), QStringLiteral("AlbumID"), name) + u')';
}

QString condition(const SearchTerm& term) {
    // The aliases t, a and g must be those of the FROM clause in SearchStatement; Any ORs the
    // title, album, genre and artist conditions.
    const QString pattern = SearchPattern(term);
    switch (term.field) {
        case SearchTerm::Field::Title: return likeOf(QStringLiteral("t.Title"), pattern);
        case SearchTerm::Field::Album: return likeOf(QStringLiteral("a.Title"), pattern);
        case SearchTerm::Field::Genre: return likeOf(QStringLiteral("g.Genre"), pattern);
        case SearchTerm::Field::Artist: return artistCondition(pattern);
        case SearchTerm::Field::Any: break;
    }
    return u'(' + likeOf(QStringLiteral("t.Title"), pattern) + QStringLiteral(" OR ") +
           likeOf(QStringLiteral("a.Title"), pattern) + QStringLiteral(" OR ") +
           likeOf(QStringLiteral("g.Genre"), pattern) + QStringLiteral(" OR ") +
           artistCondition(pattern) + u')';
}

}  // namespace

SearchFilter ParseSearchFilter(const QString& filter) {
    Scanner scanner(filter);
    // Starts with one empty group; each term goes into the last group and OR appends a new one, so
    // Title CONTAINS "a" AND Genre IS "Rock" OR Artist STARTS "B" gives groups of two and one
    // terms, and each group holds at least one term.
    SearchFilter search{{}};
    Token token = scanner.next();
    if (token.kind == Token::Kind::End) scanner.fail(QStringLiteral("it is empty"));
    for (;;) {
        search.last().append(term(scanner, token));
        const Token joint = scanner.next();
        if (joint.kind == Token::Kind::End) return search;
        const QString word = joint.text.toUpper();
        if (joint.kind != Token::Kind::Word || (word != u"AND" && word != u"OR"))
            scanner.fail(QStringLiteral("AND or OR must come between two terms"));
        if (word == u"OR") search.append(QList<SearchTerm>());
        // A trailing AND or OR hands the end token to term(), which fails there.
        token = scanner.next();
    }
}

QString SearchPattern(const SearchTerm& term) {
    // Is uses the value with no wildcard, Starts adds a trailing %, and Contains surrounds it with
    // %.
    switch (term.match) {
        case SearchTerm::Match::Is: return literalPattern(term.value);
        case SearchTerm::Match::Starts: return literalPattern(term.value) + u'%';
        case SearchTerm::Match::Like: {
            // "*" stands for any text and "?" for one character; everything else is itself.
            QString pattern;
            // For example a*b? becomes a%b_, while a % typed in the value stays escaped.
            for (const QChar c : term.value)
                pattern += c == u'*'   ? QStringLiteral("%")
                           : c == u'?' ? QStringLiteral("_")
                                       : literalPattern(QString(c));
            return pattern;
        }
        case SearchTerm::Match::Contains: break;
    }
    return u'%' + literalPattern(term.value) + u'%';
}

QString SearchStatement(const SearchFilter& search, int limit) {
    QStringList groups;
    // Each group's terms are ANDed inside parentheses and the groups ORed, so AND binds closer;
    // the LEFT JOINs keep tracks without an album or genre, which can still match on other fields.
    for (const QList<SearchTerm>& group : search) {
        QStringList terms;
        for (const SearchTerm& term : group) terms.append(condition(term));
        groups.append(u'(' + terms.join(QStringLiteral(" AND ")) + u')');
    }
    return QStringLiteral(
               "SELECT t.TrackID FROM (Track t LEFT JOIN Album a ON a.AlbumID = t.AlbumID) "
               "LEFT JOIN Genre g ON g.GenreID = t.PrimaryGenreID WHERE %1 "
               "ORDER BY t.Title, t.TrackID LIMIT %2")
        .arg(groups.join(QStringLiteral(" OR ")))
        .arg(limit);
}
