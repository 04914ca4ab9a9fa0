#include "fileops/fileoperations.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/knownvolumes.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"
#include "fileops/filemover.h"
#include "volumes/volumeconflicts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <cerrno>

#include <unistd.h>

namespace kolvane {

namespace {

// States of a journal entry.
enum EntryState : int {
    EntryPending = 0,        // about to be moved
    EntryDone = 1,           // moved, row updated
    EntrySourceLeft = 2,     // copied across file systems, row updated, source still to remove
    EntryNotDone = 3,        // nothing happened
    EntryUndoPending = 4,    // about to be moved back
    EntryUndone = 5,         // moved back, row restored
    EntryUndoSourceLeft = 6, // copied back across file systems, row restored, new file still to remove
};

// States of a run.
enum RunState : int { RunRunning = 0, RunDone = 1, RunUndone = 2, RunUndoing = 3 };

constexpr qsizetype kBatch = 256;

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
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the command: state (field 3) ... start time (field 22).
    return fields.size() > 19 ? QStringLiteral("%1:%2").arg(pid).arg(QString::fromLatin1(fields.at(19))) : QString();
}

QString ownIdentity()
{
    return processIdentity(QCoreApplication::applicationPid());
}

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
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A name in a folder, the root folder included.
QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return QString(u'/' + name);
    return QString(folder + u'/' + name);
}

QString temporaryName(const QString &target, int runId, qsizetype index, const char *what)
{
    return joinPath(folderOf(target),
                    QStringLiteral(".kolvane-%1-%2.%3").arg(runId).arg(index).arg(QLatin1String(what)));
}

// One file in flight.
struct Work {
    qint64 entryId = 0;
    const PlannedFile *file = nullptr;
    QString from;
    QString to;
    QString temp;
    bool replace = false;
    bool crossFs = false; // copied, synced, renamed into place, then the source removed
    bool ok = false;
    FileStamp stamp;
    // One half of a file that breaks a cycle of the run goes to or from a temporary name.
    PlannedMove::Part part = PlannedMove::Part::Whole;
    bool caseOnly = false;
    QString newPath;           // the path below the mount point the row gets
    ArchiveRow old;            // where the journal records the file was (its row, or its temporary name)
    bool backAtSource = false; // the second half failed and the file went back to its old name
    qsizetype cycle = -1;      // the cycle of the run it belongs to (PlannedMove::cycle)
};

// Moves, renames or copies one file; 0 or an errno value.
int moveOne(FileOperation operation, const Work &w, bool crossFs, bool caseOnly)
{
    const Replace replace = w.replace ? Replace::Yes : Replace::No;
    if (operation == FileOperation::Copy || crossFs)
        return copyThroughTemporary(w.from, w.temp, w.to, replace);
    if (caseOnly)
        return renameThroughTemporary(w.from, w.temp, w.to);
    return renameFile(w.from, w.to, replace);
}

void setRow(Connection &db, int id, const QString &path, const QString &diskId, const QString &label, int driveType)
{
    Statement &q = db.cachedStatement(QStringLiteral(
        "UPDATE maindata SET dPath = ?, dDriveSerialNumber = ?, dDriveLabel = ?, dDriveType = ? WHERE id = ?"));
    q.bind(1, path).bind(2, diskId).bind(3, label).bind(4, driveType).bind(5, id);
    q.exec();
}

void setEntryState(Connection &db, qint64 entryId, int state)
{
    Statement &q = db.cachedStatement(QStringLiteral("UPDATE FileOpEntry SET dState = ? WHERE id = ?"));
    q.bind(1, state).bind(2, entryId);
    q.exec();
}

void setRunState(Connection &db, int runId, int state)
{
    Statement q(db, QStringLiteral("UPDATE FileOpRun SET dState = ? WHERE id = ?"));
    q.bind(1, state).bind(2, runId);
    q.exec();
}

QString verb(FileOperation op)
{
    switch (op) {
    case FileOperation::Rename:
        return QStringLiteral("rename");
    case FileOperation::Move:
        return QStringLiteral("move");
    case FileOperation::Copy:
        break;
    }
    return QStringLiteral("copy");
}

void removeFolderIfEmpty(const QString &folder, QStringList *messages)
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return;
    if (!QDir().rmdir(folder) && messages)
        *messages << QStringLiteral("Couldn't remove folder ") + folder;
}

// Removes the folders of the list that are empty, deepest first.
void removeEmptyFolders(QStringList folders, QStringList *messages)
{
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &folder : folders)
        removeFolderIfEmpty(folder, messages);
}

int countOf(Connection &db, const QString &sql, int runId)
{
    Statement q(db, sql);
    q.bind(1, runId);
    return q.next() ? q.toInt(0) : 0;
}

// A run (or its undo) has ended: the entries of files that did not move, or moved back, are
// dropped. A run with a moved file left stays undoable; one without is kept as undone history
// when it had been undone, and forgotten when it never moved anything. Inside a transaction.
void settleRun(Connection &db, int runId, bool wasUndone)
{
    Statement drop(db, QStringLiteral("DELETE FROM FileOpEntry WHERE dRunId = ? AND dState IN (3, 5)"));
    drop.bind(1, runId);
    drop.exec();
    if (countOf(db, QStringLiteral("SELECT count(*) FROM FileOpEntry WHERE dRunId = ?"), runId) > 0) {
        setRunState(db, runId, RunDone);
    } else if (wasUndone) {
        Statement undone(db, QStringLiteral("UPDATE FileOpRun SET dState = ?, dFolders = NULL WHERE id = ?"));
        undone.bind(1, int(RunUndone)).bind(2, runId);
        undone.exec();
    } else {
        // Folders it made for files that never came (a run cut short before its first file).
        Statement folders(db, QStringLiteral("SELECT dFolders FROM FileOpRun WHERE id = ?"));
        folders.bind(1, runId);
        if (folders.next())
            removeEmptyFolders(folders.toText(0).split(u'\n', Qt::SkipEmptyParts), nullptr);
        Statement forget(db, QStringLiteral("DELETE FROM FileOpRun WHERE id = ?"));
        forget.bind(1, runId);
        forget.exec();
    }
}

// Only the newest runs that have ended are kept (inside a transaction).
void pruneJournal(Connection &db)
{
    const QString oldRuns = QStringLiteral("SELECT id FROM FileOpRun WHERE dState IN (1, 2) ORDER BY id DESC "
                                           "LIMIT -1 OFFSET %1")
                                .arg(kKeptRuns);
    db.exec(QStringLiteral("DELETE FROM FileOpEntry WHERE dRunId IN (%1)").arg(oldRuns));
    db.exec(QStringLiteral("DELETE FROM FileOpRun WHERE id IN (%1)").arg(oldRuns));
}

} // namespace

FileRunResult performPlan(Connection &db, const FilePlan &plan, FileOperationUi &ui)
{
    FileRunResult result;
    if (!plan.error.isEmpty()) {
        result.messages << plan.error;
        ++result.failed;
        return result;
    }
    // What the plan already settled.
    QList<const PlannedFile *> candidates;
    for (const PlannedFile &f : plan.files) {
        switch (f.status) {
        case PlanStatus::Ready:
        case PlanStatus::Conflict:
            candidates.append(&f);
            break;
        case PlanStatus::AlreadyThere:
            ++result.alreadyThere;
            break;
        case PlanStatus::Skipped:
            ++result.declined;
            result.messages << f.message;
            break;
        case PlanStatus::Refused:
        case PlanStatus::Unavailable:
            ++result.failed;
            result.messages << f.message;
            break;
        }
    }
    if (candidates.isEmpty())
        return result;
    // Files whose targets other files of the run leave go after them, each wave in batches of
    // its own, so a journal batch never holds two files that depend on each other.
    const QList<PlannedMove> order = orderMoves(plan);
    // Cycles begun (their first file is at its temporary name): a stop waits until they are closed,
    // so no file is left under a temporary name.
    QSet<qsizetype> atTemporary;
    // The journal entry of each cycle's first half, by file: a file whose cycle cannot close goes
    // back to its old name and that entry with it.
    QHash<qsizetype, qint64> firstHalves;

    {
        Transaction t(db);
        Statement q(db, QStringLiteral("INSERT INTO FileOpRun (dOperation, dState, dStarted, dFolders, dOwner) "
                                       "VALUES (?, ?, ?, ?, ?)"));
        q.bind(1, int(plan.operation))
            .bind(2, int(RunRunning))
            .bind(3, QDateTime::currentDateTime())
            .bind(4, plan.foldersToCreate.join(u'\n'))
            .bind(5, ownIdentity());
        q.exec();
        result.runId = int(db.lastInsertRowId());
        t.commit();
    }

    ReplaceAnswer remembered = ReplaceAnswer::No;
    bool rememberedSet = false;
    QSet<QString> sourceFolders;
    QSet<QString> madeFolders;
    QHash<QString, QString> targetVolumes; // disk identifier -> a file moved or copied onto it
    qsizetype position = 0;
    for (qsizetype start = 0, end = 0; start < order.size() && (!result.stopped || !atTemporary.isEmpty());
         start = end) {
        end = start;
        while (end < order.size() && end - start < kBatch && order.at(end).wave == order.at(start).wave)
            ++end;
        QList<Work> batch;
        for (qsizetype i = start; i < end; ++i) {
            const PlannedMove &move = order.at(i);
            const bool closesCycle = atTemporary.contains(move.cycle);
            if (result.stopped && !closesCycle)
                continue;
            const PlannedFile &f = plan.files.at(move.file);
            Work w;
            w.file = &f;
            w.from = f.source;
            w.to = f.target;
            w.temp = temporaryName(f.target, result.runId, i, "part");
            w.part = move.part;
            w.cycle = move.cycle;
            // Another mount of the same file system (a bind mount) refuses rename() with EXDEV.
            w.crossFs = plan.operation == FileOperation::Copy || f.crossFilesystem
                        || (plan.operation == FileOperation::Move && !onOneMount(f.source, folderOf(f.target)));
            w.caseOnly = f.caseOnly;
            w.newPath = f.targetPath;
            w.old = f.row;
            const QString cycleTemp = temporaryName(f.target, result.runId, move.file, "cycle");
            if (move.part == PlannedMove::Part::ToTemporary) {
                w.to = cycleTemp;
                w.caseOnly = false;
                w.newPath = joinPath(folderOf(f.targetPath), QFileInfo(cycleTemp).fileName());
            } else if (move.part == PlannedMove::Part::FromTemporary) {
                if (!atTemporary.contains(move.file))
                    continue; // its first half failed or was not made: it is where it was
                w.from = cycleTemp;
                w.crossFs = false;
                w.caseOnly = false;
                w.old.path = joinPath(folderOf(f.targetPath), QFileInfo(cycleTemp).fileName());
                w.old.diskId = f.targetDiskId;
                w.old.driveLabel = f.targetLabel;
                w.old.driveTypeNo = f.targetDriveType;
            }
            if (f.status == PlanStatus::Conflict && move.part == PlannedMove::Part::Whole) {
                ReplaceAnswer a = remembered;
                if (!rememberedSet) {
                    // Renaming never replaces a file: its target must be free.
                    a = plan.operation != FileOperation::Rename && (f.targetExists || f.conflictRowId >= 0)
                            ? ui.askReplace(f)
                            : ReplaceAnswer::No;
                    if (a == ReplaceAnswer::YesToAll || a == ReplaceAnswer::NoToAll) {
                        remembered = a;
                        rememberedSet = true;
                    }
                }
                if (a == ReplaceAnswer::Cancel) {
                    result.stopped = true;
                    continue;
                }
                // Two files of one run aiming at one target are never replaced by each other.
                if (a == ReplaceAnswer::No || a == ReplaceAnswer::NoToAll || (!f.targetExists && f.conflictRowId < 0)) {
                    ++result.declined;
                    result.messages << (plan.operation == FileOperation::Rename
                                            ? QStringLiteral("Couldn't rename file to: ") + f.target
                                            : QStringLiteral("Not replaced: ") + f.message);
                    continue;
                }
                w.replace = true;
            }
            batch.append(w);
        }
        if (batch.isEmpty())
            continue;

        // 1. The journal knows every file before it moves.
        {
            Transaction t(db);
            Statement q(db, QStringLiteral(
                                "INSERT INTO FileOpEntry (dRunId, dDataId, dState, dCrossFs, dReplaced, dOldFullPath, "
                                "dNewFullPath, dTempPath, dOldPath, dOldDiskId, dOldLabel, dOldDriveType, dNewPath, "
                                "dNewDiskId, dNewLabel, dNewDriveType) VALUES "
                                "(?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            for (Work &w : batch) {
                const PlannedFile &f = *w.file;
                const bool crossFs = w.crossFs;
                q.reset();
                q.bind(1, result.runId)
                    .bind(2, f.row.id)
                    .bind(3, crossFs ? 1 : 0)
                    .bind(4, w.replace ? 1 : 0)
                    .bind(5, w.from)
                    .bind(6, w.to)
                    .bind(7, crossFs || w.caseOnly ? w.temp : QString())
                    .bind(8, w.old.path)
                    .bind(9, w.old.diskId)
                    .bind(10, w.old.driveLabel)
                    .bind(11, w.old.driveTypeNo)
                    .bind(12, w.newPath)
                    .bind(13, f.targetDiskId)
                    .bind(14, f.targetLabel)
                    .bind(15, f.targetDriveType);
                q.exec();
                w.entryId = db.lastInsertRowId();
                if (w.part == PlannedMove::Part::ToTemporary)
                    firstHalves.insert(w.cycle, w.entryId);
            }
            t.commit();
        }

        // 2. The files.
        for (Work &w : batch) {
            const PlannedFile &f = *w.file;
            const bool closesCycle = atTemporary.contains(w.cycle);
            if (result.stopped || !ui.step(position++, order.size(), f.source, f.target)) {
                result.stopped = true;
                if (!closesCycle)
                    continue;
            }
            const QString folder = folderOf(w.to);
            if (!madeFolders.contains(folder)) {
                if (!QDir().mkpath(folder)) {
                    ++result.failed;
                    result.messages << QStringLiteral("Couldn't create folder ") + folder;
                    continue;
                }
                madeFolders.insert(folder);
            }
            const int rc = moveOne(plan.operation, w, w.crossFs, w.caseOnly);
            if (rc != 0 && w.part == PlannedMove::Part::FromTemporary
                && renameFile(w.from, f.source, Replace::No) == 0) {
                // The file goes back to its old name; its row with it (below).
                w.backAtSource = true;
            }
            if (rc != 0) {
                ++result.failed;
                result.messages << (plan.operation == FileOperation::Rename
                                        ? QStringLiteral("Couldn't rename file to: ") + f.target
                                        : QStringLiteral("Couldn't %1 %2 to %3: %4")
                                              .arg(verb(plan.operation), f.source, f.target, errorText(rc)));
                continue;
            }
            w.ok = true;
            stampOfFile(w.to, w.stamp);
        }

        // 3. The rows and the journal, in one transaction.
        QList<const Work *> sourcesToRemove;
        {
            Transaction t(db);
            for (Work &w : batch) {
                const PlannedFile &f = *w.file;
                if (w.part == PlannedMove::Part::FromTemporary)
                    atTemporary.remove(w.cycle); // the cycle is closed, whatever became of it
                if (!w.ok) {
                    setEntryState(db, w.entryId, EntryNotDone);
                    if (w.backAtSource) {
                        setRow(db, f.row.id, f.row.path, f.row.diskId, f.row.driveLabel, f.row.driveTypeNo);
                        setEntryState(db, firstHalves.value(w.cycle), EntryNotDone);
                    }
                    continue;
                }
                int newId = 0;
                try {
                    if (w.replace && f.conflictRowId >= 0 && f.conflictRowId != f.row.id) {
                        Statement del(db, QStringLiteral("DELETE FROM maindata WHERE id = ?"));
                        del.bind(1, f.conflictRowId);
                        del.exec();
                    }
                    if (plan.operation == FileOperation::Copy) {
                        ArchiveRow copy = f.row;
                        copy.path = f.targetPath;
                        copy.diskId = f.targetDiskId;
                        copy.driveLabel = f.targetLabel;
                        copy.driveTypeNo = f.targetDriveType;
                        copy.dateAdded = QDateTime::currentDateTime();
                        newId = appendRow(db, copy);
                    } else {
                        setRow(db, f.row.id, w.newPath, f.targetDiskId, f.targetLabel, f.targetDriveType);
                    }
                } catch (const DatabaseError &e) {
                    // The archive refuses the new place: the file goes back where it was.
                    if (w.crossFs)
                        QFile::remove(w.to);
                    else
                        renameFile(w.to, w.from, Replace::No);
                    w.ok = false;
                    ++result.failed;
                    result.messages << QStringLiteral("Couldn't update archive for %1: %2").arg(w.to, e.message());
                    setEntryState(db, w.entryId, EntryNotDone);
                    continue;
                }
                const bool leftSource = plan.operation == FileOperation::Move && w.crossFs;
                Statement &q = db.cachedStatement(QStringLiteral(
                    "UPDATE FileOpEntry SET dState = ?, dNewDataId = ?, dSize = ?, dMTime = ? WHERE id = ?"));
                q.bind(1, leftSource ? int(EntrySourceLeft) : int(EntryDone))
                    .bind(2, newId)
                    .bind(3, w.stamp.size)
                    .bind(4, w.stamp.mtimeNs)
                    .bind(5, w.entryId);
                q.exec();
                if (leftSource)
                    sourcesToRemove.append(&w);
                if (w.part == PlannedMove::Part::ToTemporary) {
                    atTemporary.insert(qsizetype(&f - plan.files.constData()));
                } else {
                    ++result.done;
                    result.actions << f.source + QStringLiteral(" -> ") + w.to;
                }
                if (plan.operation == FileOperation::Move && w.part != PlannedMove::Part::FromTemporary)
                    sourceFolders.insert(folderOf(f.source));
                if (plan.operation != FileOperation::Rename && w.part != PlannedMove::Part::ToTemporary)
                    targetVolumes.insert(f.targetDiskId, w.to);
            }
            t.commit();
            markPickListsStale(db);
        }

        // 4. Sources of moves across file systems, now that their rows point at the new files. A
        // source that cannot be removed keeps the file: the copy goes and the row points back.
        if (!sourcesToRemove.isEmpty()) {
            QList<const Work *> kept;
            for (const Work *w : sourcesToRemove) {
                if (::unlink(QFile::encodeName(w->from).constData()) == 0)
                    continue;
                const int error = errno;
                if (!QFile::remove(w->to)) {
                    result.messages << QStringLiteral("Couldn't remove the moved file's source %1: %2")
                                           .arg(w->from, errorText(error));
                    continue;
                }
                kept.append(w);
                ++result.failed;
                if (w->part == PlannedMove::Part::ToTemporary) {
                    // Not counted yet; the file stays where it was, so its second half is not made.
                    atTemporary.remove(w->cycle);
                } else {
                    --result.done;
                    result.actions.removeOne(w->from + QStringLiteral(" -> ") + w->to);
                }
                result.messages << QStringLiteral("Couldn't move %1 to %2: the source cannot be removed: %3")
                                       .arg(w->from, w->to, errorText(error));
            }
            Transaction t(db);
            for (const Work *w : sourcesToRemove) {
                if (kept.contains(w)) {
                    const ArchiveRow &row = w->file->row;
                    setRow(db, row.id, row.path, row.diskId, row.driveLabel, row.driveTypeNo);
                    setEntryState(db, w->entryId, EntryNotDone);
                } else {
                    setEntryState(db, w->entryId, EntryDone);
                }
            }
            t.commit();
        }
    }

    if (plan.removeEmptyFolders && !result.stopped)
        removeEmptyFolders(QStringList(sourceFolders.begin(), sourceFolders.end()), &result.messages);
    // Folders made for files that did not come.
    removeEmptyFolders(plan.foldersToCreate, nullptr);
    {
        Transaction t(db);
        settleRun(db, result.runId, false);
        pruneJournal(db);
        textindex::mergeAfterUpdate(db, result.done);
        t.commit();
    }
    // The volumes written onto become known volumes, as those added from do.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = targetVolumes.cbegin(); it != targetVolumes.cend(); ++it) {
        const qsizetype at = volumeIndexOfPath(plan.drives, it.value());
        if (at >= 0)
            knownvolumes::recordMeeting(db, knownVolumeOf(plan.drives.at(at)), knownvolumes::Meeting::FilesAdded, now);
    }
    if (result.stopped)
        result.messages << QStringLiteral("Organizing stopped ");
    return result;
}

std::optional<UndoableRun> lastUndoableRun(Connection &db)
{
    // The newest run with a file still moved: also one whose undo was refused for some files, or
    // cut short (unless the program undoing it still runs). A file that went through a cycle's
    // temporary name has two entries and is counted once.
    Statement q(db, QStringLiteral("SELECT r.id, r.dOperation, r.dStarted, "
                                   "count(e.id) - sum(e.dOldFullPath LIKE '%/.kolvane-%.cycle'), r.dState, r.dOwner "
                                   "FROM FileOpRun r JOIN FileOpEntry e ON e.dRunId = r.id AND e.dState = 1 "
                                   "WHERE r.dState IN (1, 2, 3) GROUP BY r.id ORDER BY r.id DESC"));
    while (q.next()) {
        if (q.toInt(4) == RunUndoing && q.toText(5) != ownIdentity() && ownerIsRunning(q.toText(5)))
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

namespace {

// One journal entry as read back.
struct Entry {
    qint64 id = 0;
    int runId = 0;
    int rowId = 0;
    int newRowId = 0;
    int state = 0;
    bool crossFs = false;
    bool replaced = false;
    QString oldFull, newFull, temp;
    QString oldPath, oldDiskId, oldLabel;
    int oldDriveType = 0;
    QString newPath, newDiskId, newLabel;
    int newDriveType = 0;
    FileStamp stamp;
};

// Whether a path is a cycle's temporary name (".kolvane-RUN-N.cycle").
bool isCycleTemporary(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = QStringView(path).mid(slash + 1);
    return name.startsWith(QLatin1String(".kolvane-")) && name.endsWith(QLatin1String(".cycle"));
}

QList<Entry> readEntries(Connection &db, const QString &where, int runId)
{
    Statement q(db, QStringLiteral("SELECT id, dRunId, dDataId, dNewDataId, dState, dCrossFs, dReplaced, dOldFullPath, "
                                   "dNewFullPath, dTempPath, dOldPath, dOldDiskId, dOldLabel, dOldDriveType, dNewPath, "
                                   "dNewDiskId, dNewLabel, dNewDriveType, dSize, dMTime FROM FileOpEntry WHERE ")
                        + where + QStringLiteral(" ORDER BY id DESC"));
    if (runId > 0)
        q.bind(1, runId);
    QList<Entry> out;
    while (q.next()) {
        Entry e;
        e.id = q.toInt64(0);
        e.runId = q.toInt(1);
        e.rowId = q.toInt(2);
        e.newRowId = q.toInt(3);
        e.state = q.toInt(4);
        e.crossFs = q.toInt(5) != 0;
        e.replaced = q.toInt(6) != 0;
        e.oldFull = q.toText(7);
        e.newFull = q.toText(8);
        e.temp = q.toText(9);
        e.oldPath = q.toText(10);
        e.oldDiskId = q.toText(11);
        e.oldLabel = q.toText(12);
        e.oldDriveType = q.toInt(13);
        e.newPath = q.toText(14);
        e.newDiskId = q.toText(15);
        e.newLabel = q.toText(16);
        e.newDriveType = q.toInt(17);
        e.stamp.size = q.toInt64(18);
        e.stamp.mtimeNs = q.toInt64(19);
        out.append(e);
    }
    return out;
}

void deleteRow(Connection &db, int id)
{
    Statement q(db, QStringLiteral("DELETE FROM maindata WHERE id = ?"));
    q.bind(1, id);
    q.exec();
}

int operationOfRun(Connection &db, int runId)
{
    Statement q(db, QStringLiteral("SELECT dOperation FROM FileOpRun WHERE id = ?"));
    q.bind(1, runId);
    return q.next() ? q.toInt(0) : 0;
}

} // namespace

FileRunResult undoLastRun(Connection &db, const PresentVolumes &drives, FileOperationUi &ui)
{
    FileRunResult result;
    const std::optional<UndoableRun> run = lastUndoableRun(db);
    if (!run) {
        result.messages << QStringLiteral("There is no file operation to undo.");
        ++result.failed;
        return result;
    }
    result.runId = run->runId;
    const bool copy = run->operation == FileOperation::Copy;
    {
        Transaction t(db);
        setRunState(db, run->runId, RunUndoing);
        Statement q(db, QStringLiteral("UPDATE FileOpRun SET dOwner = ? WHERE id = ?"));
        q.bind(1, ownIdentity()).bind(2, run->runId);
        q.exec();
        t.commit();
    }
    const QList<Entry> entries = readEntries(db, QStringLiteral("dRunId = ? AND dState = 1"), run->runId);
    const MountedVolumes mounted = mountedVolumesOf(drives);
    // A cycle of the run goes back as one: its first file back to the temporary name, the others
    // each onto the place the one before left, then the first file from the temporary name. A
    // stop waits until the cycles begun are closed, so no file is left under a temporary name.
    QList<qsizetype> cycleOf(entries.size(), -1); // the entry that begins its cycle
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!isCycleTemporary(entries.at(i).oldFull))
            continue;
        const QString temp = entries.at(i).oldFull.toCaseFolded();
        qsizetype close = -1;
        for (qsizetype k = i + 1; k < entries.size() && close < 0; ++k)
            if (entries.at(k).newFull.toCaseFolded() == temp)
                close = k;
        if (close < 0)
            continue;
        cycleOf[i] = i;
        cycleOf[close] = i;
        // Back from the closing file: the file that leaves the place it takes, and so on.
        QString place = entries.at(close).oldFull.toCaseFolded();
        const QString end = entries.at(i).newFull.toCaseFolded();
        for (qsizetype k = close - 1; k > i && place != end; --k) {
            if (entries.at(k).newFull.toCaseFolded() == place) {
                cycleOf[k] = i;
                place = entries.at(k).oldFull.toCaseFolded();
            }
        }
    }
    QSet<qsizetype> begun; // cycles whose first file is at its temporary name
    const auto insideBegun = [&](qsizetype i) { return cycleOf.at(i) >= 0 && begun.contains(cycleOf.at(i)); };
    qsizetype position = 0;
    for (qsizetype start = 0, end = 0; start < entries.size() && (!result.stopped || !begun.isEmpty()); start = end) {
        // A batch ends before a file whose old or new place another file of the batch takes or
        // leaves (a chain or cycle of the run): those go back one after the other.
        QSet<QString> places;
        for (end = start; end < entries.size() && end - start < kBatch; ++end) {
            const QString from = entries.at(end).oldFull.toCaseFolded();
            const QString to = entries.at(end).newFull.toCaseFolded();
            if (places.contains(from) || places.contains(to))
                break;
            places << from << to;
        }
        struct Back {
            const Entry *entry;
            QString from, to, temp;
            bool crossFs = false;
            bool ok = false;
            qsizetype index = 0;
        };
        QList<Back> batch;
        for (qsizetype i = start; i < end; ++i) {
            const Entry &e = entries.at(i);
            if (result.stopped && !insideBegun(i))
                continue;
            Back b{&e, fullPath(e.newPath, e.newDiskId, mounted), fullPath(e.oldPath, e.oldDiskId, mounted), {}};
            b.index = i;
            if (b.from.isEmpty() || b.to.isEmpty()) {
                ++result.failed;
                result.messages << QStringLiteral("Insert volume %1 (%2) to use this file")
                                       .arg(b.from.isEmpty() ? e.newLabel : e.oldLabel,
                                            b.from.isEmpty() ? e.newDiskId : e.oldDiskId);
                continue;
            }
            FileStamp now;
            if (!stampOfFile(b.from, now) || now != e.stamp) {
                ++result.failed;
                result.messages << QStringLiteral("Changed since the operation, left as it is: ") + b.from;
                continue;
            }
            if (!copy && pathExists(b.to) && !isSameFile(b.to, b.from)) {
                ++result.failed;
                result.messages << QStringLiteral("Not moved back: a file is already at ") + b.to;
                continue;
            }
            b.temp = temporaryName(b.to, run->runId, i, "back");
            b.crossFs = !copy && (e.crossFs || !onOneMount(b.from, folderOf(b.to)));
            batch.append(b);
        }
        if (batch.isEmpty())
            continue;
        {
            Transaction t(db);
            for (const Back &b : batch) {
                Statement &q = db.cachedStatement(
                    QStringLiteral("UPDATE FileOpEntry SET dState = ?, dTempPath = ?, dCrossFs = ? WHERE id = ?"));
                q.bind(1, int(EntryUndoPending)).bind(2, b.temp).bind(3, b.crossFs ? 1 : 0).bind(4, b.entry->id);
                q.exec();
            }
            t.commit();
        }
        for (Back &b : batch) {
            if (result.stopped || !ui.step(position++, entries.size(), b.from, b.to)) {
                result.stopped = true;
                if (!insideBegun(b.index))
                    continue;
            }
            int rc = 0;
            if (copy) {
                rc = QFile::remove(b.from) ? 0 : EACCES;
            } else {
                if (!QDir().mkpath(folderOf(b.to)))
                    rc = EACCES;
                else if (b.crossFs)
                    rc = copyThroughTemporary(b.from, b.temp, b.to, Replace::No);
                else if (b.from.compare(b.to, Qt::CaseInsensitive) == 0)
                    rc = renameThroughTemporary(b.from, b.temp, b.to);
                else
                    rc = renameFile(b.from, b.to, Replace::No);
            }
            if (rc != 0) {
                ++result.failed;
                result.messages << QStringLiteral("Couldn't move back %1 to %2: %3").arg(b.from, b.to, errorText(rc));
                continue;
            }
            b.ok = true;
        }
        QList<const Back *> leftovers;
        {
            Transaction t(db);
            for (const Back &b : batch) {
                const Entry &e = *b.entry;
                const qsizetype cycle = cycleOf.at(b.index);
                const bool toTemporary = cycle == b.index;
                if (cycle >= 0 && !toTemporary && isCycleTemporary(e.newFull))
                    begun.remove(cycle); // the cycle is closed, whatever became of it
                if (!b.ok) {
                    setEntryState(db, e.id, EntryDone);
                    continue;
                }
                if (toTemporary)
                    begun.insert(cycle);
                if (copy)
                    deleteRow(db, e.newRowId);
                else
                    setRow(db, e.rowId, e.oldPath, e.oldDiskId, e.oldLabel, e.oldDriveType);
                const bool left = b.crossFs;
                setEntryState(db, e.id, left ? EntryUndoSourceLeft : EntryUndone);
                if (left)
                    leftovers.append(&b);
                if (e.replaced)
                    result.messages << QStringLiteral("Moved back; the file it had replaced cannot be restored: ")
                                           + b.from;
                // The file that goes through the temporary name is counted once, when it arrives.
                if (!toTemporary) {
                    ++result.done;
                    result.actions << b.from + QStringLiteral(" -> ") + b.to;
                }
            }
            t.commit();
            markPickListsStale(db);
        }
        // A moved file that cannot be removed stays moved: the copy back goes and the row points
        // at the moved file again.
        if (!leftovers.isEmpty()) {
            QList<const Back *> kept;
            for (const Back *b : leftovers) {
                if (::unlink(QFile::encodeName(b->from).constData()) == 0)
                    continue;
                const int error = errno;
                if (!QFile::remove(b->to)) {
                    result.messages << QStringLiteral("Couldn't remove %1: %2").arg(b->from, errorText(error));
                    continue;
                }
                kept.append(b);
                ++result.failed;
                if (cycleOf.at(b->index) == b->index) {
                    begun.remove(b->index); // not counted yet, and not at the temporary name
                } else {
                    --result.done;
                    result.actions.removeOne(b->from + QStringLiteral(" -> ") + b->to);
                }
                result.messages << QStringLiteral("Couldn't move back %1 to %2: it cannot be removed: %3")
                                       .arg(b->from, b->to, errorText(error));
            }
            Transaction t(db);
            for (const Back *b : leftovers) {
                const Entry &e = *b->entry;
                if (kept.contains(b)) {
                    setRow(db, e.rowId, e.newPath, e.newDiskId, e.newLabel, e.newDriveType);
                    setEntryState(db, e.id, EntryDone);
                } else {
                    setEntryState(db, e.id, EntryUndone);
                }
            }
            t.commit();
        }
    }
    // The folders the run created, deepest first, when nothing is left in them.
    Statement q(db, QStringLiteral("SELECT dFolders FROM FileOpRun WHERE id = ?"));
    q.bind(1, run->runId);
    if (q.next())
        removeEmptyFolders(q.toText(0).split(u'\n', Qt::SkipEmptyParts), nullptr);
    // The run stays undoable while one of its files is still moved (a volume was absent, the
    // undo was stopped).
    Transaction t(db);
    settleRun(db, run->runId, true);
    pruneJournal(db);
    textindex::mergeAfterUpdate(db, result.done);
    t.commit();
    return result;
}

FileRunResult reconcileFileOperations(Connection &db)
{
    FileRunResult result;
    // Runs whose program still runs (the other program, or this one) are theirs to finish.
    QSet<int> live;
    int unfinished = 0;
    {
        Statement q(db, QStringLiteral("SELECT id, dOwner FROM FileOpRun WHERE dState IN (0, 3)"));
        while (q.next()) {
            ++unfinished;
            if (ownerIsRunning(q.toText(1)))
                live.insert(q.toInt(0));
        }
    }
    const QList<Entry> entries = readEntries(db, QStringLiteral("dState IN (0, 2, 4, 6)"), 0);
    // Opening takes no write lock when nothing is left to reconcile.
    if (unfinished == live.size()
        && std::all_of(entries.begin(), entries.end(), [&live](const Entry &e) { return live.contains(e.runId); }))
        return result;
    Transaction t(db);
    for (const Entry &e : entries) {
        if (live.contains(e.runId))
            continue;
        const bool copy = FileOperation(operationOfRun(db, e.runId)) == FileOperation::Copy;
        const bool atOld = pathExists(e.oldFull);
        const bool atNew = pathExists(e.newFull);
        const bool atTemp = !e.temp.isEmpty() && pathExists(e.temp);
        int state = e.state;
        switch (e.state) {
        case EntryPending:
            if (e.crossFs || copy) {
                if (atTemp)
                    QFile::remove(e.temp);
                if (copy || atOld) {
                    // The copy never got its row (or the source is still there): drop the copy.
                    if (atNew && !e.replaced && atOld)
                        QFile::remove(e.newFull);
                    state = EntryNotDone;
                } else if (atNew) {
                    setRow(db, e.rowId, e.newPath, e.newDiskId, e.newLabel, e.newDriveType);
                    state = EntryDone;
                }
            } else if (atTemp && !atOld) {
                renameFile(e.temp, e.oldFull, Replace::No);
                state = EntryNotDone;
            } else if (atNew && !(atOld && !isSameFile(e.oldFull, e.newFull))) {
                if (!atOld || e.oldFull.compare(e.newFull, Qt::CaseInsensitive) == 0) {
                    setRow(db, e.rowId, e.newPath, e.newDiskId, e.newLabel, e.newDriveType);
                    state = EntryDone;
                }
            } else if (atOld) {
                state = EntryNotDone;
            }
            break;
        case EntrySourceLeft:
            if (atNew && atOld) {
                QFile::remove(e.oldFull);
                state = EntryDone;
            } else if (atOld) { // the source could not be removed and the copy was dropped
                setRow(db, e.rowId, e.oldPath, e.oldDiskId, e.oldLabel, e.oldDriveType);
                state = EntryNotDone;
            } else {
                state = EntryDone;
            }
            break;
        case EntryUndoPending:
            if (copy) {
                if (!atNew) {
                    deleteRow(db, e.newRowId);
                    state = EntryUndone;
                } else {
                    state = EntryDone;
                }
            } else if (e.crossFs) {
                if (atTemp)
                    QFile::remove(e.temp);
                if (atOld && atNew) {
                    QFile::remove(e.oldFull);
                    state = EntryDone;
                } else if (atOld) {
                    setRow(db, e.rowId, e.oldPath, e.oldDiskId, e.oldLabel, e.oldDriveType);
                    state = EntryUndone;
                } else if (atNew) {
                    state = EntryDone;
                }
            } else if (atTemp && !atNew) {
                renameFile(e.temp, e.newFull, Replace::No);
                state = EntryDone;
            } else if (atOld && !atNew) {
                setRow(db, e.rowId, e.oldPath, e.oldDiskId, e.oldLabel, e.oldDriveType);
                state = EntryUndone;
            } else if (atNew) {
                state = EntryDone;
            }
            break;
        case EntryUndoSourceLeft:
            if (atNew && atOld) {
                QFile::remove(e.newFull);
                state = EntryUndone;
            } else if (atNew) { // the moved file could not be removed and the copy back was dropped
                setRow(db, e.rowId, e.newPath, e.newDiskId, e.newLabel, e.newDriveType);
                state = EntryDone;
            } else {
                state = EntryUndone;
            }
            break;
        default:
            break;
        }
        if (state != e.state) {
            setEntryState(db, e.id, state);
            FileStamp stamp;
            if (state == EntryDone && e.state == EntryPending && stampOfFile(e.newFull, stamp)) {
                Statement q(db, QStringLiteral("UPDATE FileOpEntry SET dSize = ?, dMTime = ? WHERE id = ?"));
                q.bind(1, stamp.size).bind(2, stamp.mtimeNs).bind(3, e.id);
                q.exec();
            }
            ++result.done;
            result.actions << QStringLiteral("%1 | %2: %3")
                                  .arg(e.oldFull, e.newFull,
                                       state == EntryDone || state == EntrySourceLeft ? QStringLiteral("new path")
                                                                                      : QStringLiteral("old path"));
        } else {
            ++result.failed;
            result.messages << QStringLiteral("Not found at its old or new path: ") + e.oldFull;
        }
    }
    // A run cut short stays undoable while a file of it is moved; an undo cut short is taken up
    // again by the next undo.
    Statement runs(db, QStringLiteral("SELECT id, dState FROM FileOpRun WHERE dState IN (0, 3)"));
    QList<std::pair<int, bool>> finished;
    while (runs.next()) {
        if (!live.contains(runs.toInt(0)))
            finished.append({runs.toInt(0), runs.toInt(1) == RunUndoing});
    }
    for (const auto &[id, undoing] : finished)
        settleRun(db, id, undoing);
    if (!finished.isEmpty())
        pruneJournal(db);
    t.commit();
    if (result.done > 0)
        markPickListsStale(db);
    return result;
}

} // namespace kolvane
