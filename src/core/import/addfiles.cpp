#include "addfiles.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/knownvolumes.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/textindexbuilder.h"
#include "archive/transaction.h"
#include "import/allvolumes.h"
#include "import/folderwalk.h"
#include "import/rowreader.h"
#include "volumes/volumeconflicts.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <chrono>

#include <sqlite3.h>

namespace kolvane {

namespace {

bool isUniqueViolation(const DatabaseError &e)
{
    return e.extendedCode() == SQLITE_CONSTRAINT_UNIQUE || e.extendedCode() == SQLITE_CONSTRAINT_PRIMARYKEY;
}

QString quoted(const QString &path)
{
    return u'"' + path + u'"';
}

// The archive learns the volume of a path it added files from.
void recordVolume(AddSession &session, const QString &path, knownvolumes::Meeting meeting)
{
    const qsizetype at = volumeIndexOfPath(session.drives(), path);
    if (at < 0)
        return;
    knownvolumes::recordMeeting(session.connection(), knownVolumeOf(session.drives().at(at)), meeting,
                                QDateTime::currentDateTime());
}

} // namespace

AddSession::AddSession(Connection &connection, MediaRowContext media, PresentVolumes drives)
    : m_connection(connection), m_media(std::move(media)), m_drives(std::move(drives))
{
    // Each insert fires the search index's trigger, so SQLite keeps a statement journal of the
    // pages it touches; in memory that costs a few microseconds per row, in a temporary file
    // several times the insert itself.
    m_connection.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    // Every row goes into a dozen indexes at places far apart; with the default 2 MB of cache
    // their pages are written out and read back again and again. 32 MB hold an archive of
    // tens of thousands of rows and keep a run over a million files well within 100 MB.
    Statement cache(m_connection, QStringLiteral("PRAGMA cache_size"));
    if (cache.next())
        m_cacheSize = cache.toInt64(0);
    cache.reset();
    m_connection.exec(QStringLiteral("PRAGMA cache_size = %1").arg(kAddCacheSize));
}

AddSession::~AddSession()
{
    try {
        commitIfDue(true);
    } catch (const DatabaseError &) {
        // The rows of the open transaction are lost; the destructor must not throw.
    }
    try {
        if (m_connection.isOpen())
            m_connection.exec(QStringLiteral("PRAGMA temp_store = DEFAULT; PRAGMA cache_size = %1").arg(m_cacheSize));
    } catch (const DatabaseError &) {
        // Only where temporary data goes and how much is cached: nothing to lose.
    }
}

void AddSession::begin()
{
    if (m_transaction)
        return;
    m_transaction = std::make_unique<Transaction>(m_connection, Transaction::Kind::Immediate);
    m_age.start();
}

void AddSession::commitIfDue(bool force)
{
    if (!m_transaction)
        return;
    if (!force && m_age.elapsed() < 1000)
        return;
    m_transaction->commit();
    m_transaction.reset();
    m_rowsInTransaction = 0;
}

void AddSession::buildTextIndexAlongside()
{
    if (!m_textIndex)
        m_textIndex = TextIndexBuilder::startFor(m_connection);
}

void AddSession::indexAlongside(const QList<int> &ids, std::vector<RowReader::Result> &rows)
{
    if (!m_textIndex)
        return;
    std::vector<AppendedTexts> texts;
    texts.reserve(rows.size());
    for (RowReader::Result &r : rows) {
        if (r.texts.isEmpty()) {
            stopIndexingAlongside();
            return;
        }
        texts.push_back(std::move(r.texts));
    }
    m_textIndex->add(ids, std::move(texts));
}

void AddSession::stopIndexingAlongside()
{
    m_textIndex.reset();
}

bool AddSession::installTextIndex()
{
    commitIfDue(true);
    if (!m_textIndex)
        return false;
    const bool installed = m_textIndex->install();
    m_textIndex.reset();
    return installed;
}

qint64 AddSession::abandon()
{
    stopIndexingAlongside();
    if (m_reader)
        m_reader->cancel();
    m_transaction.reset();
    const qint64 lost = m_rowsInTransaction;
    m_rowsInTransaction = 0;
    return lost;
}

void dropRowsNotKept(ScanResult &run, qint64 rowsLost)
{
    if (rowsLost <= 0)
        return;
    run.counts.added -= rowsLost;
    run.rowsNotKept += rowsLost;
    run.addedIds.resize(std::max<qsizetype>(0, run.addedIds.size() - rowsLost));
}

RowReader &AddSession::reader()
{
    if (!m_reader)
        m_reader = std::make_unique<RowReader>(m_media, 0, RowReader::EncodeTexts::Yes);
    return *m_reader;
}

namespace {

// Files handed to the reader and not yet inserted, across folders: enough to keep the reader busy
// while the next folder is scanned, few enough that memory stays flat.
constexpr qsizetype kMaxPending = 256;

// Adds the rows, many per statement, and returns their ids. A statement with a row already
// archived (by another copy of the program meanwhile) adds none of its rows: from there on they are
// added one by one, that one is counted as already archived, and no ids are returned.
QList<int> appendReadRows(AddSession &session, ScanResult &run, const QList<const ArchiveRow *> &rows,
                          const QList<const AppendedTexts *> &texts)
{
    if (rows.isEmpty())
        return {};
    // Whole statements of 64, 32, ... rows: a handful of statements are prepared, whatever the
    // number of rows read at a time.
    QList<int> ids;
    qsizetype done = 0;
    try {
        for (qsizetype size = kAppendBatch; size >= 1; size /= 2) {
            while (rows.size() - done >= size) {
                const QList<int> added = appendRows(session.connection(), rows.mid(done, size), texts.mid(done, size));
                run.addedIds += added;
                ids += added;
                for (qsizetype i = 0; i < size; ++i)
                    session.noteRowAppended();
                run.counts.added += size;
                done += size;
            }
        }
        return ids;
    } catch (const DatabaseError &e) {
        if (!isUniqueViolation(e))
            throw;
    }
    for (const ArchiveRow *row : rows.mid(done)) {
        try {
            run.addedIds.append(appendRow(session.connection(), *row));
            session.noteRowAppended();
            ++run.counts.added;
        } catch (const DatabaseError &e) {
            if (!isUniqueViolation(e))
                throw;
            ++run.counts.existing;
        }
    }
    return {};
}

// Inserts the rows the readers have read, in the order the files were found: every pending row when
// `wait`, otherwise those already read (and more while too many are pending). Stops, dropping the
// rest, when the progress is cancelled.
void insertReadRows(AddSession &session, AddProgress &progress, ScanResult &run, bool wait,
                    const std::function<void()> &afterEach)
{
    RowReader &reader = session.reader();
    bool added = false;
    // Rows read and not yet inserted, with how many files were taken since the last insert (the
    // invalid ones among them): the progress moves once per file, after its row is in.
    std::vector<RowReader::Result> batch;
    qsizetype takenSinceInsert = 0;
    const auto flush = [&] {
        QList<const ArchiveRow *> rows;
        QList<const AppendedTexts *> texts;
        for (const RowReader::Result &r : batch) {
            rows.append(&r.row);
            texts.append(&r.texts);
        }
        const qint64 before = run.counts.added;
        const QList<int> ids = appendReadRows(session, run, rows, texts);
        added = added || run.counts.added > before;
        if (ids.size() == qsizetype(batch.size()))
            session.indexAlongside(ids, batch);
        else if (run.counts.added > before)
            session.stopIndexingAlongside(); // rows added one by one
        batch.clear();
        for (; takenSinceInsert > 0; --takenSinceInsert)
            afterEach();
    };
    std::vector<RowReader::Result> read;
    try {
        for (;;) {
            if (!progress.isRunning()) {
                reader.cancel();
                break;
            }
            read.clear();
            if (reader.takeReady(read, size_t(kAppendBatch) - batch.size(), RowReader::Wait::No) == 0) {
                // Insert what has been read before waiting for the reader, so a slow file does not
                // hold back the rows before it.
                if (!batch.empty()) {
                    flush();
                    continue;
                }
                const qsizetype pending = reader.pending();
                if (pending == 0 || (!wait && pending <= kMaxPending))
                    break;
                reader.takeReady(read, size_t(kAppendBatch), RowReader::Wait::Yes);
            }
            for (RowReader::Result &r : read) {
                ++takenSinceInsert;
                if (!r.ok)
                    noteInvalidFile(progress, run, r.file.fileName, r.reason);
                else
                    batch.push_back(std::move(r));
            }
            if (qsizetype(batch.size()) >= kAppendBatch)
                flush();
        }
        flush();
    } catch (...) {
        reader.cancel();
        if (added)
            markPickListsStale(session.connection());
        throw;
    }
    if (added)
        markPickListsStale(session.connection());
}

// The volumes a walk found files of that held no rows when it met them: none of their files can
// be archived yet (a walk meets each file once), so their files need no existence query. Should
// another program add some of them meanwhile, the unique index still keeps each file once (it
// counts as already archived).
class VolumesWithoutRows
{
public:
    bool contains(Connection &connection, const QString &diskId)
    {
        auto it = m_known.find(diskId);
        if (it == m_known.end()) {
            Statement &q = connection.cachedStatement(
                QStringLiteral("SELECT 1 FROM maindata WHERE dDriveSerialNumber = ? LIMIT 1"));
            q.bind(1, diskId);
            const bool none = !q.next();
            q.reset();
            it = m_known.insert(diskId, none);
        }
        return it.value();
    }

private:
    QHash<QString, bool> m_known;
};

// addFoundFiles, without the existence query for the files of the volumes `unarchived` holds.
void addCandidates(AddProgress &progress, const QList<FoundFile> &candidates, AddSession &session, ScanResult &run,
                   ProgressBarUse bar, VolumesWithoutRows *unarchived)
{
    if (bar == ProgressBarUse::Own) {
        progress.setTask(QStringLiteral("Adding files to archive"));
        progress.setMaximum(candidates.size());
        progress.setPosition(0);
    }
    if (candidates.isEmpty())
        return;
    qint64 handled = 0;
    const std::function<void()> afterEach = [&] {
        showAddProgress(progress, run.counts);
        if (bar == ProgressBarUse::Own)
            progress.setPosition(handled++);
        session.commitIfDue();
    };
    try {
        session.begin();
        // The existence queries first: a file already archived is never read.
        QList<FoundFile> toRead;
        for (qsizetype i = 0; i < candidates.size() && progress.isRunning(); ++i) {
            const FoundFile &file = candidates.at(i);
            const bool mayBeArchived = !unarchived || !unarchived->contains(session.connection(), file.diskId);
            if (mayBeArchived && findRow(session.connection(), file.storedPath, file.diskId) >= 0) {
                ++run.counts.existing;
                afterEach();
                continue;
            }
            if (file.diskId.startsWith(QLatin1String("//")) && session.media().addComputer)
                session.media().addComputer(file.diskId.mid(2));
            toRead.append(file);
        }
        if (progress.isRunning())
            session.reader().submit(toRead);
        // The files are read on the reader's threads while this one inserts the rows read before;
        // in a scan the rest is inserted while the next folders are scanned (addFolder waits for
        // them at its end).
        insertReadRows(session, progress, run, bar == ProgressBarUse::Own, afterEach);
        // A run over folders keeps its transaction across them (committed every second);
        // a list of its own is committed at its end.
        session.commitIfDue(bar == ProgressBarUse::Own);
    } catch (...) {
        dropRowsNotKept(run, session.abandon());
        throw;
    }
}

} // namespace

void addFoundFiles(AddProgress &progress, const QList<FoundFile> &candidates, AddSession &session, ScanResult &run,
                   ProgressBarUse bar)
{
    addCandidates(progress, candidates, session, run, bar, nullptr);
}

bool addFolder(const QString &folder, Subfolders subfolders, const QStringList &masks, AddSession &session,
               AddProgress &progress, ScanResult &run, QString *error, FolderScope scope, const QStringList *leftOut)
{
    QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty()) {
        if (error)
            *error = QStringLiteral("Folder not found \"%1\"").arg(folder);
        return false;
    }
    const PathMedium medium = mediumOfPath(session.drives(), real);
    if (!medium.isValid()) {
        if (error)
            *error = QStringLiteral("Couldn't find disk identifier \"%1\": %2").arg(folder, medium.error);
        return false;
    }
    const AddMediumText text{driveTypeText(medium.typeCode), medium.mountPoint, medium.label, medium.diskId};
    showAddProgress(progress, run.counts, &text);

    ScanOptions options;
    options.masks = masks;
    options.subfolders = subfolders == Subfolders::Yes;
    if (scope == FolderScope::OneVolume) {
        options.stayOnVolume = true;
        options.excludedFolders = leftOutBelow(real, leftOut ? *leftOut : systemFolders());
    }
    const std::function<void()> afterEachRow = [&] {
        showAddProgress(progress, run.counts);
        session.commitIfDue();
    };
    try {
        // The folders are walked on a thread of their own; this one takes what they gave, all
        // the folders walked since it last looked at once, and inserts the rows read meanwhile.
        FolderWalk walk(real, options, session.drives(), std::move(run.enteredFolders));
        VolumesWithoutRows unarchived;
        std::vector<FolderWalk::Step> steps;
        bool walking = true;
        while (walking && progress.isRunning()) {
            steps.clear();
            RowReader &reader = session.reader();
            const bool rowsRead = reader.nextReady();
            walking = walk.take(steps, std::chrono::milliseconds(rowsRead ? 0 : 5));
            if (steps.empty()) {
                // A slow listing (a network share): the rows read are inserted meanwhile, and the
                // progress is shown, so the desktop's windows and its Cancel button stay alive.
                if (rowsRead)
                    insertReadRows(session, progress, run, false, afterEachRow);
                else
                    showAddProgress(progress, run.counts);
                session.commitIfDue();
                continue;
            }
            QList<FoundFile> files;
            for (FolderWalk::Step &step : steps) {
                FolderWalk::replay(step, progress, run);
                files += std::move(step.found);
            }
            addCandidates(progress, files, session, run, ProgressBarUse::LeaveToScan, &unarchived);
            session.commitIfDue(); // also between folders without files
        }
        if (!progress.isRunning())
            walk.stop();
        walk.finish(run);
        insertReadRows(session, progress, run, true, afterEachRow);
        session.commitIfDue(true);
        recordVolume(session, real, knownvolumes::Meeting::Scanned);
    } catch (...) {
        dropRowsNotKept(run, session.abandon());
        throw;
    }
    return true;
}

AddFileResult addFileToArchive(const QString &path, AddSession &session)
{
    AddFileResult result;
    try {
        const int format = formatOfFile(path);
        if (format == FormatUnknown) {
            result.code = AddFileRefused;
            result.message = QStringLiteral("Invalid file extension ") + quoted(path);
            return result;
        }
        const QFileInfo info(path);
        if (!info.exists() || info.isDir()) {
            result.code = AddFileRefused;
            result.message = QStringLiteral("File not found ") + quoted(path);
            if (path.contains(QChar::ReplacementCharacter))
                result.reason = QStringLiteral("the file name is not valid UTF-8");
            return result;
        }
        FoundFile file;
        file.fileName = info.canonicalFilePath();
        file.sizeKb = int(std::min<qint64>(info.size() / 1024, 0x7fffffff));
        const PathMedium medium = mediumOfPath(session.drives(), file.fileName);
        if (!medium.isValid()) {
            result.code = AddFileNoIdentifier;
            result.message = QStringLiteral("Couldn't find disk identifier ") + quoted(path);
            result.reason = medium.error;
            return result;
        }
        file.diskId = medium.diskId;
        file.driveTypeCode = medium.typeCode;
        file.driveLabel = medium.label;
        file.mountPoint = medium.mountPoint;
        file.storedPath = medium.storedPath;

        session.begin();
        if (findRow(session.connection(), file.storedPath, file.diskId) >= 0) {
            session.commitIfDue(true);
            result.code = AddFileExists;
            result.message = QStringLiteral("File already exists in database ") + quoted(path);
            return result;
        }
        bool added = false;
        try {
            added = appendFileRow(session.connection(), file, session.media(), &result.reason);
            if (added)
                result.id = qint32(session.connection().lastInsertRowId());
        } catch (const DatabaseError &e) {
            if (!isUniqueViolation(e))
                throw;
            session.commitIfDue(true);
            result.code = AddFileExists;
            result.message = QStringLiteral("File already exists in database ") + quoted(path);
            return result;
        }
        session.commitIfDue(true);
        if (added)
            recordVolume(session, file.fileName, knownvolumes::Meeting::FilesAdded);
        if (!added) {
            result.code = AddFileInvalid;
            result.message = QStringLiteral("Invalid File ") + path;
        }
        return result;
    } catch (const DatabaseError &e) {
        session.abandon();
        const QString text = path + QStringLiteral(" KOLVANE 105 ") + e.message() + QStringLiteral(" (DatabaseError)");
        if (session.logError)
            session.logError(text);
        result.code = AddFileRefused;
        result.message = text;
        return result;
    }
}

} // namespace kolvane
