#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The collection's statements are written as text in the Jet (Access) dialect. SQLite runs
// nearly all of it as it stands; this adapter rewrites, token by token and never inside
// quoted text, the few things SQLite does not accept:
//   - an unquoted Index column (a keyword in SQLite) becomes "Index";
//   - in UPDATE ... SET, a table-qualified column on the left of "=" loses its table;
//   - Now() becomes the local date-time, datetime('now','localtime').
// Everything else passes unchanged. Only SELECT, INSERT, UPDATE and DELETE are rewritten;
// other statements (schema, pragmas) go to SQLite as they are.
//
// So that statements built as text run as fast as prepared ones, the adapter also gives the
// statement's parameterized form: every integer and text literal becomes a "?" with its
// value in the parameters. The database layer keeps prepared forms of these and binds the
// values. Numbers that name result columns (ORDER BY 1) stay literal.

struct AdaptedStatement {
    QString sql;               // the SQLite statement, literals in place
    // The same with "?" for the literals; empty for statements that are not rewritten.
    QString parameterizedSql;
    QList<QVariant> parameters;
};

// Throws DatabaseError for a text that holds no statement or more than one: only blanks and
// comments may follow a ";".
AdaptedStatement AdaptJetStatement(const QString& jet);

// A text value as a Jet literal: in single quotes, inner single quotes doubled.
QString JetTextLiteral(const QString& value);
