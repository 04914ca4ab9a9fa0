#include "reread.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/transaction.h"
#include "import/rowreader.h"
#include "tagedit/rowrefresh.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sqlite3.h>

namespace kolvane {

namespace {

// Files handed to the reader and not yet taken: enough to keep its threads busy.
constexpr qsizetype kFilesPending = 256;
// Rows handed on and not yet done (unchanged rows between the files included).
constexpr size_t kMostVisits = 4096;
// Rows read before they are stored together.
constexpr size_t kRowsPerStore = 64;
// The files of changed-only runs are examined by a thread per so many rows, at most so many.
constexpr qsizetype kRowsPerStatThread = 2000;
constexpr qsizetype kMostStatThreads = 8;

struct StoredRow {
    int id = 0;
    QByteArray path; // dPath as stored (UTF-8): text only for the rows that need it
    QString diskId;  // shared by the rows of one volume
    int fileSizeKb = 0;
    qint64 fileModified = 0;
    qint64 fileChanged = 0;
    QString fullPath; // made when needed
    bool unchanged = false;
};

bool isBelowOneOf(const QString &path, const QStringList &roots)
{
    for (const QString &root : roots) {
        if (path == root)
            return true;
        // The slash keeps the match to whole folder names: "/music/a" must not take in
        // "/music/ab/x.mp3".
        const QString folder = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (path.startsWith(folder))
            return true;
    }
    return false;
}

// Marks the rows whose file is as it was when the row was last read: the same modification time,
// status-change time and size. A tagger that puts the modification time back still changes the
// status-change time, which no program can set. Rows are taken folder by folder: each folder is looked up once and its files are
// examined relative to it, which saves walking the whole path for every file.
void markUnchanged(StoredRow *begin, StoredRow *end, const MountedVolumes &volumes)
{
    QByteArray folder;
    QString folderDisk;
    int folderFd = -1;
    for (StoredRow *row = begin; row != end; ++row) {
        StoredRow &r = *row;
        if (r.fileModified == 0 || r.fileChanged == 0)
            continue;
        const qsizetype slash = r.path.lastIndexOf('/');
        if (slash < 0)
            continue;
        const QByteArrayView dir = QByteArrayView(r.path).first(slash);
        if (folderDisk != r.diskId || dir != folder) {
            if (folderFd >= 0)
                ::close(folderFd);
            folder = dir.toByteArray();
            folderDisk = r.diskId;
            const QString full = fullPath(folder.isEmpty() ? QStringLiteral("/") : QString::fromUtf8(folder), r.diskId,
                                          volumes);
            folderFd = full.isEmpty() ? -1
                                      : ::open(QFile::encodeName(full).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (folderFd < 0)
            continue;
        struct stat st {
        };
        // File names are UTF-8 on this system, as the archive holds them.
        if (::fstatat(folderFd, r.path.constData() + slash + 1, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        const qint64 changed = qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000;
        r.unchanged = modified == r.fileModified && changed == r.fileChanged
                      && qint64(st.st_size) / 1024 == r.fileSizeKb;
    }
    if (folderFd >= 0)
        ::close(folderFd);
}

// Marks the unchanged rows on a few threads, each over a run of neighbouring rows (files of one
// folder stay together, so each thread looks up few folders).
void markUnchangedInParallel(QList<StoredRow> &rows, const MountedVolumes &volumes)
{
    const qsizetype count = rows.size();
    const int threads = int(std::clamp<qsizetype>(count / kRowsPerStatThread, 1,
                                                  std::min<qsizetype>(kMostStatThreads, QThread::idealThreadCount())));
    StoredRow *first = rows.data();
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back(
            [&, t] { markUnchanged(first + count * t / threads, first + count * (t + 1) / threads, volumes); });
    markUnchanged(first, first + count / threads, volumes);
    for (std::thread &other : others)
        other.join();
}

// Commits the updates at least every second.
class Batch
{
public:
    explicit Batch(Connection &connection) : m_connection(connection) {}
    void beforeUpdate()
    {
        // Opened by the first update after a commit, so skipped rows alone never start a
        // transaction. The clock starts with it and has meaning only while it is open.
        if (!m_transaction) {
            m_transaction = std::make_unique<Transaction>(m_connection, Transaction::Kind::Immediate);
            m_age.start();
        }
    }
    void commitIfDue(bool force = false)
    {
        // Checked after an update attempt, not by a timer, so a slow file read can keep a
        // transaction open longer than 1000 ms.
        if (m_transaction && (force || m_age.elapsed() >= 1000)) {
            m_transaction->commit();
            m_transaction.reset();
        }
    }

private:
    Connection &m_connection;
    std::unique_ptr<Transaction> m_transaction;
    QElapsedTimer m_age;
};

// The connection's settings for a run that writes many rows, restored at its end: temporary data
// (the statement journal kept for the text index's triggers) in memory, and a page cache that
// holds the rows and indexes written instead of writing them out and reading them back.
class ManyRowsSettings
{
public:
    explicit ManyRowsSettings(Connection &connection) : m_connection(connection)
    {
        Statement cache(m_connection, QStringLiteral("PRAGMA cache_size"));
        if (cache.next())
            m_cacheSize = cache.toInt64(0);
        cache.reset();
        m_connection.exec(QStringLiteral("PRAGMA temp_store = MEMORY; PRAGMA cache_size = %1").arg(kCacheSize));
    }
    ~ManyRowsSettings()
    {
        try {
            if (m_connection.isOpen())
                m_connection.exec(
                    QStringLiteral("PRAGMA temp_store = DEFAULT; PRAGMA cache_size = %1").arg(m_cacheSize));
        } catch (const DatabaseError &) {
            // Only where temporary data goes and how much is cached: nothing to lose.
        }
    }
    ManyRowsSettings(const ManyRowsSettings &) = delete;
    ManyRowsSettings &operator=(const ManyRowsSettings &) = delete;

private:
    static constexpr int kCacheSize = -32768; // KiB, as PRAGMA cache_size takes it
    Connection &m_connection;
    qint64 m_cacheSize = -2000; // SQLite's default
};

// One row on its way through a run, in the order of the rows: a file handed to the reader, or a
// row that needs no reading (unchanged, or its medium absent).
struct Visit {
    enum class Kind { Read, Unchanged, NotAccessible };
    StoredRow *row = nullptr;
    Kind kind = Kind::Read;
};

} // namespace

RereadResult rereadTags(Connection &connection, const MediaRowContext &context, const MountedVolumes &volumes,
                        const RereadOptions &options, RereadProgress &progress)
{
    RereadResult result;
    QList<StoredRow> rows;
    {
        Statement q(connection,
                    QStringLiteral("select id, dPath, dDriveSerialNumber, dFileSize, dFileModified, dFileChanged from "
                                   "maindata order by id"));
        Statement count(connection, QStringLiteral("select count(*) from maindata"));
        rows.reserve(count.next() ? count.toInt(0) : 0);
        QByteArray lastDisk;
        QString diskId;
        sqlite3_stmt *const row = q.handle();
        const auto bytes = [row](int column) {
            return QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(row, column)),
                                  sqlite3_column_bytes(row, column));
        };
        while (q.next()) {
            StoredRow r;
            r.id = q.toInt(0);
            r.path = bytes(1).toByteArray();
            const QByteArrayView disk = bytes(2);
            if (disk != lastDisk) {
                lastDisk = disk.toByteArray();
                diskId = QString::fromUtf8(lastDisk);
            }
            r.diskId = diskId;
            if (!options.paths.isEmpty()) {
                r.fullPath = fullPath(QString::fromUtf8(r.path), r.diskId, volumes);
                if (r.fullPath.isEmpty() || !isBelowOneOf(r.fullPath, options.paths))
                    continue;
            }
            r.fileSizeKb = q.toInt(3);
            r.fileModified = q.isNull(4) ? 0 : q.toInt64(4);
            r.fileChanged = q.isNull(5) ? 0 : q.toInt64(5);
            rows.append(std::move(r));
        }
    }
    if (options.changedOnly)
        markUnchangedInParallel(rows, volumes);
    progress.setMaximum(rows.size());
    progress.setPosition(0);

    // The files are read on the reader's threads, many handed over and taken at a time, while this
    // thread stores the rows read before. `visits` holds every row handed on and not yet done, in
    // the order of the rows, so messages and progress follow that order.
    const ManyRowsSettings settings(connection);
    RowReader reader(context);
    std::deque<Visit> visits;
    qsizetype next = 0;
    Batch batch(connection);
    qint64 position = 0;
    std::vector<RowReader::Result> read;
    std::vector<std::pair<const StoredRow *, RowReader::Result>> toStore;

    // Stores the rows read since the last time, one conditional update each: a row whose values
    // are what the archive holds already is not written (nor queued for the text index again).
    const auto store = [&] {
        if (toStore.empty())
            return;
        batch.beforeUpdate();
        std::vector<const ArchiveRow *> many;
        many.reserve(toStore.size());
        for (auto &[stored, r] : toStore) {
            r.row.id = stored->id;
            many.push_back(&r.row);
        }
        try {
            storeRereadRows(connection, many);
            result.reread += qint64(many.size());
        } catch (const DatabaseError &) {
            // One by one, to find the rows that cannot be stored: they keep their old values.
            for (auto &[stored, r] : toStore) {
                try {
                    storeRereadRow(connection, r.row);
                    ++result.reread;
                } catch (const DatabaseError &e) {
                    ++result.failed;
                    progress.addMessage(QStringLiteral("Couldn't update the archive row of ") + stored->fullPath,
                                        e.message());
                }
            }
        }
        toStore.clear();
        batch.commitIfDue();
    };

    while (next < rows.size() || !visits.empty()) {
        // Hand the next rows on, until enough files wait for the reader.
        QList<FoundFile> files;
        const qsizetype pending = reader.pending();
        while (next < rows.size() && pending + files.size() < kFilesPending) {
            StoredRow &r = rows[next++];
            if (r.unchanged) {
                visits.push_back({&r, Visit::Kind::Unchanged});
                continue;
            }
            if (r.fullPath.isEmpty())
                r.fullPath = fullPath(QString::fromUtf8(r.path), r.diskId, volumes);
            if (r.fullPath.isEmpty()) {
                visits.push_back({&r, Visit::Kind::NotAccessible});
                continue;
            }
            FoundFile file;
            file.fileName = r.fullPath;
            // Only the tag and stream values, size and dates are taken from what is read.
            file.diskId = r.diskId;
            file.storedPath = QString::fromUtf8(r.path);
            files.append(std::move(file));
            visits.push_back({&r, Visit::Kind::Read});
            if (visits.size() >= kMostVisits)
                break;
        }
        reader.submit(files);

        // Take the rows that are done, in order: those that need no reading at once, the files
        // as the reader has read them (waiting only when nothing else is done).
        read.clear();
        size_t used = 0;
        const bool mustWait = !visits.empty() && visits.front().kind == Visit::Kind::Read;
        if (mustWait)
            reader.takeReady(read, size_t(RowReader::kAhead),
                             toStore.empty() ? RowReader::Wait::Yes : RowReader::Wait::No);
        if (mustWait && read.empty()) {
            store(); // store what was read before waiting for the next file
            continue;
        }
        while (!visits.empty()) {
            const Visit visit = visits.front();
            if (visit.kind == Visit::Kind::Read) {
                if (used == read.size())
                    break;
                RowReader::Result &r = read[used++];
                if (r.ok) {
                    toStore.emplace_back(visit.row, std::move(r));
                } else {
                    ++result.failed;
                    progress.addMessage(QStringLiteral("Couldn't read file: ") + visit.row->fullPath, r.reason);
                }
            } else if (visit.kind == Visit::Kind::Unchanged) {
                ++result.unchanged;
            } else {
                ++result.notAccessible;
                progress.addMessage(QStringLiteral("File not accessible: ") + QString::fromUtf8(visit.row->path),
                                    QString());
            }
            visits.pop_front();
            ++result.rows;
            progress.setPosition(++position);
            if (progress.isCancelled()) {
                result.cancelled = true;
                break;
            }
        }
        if (result.cancelled)
            break;
        // Rows taken from the reader are all used (visits and reads keep the same order).
        Q_ASSERT(used == read.size());
        if (toStore.size() >= kRowsPerStore)
            store();
    }
    if (result.cancelled)
        reader.cancel();
    store();
    batch.commitIfDue(true);
    if (result.reread > 0)
        markPickListsStale(connection);
    return result;
}

} // namespace kolvane
