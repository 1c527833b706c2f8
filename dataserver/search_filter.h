#pragma once

#include <QList>
#include <QString>

// The searches the pages' forms and links ask for: terms over the tracks' fields, joined
// with AND and OR, each value in double quotes. The grammar is in dataserver/README.md.
// Values are only ever data: they become text values of the statement, which the database
// layer binds as parameters, and their wildcard characters match themselves unless the term
// asks for LIKE matching.
struct SearchTerm {
    enum class Field { Any, Title, Artist, Album, Genre };
    enum class Match { Contains, Is, Starts, Like };
    Field field = Field::Any;
    Match match = Match::Contains;
    QString value;
};

// Terms joined by AND, and these groups joined by OR (AND binds closer).
using SearchFilter = QList<QList<SearchTerm>>;

// Throws std::runtime_error with a message that says what is wrong for a text that does not
// follow the grammar.
SearchFilter ParseSearchFilter(const QString& filter);

// The statement that selects the matching tracks' TrackID, by title, at most limit of them.
QString SearchStatement(const SearchFilter& search, int limit);

// The LIKE pattern (escape character "\") of a term's value.
QString SearchPattern(const SearchTerm& term);
