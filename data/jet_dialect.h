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
// So that statements built as text run as fast as prepared ones, the adapter can also give the
// statement's parameterized form: every integer and text literal becomes a "?" with its value
// in the parameters. The database layer keeps prepared forms of these and binds the values.
// Numbers that name result columns (ORDER BY 1) and texts that name columns stay literal.

enum class JetLiterals { AsParameters, InPlace };

struct AdaptedStatement {
    QString sql;
    QList<QVariant> parameters;  // the values of the "?" in sql, in order
    bool rewritten = false;      // false for statements passed on unchanged
};

// Throws DatabaseError for a text that holds no statement or more than one: only blanks and
// comments may follow a ";".
AdaptedStatement AdaptJetStatement(const QString& jet,
                                   JetLiterals literals = JetLiterals::AsParameters);

// A text value as a Jet literal: in single quotes, inner single quotes doubled.
QString JetTextLiteral(const QString& value);
