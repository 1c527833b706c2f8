#pragma once

#include "data/database_error.h"

#include <functional>
#include <memory>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// The records a query returned, read in full when it ran: the caller owns it and may keep it
// open while other statements run. Columns are found by name in any letter case; the first
// of two columns with one name wins.
// A connection to a collection file, its schema upgraded, foreign keys on and written ahead
// of a log; throws DatabaseError when the file is no collection database. The caller closes
// it with sqlite3_close_v2.
sqlite3* OpenCollectionFile(const QString& fileName, int busyTimeout);

class Recordset {
public:
    bool eof() const { return position_ >= count_; }
    qsizetype recordCount() const { return count_; }
    void moveNext() { position_ += position_ < count_ ? 1 : 0; }
    void moveFirst() { position_ = 0; }

    int fieldCount() const { return int(names_->size()); }
    QString fieldName(int index) const { return names_->at(index); }

    // The current record's value; null for a null column. Throws DatabaseError for a column
    // the recordset does not have and when there is no current record.
    QVariant value(const QString& column) const;
    QVariant value(int index) const;
    // Null reads as 0, as empty text and as false.
    qint64 asInteger(const QString& column) const;
    QString asText(const QString& column) const;
    bool asBoolean(const QString& column) const;

    // Long binary columns read in pieces: the size in bytes, and up to length bytes from
    // offset (a null array when there are none).
    qint64 fieldSize(const QString& column) const;
    QByteArray getChunk(const QString& column, qint64 offset, qint64 length) const;

private:
    friend class Database;
    // One value, its text or bytes kept in bytes_; converted when it is read.
    struct Cell {
        enum class Type : quint8 { Null, Integer, Real, Text, Blob } type = Type::Null;
        qint64 integer = 0;
        double real = 0;
        qsizetype offset = 0;
        qsizetype size = 0;
    };

    explicit Recordset(std::shared_ptr<const QStringList> names) : names_(std::move(names)) {}
    const Cell& cell(int index) const;
    const Cell& cell(const QString& column) const { return cell(indexOf(column)); }
    int indexOf(const QString& column) const;
    QVariant toVariant(const Cell& cell) const;

    std::shared_ptr<const QStringList> names_;
    QList<Cell> cells_;  // record after record
    QByteArray bytes_;
    qsizetype count_ = 0;
    qsizetype position_ = 0;
};

// One connection to a collection database file. Every statement runs through it: Jet text,
// adapted to SQLite (data/jet_dialect.h). Statements that differ only in their literals share
// one prepared statement. One thread at a time may use a connection.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing collection file shared and read-write, with write-ahead logging and a
    // busy timeout, so that several programs can read and write it at once. Closes the file
    // open before once the new one is open. Throws DatabaseError when the file is no
    // collection database, leaving the file open before open.
    void open(const QString& fileName);
    // Rolls back a transaction left open and closes the file.
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString fileName() const { return fileName_; }
    // The engine's name and version, "SQLite 3.40.1".
    static QString version();
    // How long a statement waits for another program's write to end before it fails.
    void setBusyTimeout(int milliseconds);

    // Runs a statement that changes data and returns the number of records it changed. A
    // statement that fails throws DatabaseError and has changed nothing.
    int execute(const QString& statement);
    // Runs a query; throws DatabaseError when it fails.
    std::unique_ptr<Recordset> openRecordset(const QString& statement);

    // One transaction at a time. It takes the write lock when it begins, so that statements
    // inside it never wait for another writer halfway.
    void beginTrans();
    void commitTrans();
    // Undoes the open transaction; does nothing when there is none.
    void rollback() noexcept;
    bool inTransaction() const;

    // When set, called with each statement's text before it runs.
    std::function<void(const QString&)> onStatement;

private:
    struct Prepared {
        sqlite3_stmt* statement = nullptr;
        std::shared_ptr<const QStringList> names;
        const char* firstName = nullptr;  // SQLite's; another once the schema changed
        QString key;                      // in the cache
        bool cached = false;
    };

    void requireOpen() const;
    Prepared prepare(const QString& statement);
    Prepared cachePrepared(const QString& sql);
    static void bind(sqlite3_stmt* statement, const QList<QVariant>& parameters);
    sqlite3_stmt* compile(const QString& sql, bool persistent);
    void finish(Prepared& prepared);
    void describe(Prepared& prepared);
    void run(Prepared& prepared, Recordset* records);
    static void keepBytes(Recordset& records, Recordset::Cell& cell, const void* bytes, int size);
    void executeCommand(const char* sql);
    void clearCache();
    [[noreturn]] void fail(int resultCode) const;

    sqlite3* db_ = nullptr;
    QString fileName_;
    int busyTimeout_ = 5000;
    QHash<QString, Prepared> cache_;
};
