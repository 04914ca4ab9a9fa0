/*
 * Reads archived files again and updates their rows. rereadTags loads the wanted rows into memory,
 * then alternates between handing files to a RowReader and storing the results that come back,
 * while Batch groups the updates into transactions. Each finished row moves the progress on and
 * checks for cancelling. ExclusiveRun is a separate claim, one for the whole process, which
 * callers take themselves; rereadTags does not check it.
 */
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
#include <memory>
#include <sys/stat.h>

namespace kolvane {

namespace {

struct StoredRow {
    int id = 0;
    QString path;
    QString diskId;
    QString driveLabel;
    int driveType = 0;
    int groupId = 0;
    QDateTime dateAdded;
    int fileSizeKb = 0;
    // Milliseconds since 1970, or 0 when the archive has no time recorded.
    qint64 fileModified = 0;
    QString fullPath;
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

// The file is as it was when its row was last read: same modification time and size.
bool unchangedSince(const StoredRow &row)
{
    // With no recorded time there is nothing to compare, so the file is read.
    if (row.fileModified == 0)
        return false;
    struct stat st {
    };
    // A file that cannot be examined counts as changed; it then goes to the reader, where a
    // failure gets a message.
    if (::stat(QFile::encodeName(row.fullPath).constData(), &st) != 0)
        return false;
    // Seconds and nanoseconds become milliseconds: 5 s and 250000000 ns give 5250. The size is
    // compared in whole KB, so 1024 and 2047 bytes both count as 1, and a change within one KB
    // shows only through the time.
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return modified == row.fileModified && qint64(st.st_size) / 1024 == row.fileSizeKb;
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

} // namespace

RereadResult rereadTags(Connection &connection, const MediaRowContext &context, const MountedVolumes &volumes,
                        const RereadOptions &options, RereadProgress &progress)
{
    RereadResult result;
    QList<StoredRow> rows;
    {
        // The inner block ends this statement before the updates begin on the same connection.
        Statement q(connection,
                    QStringLiteral("select id, dPath, dDriveSerialNumber, dDriveLabel, dDriveType, dGroupId, "
                                   "dDateAdded, dTimeAdded, dFileSize, dFileModified from maindata order by id"));
        while (q.next()) {
            StoredRow r;
            r.id = q.toInt(0);
            r.path = q.toText(1);
            r.diskId = q.toText(2);
            r.fullPath = fullPath(r.path, r.diskId, volumes);
            // With a path filter, a row whose medium is absent has no path to compare and is
            // dropped without a message. Without a filter it stays and is reported later.
            if (!options.paths.isEmpty() && (r.fullPath.isEmpty() || !isBelowOneOf(r.fullPath, options.paths)))
                continue;
            r.driveLabel = q.toText(3);
            r.driveType = q.toInt(4);
            r.groupId = q.toInt(5);
            r.dateAdded = q.toDateTime(6);
            // dDateAdded and dTimeAdded take columns 6 and 7, so the size is column 8.
            r.fileSizeKb = q.toInt(8);
            r.fileModified = q.isNull(9) ? 0 : q.toInt64(9);
            rows.append(std::move(r));
        }
    }
    progress.setMaximum(rows.size());
    progress.setPosition(0);

    // Files are read on a thread of their own, ahead of the updates; `queued` holds the rows whose
    // files were handed to the reader, in the same order.
    RowReader reader(context);
    // These pointers refer into rows, which must not grow or be reordered from here on.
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
        // The row read from the file must carry the stored id so that the update reaches the
        // existing row.
        row.id = stored.id;
        try {
            // Inside the try, so a DatabaseError on opening the transaction also counts against
            // this row only.
            batch.beforeUpdate();
            storeRereadRow(connection, row);
            ++result.reread;
        } catch (const DatabaseError &e) {
            // The row keeps its old values; the run goes on.
            ++result.failed;
            progress.addMessage(QStringLiteral("Couldn't update the archive row of ") + stored.fullPath, e.message());
        }
        // Outside the try: an exception from the commit ends the run, since it concerns the whole
        // batch and not one row.
        batch.commitIfDue();
    };

    while (next < rows.size() || !queued.isEmpty()) {
        // Hand files to the reader until it is some rows ahead.
        while (next < rows.size() && queued.size() < qsizetype(RowReader::kAhead)) {
            const StoredRow &r = rows.at(next);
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
            if (options.changedOnly && unchangedSince(r)) {
                // Skipped rows also wait for the files before them. next has not moved, so the row
                // is examined again once the queue is empty.
                if (!queued.isEmpty())
                    break;
                ++next;
                ++result.rows;
                ++result.unchanged;
                if (!step()) {
                    result.cancelled = true;
                    // Leaves only the inner loop; the check of result.cancelled below it ends the
                    // outer one.
                    break;
                }
                continue;
            }
            FoundFile file;
            file.fileName = r.fullPath;
            file.diskId = r.diskId;
            file.driveLabel = r.driveLabel;
            file.driveTypeCode = r.driveType;
            file.storedPath = r.path;
            reader.submit({file});
            // Must go with each submit, because take() results are matched to rows purely by their
            // order.
            queued.append(&r);
            ++next;
        }
        if (result.cancelled)
            break;
        // Everything left may have been skipped; take() is called only while a file is
        // outstanding.
        if (queued.isEmpty())
            continue;
        RowReader::Result read = reader.take();
        const StoredRow *stored = queued.takeFirst();
        // Counted when the result arrives, so files still queued at a cancel are not among the
        // visited rows.
        ++result.rows;
        storeOne(*stored, read);
        if (!step()) {
            result.cancelled = true;
            break;
        }
    }
    if (result.cancelled)
        reader.cancel();
    // The last updates may be younger than a second, so they are committed by force, after a
    // cancel too.
    batch.commitIfDue(true);
    if (result.reread > 0)
        markPickListsStale(connection);
    return result;
}

namespace {
std::atomic<bool> gRunBusy{false};
}

ExclusiveRun::ExclusiveRun()
{
    bool expected = false;
    // Test and set happen in one atomic step, so of two threads starting together only one gets
    // the claim.
    m_acquired = gRunBusy.compare_exchange_strong(expected, true);
}

ExclusiveRun::~ExclusiveRun()
{
    // An object that was refused must not clear the flag, or it would release the claim of the run
    // still going.
    if (m_acquired)
        gRunBusy.store(false);
}

bool ExclusiveRun::isBusy()
{
    // The answer can be out of date at once; to start a run, construct an ExclusiveRun and test
    // acquired().
    return gRunBusy.load();
}

} // namespace kolvane
