#include "data/database.h"

#include <sqlite3.h>

#include <QFile>

#include "data/collection_schema.h"
#include "data/jet_dialect.h"

namespace {

// More prepared statements than the program has kinds of statement means texts that differ
// in more than their literals; start afresh rather than grow.
constexpr qsizetype kCacheLimit = 256;

DatabaseError errorOf(sqlite3* db, int resultCode) {
    const int primary = resultCode & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return DatabaseError(
            QStringLiteral("The database is locked: another program is changing it. Please "
                           "try again later."),
            resultCode);
    return DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), resultCode);
}

QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
            return QByteArray(bytes, sqlite3_column_bytes(statement, column));
        }
        default:
            return {};
    }
}

std::shared_ptr<const QStringList> columnNames(sqlite3_stmt* statement) {
    auto names = std::make_shared<QStringList>();
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
        names->append(QString::fromUtf8(sqlite3_column_name(statement, i)));
    return names;
}

}  // namespace

// --- Recordset ------------------------------------------------------------------------

Recordset::Recordset(std::shared_ptr<const QStringList> names, QList<QVariant> values)
    : names_(std::move(names)), values_(std::move(values)) {
    count_ = names_->isEmpty() ? 0 : values_.size() / names_->size();
}

int Recordset::indexOf(const QString& column) const {
    for (int i = 0; i < names_->size(); ++i)
        if (names_->at(i).compare(column, Qt::CaseInsensitive) == 0) return i;
    throw DatabaseError(QStringLiteral("Item not found in this collection: ") + column);
}

QVariant Recordset::value(int index) const {
    if (eof()) throw DatabaseError(QStringLiteral("No current record."));
    if (index < 0 || index >= names_->size())
        throw DatabaseError(QStringLiteral("Item not found in this collection."));
    return values_.at(position_ * names_->size() + index);
}

QVariant Recordset::value(const QString& column) const { return value(indexOf(column)); }

qint64 Recordset::asInteger(const QString& column) const {
    return value(column).toLongLong();
}

QString Recordset::asText(const QString& column) const { return value(column).toString(); }

bool Recordset::asBoolean(const QString& column) const { return asInteger(column) != 0; }

qint64 Recordset::fieldSize(const QString& column) const {
    const QVariant v = value(column);
    if (v.isNull()) return 0;
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray().size()
                                               : v.toString().toUtf8().size();
}

QByteArray Recordset::getChunk(const QString& column, qint64 offset, qint64 length) const {
    const QByteArray bytes = value(column).toByteArray();
    if (length <= 0 || offset < 0 || offset >= bytes.size()) return {};
    return bytes.mid(offset, length);
}

// --- Database -------------------------------------------------------------------------

Database::Database() = default;

Database::~Database() { close(); }

QString Database::version() {
    return QStringLiteral("SQLite ") + QString::fromLatin1(sqlite3_libversion());
}

void Database::open(const QString& fileName) {
    close();
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_ = db;
    try {
        if (opened != SQLITE_OK) fail(opened);
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, busyTimeout_);
        const QString problem = CollectionSchemaProblem(db_);
        if (!problem.isEmpty()) throw DatabaseError(problem);
        executeCommand("PRAGMA foreign_keys = ON");
        executeCommand("PRAGMA journal_mode = WAL");
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
    fileName_ = fileName;
}

void Database::close() {
    if (!db_) return;
    rollback();
    clearCache();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    fileName_.clear();
}

void Database::setBusyTimeout(int milliseconds) {
    busyTimeout_ = milliseconds;
    if (db_) sqlite3_busy_timeout(db_, milliseconds);
}

int Database::execute(const QString& statement) {
    Prepared prepared = prepare(statement);
    if (sqlite3_column_count(prepared.statement) > 0 && sqlite3_stmt_readonly(prepared.statement)) {
        finish(prepared);
        throw DatabaseError(QStringLiteral("Cannot execute a select query."));
    }
    run(prepared, nullptr);
    return sqlite3_changes(db_);
}

std::unique_ptr<Recordset> Database::openRecordset(const QString& statement) {
    Prepared prepared = prepare(statement);
    if (sqlite3_column_count(prepared.statement) == 0 ||
        !sqlite3_stmt_readonly(prepared.statement)) {
        finish(prepared);
        throw DatabaseError(QStringLiteral("Only a query can open a recordset."));
    }
    QList<QVariant> values;
    run(prepared, &values);
    return std::unique_ptr<Recordset>(new Recordset(prepared.names, std::move(values)));
}

void Database::beginTrans() {
    requireOpen();
    if (inTransaction()) throw DatabaseError(QStringLiteral("A transaction is already open."));
    executeCommand("BEGIN IMMEDIATE");
}

void Database::commitTrans() {
    requireOpen();
    executeCommand("COMMIT");
}

void Database::rollback() noexcept {
    if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Database::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

void Database::requireOpen() const {
    if (!db_) throw DatabaseError(QStringLiteral("The database is not open."));
}

// The prepared statement for a Jet text, with its literals bound when it takes parameters.
Database::Prepared Database::prepare(const QString& statement) {
    requireOpen();
    if (onStatement) onStatement(statement);
    const AdaptedStatement adapted = AdaptJetStatement(statement);
    if (!adapted.parameterizedSql.isEmpty()) {
        auto found = cache_.constFind(adapted.parameterizedSql);
        Prepared prepared = found != cache_.constEnd() ? *found : Prepared{};
        if (!prepared.statement) {
            // A literal where SQLite takes no parameter: run the text as it is.
            prepared.statement = compile(adapted.parameterizedSql, true);
            if (prepared.statement) {
                if (cache_.size() >= kCacheLimit) clearCache();
                prepared.names = columnNames(prepared.statement);
                prepared.cached = true;
                cache_.insert(adapted.parameterizedSql, prepared);
            }
        }
        if (prepared.statement) {
            for (int i = 0; i < adapted.parameters.size(); ++i) {
                const QVariant& v = adapted.parameters[i];
                if (v.typeId() == QMetaType::QString) {
                    const QByteArray text = v.toString().toUtf8();
                    sqlite3_bind_text(prepared.statement, i + 1, text.constData(),
                                      int(text.size()), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_int64(prepared.statement, i + 1, v.toLongLong());
                }
            }
            return prepared;
        }
    }
    Prepared prepared;
    prepared.statement = compile(adapted.sql, false);
    if (!prepared.statement) fail(sqlite3_errcode(db_));
    prepared.names = columnNames(prepared.statement);
    return prepared;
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
    const qsizetype rest = utf8.constData() + utf8.size() - tail;
    if (statement && rest > 0) {
        sqlite3_stmt* second = nullptr;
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

void Database::run(Prepared& prepared, QList<QVariant>* values) {
    const int columns = sqlite3_column_count(prepared.statement);
    int step;
    while ((step = sqlite3_step(prepared.statement)) == SQLITE_ROW) {
        if (!values) continue;
        for (int i = 0; i < columns; ++i) values->append(columnValue(prepared.statement, i));
    }
    if (step == SQLITE_DONE) {
        finish(prepared);
        return;
    }
    const DatabaseError error = errorOf(db_, step);
    finish(prepared);
    throw error;
}

void Database::finish(Prepared& prepared) {
    if (prepared.cached)
        sqlite3_reset(prepared.statement);
    else
        sqlite3_finalize(prepared.statement);
    prepared.statement = nullptr;
}

void Database::executeCommand(const char* sql) {
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) fail(result);
}

void Database::clearCache() {
    for (const Prepared& prepared : std::as_const(cache_)) sqlite3_finalize(prepared.statement);
    cache_.clear();
}

void Database::fail(int resultCode) const { throw errorOf(db_, resultCode); }
