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

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kolvane {

namespace {

struct StoredRow {
    int id = 0;
    QString path;
    QString diskId;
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
    QString folder, folderDisk;
    int folderFd = -1;
    for (StoredRow *row = begin; row != end; ++row) {
        StoredRow &r = *row;
        if (r.fileModified == 0 || r.fileChanged == 0)
            continue;
        const qsizetype slash = r.path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        const QStringView dir = QStringView(r.path).left(slash);
        if (folderDisk != r.diskId || dir != folder) {
            if (folderFd >= 0)
                ::close(folderFd);
            folder = dir.toString();
            folderDisk = r.diskId;
            const QString full = fullPath(folder.isEmpty() ? QStringLiteral("/") : folder, r.diskId, volumes);
            folderFd = full.isEmpty() ? -1
                                      : ::open(QFile::encodeName(full).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (folderFd < 0)
            continue;
        struct stat st {
        };
        const QByteArray name = QFile::encodeName(r.path.mid(slash + 1));
        if (::fstatat(folderFd, name.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        const qint64 changed = qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000;
        r.unchanged = modified == r.fileModified && changed == r.fileChanged
                      && qint64(st.st_size) / 1024 == r.fileSizeKb;
    }
    if (folderFd >= 0)
        ::close(folderFd);
}

// Commits the updates at least every second.
class Batch
{
public:
    explicit Batch(Connection &connection) : m_connection(connection) {}
    void beforeUpdate()
    {
        if (!m_transaction) {
            m_transaction = std::make_unique<Transaction>(m_connection, Transaction::Kind::Immediate);
            m_age.start();
        }
    }
    void commitIfDue(bool force = false)
    {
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

} // namespace

RereadResult rereadTags(Connection &connection, const MediaRowContext &context, const MountedVolumes &volumes,
                        const RereadOptions &options, RereadProgress &progress)
{
    RereadResult result;
    QList<StoredRow> rows;
    {
        Statement q(connection,
                    QStringLiteral(
                        "select id, dPath, dDriveSerialNumber, dFileSize, dFileModified, dFileChanged from maindata "
                        "order by id"));
        Statement count(connection, QStringLiteral("select count(*) from maindata"));
        rows.reserve(count.next() ? count.toInt(0) : 0);
        while (q.next()) {
            StoredRow r;
            r.id = q.toInt(0);
            r.path = q.toText(1);
            r.diskId = q.toText(2);
            if (!options.paths.isEmpty()) {
                r.fullPath = fullPath(r.path, r.diskId, volumes);
                if (r.fullPath.isEmpty() || !isBelowOneOf(r.fullPath, options.paths))
                    continue;
            }
            r.fileSizeKb = q.toInt(3);
            r.fileModified = q.isNull(4) ? 0 : q.toInt64(4);
            r.fileChanged = q.isNull(5) ? 0 : q.toInt64(5);
            rows.append(std::move(r));
        }
    }
    if (options.changedOnly) {
        // The files are examined by two threads, each over half of the rows.
        StoredRow *first = rows.data();
        StoredRow *middle = first + rows.size() / 2;
        std::thread other([&] { markUnchanged(middle, first + rows.size(), volumes); });
        markUnchanged(first, middle, volumes);
        other.join();
    }
    progress.setMaximum(rows.size());
    progress.setPosition(0);

    // Files are read on a thread of their own, ahead of the updates; `queued` holds the rows whose
    // files were handed to the reader, in the same order.
    RowReader reader(context);
    QList<const StoredRow *> queued;
    qsizetype next = 0;
    Batch batch(connection);
    qint64 position = 0;

    const auto step = [&] {
        progress.setPosition(++position);
        return !progress.isCancelled();
    };
    const auto storeOne = [&](const StoredRow &stored, RowReader::Result &read) {
        if (!read.ok) {
            ++result.failed;
            progress.addMessage(QStringLiteral("Couldn't read file: ") + stored.fullPath, read.reason);
            return;
        }
        ArchiveRow &row = read.row;
        row.id = stored.id;
        try {
            batch.beforeUpdate();
            storeRereadRow(connection, row);
            ++result.reread;
        } catch (const DatabaseError &e) {
            // The row keeps its old values; the run goes on.
            ++result.failed;
            progress.addMessage(QStringLiteral("Couldn't update the archive row of ") + stored.fullPath, e.message());
        }
        batch.commitIfDue();
    };

    while (next < rows.size() || !queued.isEmpty()) {
        // Hand files to the reader until it is some rows ahead.
        while (next < rows.size() && queued.size() < qsizetype(RowReader::kAhead)) {
            StoredRow &r = rows[next];
            if (r.unchanged) {
                if (!queued.isEmpty())
                    break; // the files before it first
                ++next;
                ++result.rows;
                ++result.unchanged;
                if (!step()) {
                    result.cancelled = true;
                    break;
                }
                continue;
            }
            if (r.fullPath.isEmpty())
                r.fullPath = fullPath(r.path, r.diskId, volumes);
            if (r.fullPath.isEmpty()) {
                if (!queued.isEmpty())
                    break; // keep the order of the messages: finish the files before it first
                ++next;
                ++result.rows;
                ++result.notAccessible;
                progress.addMessage(QStringLiteral("File not accessible: ") + r.path, QString());
                if (!step()) {
                    result.cancelled = true;
                    break;
                }
                continue;
            }
            FoundFile file;
            file.fileName = r.fullPath;
            // Only the tag and stream values, size and dates are taken from what is read.
            file.diskId = r.diskId;
            file.storedPath = r.path;
            reader.submit({file});
            queued.append(&r);
            ++next;
        }
        if (result.cancelled)
            break;
        if (queued.isEmpty())
            continue;
        RowReader::Result read = reader.take();
        const StoredRow *stored = queued.takeFirst();
        ++result.rows;
        storeOne(*stored, read);
        if (!step()) {
            result.cancelled = true;
            break;
        }
    }
    if (result.cancelled)
        reader.cancel();
    batch.commitIfDue(true);
    if (result.reread > 0)
        markPickListsStale(connection);
    return result;
}

namespace {
std::atomic<bool> runBusy{false};
}

ExclusiveRun::ExclusiveRun()
{
    bool expected = false;
    m_acquired = runBusy.compare_exchange_strong(expected, true);
}

ExclusiveRun::~ExclusiveRun()
{
    if (m_acquired)
        runBusy.store(false);
}

bool ExclusiveRun::isBusy()
{
    return runBusy.load();
}

} // namespace kolvane
