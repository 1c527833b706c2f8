/*
 * Runs Jet-dialect statements against a SQLite collection file. OpenCollectionFile checks and
 * upgrades the file, and Database holds the connection. Each statement passes through prepare, run
 * and finish. prepare adapts the text, reuses or compiles a statement and binds its literals. run
 * steps the statement and, for a query, copies every row into a Recordset. finish resets a cached
 * statement or finalizes any other. Cached statements live in cache_, keyed by adapted SQL, until
 * close or clearCache finalizes them. A Recordset keeps its rows as cells plus one byte buffer, so
 * reading it needs no connection.
 */
#include "data/database.h"

#include "data/collection_schema.h"
#include "data/jet_dialect.h"

#include <sqlite3.h>

#include <QFile>

namespace {

// More prepared statements than the program has kinds of statement means texts that differ
// in more than their literals; start afresh rather than grow.
constexpr qsizetype kCacheLimit = 256;

// Extended result codes are on, so the low byte gives the primary code. For example,
// SQLITE_BUSY_SNAPSHOT (517) masks to 5, SQLITE_BUSY, and gets the locked message. Every error
// keeps the full code in DatabaseError::code().
DatabaseError errorOf(sqlite3* db, int resultCode) {
    const int primary = resultCode & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return DatabaseError(
            QStringLiteral("The database is locked: another program is changing it. Please "
                           "try again later."),
            resultCode);
    return DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), resultCode);
}

// The statement's column names, shared by every Recordset built from it. A statement with no
// columns yields an empty list.
std::shared_ptr<const QStringList> columnNames(sqlite3_stmt* statement) {
    auto names = std::make_shared<QStringList>();
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
        names->append(QString::fromUtf8(sqlite3_column_name(statement, i)));
    return names;
}

}  // namespace

sqlite3* OpenCollectionFile(const QString& fileName, int busyTimeout) {
    sqlite3* db = nullptr;
    // sqlite3_open_v2 can return a handle even when it fails, so errorOf reads that handle's
    // message and the catch below closes it.
    const int opened = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (opened != SQLITE_OK) throw errorOf(db, opened);
        // Turned on first, so that every later error carries an extended code.
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busyTimeout);
        // The schema is checked before it is upgraded. An empty problem text means the file is a
        // collection database.
        const QString problem = CollectionSchemaProblem(db);
        if (!problem.isEmpty()) throw DatabaseError(problem);
        UpgradeCollection(db);
        for (const char* sql : {"PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL"}) {
            const int result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
            if (result != SQLITE_OK) throw errorOf(db, result);
        }
    } catch (...) {
        // Any exception, including one from the schema check or the upgrade, closes the handle
        // before rethrowing, so a failed open leaves no connection behind.
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

// --- Recordset ------------------------------------------------------------------------

namespace {

// Column names are nearly always ASCII: compare those without Unicode case folding.
bool sameName(QStringView a, QStringView b) {
    // Strings of unequal length never match. Units that differ match only when both are ASCII
    // letters differing in the 0x20 bit, so 'A' and 'a' match but '@' and '`' do not. A non-ASCII
    // unit hands the whole comparison to Qt.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        if (x >= 0x80 || y >= 0x80) return a.compare(b, Qt::CaseInsensitive) == 0;
        if ((x | 0x20) != (y | 0x20) || (x | 0x20) < u'a' || (x | 0x20) > u'z') return false;
    }
    return true;
}

}  // namespace

// Scans in column order and throws with the name when nothing matches.
int Recordset::indexOf(const QString& column) const {
    for (int i = 0; i < names_->size(); ++i)
        if (sameName(names_->at(i), column)) return i;
    throw DatabaseError(QStringLiteral("Item not found in this collection: ") + column);
}

const Recordset::Cell& Recordset::cell(int index) const {
    if (eof()) throw DatabaseError(QStringLiteral("No current record."));
    if (index < 0 || index >= names_->size())
        throw DatabaseError(QStringLiteral("Item not found in this collection."));
    // Cells are stored row after row. With 3 columns, column 1 of record 2 is cells_[2 * 3 + 1],
    // that is cells_[7].
    return cells_.at(position_ * names_->size() + index);
}

QVariant Recordset::toVariant(const Cell& c) const {
    // Text and blob cells point into bytes_ by offset and size. Numbers sit in the cell itself,
    // and a Null cell gives an invalid QVariant.
    const char* bytes = bytes_.constData() + c.offset;
    switch (c.type) {
        case Cell::Type::Integer: return c.integer;
        case Cell::Type::Real: return c.real;
        case Cell::Type::Text: return QString::fromUtf8(bytes, c.size);
        case Cell::Type::Blob: return QByteArray(bytes, c.size);
        case Cell::Type::Null: break;
    }
    return {};
}

QVariant Recordset::value(int index) const { return toVariant(cell(index)); }

QVariant Recordset::value(const QString& column) const { return toVariant(cell(column)); }

qint64 Recordset::asInteger(const QString& column) const {
    const Cell& c = cell(column);
    // Integer cells skip the QVariant. Other types convert through it, so null gives 0 and the
    // text "12" gives 12.
    return c.type == Cell::Type::Integer ? c.integer : toVariant(c).toLongLong();
}

QString Recordset::asText(const QString& column) const {
    const Cell& c = cell(column);
    return c.type == Cell::Type::Text ? QString::fromUtf8(bytes_.constData() + c.offset, c.size)
                                      : toVariant(c).toString();
}

// Text converts through asInteger, so "abc" reads false.
bool Recordset::asBoolean(const QString& column) const { return asInteger(column) != 0; }

qint64 Recordset::fieldSize(const QString& column) const {
    const Cell& c = cell(column);
    // Text and blobs report their stored byte count, counted in UTF-8 for text. A number reports
    // the length of its text form, so 1234 gives 4.
    if (c.type == Cell::Type::Text || c.type == Cell::Type::Blob) return c.size;
    return c.type == Cell::Type::Null ? 0 : toVariant(c).toString().size();
}

QByteArray Recordset::getChunk(const QString& column, qint64 offset, qint64 length) const {
    const Cell& c = cell(column);
    if (c.type != Cell::Type::Text && c.type != Cell::Type::Blob)
        return toVariant(c).toString().toUtf8().mid(offset, length);
    // Out-of-range requests give an empty array instead of throwing. The copy stops at the value's
    // end: size 10, offset 8 and length 5 copy 2 bytes.
    if (length <= 0 || offset < 0 || offset >= c.size) return {};
    return QByteArray(bytes_.constData() + c.offset + offset, std::min(length, c.size - offset));
}

// --- Database -------------------------------------------------------------------------

Database::Database() = default;

Database::~Database() { close(); }

QString Database::version() {
    return QStringLiteral("SQLite ") + QString::fromLatin1(sqlite3_libversion());
}

void Database::open(const QString& fileName) {
    // The new file is opened before the old one is closed. A throw therefore leaves the current
    // connection, its cache and fileName_ untouched.
    sqlite3* opened = OpenCollectionFile(fileName, busyTimeout_);
    close();
    db_ = opened;
    fileName_ = fileName;
}

void Database::close() {
    if (!db_) return;
    // The rollback and the finalizing of cached statements come before sqlite3_close_v2. That call
    // would otherwise keep the connection alive until every statement is finalized.
    rollback();
    clearCache();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    fileName_.clear();
}

void Database::setBusyTimeout(int milliseconds) {
    // Stored for later opens and applied at once to an open connection.
    busyTimeout_ = milliseconds;
    if (db_) sqlite3_busy_timeout(db_, milliseconds);
}

int Database::execute(const QString& statement) {
    Prepared prepared = prepare(statement);
    // A statement with columns that does not write is a query. INSERT ... RETURNING has columns
    // but is not read-only, so it may run here.
    if (sqlite3_column_count(prepared.statement) > 0 && sqlite3_stmt_readonly(prepared.statement)) {
        finish(prepared);
        throw DatabaseError(QStringLiteral("Cannot execute a select query."));
    }
    run(prepared, nullptr);
    // sqlite3_changes still holds the count after run has reset or finalized the statement.
    return sqlite3_changes(db_);
}

std::unique_ptr<Recordset> Database::openRecordset(const QString& statement) {
    Prepared prepared = prepare(statement);
    if (sqlite3_column_count(prepared.statement) == 0 ||
        !sqlite3_stmt_readonly(prepared.statement)) {
        finish(prepared);
        throw DatabaseError(QStringLiteral("Only a query can open a recordset."));
    }
    // The Recordset shares the statement's list of names. run replaces that list if the statement
    // was prepared again while stepping.
    std::unique_ptr<Recordset> records(new Recordset(prepared.names));
    run(prepared, records.get());
    return records;
}

void Database::beginTrans() {
    requireOpen();
    // Checked here because BEGIN inside an open transaction fails in SQLite.
    if (inTransaction()) throw DatabaseError(QStringLiteral("A transaction is already open."));
    executeCommand("BEGIN IMMEDIATE");
}

void Database::commitTrans() {
    requireOpen();
    executeCommand("COMMIT");
}

void Database::rollback() noexcept {
    // Its result is ignored so that close and the destructor can rely on it not throwing.
    if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// The autocommit flag is off exactly while a transaction is open.
bool Database::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

void Database::requireOpen() const {
    if (!db_) throw DatabaseError(QStringLiteral("The database is not open."));
}

// The prepared statement for a Jet text, with its literals bound when it takes parameters.
Database::Prepared Database::prepare(const QString& statement) {
    requireOpen();
    // onStatement sees the caller's Jet text, before it is adapted and before it can fail to
    // compile.
    if (onStatement) onStatement(statement);
    const AdaptedStatement adapted = AdaptJetStatement(statement);
    // A rewritten text has its literals lifted into parameters, so texts that differ only in
    // literals share one cache entry.
    if (adapted.rewritten) {
        Prepared prepared = cache_.value(adapted.sql);
        if (!prepared.statement) prepared = cachePrepared(adapted.sql);
        if (prepared.statement) {
            // finish has already reset the cached statement, so binding the fresh literals is
            // enough.
            bind(prepared.statement, adapted.parameters);
            return prepared;
        }
        // A literal where SQLite takes no parameter: run the text with its literals.
    }
    Prepared prepared;
    // This fallback is compiled with the literals written into the text. It is not cached, and
    // finish finalizes it.
    const QString sql =
        adapted.rewritten ? AdaptJetStatement(statement, JetLiterals::InPlace).sql : adapted.sql;
    prepared.statement = compile(sql, false);
    // A null statement here means sqlite3_prepare_v3 failed, so the connection's error code
    // describes the failure.
    if (!prepared.statement) fail(sqlite3_errcode(db_));
    describe(prepared);
    return prepared;
}

// Prepares sql for keeps; a null statement when SQLite refuses it.
Database::Prepared Database::cachePrepared(const QString& sql) {
    Prepared prepared;
    prepared.statement = compile(sql, true);
    if (!prepared.statement) return prepared;
    // Reaching the limit drops every cached statement instead of evicting one. The new statement
    // then goes into the emptied cache.
    if (cache_.size() >= kCacheLimit) clearCache();
    describe(prepared);
    // cached makes finish reset the statement instead of finalizing it. key lets run store newly
    // read names back into the cache.
    prepared.cached = true;
    prepared.key = sql;
    cache_.insert(sql, prepared);
    return prepared;
}

void Database::bind(sqlite3_stmt* statement, const QList<QVariant>& parameters) {
    // SQLite numbers its parameters from 1, hence i + 1.
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& value = parameters[i];
        if (value.typeId() == QMetaType::QString) {
            const QString& text = *static_cast<const QString*>(value.constData());
            // Text is bound as UTF-16 with its length in bytes, 2 per QChar. SQLITE_TRANSIENT
            // makes SQLite take its own copy.
            sqlite3_bind_text16(statement, i + 1, text.constData(),
                                int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
        } else {
            // Any other value is bound as a 64-bit integer through toLongLong.
            sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        }
    }
}

// Null when SQLite refuses the text. A text that hides a second statement is refused.
sqlite3_stmt* Database::compile(const QString& sql, bool persistent) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    if (sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), flags, &statement, &tail) !=
        SQLITE_OK)
        return nullptr;
    // tail points just past the first statement, and rest counts the bytes after it.
    const qsizetype rest = utf8.constData() + utf8.size() - tail;
    if (statement && rest > 0) {
        sqlite3_stmt* second = nullptr;
        // A second prepare that fails or yields a statement means more than blanks and comments
        // follow. "SELECT 1; " passes, while "SELECT 1; DELETE FROM t" is refused.
        const bool more = sqlite3_prepare_v2(db_, tail, int(rest), &second, nullptr) != SQLITE_OK ||
                          second != nullptr;
        sqlite3_finalize(second);
        if (more) {
            sqlite3_finalize(statement);
            throw DatabaseError(
                QStringLiteral("Only one statement may run at a time; text follows the \";\"."));
        }
    }
    if (!statement)  // only blanks and comments
        throw DatabaseError(QStringLiteral("The statement is empty."));
    return statement;
}

void Database::run(Prepared& prepared, Recordset* records) {
    sqlite3_stmt* statement = prepared.statement;
    int step;
    // Each row is copied out before the next sqlite3_step, because SQLite's column pointers are
    // valid only until then.
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!records) continue;
        const int columns = sqlite3_column_count(statement);
        if (records->count_++ == 0) records->cells_.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            Recordset::Cell cell;
            switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    cell.type = Recordset::Cell::Type::Integer;
                    cell.integer = sqlite3_column_int64(statement, i);
                    break;
                case SQLITE_FLOAT:
                    cell.type = Recordset::Cell::Type::Real;
                    cell.real = sqlite3_column_double(statement, i);
                    break;
                case SQLITE_TEXT:
                    cell.type = Recordset::Cell::Type::Text;
                    keepBytes(*records, cell, sqlite3_column_text(statement, i),
                              sqlite3_column_bytes(statement, i));
                    break;
                case SQLITE_BLOB:
                    cell.type = Recordset::Cell::Type::Blob;
                    keepBytes(*records, cell, sqlite3_column_blob(statement, i),
                              sqlite3_column_bytes(statement, i));
                    break;
            }
            // A null column matches no case above and is appended as a default Null cell.
            records->cells_.append(cell);
        }
    }
    // SQLite prepares a statement again when another connection changed the schema.
    const int columns = sqlite3_column_count(statement);
    // firstName is compared as a pointer. A new pointer or a different column count means the
    // statement was prepared again, so the names are read again and the cache entry is updated.
    if (records && (columns != prepared.names->size() ||
                    (columns > 0 && sqlite3_column_name(statement, 0) != prepared.firstName))) {
        describe(prepared);
        records->names_ = prepared.names;
        if (prepared.cached) cache_.insert(prepared.key, prepared);
    }
    if (step == SQLITE_DONE) {
        finish(prepared);
        return;
    }
    // The error is built before finish, so its message is read before the statement is reset or
    // finalized.
    const DatabaseError error = errorOf(db_, step);
    finish(prepared);
    throw error;
}

void Database::keepBytes(Recordset& records, Recordset::Cell& cell, const void* bytes, int size) {
    // offset is the buffer's size before the append, so the offsets of earlier cells stay valid.
    cell.offset = records.bytes_.size();
    cell.size = size;
    records.bytes_.append(static_cast<const char*>(bytes), size);
}

void Database::describe(Prepared& prepared) {
    prepared.names = columnNames(prepared.statement);
    const bool hasColumns = sqlite3_column_count(prepared.statement) > 0;
    prepared.firstName = hasColumns ? sqlite3_column_name(prepared.statement, 0) : nullptr;
}

void Database::finish(Prepared& prepared) {
    if (prepared.cached)
        sqlite3_reset(prepared.statement);
    else
        sqlite3_finalize(prepared.statement);
    // Clearing the pointer keeps the same Prepared from being finished twice.
    prepared.statement = nullptr;
}

void Database::executeCommand(const char* sql) {
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) fail(result);
}

void Database::clearCache() {
    // Any Prepared copy that still holds one of these pointers must not be used afterwards.
    for (const Prepared& prepared : std::as_const(cache_)) sqlite3_finalize(prepared.statement);
    cache_.clear();
}

void Database::fail(int resultCode) const { throw errorOf(db_, resultCode); }
