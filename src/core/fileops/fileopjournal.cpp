/*
 * Stores runs of file operations in FileOpRun and their files in FileOpEntry, so that a later undo
 * or start-up check can tell how far each file got. A run is inserted as Running, its files as
 * Pending before they move, and each file's state is then updated until settleRun closes the run
 * and prune limits the history. An undo takes the same path from beginUndo back to settleRun.
 * Ownership ties the parts together: the stored process identity decides whether a run in flight
 * is left alone or listed as unfinished.
 */
#include "fileops/fileopjournal.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "archive/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace kolvane {

namespace {

// The journal keeps the runs that can still be undone and the undone ones as history, this many
// in all (the newest); an older run can no longer be undone.
constexpr int kKeptRuns = 20;

// "pid:start time" of a process (from /proc), so a run of a program that still runs is told
// from one whose program was killed; empty when the process does not exist.
QString processIdentity(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or ')', so splitting
    // starts after the last ')'. Splitting the whole line would shift every later field for such a
    // name.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    // close + 2 skips the parenthesis and the space after it, so index 0 is field 3 and index 19
    // is field 22 (3 + 19).
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the command: state (field 3) ... start time (field 22).
    return fields.size() > 19 ? QStringLiteral("%1:%2").arg(pid).arg(QString::fromLatin1(fields.at(19))) : QString();
}

QString ownIdentity()
{
    return processIdentity(QCoreApplication::applicationPid());
}

// Compares the stored identity with a fresh one for the same pid. A pid reused by another process
// has a different start time, so the texts differ and the old owner counts as gone. An empty
// owner, or one without a positive pid, counts as gone too.
bool ownerIsRunning(const QString &owner)
{
    if (owner.isEmpty())
        return false;
    const qint64 pid = owner.section(u':', 0, 0).toLongLong();
    return pid > 0 && processIdentity(pid) == owner;
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // A slash at index 0 ("/a.mp3") or no slash at all gives "/"; "/music/a.mp3" gives "/music".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

void removeFolderIfEmpty(const QString &folder, QStringList *messages)
{
    QDir dir(folder);
    // Hidden and system entries count as content, so a folder holding only a dotfile stays. A
    // folder that is missing or not empty is passed over without a message.
    if (!dir.exists() || !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return;
    // rmdir removes only an empty folder, so a file that appears after the check above is not
    // lost; the removal fails and is reported.
    if (!QDir().rmdir(folder) && messages)
        *messages << QStringLiteral("Couldn't remove folder ") + folder;
}

// The states go into the SQL as text because one placeholder binds one value, not a list. They are
// enum numbers, so they need no quoting: Pending and SourceLeft give "0, 2".
QString inList(std::initializer_list<EntryState> states)
{
    QStringList out;
    for (const EntryState s : states)
        out << QString::number(int(s));
    return out.join(QStringLiteral(", "));
}

QString inList(std::initializer_list<RunState> states)
{
    QStringList out;
    for (const RunState s : states)
        out << QString::number(int(s));
    return out.join(QStringLiteral(", "));
}

// The runs in flight: running, or being undone.
QString inFlight()
{
    return inList({RunState::Running, RunState::Undoing});
}

} // namespace

void removeEmptyFolders(QStringList folders, QStringList *messages)
{
    // A subfolder's path is longer than its parent's, so sorting by length puts "/m/a/b" before
    // "/m/a", and the parent can be empty by the time its turn comes.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &folder : folders)
        removeFolderIfEmpty(folder, messages);
}

// For target "/music/a.mp3", run 7, index 3 and Part the name is "/music/.kolvane-7-3.part".
// Within a run the index must differ for files of the same kind in one folder, or their names
// collide.
QString FileOperationJournal::temporaryName(const QString &target, int runId, qsizetype index, TemporaryKind kind)
{
    const char *what = kind == TemporaryKind::Part ? "part" : kind == TemporaryKind::Cycle ? "cycle" : "back";
    const QString folder = folderOf(target);
    const QString name = QStringLiteral(".kolvane-%1-%2.%3").arg(runId).arg(index).arg(QLatin1String(what));
    // The root folder included.
    return folder == QLatin1String("/") ? QString(u'/' + name) : QString(folder + u'/' + name);
}

// Tests only the last path component, by the prefix and suffix temporaryName() gives. The LIKE
// pattern in lastUndoableRun() matches the same form, so the three must change together.
bool FileOperationJournal::isCycleTemporary(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = QStringView(path).mid(slash + 1);
    return name.startsWith(QLatin1String(".kolvane-")) && name.endsWith(QLatin1String(".cycle"));
}

int FileOperationJournal::beginRun(FileOperation operation, const QStringList &foldersToCreate)
{
    Transaction t(m_db);
    Statement q(m_db, QStringLiteral("INSERT INTO FileOpRun (dOperation, dState, dStarted, dFolders, dOwner) "
                                     "VALUES (?, ?, ?, ?, ?)"));
    q.bind(1, int(operation))
        .bind(2, int(RunState::Running))
        .bind(3, QDateTime::currentDateTime())
        .bind(4, foldersToCreate.join(u'\n'))
        .bind(5, ownIdentity());
    q.exec();
    const int runId = int(m_db.lastInsertRowId());
    t.commit();
    return runId;
}

// The ids come back in the order of the entries, so the caller can pair them by index. The whole
// batch is committed at once, and it must be recorded before its first file moves: a file moved
// without an entry could be neither undone nor reconciled.
QList<qint64> FileOperationJournal::recordBatch(int runId, const QList<NewJournalEntry> &entries)
{
    QList<qint64> ids;
    Transaction t(m_db);
    Statement q(m_db, QStringLiteral("INSERT INTO FileOpEntry (dRunId, dDataId, dState, dCrossFs, dReplaced, "
                                     "dOldFullPath, dNewFullPath, dTempPath, dOldPath, dOldDiskId, dOldLabel, "
                                     "dOldDriveType, dNewPath, dNewDiskId, dNewLabel, dNewDriveType) VALUES "
                                     "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const NewJournalEntry &e : entries) {
        q.reset();
        q.bind(1, runId)
            .bind(2, e.rowId)
            .bind(3, int(EntryState::Pending))
            .bind(4, e.crossFs ? 1 : 0)
            .bind(5, e.replaces ? 1 : 0)
            .bind(6, e.oldFull)
            .bind(7, e.newFull)
            .bind(8, e.temp)
            .bind(9, e.oldPlace.path)
            .bind(10, e.oldPlace.diskId)
            .bind(11, e.oldPlace.label)
            .bind(12, e.oldPlace.driveType)
            .bind(13, e.newPlace.path)
            .bind(14, e.newPlace.diskId)
            .bind(15, e.newPlace.label)
            .bind(16, e.newPlace.driveType);
        q.exec();
        ids << m_db.lastInsertRowId();
    }
    t.commit();
    return ids;
}

void FileOperationJournal::setState(qint64 entryId, EntryState state)
{
    Statement &q = m_db.cachedStatement(QStringLiteral("UPDATE FileOpEntry SET dState = ? WHERE id = ?"));
    q.bind(1, int(state)).bind(2, entryId);
    q.exec();
}

// State, row and stamp change in one statement, so a program killed here cannot leave the new
// state without the size and time that belong to it.
void FileOperationJournal::setArrived(qint64 entryId, EntryState state, int newRowId, const FileStamp &stamp)
{
    Statement &q = m_db.cachedStatement(
        QStringLiteral("UPDATE FileOpEntry SET dState = ?, dNewDataId = ?, dSize = ?, dMTime = ? WHERE id = ?"));
    q.bind(1, int(state)).bind(2, newRowId).bind(3, stamp.size).bind(4, stamp.mtimeNs).bind(5, entryId);
    q.exec();
}

void FileOperationJournal::setStamp(qint64 entryId, const FileStamp &stamp)
{
    Statement q(m_db, QStringLiteral("UPDATE FileOpEntry SET dSize = ?, dMTime = ? WHERE id = ?"));
    q.bind(1, stamp.size).bind(2, stamp.mtimeNs).bind(3, entryId);
    q.exec();
}

// Overwrites the temporary name and the cross-file-system flag of the forward move. From here on
// the entry describes the way back, which is what a reconciliation of a cut-short undo has to work
// with.
void FileOperationJournal::setUndoPending(qint64 entryId, const QString &temp, bool crossFs)
{
    Statement &q = m_db.cachedStatement(
        QStringLiteral("UPDATE FileOpEntry SET dState = ?, dTempPath = ?, dCrossFs = ? WHERE id = ?"));
    q.bind(1, int(EntryState::UndoPending)).bind(2, temp).bind(3, crossFs ? 1 : 0).bind(4, entryId);
    q.exec();
}

void FileOperationJournal::setRunState(int runId, RunState state)
{
    Statement q(m_db, QStringLiteral("UPDATE FileOpRun SET dState = ? WHERE id = ?"));
    q.bind(1, int(state)).bind(2, runId);
    q.exec();
}

void FileOperationJournal::beginUndo(int runId)
{
    Transaction t(m_db);
    Statement q(m_db, QStringLiteral("UPDATE FileOpRun SET dState = ?, dOwner = ? WHERE id = ?"));
    // The owner is replaced along with the state, so liveRuns() judges the undo by the process
    // doing it and not by the one that made the run.
    q.bind(1, int(RunState::Undoing)).bind(2, ownIdentity()).bind(3, runId);
    q.exec();
    t.commit();
}

std::optional<UndoableRun> FileOperationJournal::lastUndoableRun()
{
    // The newest run with a file still moved: also one whose undo was refused for some files, or
    // cut short (unless the program undoing it still runs). A file that went through a cycle's
    // temporary name has two entries and is counted once.
    Statement q(m_db, QStringLiteral("SELECT r.id, r.dOperation, r.dStarted, "
                                     "count(e.id) - sum(e.dOldFullPath LIKE '%/.kolvane-%.cycle'), r.dState, r.dOwner "
                                     "FROM FileOpRun r JOIN FileOpEntry e ON e.dRunId = r.id AND e.dState = ? "
                                     "WHERE r.dState IN (%1) GROUP BY r.id ORDER BY r.id DESC")
                          .arg(inList({RunState::Done, RunState::Undone, RunState::Undoing})));
    q.bind(1, int(EntryState::Done));
    while (q.next()) {
        // An undo held by another running process is passed over and the next older run is tried.
        // One held by this process, or by a process that is gone, may be taken up again.
        if (RunState(q.toInt(4)) == RunState::Undoing && q.toText(5) != ownIdentity() && ownerIsRunning(q.toText(5)))
            continue;
        UndoableRun run;
        run.runId = q.toInt(0);
        run.operation = FileOperation(q.toInt(1));
        run.started = q.toDateTime(2);
        run.files = q.toInt(3);
        return run;
    }
    return std::nullopt;
}

// `where` must contain one placeholder exactly when runId is above 0; 0 means that nothing is
// bound. The column numbers below follow the order of the SELECT list, so a new column belongs at
// its end or all later numbers shift.
QList<JournalEntry> FileOperationJournal::readEntries(const QString &where, int runId)
{
    Statement q(m_db, QStringLiteral("SELECT id, dRunId, dDataId, dNewDataId, dState, dCrossFs, dReplaced, "
                                     "dOldFullPath, dNewFullPath, dTempPath, dOldPath, dOldDiskId, dOldLabel, "
                                     "dOldDriveType, dNewPath, dNewDiskId, dNewLabel, dNewDriveType, dSize, dMTime "
                                     "FROM FileOpEntry WHERE ")
                          + where + QStringLiteral(" ORDER BY id DESC"));
    if (runId > 0)
        q.bind(1, runId);
    QList<JournalEntry> out;
    while (q.next()) {
        JournalEntry e;
        e.id = q.toInt64(0);
        e.runId = q.toInt(1);
        e.rowId = q.toInt(2);
        e.newRowId = q.toInt(3);
        e.state = EntryState(q.toInt(4));
        e.crossFs = q.toInt(5) != 0;
        e.replaced = q.toInt(6) != 0;
        e.oldFull = q.toText(7);
        e.newFull = q.toText(8);
        e.temp = q.toText(9);
        e.oldPlace = {q.toText(10), q.toText(11), q.toText(12), q.toInt(13)};
        e.newPlace = {q.toText(14), q.toText(15), q.toText(16), q.toInt(17)};
        e.stamp.size = q.toInt64(18);
        e.stamp.mtimeNs = q.toInt64(19);
        out.append(e);
    }
    return out;
}

// A file whose undo was refused and that is still Done is listed again the next time.
QList<JournalEntry> FileOperationJournal::entriesToUndo(int runId)
{
    return readEntries(QStringLiteral("dRunId = ? AND dState = %1").arg(int(EntryState::Done)), runId);
}

// Covers all runs, including those whose program still runs; the caller has to tell them apart by
// run id with liveRuns().
QList<JournalEntry> FileOperationJournal::entriesInFlight()
{
    return readEntries(QStringLiteral("dState IN (%1)")
                           .arg(inList({EntryState::Pending, EntryState::SourceLeft, EntryState::UndoPending,
                                        EntryState::UndoSourceLeft})),
                       0);
}

QSet<int> FileOperationJournal::liveRuns()
{
    QSet<int> live;
    Statement q(m_db, QStringLiteral("SELECT id, dOwner FROM FileOpRun WHERE dState IN (%1)").arg(inFlight()));
    while (q.next()) {
        if (ownerIsRunning(q.toText(1)))
            live.insert(q.toInt(0));
    }
    return live;
}

// Takes the set instead of asking again, so one decision can serve both the entries and the runs.
// If a program ended between two checks, its run could be settled although its files had been
// skipped as live.
QList<UnfinishedRun> FileOperationJournal::unfinishedRuns(const QSet<int> &live)
{
    Statement q(m_db, QStringLiteral("SELECT id, dState FROM FileOpRun WHERE dState IN (%1)").arg(inFlight()));
    QList<UnfinishedRun> out;
    while (q.next()) {
        if (!live.contains(q.toInt(0)))
            out.append({q.toInt(0), RunState(q.toInt(1)) == RunState::Undoing});
    }
    return out;
}

FileOperation FileOperationJournal::operationOf(int runId)
{
    Statement q(m_db, QStringLiteral("SELECT dOperation FROM FileOpRun WHERE id = ?"));
    q.bind(1, runId);
    // An id without a row gives the operation numbered 0.
    return FileOperation(q.next() ? q.toInt(0) : 0);
}

QStringList FileOperationJournal::foldersOf(int runId)
{
    Statement q(m_db, QStringLiteral("SELECT dFolders FROM FileOpRun WHERE id = ?"));
    q.bind(1, runId);
    // Without SkipEmptyParts an empty text would split into one empty folder name.
    return q.next() ? q.toText(0).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

// Opens no transaction, so its steps belong in the caller's. The order counts: finished entries
// are dropped first, and whatever remains decides the run's fate. With one Done and two NotDone
// entries, two are deleted and the run becomes Done, also after an undo that was refused for some
// files.
void FileOperationJournal::settleRun(int runId, RunEnd end)
{
    Statement drop(m_db, QStringLiteral("DELETE FROM FileOpEntry WHERE dRunId = ? AND dState IN (%1)")
                             .arg(inList({EntryState::NotDone, EntryState::Undone})));
    drop.bind(1, runId);
    drop.exec();
    Statement left(m_db, QStringLiteral("SELECT count(*) FROM FileOpEntry WHERE dRunId = ?"));
    left.bind(1, runId);
    if (left.next() && left.toInt(0) > 0) {
        setRunState(runId, RunState::Done);
    } else if (end == RunEnd::Undone) {
        // Clears the folder list without removing any folder, so an undo has to read foldersOf()
        // before it settles the run.
        Statement undone(m_db, QStringLiteral("UPDATE FileOpRun SET dState = ?, dFolders = NULL WHERE id = ?"));
        undone.bind(1, int(RunState::Undone)).bind(2, runId);
        undone.exec();
    } else {
        // Folders it made for files that never came (a run cut short before its first file).
        removeEmptyFolders(foldersOf(runId), nullptr);
        Statement forget(m_db, QStringLiteral("DELETE FROM FileOpRun WHERE id = ?"));
        forget.bind(1, runId);
        forget.exec();
    }
}

void FileOperationJournal::prune()
{
    // In SQLite LIMIT -1 means no limit, so OFFSET skips the newest kKeptRuns runs and the rest is
    // selected: of 23 ended runs, the 3 oldest. Runs in flight are neither counted nor deleted.
    const QString oldRuns =
        QStringLiteral("SELECT id FROM FileOpRun WHERE dState IN (%1) ORDER BY id DESC LIMIT -1 OFFSET %2")
            .arg(inList({RunState::Done, RunState::Undone}))
            .arg(kKeptRuns);
    // Entries go first, because both statements evaluate the same subquery on FileOpRun. Once the
    // old runs were deleted it would no longer find them, and their entries would stay behind.
    m_db.exec(QStringLiteral("DELETE FROM FileOpEntry WHERE dRunId IN (%1)").arg(oldRuns));
    m_db.exec(QStringLiteral("DELETE FROM FileOpRun WHERE id IN (%1)").arg(oldRuns));
}

} // namespace kolvane
