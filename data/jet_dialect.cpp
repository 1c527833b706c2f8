/*
 * Rewrites one Jet statement into text SQLite accepts. Scanner splits the text into tokens the way
 * SQLite's tokenizer would, and Rewriter walks those tokens once, copying unchanged runs of source
 * and splicing in replacements. To decide which tokens to change, Rewriter tracks parenthesis
 * depth, whether it is inside an UPDATE's SET list, and whether it is inside an ORDER BY or GROUP
 * BY list. AdaptJetStatement keeps the rewrite only when the statement starts with SELECT, INSERT,
 * UPDATE or DELETE and every quoted token is closed; otherwise it returns the original text with
 * no parameters.
 */
#include "data/jet_dialect.h"

#include "data/database_error.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <QStringView>

namespace {

enum class Kind { End, Space, Comment, Word, QuotedName, Text, Blob, Number, Punct, Semicolon };

// The words the adapter looks for, found once when a word is read.
enum class Key : quint8 {
    None,
    Index,
    Now,
    Set,
    Where,
    From,
    Returning,
    Order,
    Group,
    By,
    Limit,
    Having,
    Union,
    Intersect,
    Except,
    Window,
    As,
    Select,
    Insert,
    Update,
    Delete
};

// begin and end are a half-open range of indexes into the scanned text; key is set only for
// unquoted words.
struct Token {
    Kind kind = Kind::End;
    qsizetype begin = 0;
    qsizetype end = 0;
    Key key = Key::None;
};

// A word of up to nine ASCII letters as one number, seven bits a letter.
constexpr quint64 packWord(std::string_view word) {
    // Each letter takes seven bits, so nine letters need 63 bits and fit in a quint64. RETURNING
    // and INTERSECT, the longest keys, have exactly nine.
    quint64 packed = 0;
    for (char c : word) packed = packed << 7 | quint64(c);
    return packed;
}

Key keyOf(QStringView word) {
    static constexpr struct {
        quint64 word;
        Key key;
    } keys[] = {{packWord("INDEX"), Key::Index},
                {packWord("NOW"), Key::Now},
                {packWord("SET"), Key::Set},
                {packWord("WHERE"), Key::Where},
                {packWord("FROM"), Key::From},
                {packWord("RETURNING"), Key::Returning},
                {packWord("ORDER"), Key::Order},
                {packWord("GROUP"), Key::Group},
                {packWord("BY"), Key::By},
                {packWord("LIMIT"), Key::Limit},
                {packWord("HAVING"), Key::Having},
                {packWord("UNION"), Key::Union},
                {packWord("INTERSECT"), Key::Intersect},
                {packWord("EXCEPT"), Key::Except},
                {packWord("WINDOW"), Key::Window},
                {packWord("AS"), Key::As},
                {packWord("SELECT"), Key::Select},
                {packWord("INSERT"), Key::Insert},
                {packWord("UPDATE"), Key::Update},
                {packWord("DELETE"), Key::Delete}};
    // Longer words cannot match any key, and skipping them also keeps the packed value from
    // overflowing.
    if (word.size() > 9) return Key::None;
    quint64 packed = 0;
    for (QChar c : word) {
        const char16_t u = c.unicode();
        if (u >= 0x80) return Key::None;
        // Lower-case ASCII letters are folded to upper case, so "select", "Select" and "SELECT"
        // all pack to the same number.
        packed = packed << 7 | (u >= u'a' && u <= u'z' ? u - 32 : u);
    }
    for (const auto& k : keys)
        if (k.word == packed) return k.key;
    return Key::None;
}

// Characters as SQLite's tokenizer sees them: blanks are ASCII only, and every character
// beyond ASCII may be part of a name.
enum class CharClass : quint8 { Other, Blank, Letter, Digit, Dollar };

constexpr std::array<CharClass, 128> kAsciiClasses = [] {
    // Value-initialised, so every character not set below is Other.
    std::array<CharClass, 128> classes{};
    for (char c : {' ', '\t', '\n', '\f', '\r'}) classes[size_t(c)] = CharClass::Blank;
    for (char c = 'a'; c <= 'z'; ++c) classes[size_t(c)] = CharClass::Letter;
    for (char c = 'A'; c <= 'Z'; ++c) classes[size_t(c)] = CharClass::Letter;
    for (char c = '0'; c <= '9'; ++c) classes[size_t(c)] = CharClass::Digit;
    classes[size_t('_')] = CharClass::Letter;
    classes[size_t('$')] = CharClass::Dollar;
    return classes;
}();

inline CharClass classOf(QChar c) {
    // Any character at or above 128 counts as a letter, so non-ASCII text can start or continue a
    // word.
    return c.unicode() < 128 ? kAsciiClasses[c.unicode()] : CharClass::Letter;
}

inline bool isWordChar(QChar c) {
    const CharClass k = classOf(c);
    return k == CharClass::Letter || k == CharClass::Digit || k == CharClass::Dollar;
}

// Reads the statement's text token by token, as SQLite's tokenizer would split it.
class Scanner {
public:
    explicit Scanner(QStringView s) : s_(s) {}

    // The token that starts at i; of kind End at the end of the text.
    Token read(qsizetype i) const {
        Token t{Kind::End, i, i};
        const qsizetype n = s_.size();
        if (i >= n) return t;
        const QChar c = s_[i];
        const QChar next = i + 1 < n ? s_[i + 1] : QChar();
        const CharClass k = classOf(c);
        // A run of blanks becomes one Space token.
        if (k == CharClass::Blank) {
            while (i < n && classOf(s_[i]) == CharClass::Blank) ++i;
            t.kind = Kind::Space;
        } else if (c == u'-' && next == u'-') {
            while (i < n && s_[i] != u'\n') ++i;
            t.kind = Kind::Comment;
        } else if (c == u'/' && next == u'*') {
            // An unclosed block comment runs to the end of the text and is still a Comment; unlike
            // an open quote, it does not clear terminated_.
            i = s_.indexOf(u"*/", i + 2);
            i = i < 0 ? n : i + 2;
            t.kind = Kind::Comment;
        } else if (c == u'\'') {
            i = endOfQuoted(i, u'\'');
            t.kind = Kind::Text;
        } else if ((c == u'x' || c == u'X') && next == u'\'') {
            i = endOfQuoted(i + 1, u'\'');
            t.kind = Kind::Blob;
        } else if (c == u'"' || c == u'`' || c == u'[') {
            // A name opened with "[" closes with "]"; names opened with a double quote or
            // backquote close with the same mark.
            i = endOfQuoted(i, c == u'[' ? u']' : c);
            t.kind = Kind::QuotedName;
        } else if (k == CharClass::Digit || (c == u'.' && classOf(next) == CharClass::Digit)) {
            i = endOfNumber(i);
            t.kind = Kind::Number;
        } else if (k == CharClass::Letter) {
            while (i < n && isWordChar(s_[i])) ++i;
            t.kind = Kind::Word;
            // Only unquoted words get a key, so "[Index]" or "\"Now\"" are never matched.
            t.key = keyOf(s_.mid(t.begin, i - t.begin));
        } else {
            // Any other character is a one-character token.
            ++i;
            t.kind = c == u';' ? Kind::Semicolon : Kind::Punct;
        }
        t.end = i;
        return t;
    }

    // The first token from i on that is not a blank or a comment.
    Token readSignificant(qsizetype i) const {
        Token t;
        do {
            t = read(i);
            i = t.end;
        } while (t.kind == Kind::Space || t.kind == Kind::Comment);
        return t;
    }

    QStringView text(const Token& t) const { return s_.mid(t.begin, t.end - t.begin); }
    bool isPunct(const Token& t, QChar c) const {
        // Punct tokens are always one character long, so checking their first character is enough.
        return t.kind == Kind::Punct && s_[t.begin] == c;
    }
    // False once a quoted token ran to the end of the text.
    bool terminated() const { return terminated_; }

private:
    // The index after a quoted token that opens at i; a doubled quote stands for itself.
    qsizetype endOfQuoted(qsizetype i, QChar close) const {
        for (++i; i < s_.size(); ++i) {
            if (s_[i] != close) continue;
            // A doubled quote continues the token: for 'it''s' the scan skips the pair and ends
            // after the last quote. A doubled "]" is not treated this way.
            if (i + 1 < s_.size() && s_[i + 1] == close && close != u']') {
                ++i;
                continue;
            }
            return i + 1;
        }
        // Recorded here because endOfQuoted is called from the const read; terminated_ is mutable
        // for this reason.
        terminated_ = false;
        return s_.size();
    }

    qsizetype endOfNumber(qsizetype i) const {
        for (++i; i < s_.size(); ++i) {
            const QChar c = s_[i];
            // A sign counts as part of the number only right after e or E, so "1e+5" is one token
            // while "1+5" is three.
            const bool exponentSign =
                (c == u'+' || c == u'-') && (s_[i - 1] == u'e' || s_[i - 1] == u'E');
            if (!isWordChar(c) && c != u'.' && !exponentSign) break;
        }
        return i;
    }

    QStringView s_;
    mutable bool terminated_ = true;
};

bool isName(const Token& t) { return t.kind == Kind::Word || t.kind == Kind::QuotedName; }

bool isAnyKey(const Token& t, std::initializer_list<Key> keys) {
    return t.key != Key::None && std::find(keys.begin(), keys.end(), t.key) != keys.end();
}

// Rewrites one statement in a single pass. Unchanged text is copied in runs, up to each
// change.
class Rewriter {
public:
    Rewriter(QStringView source, JetLiterals literals, AdaptedStatement& result)
        : source_(source), scanner_(source), literals_(literals), result_(result) {}

    // False when the text is no statement to rewrite; throws for one that holds no statement
    // or more than one.
    bool run() {
        result_.sql.reserve(source_.size() + 32);
        bool first = true;
        bool ended = false;
        for (qsizetype i = 0;;) {
            // Every token is read here, but rewrite may return an index past this token, skipping
            // the tokens it consumed.
            const Token t = scanner_.read(i);
            if (t.kind == Kind::End) break;
            i = t.end;
            if (t.kind == Kind::Space || t.kind == Kind::Comment) continue;
            // Any significant token after a ";" throws; for example ";;" throws on the second
            // semicolon, while trailing blanks and comments are allowed.
            if (ended)
                throw DatabaseError(QStringLiteral(
                    "Only one statement may run at a time; text follows the \";\"."));
            ended = t.kind == Kind::Semicolon;
            if (ended) continue;
            if (first) {
                first = false;
                // The first significant token decides for the whole statement whether anything is
                // rewritten.
                rewrites_ = isAnyKey(t, {Key::Select, Key::Insert, Key::Update, Key::Delete});
                isUpdate_ = t.key == Key::Update;
            }
            if (rewrites_) i = rewrite(t);
        }
        // A text that holds only blanks, comments or a lone ";" never clears first.
        if (first) throw DatabaseError(QStringLiteral("The statement is empty."));
        // Copies the source left after the last replacement.
        copyTo(source_.size());
        // With an unterminated quote the result is false, and AdaptJetStatement discards any
        // rewriting already done.
        return rewrites_ && scanner_.terminated();
    }

private:
    // Writes token t and what belongs to it; returns where the next token starts.
    qsizetype rewrite(const Token& t) {
        qsizetype next = t.end;
        const bool asParameter = literals_ == JetLiterals::AsParameters;
        qint64 number = 0;
        if (t.key == Key::Index) {
            // Only unquoted words carry Key::Index, so a bracketed or double-quoted Index is left
            // as written.
            replace(t.begin, t.end, u"\"Index\"");
        } else if (t.key == Key::Now && isNowCall(t, next)) {
            replace(t.begin, next, u"datetime('now','localtime')");
        } else if (setActive_ && assignmentStart_ && isQualifiedTarget(t, next)) {
            // Drop "Table." and go on with the column itself.
            replace(t.begin, next, {});
        } else if (asParameter && t.kind == Kind::Text && previous_.key != Key::As) {
            replace(t.begin, t.end, u"?");
            result_.parameters.append(unquote(scanner_.text(t)));
        } else if (asParameter && t.kind == Kind::Number && !inByList() &&
                   isInteger(scanner_.text(t), number)) {
            replace(t.begin, t.end, u"?");
            result_.parameters.append(number);
        }
        // Tokens skipped through next (the parentheses of Now(), or a table name and its dot) are
        // never tracked; previous_ becomes this token instead.
        track(t);
        return next;
    }

    // Puts text in place of the source from begin to end.
    void replace(qsizetype begin, qsizetype end, QStringView text) {
        copyTo(begin);
        result_.sql += text;
        copied_ = end;
    }

    void copyTo(qsizetype end) {
        result_.sql += source_.mid(copied_, end - copied_);
        copied_ = end;
    }

    void track(const Token& t) {
        if (scanner_.isPunct(t, u'(')) ++depth_;
        if (scanner_.isPunct(t, u')')) {
            --depth_;
            // Closing the parenthesis that held a BY list ends that list.
            if (byDepth_ > depth_) byDepth_ = -1;
        }
        const bool topLevel = depth_ == 0;
        // SET opens the assignment list only at the top level of an UPDATE, so a SET inside a
        // subquery is ignored.
        if (isUpdate_ && topLevel && t.key == Key::Set) {
            setActive_ = true;
            assignmentStart_ = true;
        } else {
            // A new assignment starts only after SET or after a top-level comma while the SET list
            // is open; any other token clears the flag.
            assignmentStart_ = setActive_ && topLevel && scanner_.isPunct(t, u',');
        }
        // These top-level words end the SET list, so a later qualified "a.b =", such as one in
        // WHERE, keeps its table.
        if (setActive_ && topLevel &&
            isAnyKey(t, {Key::Where, Key::From, Key::Returning, Key::Order, Key::Limit}))
            setActive_ = false;
        // The BY list is recorded at the depth where ORDER BY or GROUP BY appears; a BY after any
        // other word starts nothing.
        if (t.key == Key::By && isAnyKey(previous_, {Key::Order, Key::Group})) byDepth_ = depth_;
        // These words end the BY list, so the 10 in "ORDER BY 1 LIMIT 10" becomes a parameter
        // while the 1 does not.
        if (byDepth_ == depth_ && isAnyKey(t, {Key::Limit, Key::Having, Key::Union, Key::Intersect,
                                               Key::Except, Key::Window}))
            byDepth_ = -1;
        previous_ = t;
    }

    // Now ( ): sets end to the end of the closing parenthesis.
    bool isNowCall(const Token& now, qsizetype& end) const {
        // Reads ahead without consuming; the caller skips the tokens only through end.
        const Token open = scanner_.readSignificant(now.end);
        const Token close = scanner_.readSignificant(open.end);
        if (!scanner_.isPunct(open, u'(') || !scanner_.isPunct(close, u')')) return false;
        end = close.end;
        return true;
    }

    // Table . column =: sets column to where the column's name starts.
    bool isQualifiedTarget(const Token& table, qsizetype& column) const {
        // The table and the column may each be an unquoted word or a quoted name, and blanks or
        // comments may sit between the four tokens.
        if (!isName(table)) return false;
        const Token dot = scanner_.readSignificant(table.end);
        if (!scanner_.isPunct(dot, u'.')) return false;
        const Token name = scanner_.readSignificant(dot.end);
        if (!isName(name) || !scanner_.isPunct(scanner_.readSignificant(name.end), u'='))
            return false;
        column = name.begin;
        return true;
    }

    bool inByList() const { return byDepth_ == depth_; }

    // Only plain digit strings qualify, so 1.5, 1e3 and 0x10 stay literal.
    static bool isInteger(QStringView text, qint64& value) {
        for (QChar c : text)
            if (classOf(c) != CharClass::Digit) return false;
        bool fits = false;
        // A value too large for qint64 fails here and stays literal.
        value = text.toLongLong(&fits);
        return fits;
    }

    static QString unquote(QStringView text) {
        // Drops the outer quotes and turns each doubled quote back into one: 'it''s' gives it's.
        QString value = text.mid(1, text.size() - 2).toString();
        if (value.contains(u'\'')) value.replace(QStringLiteral("''"), QStringLiteral("'"));
        return value;
    }

    QStringView source_;
    Scanner scanner_;
    JetLiterals literals_;
    AdaptedStatement& result_;
    qsizetype copied_ = 0;
    bool rewrites_ = false;
    bool isUpdate_ = false;
    int depth_ = 0;
    int byDepth_ = -1;
    bool setActive_ = false;
    bool assignmentStart_ = false;
    Token previous_;
};

}  // namespace

AdaptedStatement AdaptJetStatement(const QString& jet, JetLiterals literals) {
    AdaptedStatement result;
    result.rewritten = Rewriter(jet, literals, result).run();
    if (!result.rewritten) {
        // Replaces any partly rewritten text with the statement exactly as given.
        result.sql = jet;
        result.parameters.clear();
    }
    return result;
}

QString JetTextLiteral(const QString& value) {
    // A copy is needed because QString::replace changes the string in place.
    QString text = value;
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}
