#include "archive/connection.h"

#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "archive/textindex.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include <sys/vfs.h>

namespace kolvane {

namespace {

// The names of the Unicode upper-casing function and the case-insensitive substring test every
// connection registers.
constexpr char kFoldFunctionName[] = "kolvane_upper";
constexpr char kContainsFunctionName[] = "kolvane_contains";

bool isAscii(const char *text, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

QByteArray upperText(const char *text, int bytes)
{
    if (isAscii(text, bytes)) {
        QByteArray out(text, bytes);
        for (char &c : out)
            c = asciiUpper(c);
        return out;
    }
    return QString::fromUtf8(text, bytes).toUpper().toUtf8();
}

// kolvane_upper(): upper-casing with Unicode case mapping; NULL stays NULL. Registered under the
// program's own name beside SQLite's built-in upper(), which folds ASCII only. Statements call it;
// the archive's schema never does (its sort keys are stored, sortkeys.h), so other SQLite tools
// can use the archive without it.
void unicodeUpper(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    // Plain ASCII (most tags) needs no Unicode tables: fold it in place.
    if (isAscii(text, bytes)) {
        char *out = static_cast<char *>(sqlite3_malloc(bytes + 1));
        if (!out) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        for (int i = 0; i < bytes; ++i)
            out[i] = asciiUpper(text[i]);
        out[bytes] = '\0';
        sqlite3_result_text(ctx, out, bytes, sqlite3_free);
        return;
    }
    const QByteArray upper = QString::fromUtf8(text, bytes).toUpper().toUtf8();
    sqlite3_result_text(ctx, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

// The upper-cased value kolvane_contains() looks for, kept with the statement while its value
// stays the same.
struct UpperValue {
    QByteArray text;
    bool ascii = true;
};

// kolvane_contains(text, value): whether kolvane_upper(text) contains kolvane_upper(value), the
// same answer as instr(kolvane_upper(text), kolvane_upper(value)) > 0 (NULL when either is NULL),
// without an upper-cased copy of each text: an ASCII text is compared folding as it goes.
void foldedContains(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    UpperValue made;
    const auto *value = static_cast<const UpperValue *>(sqlite3_get_auxdata(ctx, 1));
    if (!value) {
        const auto *raw = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
        made.text = upperText(raw, sqlite3_value_bytes(argv[1]));
        made.ascii = isAscii(made.text.constData(), int(made.text.size()));
        value = &made;
        sqlite3_set_auxdata(ctx, 1, new UpperValue(made), [](void *p) { delete static_cast<UpperValue *>(p); });
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    const QByteArray &wanted = value->text;
    const int length = int(wanted.size());
    if (length == 0) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    if (!isAscii(text, bytes)) {
        sqlite3_result_int(ctx, upperText(text, bytes).contains(wanted) ? 1 : 0);
        return;
    }
    // An ASCII text stays ASCII when upper-cased: it cannot hold a value that does not.
    bool found = false;
    for (int i = 0; value->ascii && !found && i + length <= bytes; ++i) {
        int k = 0;
        while (k < length && asciiUpper(text[i + k]) == wanted[k])
            ++k;
        found = k == length;
    }
    sqlite3_result_int(ctx, found ? 1 : 0);
}

// Whether the file lies on a disk of this computer: file systems known to be local only, so that
// an unknown or network file system is never mapped.
bool isOnLocalFileSystem(const QString &path)
{
    struct statfs fs {
    };
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return false;
    static const unsigned long kLocal[] = {
        0xEF53,     // ext2, ext3, ext4
        0x9123683E, // btrfs
        0x58465342, // xfs
        0x01021994, // tmpfs
        0xF2F52010, // f2fs
        0x2FC12FC1, // zfs
        0xCA451A4E, // bcachefs
        0x794C7630, // overlayfs
        0x52654973, // reiserfs
        0x3153464A, // jfs
    };
    for (const unsigned long type : kLocal) {
        if (static_cast<unsigned long>(fs.f_type) == type)
            return true;
    }
    return false;
}

QString engineMessage(sqlite3 *db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

// Once per process, before the first connection: SQLite's count of its memory in use takes a
// global lock on every allocation, and nothing here reads it.
void configureEngine()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &path, OpenMode mode, int busyTimeoutMs)
{
    configureEngine();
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
    case OpenMode::Immutable:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        break;
    }
    sqlite3 *db = nullptr;
    const QByteArray file = mode == OpenMode::Immutable
                                ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1"
                                : path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = engineMessage(db, rc);
        const int ext = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("Cannot open the archive \"%1\": %2").arg(path, msg), ext);
    }
    sqlite3_extended_result_codes(db, 1);
    m_busyTimeoutMs = busyTimeoutMs;
    sqlite3_busy_handler(db, &Connection::waitWhileBusy, this);
    int fnFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
#ifdef SQLITE_INNOCUOUS
    fnFlags |= SQLITE_INNOCUOUS;
#endif
    sqlite3_create_function_v2(db, kFoldFunctionName, 1, fnFlags, nullptr, &unicodeUpper, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, kContainsFunctionName, 2, fnFlags, nullptr, &foldedContains, nullptr, nullptr,
                               nullptr);
    textindex::registerFunctions(db);

    m_db = db;
    m_path = path;
    m_mode = mode;
    m_busyTimeoutMs = busyTimeoutMs;
    if (m_mappedBytes > 0 && isOnLocalFileSystem(path)) {
        try {
            exec(QStringLiteral("PRAGMA mmap_size=%1").arg(m_mappedBytes));
        } catch (const DatabaseError &) {
            // Reading through read calls works all the same.
        }
    }
    if (mode == OpenMode::ReadWrite || mode == OpenMode::ReadWriteCreate) {
        try {
            exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
        } catch (...) {
            close();
            throw;
        }
    }
}

int Connection::waitWhileBusy(void *self, int attempts)
{
    // SQLite's own time-out sleeps up to 100 ms between attempts; another program that commits
    // and begins again at once (an adding run) frees the lock only for the moment it steps aside
    // (Transaction), which those attempts would miss. An attempt costs a lock call.
    auto *connection = static_cast<Connection *>(self);
    if (attempts == 0)
        connection->m_busySince.start();
    if (connection->m_busySince.elapsed() >= connection->m_busyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPollMs));
    return 1;
}

void Connection::close()
{
    m_cache.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool Connection::readsMapped() const
{
    sqlite3_stmt *q = nullptr;
    if (sqlite3_prepare_v2(handle(), "PRAGMA mmap_size", -1, &q, nullptr) != SQLITE_OK)
        return false;
    const bool mapped = sqlite3_step(q) == SQLITE_ROW && sqlite3_column_int64(q, 0) > 0;
    sqlite3_finalize(q);
    return mapped;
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
