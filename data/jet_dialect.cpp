#include "data/jet_dialect.h"

#include <QStringView>

#include "data/database_error.h"

namespace {

enum class Kind { Space, Comment, Word, QuotedName, Text, Blob, Number, Punct, Semicolon };

struct Token {
    Kind kind;
    QStringView text;
};

bool isWordStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; }
bool isWordChar(QChar c) { return isWordStart(c) || c.isDigit() || c == u'$'; }

// The index after a quoted token that opens at i; a doubled quote stands for itself.
// Sets terminated to false when the text ends first.
qsizetype endOfQuoted(QStringView s, qsizetype i, QChar close, bool& terminated) {
    for (++i; i < s.size(); ++i) {
        if (s[i] != close) continue;
        if (i + 1 < s.size() && s[i + 1] == close && close != u']') {
            ++i;
            continue;
        }
        return i + 1;
    }
    terminated = false;
    return s.size();
}

qsizetype endOfNumber(QStringView s, qsizetype i) {
    for (++i; i < s.size(); ++i) {
        const QChar c = s[i];
        const bool exponentSign =
            (c == u'+' || c == u'-') && (s[i - 1] == u'e' || s[i - 1] == u'E');
        if (!c.isLetterOrNumber() && c != u'.' && !exponentSign) break;
    }
    return i;
}

// Splits s into tokens that, joined, give s again.
QList<Token> tokenize(QStringView s, bool& terminated) {
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const qsizetype start = i;
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        Kind kind;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace()) ++i;
            kind = Kind::Space;
        } else if (c == u'-' && next == u'-') {
            while (i < n && s[i] != u'\n') ++i;
            kind = Kind::Comment;
        } else if (c == u'/' && next == u'*') {
            i = s.indexOf(u"*/", i + 2);
            i = i < 0 ? n : i + 2;
            kind = Kind::Comment;
        } else if (c == u'\'') {
            i = endOfQuoted(s, i, u'\'', terminated);
            kind = Kind::Text;
        } else if ((c == u'x' || c == u'X') && next == u'\'') {
            i = endOfQuoted(s, i + 1, u'\'', terminated);
            kind = Kind::Blob;
        } else if (c == u'"' || c == u'`' || c == u'[') {
            i = endOfQuoted(s, i, c == u'[' ? u']' : c, terminated);
            kind = Kind::QuotedName;
        } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
            i = endOfNumber(s, i);
            kind = Kind::Number;
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s[i])) ++i;
            kind = Kind::Word;
        } else {
            ++i;
            kind = c == u';' ? Kind::Semicolon : Kind::Punct;
        }
        tokens.append({kind, s.mid(start, i - start)});
    }
    return tokens;
}

bool isSignificant(const Token& t) { return t.kind != Kind::Space && t.kind != Kind::Comment; }

bool isWord(const Token& t, QStringView word) {
    return t.kind == Kind::Word && t.text.compare(word, Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token& t, QChar c) {
    return t.kind == Kind::Punct && t.text.size() == 1 && t.text[0] == c;
}

bool isName(const Token& t) { return t.kind == Kind::Word || t.kind == Kind::QuotedName; }

bool isAnyWord(const Token& t, std::initializer_list<QStringView> words) {
    for (QStringView word : words)
        if (isWord(t, word)) return true;
    return false;
}

// Rewrites one DML statement, writing its literal and its parameterized form side by side.
class Rewriter {
public:
    Rewriter(const QList<Token>& tokens, QString& sql, QString& parameterized,
             QList<QVariant>& parameters)
        : tokens_(tokens), sql_(sql), parameterized_(parameterized), parameters_(parameters) {
        isUpdate_ = isWord(tokens_[nextSignificant(-1)], u"UPDATE");
    }

    void run() {
        for (qsizetype i = 0; i < tokens_.size(); ++i) i = rewrite(i);
    }

private:
    // Writes token i (and what belongs to it) and returns the index of the last token used.
    qsizetype rewrite(qsizetype i) {
        const Token& t = tokens_[i];
        if (!isSignificant(t)) {
            put(t.text);
            return i;
        }
        qsizetype last = i;
        if (isWord(t, u"INDEX")) {
            put(u"\"Index\"");
        } else if (isNowCall(i, last)) {
            put(u"datetime('now','localtime')");
        } else if (setActive_ && assignmentStart_ && isQualifiedTarget(i)) {
            // Drop "Table." and go on with the column itself.
            last = nextSignificant(nextSignificant(i)) - 1;
        } else if (t.kind == Kind::Text && !isWord(previous_, u"AS")) {
            putParameter(t.text, unquote(t.text));
        } else if (t.kind == Kind::Number && !inByList() && isInteger(t.text)) {
            putParameter(t.text, t.text.toLongLong());
        } else {
            put(t.text);
        }
        track(t);
        return last;
    }

    void track(const Token& t) {
        if (isPunct(t, u'(')) ++depth_;
        if (isPunct(t, u')')) {
            --depth_;
            if (byDepth_ > depth_) byDepth_ = -1;
        }
        const bool topLevel = depth_ == 0;
        if (isUpdate_ && topLevel && isWord(t, u"SET")) {
            setActive_ = true;
            assignmentStart_ = true;
        } else if (setActive_ && topLevel && isPunct(t, u',')) {
            assignmentStart_ = true;
        } else {
            assignmentStart_ = false;
        }
        if (setActive_ && topLevel &&
            isAnyWord(t, {u"WHERE", u"FROM", u"RETURNING", u"ORDER", u"LIMIT"}))
            setActive_ = false;
        if (isWord(t, u"BY") && isAnyWord(previous_, {u"ORDER", u"GROUP"})) byDepth_ = depth_;
        if (byDepth_ == depth_ &&
            isAnyWord(t, {u"LIMIT", u"HAVING", u"UNION", u"INTERSECT", u"EXCEPT", u"WINDOW"}))
            byDepth_ = -1;
        previous_ = t;
    }

    qsizetype nextSignificant(qsizetype i) const {
        for (++i; i < tokens_.size(); ++i)
            if (isSignificant(tokens_[i])) return i;
        return tokens_.size();
    }

    const Token& at(qsizetype i) const {
        static const Token none{Kind::Space, {}};
        return i < tokens_.size() ? tokens_[i] : none;
    }

    bool isNowCall(qsizetype i, qsizetype& last) const {
        if (!isWord(tokens_[i], u"NOW")) return false;
        const qsizetype open = nextSignificant(i);
        const qsizetype close = nextSignificant(open);
        if (!isPunct(at(open), u'(') || !isPunct(at(close), u')')) return false;
        last = close;
        return true;
    }

    // Table . column = at i.
    bool isQualifiedTarget(qsizetype i) const {
        const qsizetype dot = nextSignificant(i);
        const qsizetype column = nextSignificant(dot);
        return isName(tokens_[i]) && isPunct(at(dot), u'.') && isName(at(column)) &&
               isPunct(at(nextSignificant(column)), u'=');
    }

    bool inByList() const { return byDepth_ == depth_; }

    static bool isInteger(QStringView text) {
        for (QChar c : text)
            if (!c.isDigit()) return false;
        bool fits = false;
        return text.toLongLong(&fits) >= 0 && fits;
    }

    static QString unquote(QStringView text) {
        return text.mid(1, text.size() - 2).toString().replace(QStringLiteral("''"), QStringLiteral("'"));
    }

    void put(QStringView text) {
        sql_ += text;
        parameterized_ += text;
    }

    void putParameter(QStringView literal, const QVariant& value) {
        sql_ += literal;
        parameterized_ += u'?';
        parameters_.append(value);
    }

    const QList<Token>& tokens_;
    QString& sql_;
    QString& parameterized_;
    QList<QVariant>& parameters_;
    bool isUpdate_ = false;
    int depth_ = 0;
    int byDepth_ = -1;
    bool setActive_ = false;
    bool assignmentStart_ = false;
    Token previous_{Kind::Space, {}};
};

}  // namespace

AdaptedStatement AdaptJetStatement(const QString& jet) {
    bool terminated = true;
    const QList<Token> tokens = tokenize(jet, terminated);
    qsizetype first = -1;
    bool ended = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!isSignificant(tokens[i])) continue;
        if (ended)
            throw DatabaseError(QStringLiteral(
                "Only one statement may run at a time; text follows the \";\"."));
        ended = tokens[i].kind == Kind::Semicolon;
        if (first < 0 && !ended) first = i;
    }
    if (first < 0) throw DatabaseError(QStringLiteral("The statement is empty."));

    AdaptedStatement result;
    const Token& verb = tokens[first];
    if (!terminated || !isAnyWord(verb, {u"SELECT", u"INSERT", u"UPDATE", u"DELETE"})) {
        result.sql = jet;
        return result;
    }
    result.sql.reserve(jet.size() + 32);
    result.parameterizedSql.reserve(jet.size() + 32);
    Rewriter(tokens, result.sql, result.parameterizedSql, result.parameters).run();
    return result;
}

QString JetTextLiteral(const QString& value) {
    QString text = value;
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}
