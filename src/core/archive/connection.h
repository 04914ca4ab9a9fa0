#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

struct sqlite3;

namespace kolvane {

class Statement;

// One connection to an SQLite database file (the archive). Not copyable; one per thread.
//
// Every connection runs in WAL mode with synchronous=NORMAL and a busy time-out, so two running
// copies of the program share the archive, and has the Unicode-aware kolvane_upper() beside SQLite's
// ASCII-only upper(), so kolvane_upper('é') is 'É'. The built-in functions are never replaced.
//
// Errors are raised as DatabaseError carrying SQLite's message and extended code.
class Connection
{
public:
    enum class OpenMode {
        ReadWrite,       // the file must exist and be writable
        ReadWriteCreate, // created when missing
        ReadOnly,        // never written; no journal mode change
        // Never written, and read as the file is, without locks or the write-ahead log's index
        // beside it: only for an archive nothing can write (a read-only folder or file system,
        // or a full disk) whose log is empty.
        Immutable,
    };

    // How long a statement waits for a lock another program holds before it fails with
    // SQLITE_BUSY, and how often it tries meanwhile.
    static constexpr int kDefaultBusyTimeoutMs = 5000;
    static constexpr int kBusyPollMs = 2;
    // What the desktop program maps of its archive (setMappedReads): SQLite's own limit, 2 GiB,
    // more than an archive of a few million rows.
    static constexpr qint64 kDesktopMappedBytes = qint64(1) << 31;

    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the file; a connection that is open is closed first.
    void open(const QString &path, OpenMode mode = OpenMode::ReadWrite, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    // Closes the connection. Destroy the statements made on it first: a statement still alive
    // keeps the old handle open (and the file in use) until it is destroyed.
    void close();
    // Closes and opens the same file again with the same mode (the same rule for statements).
    void reconnect();

    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    OpenMode mode() const { return m_mode; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }
    // Changes the busy time-out of this connection (kept across reconnect()).
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }
    // True when SQLite opened the file read-only.
    bool isReadOnly() const;

    // Reads the archive's pages through a memory map of up to `bytes` (0, the default: through
    // read calls) when the file lies on a local file system; a mapped file on a network file
    // system would turn a lost server into a crash. Searches that read rows scattered over a
    // large archive then cost no system call per page. Mapped pages count as the process's
    // resident memory, so a program that streams the whole archive (kolvane-cli) keeps 0.
    // Applies from the next open() and is kept across reconnect().
    void setMappedReads(qint64 bytes) { m_mappedBytes = bytes; }
    qint64 mappedReadBytes() const { return m_mappedBytes; }
    // Whether the open connection reads through a memory map.
    bool readsMapped() const;

    // Runs one or more statements that take no parameters and return no rows of interest.
    void exec(const QString &sql);

    // A prepared statement kept for the life of the connection, for statements that run very
    // often (findRow). It comes back reset, with its binds cleared. Do not nest two uses of the
    // same text.
    Statement &cachedStatement(const QString &sql);

    qint64 lastInsertRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    // Called by markPickListsStale after every statement that changes the archive's contents;
    // the desktop program sets it to mark its cached search pick lists stale.
    void setContentsChangedHandler(std::function<void()> handler) { m_contentsChanged = std::move(handler); }
    void notifyContentsChanged() const
    {
        if (m_contentsChanged)
            m_contentsChanged();
    }

    // The raw handle, for the statement class and for tests; throws when not open.
    sqlite3 *handle() const;

    // Raises the connection's current error as a DatabaseError, prefixing `context` when given.
    [[noreturn]] void throwError(int rc, const QString &context = QString()) const;

private:
    static int waitWhileBusy(void *self, int attempts);

    sqlite3 *m_db = nullptr;
    QElapsedTimer m_busySince;
    QString m_path;
    OpenMode m_mode = OpenMode::ReadWrite;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    qint64 m_mappedBytes = 0;
    std::function<void()> m_contentsChanged;
    std::map<QString, std::unique_ptr<Statement>> m_cache;
};

} // namespace kolvane
