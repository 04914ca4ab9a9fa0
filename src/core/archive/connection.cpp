#include "archive/connection.h"

#include "archive/databaseerror.h"
#include "archive/statement.h"

#include <QByteArray>

#include <sqlite3.h>

namespace kolvane {

namespace {

// The name of the Unicode upper-casing function every connection registers.
constexpr char kFoldFunctionName[] = "kolvane_upper";
// The archive is read through a memory map of up to this size rather than by a read call per
// page: a pass over every row (the summary, an export, an unindexed search) spends a third of its
// time copying pages otherwise. It takes address space only; pages stay in the system's cache.
constexpr char kMemoryMapPragma[] = "PRAGMA mmap_size=1073741824";

// kolvane_upper(): upper-casing with Unicode case mapping; NULL stays NULL. Registered under the
// program's own name: SQLite's built-in upper() folds ASCII only, and another SQLite tool must compute
// exactly that, or fail with "no such function" on what needs this one.
void unicodeUpper(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    // Plain ASCII (most tags) needs no Unicode tables: fold it in place.
    bool ascii = true;
    for (int i = 0; i < bytes && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) {
        char *out = static_cast<char *>(sqlite3_malloc(bytes + 1));
        if (!out) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        for (int i = 0; i < bytes; ++i)
            out[i] = (text[i] >= 'a' && text[i] <= 'z') ? char(text[i] - 'a' + 'A') : text[i];
        out[bytes] = '\0';
        sqlite3_result_text(ctx, out, bytes, sqlite3_free);
        return;
    }
    const QByteArray upper = QString::fromUtf8(text, bytes).toUpper().toUtf8();
    sqlite3_result_text(ctx, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

QString engineMessage(sqlite3 *db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &path, OpenMode mode, int busyTimeoutMs)
{
    close();
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = engineMessage(db, rc);
        const int ext = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("Cannot open the archive \"%1\": %2").arg(path, msg), ext);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    int fnFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
#ifdef SQLITE_INNOCUOUS
    fnFlags |= SQLITE_INNOCUOUS;
#endif
    sqlite3_create_function_v2(db, kFoldFunctionName, 1, fnFlags, nullptr, &unicodeUpper, nullptr, nullptr, nullptr);
    // Without the map (a build of the engine that has none) every read still works.
    sqlite3_exec(db, kMemoryMapPragma, nullptr, nullptr, nullptr);

    m_db = db;
    m_path = path;
    m_mode = mode;
    m_busyTimeoutMs = busyTimeoutMs;
    if (mode != OpenMode::ReadOnly) {
        try {
            exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
        } catch (...) {
            close();
            throw;
        }
    }
}

void Connection::close()
{
    m_cache.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Connection::reconnect()
{
    const QString path = m_path;
    if (path.isEmpty())
        throw DatabaseError(QStringLiteral("No archive has been opened"));
    open(path, m_mode, m_busyTimeoutMs);
}

bool Connection::isReadOnly() const
{
    return sqlite3_db_readonly(handle(), "main") == 1;
}

void Connection::exec(const QString &sql)
{
    char *err = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(handle(), text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : engineMessage(m_db, rc);
        sqlite3_free(err);
        throw DatabaseError(msg, sqlite3_extended_errcode(m_db));
    }
}

Statement &Connection::cachedStatement(const QString &sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.emplace(sql, std::make_unique<Statement>(*this, sql)).first;
    Statement &s = *it->second;
    s.reset();
    s.clearBindings();
    return s;
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(handle());
}

int Connection::changes() const
{
    return sqlite3_changes(handle());
}

sqlite3 *Connection::handle() const
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("The archive is not connected"));
    return m_db;
}

void Connection::throwError(int rc, const QString &context) const
{
    const QString msg = engineMessage(m_db, rc);
    const int ext = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw DatabaseError(context.isEmpty() ? msg : context + QStringLiteral(": ") + msg, ext ? ext : rc);
}

} // namespace kolvane
