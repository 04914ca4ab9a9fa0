#include "fileops/fileoperations.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/transaction.h"
#include "fileops/filemover.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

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

QString temporaryName(const QString &target, int runId, qsizetype index, const char *what)
{
    return folderOf(target) + QStringLiteral("/.kolvane-%1-%2.%3").arg(runId).arg(index).arg(QLatin1String(what));
}

// One file in flight.
struct Work {
    qint64 entryId = 0;
    const PlannedFile *file = nullptr;
    QString from;
    QString to;
    QString temp;
    bool replace = false;
    bool ok = false;
    FileStamp stamp;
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
    qsizetype position = 0;
    for (qsizetype start = 0; start < candidates.size() && !result.stopped; start += kBatch) {
        const qsizetype end = std::min(candidates.size(), start + kBatch);
        QList<Work> batch;
        for (qsizetype i = start; i < end && !result.stopped; ++i) {
            const PlannedFile &f = *candidates.at(i);
            Work w;
            w.file = &f;
            w.from = f.source;
            w.to = f.target;
            w.temp = temporaryName(f.target, result.runId, i, "part");
            if (f.status == PlanStatus::Conflict) {
                ReplaceAnswer a = remembered;
                if (!rememberedSet) {
                    a = f.targetExists || f.conflictRowId >= 0 ? ui.askReplace(f) : ReplaceAnswer::No;
                    if (a == ReplaceAnswer::YesToAll || a == ReplaceAnswer::NoToAll) {
                        remembered = a;
                        rememberedSet = true;
                    }
                }
                if (a == ReplaceAnswer::Cancel) {
                    result.stopped = true;
                    break;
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
                const bool crossFs = plan.operation == FileOperation::Copy || f.crossFilesystem;
                q.reset();
                q.bind(1, result.runId)
                    .bind(2, f.row.id)
                    .bind(3, crossFs ? 1 : 0)
                    .bind(4, w.replace ? 1 : 0)
                    .bind(5, w.from)
                    .bind(6, w.to)
                    .bind(7, crossFs || f.caseOnly ? w.temp : QString())
                    .bind(8, f.row.path)
                    .bind(9, f.row.diskId)
                    .bind(10, f.row.driveLabel)
                    .bind(11, f.row.driveTypeNo)
                    .bind(12, f.targetPath)
                    .bind(13, f.targetDiskId)
                    .bind(14, f.targetLabel)
                    .bind(15, f.targetDriveType);
                q.exec();
                w.entryId = db.lastInsertRowId();
            }
            t.commit();
        }

        // 2. The files.
        for (Work &w : batch) {
            const PlannedFile &f = *w.file;
            if (result.stopped || !ui.step(position++, candidates.size(), w.from, w.to)) {
                result.stopped = true;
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
            const int rc = moveOne(plan.operation, w, f.crossFilesystem, f.caseOnly);
            if (rc != 0) {
                ++result.failed;
                result.messages << (plan.operation == FileOperation::Rename
                                        ? QStringLiteral("Couldn't rename file to: ") + w.to
                                        : QStringLiteral("Couldn't %1 %2 to %3: %4")
                                              .arg(verb(plan.operation), w.from, w.to, errorText(rc)));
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
                if (!w.ok) {
                    setEntryState(db, w.entryId, EntryNotDone);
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
                        setRow(db, f.row.id, f.targetPath, f.targetDiskId, f.targetLabel, f.targetDriveType);
                    }
                } catch (const DatabaseError &e) {
                    // The archive refuses the new place: the file goes back where it was.
                    if (plan.operation == FileOperation::Copy || f.crossFilesystem)
                        QFile::remove(w.to);
                    else
                        renameFile(w.to, w.from, Replace::No);
                    w.ok = false;
                    ++result.failed;
                    result.messages << QStringLiteral("Couldn't update archive for %1: %2").arg(w.to, e.message());
                    setEntryState(db, w.entryId, EntryNotDone);
                    continue;
                }
                const bool leftSource = plan.operation == FileOperation::Move && f.crossFilesystem;
                Statement &q = db.cachedStatement(QStringLiteral(
                    "UPDATE FileOpEntry SET dState = ?, dNewDataId = ?, dSize = ?, dMTime = ? WHERE id = ?"));
                q.bind(1, leftSource ? int(EntrySourceLeft) : int(EntryDone))
                    .bind(2, newId)
                    .bind(3, w.stamp.size)
                    .bind(4, w.stamp.mtimeNs)
                    .bind(5, w.entryId);
                q.exec();
                ++result.done;
                result.actions << w.from + QStringLiteral(" -> ") + w.to;
                if (leftSource)
                    sourcesToRemove.append(&w);
                if (plan.operation == FileOperation::Move)
                    sourceFolders.insert(folderOf(w.from));
            }
            t.commit();
            markPickListsStale(db);
        }

        // 4. Sources of moves across file systems, now that their rows point at the new files.
        if (!sourcesToRemove.isEmpty()) {
            Transaction t(db);
            for (const Work *w : sourcesToRemove) {
                if (!QFile::remove(w->from))
                    result.messages << QStringLiteral("Couldn't remove the moved file's source ") + w->from;
                setEntryState(db, w->entryId, EntryDone);
            }
            t.commit();
        }
    }

    if (plan.removeEmptyFolders && !result.stopped) {
        QStringList folders(sourceFolders.begin(), sourceFolders.end());
        std::sort(folders.begin(), folders.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &folder : folders)
            removeFolderIfEmpty(folder, &result.messages);
    }
    Transaction t(db);
    setRunState(db, result.runId, RunDone);
    t.commit();
    if (result.stopped)
        result.messages << QStringLiteral("Organizing stopped ");
    return result;
}

std::optional<UndoableRun> lastUndoableRun(Connection &db)
{
    Statement q(db, QStringLiteral("SELECT r.id, r.dOperation, r.dStarted, "
                                   "(SELECT count(*) FROM FileOpEntry e WHERE e.dRunId = r.id AND e.dState = 1) "
                                   "FROM FileOpRun r WHERE r.dState = 1 ORDER BY r.id DESC LIMIT 1"));
    if (!q.next())
        return std::nullopt;
    UndoableRun run;
    run.runId = q.toInt(0);
    run.operation = FileOperation(q.toInt(1));
    run.started = q.toDateTime(2);
    run.files = q.toInt(3);
    return run;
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
    qsizetype position = 0;
    for (qsizetype start = 0; start < entries.size() && !result.stopped; start += kBatch) {
        const qsizetype end = std::min(entries.size(), start + kBatch);
        struct Back {
            const Entry *entry;
            QString from, to, temp;
            bool ok = false;
        };
        QList<Back> batch;
        for (qsizetype i = start; i < end; ++i) {
            const Entry &e = entries.at(i);
            Back b{&e, fullPath(e.newPath, e.newDiskId, mounted), fullPath(e.oldPath, e.oldDiskId, mounted), {}};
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
            batch.append(b);
        }
        if (batch.isEmpty())
            continue;
        {
            Transaction t(db);
            for (const Back &b : batch) {
                Statement &q =
                    db.cachedStatement(QStringLiteral("UPDATE FileOpEntry SET dState = ?, dTempPath = ? WHERE id = ?"));
                q.bind(1, int(EntryUndoPending)).bind(2, b.temp).bind(3, b.entry->id);
                q.exec();
            }
            t.commit();
        }
        for (Back &b : batch) {
            if (result.stopped || !ui.step(position++, entries.size(), b.from, b.to)) {
                result.stopped = true;
                continue;
            }
            int rc = 0;
            if (copy) {
                rc = QFile::remove(b.from) ? 0 : EACCES;
            } else {
                if (!QDir().mkpath(folderOf(b.to)))
                    rc = EACCES;
                else if (b.entry->crossFs)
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
                if (!b.ok) {
                    setEntryState(db, e.id, EntryDone);
                    continue;
                }
                if (copy)
                    deleteRow(db, e.newRowId);
                else
                    setRow(db, e.rowId, e.oldPath, e.oldDiskId, e.oldLabel, e.oldDriveType);
                const bool left = !copy && e.crossFs;
                setEntryState(db, e.id, left ? EntryUndoSourceLeft : EntryUndone);
                if (left)
                    leftovers.append(&b);
                if (e.replaced)
                    result.messages << QStringLiteral("Moved back; the file it had replaced cannot be restored: ")
                                           + b.from;
                ++result.done;
                result.actions << b.from + QStringLiteral(" -> ") + b.to;
            }
            t.commit();
            markPickListsStale(db);
        }
        if (!leftovers.isEmpty()) {
            Transaction t(db);
            for (const Back *b : leftovers) {
                if (!QFile::remove(b->from))
                    result.messages << QStringLiteral("Couldn't remove ") + b->from;
                setEntryState(db, b->entry->id, EntryUndone);
            }
            t.commit();
        }
    }
    // The folders the run created, deepest first, when nothing is left in them.
    Statement q(db, QStringLiteral("SELECT dFolders FROM FileOpRun WHERE id = ?"));
    q.bind(1, run->runId);
    if (q.next()) {
        QStringList folders = q.toText(0).split(u'\n', Qt::SkipEmptyParts);
        std::sort(folders.begin(), folders.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &folder : folders)
            removeFolderIfEmpty(folder, nullptr);
    }
    Transaction t(db);
    setRunState(db, run->runId, result.stopped ? int(RunDone) : int(RunUndone));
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
            if (atNew && atOld)
                QFile::remove(e.oldFull);
            state = EntryDone;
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
            if (atNew && atOld)
                QFile::remove(e.newFull);
            state = EntryUndone;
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
    Statement runs(db, QStringLiteral("SELECT id, dState FROM FileOpRun WHERE dState IN (0, 3)"));
    QList<std::pair<int, int>> finished;
    while (runs.next()) {
        if (!live.contains(runs.toInt(0)))
            finished.append({runs.toInt(0), runs.toInt(1) == RunRunning ? int(RunDone) : int(RunUndone)});
    }
    for (const auto &[id, state] : finished)
        setRunState(db, id, state);
    t.commit();
    if (result.done > 0)
        markPickListsStale(db);
    return result;
}

} // namespace kolvane
