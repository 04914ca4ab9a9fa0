#include "fileops/fileoperations.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/knownvolumes.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"
#include "fileops/filemover.h"
#include "fileops/fileopjournal.h"
#include "fileops/reconciliation.h"
#include "volumes/volumeconflicts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>

#include <unistd.h>

namespace kolvane {

namespace {

// Files per journal transaction. It bounds how many entries can be in flight when the program is
// killed, while sparing a commit for each file.
constexpr qsizetype kBatch = 256;

// "/music/a.mp3" gives "/music". A slash at position 0, as in "/a.mp3", gives "/", and so does a
// path without a slash.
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

JournalPlace placeOf(const ArchiveRow &row)
{
    return {row.path, row.diskId, row.driveLabel, row.driveTypeNo};
}

void setRow(Connection &db, int id, const JournalPlace &place)
{
    Statement &q = db.cachedStatement(QStringLiteral(
        "UPDATE maindata SET dPath = ?, dDriveSerialNumber = ?, dDriveLabel = ?, dDriveType = ? WHERE id = ?"));
    q.bind(1, place.path).bind(2, place.diskId).bind(3, place.label).bind(4, place.driveType).bind(5, id);
    q.exec();
}

void deleteRow(Connection &db, int id)
{
    Statement q(db, QStringLiteral("DELETE FROM maindata WHERE id = ?"));
    q.bind(1, id);
    q.exec();
}

// Copy leaves the switch and meets the final return, so a value outside the enum also gets a text.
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
    JournalPlace old;          // where the journal records the file was (its row, or its temporary name)
    bool backAtSource = false; // the second half failed and the file went back to its old name
    qsizetype cycle = -1;      // the cycle of the run it belongs to (PlannedMove::cycle)
};

// Moves, renames or copies one file; 0 or an errno value.
int moveOne(FileOperation operation, const Work &w)
{
    const Replace replace = w.replace ? Replace::Yes : Replace::No;
    if (operation == FileOperation::Copy || w.crossFs)
        return copyThroughTemporary(w.from, w.temp, w.to, replace);
    if (w.caseOnly)
        return renameThroughTemporary(w.from, w.temp, w.to);
    return renameFile(w.from, w.to, replace);
}

// One run of a plan. Its files go in batches (a wave of orderMoves each, at most kBatch files),
// each batch in four steps: the journal records the files, the files move, their rows and the
// journal are updated in one transaction, and the sources of moves across file systems are
// removed.
class PlanRun
{
public:
    PlanRun(Connection &db, const FilePlan &plan, FileOperationUi &ui) : m_db(db), m_journal(db), m_plan(plan), m_ui(ui)
    {
    }

    FileRunResult run();

private:
    bool countSettledFiles();
    QList<Work> nextBatch(qsizetype start, qsizetype end);
    bool decideConflict(const PlannedFile &f, Work &w);
    void journalBatch(QList<Work> &batch);
    void moveFiles(QList<Work> &batch);
    QList<const Work *> updateRowsAndJournal(QList<Work> &batch);
    void removeSourcesOfCrossFsMoves(const QList<const Work *> &moved);
    void finish();

    Connection &m_db;
    FileOperationJournal m_journal;
    const FilePlan &m_plan;
    FileOperationUi &m_ui;
    FileRunResult m_result;
    QList<PlannedMove> m_order;
    // Cycles begun (their first file is at its temporary name): a stop waits until they are
    // closed, so no file is left under a temporary name.
    QSet<qsizetype> m_atTemporary;
    // The journal entry of each cycle's first half, by file: a file whose cycle cannot close goes
    // back to its old name and that entry with it.
    QHash<qsizetype, qint64> m_firstHalves;
    ReplaceAnswer m_remembered = ReplaceAnswer::No;
    bool m_rememberedSet = false;
    QSet<QString> m_sourceFolders;
    QSet<QString> m_madeFolders;
    QHash<QString, QString> m_targetVolumes; // disk identifier -> a file moved or copied onto it
    qsizetype m_position = 0;
};

FileRunResult PlanRun::run()
{
    if (!countSettledFiles())
        return m_result;
    // Files whose targets other files of the run leave go after them, each wave in batches of
    // its own, so a journal batch never holds two files that depend on each other.
    m_order = orderMoves(m_plan);
    m_result.runId = m_journal.beginRun(m_plan.operation, m_plan.foldersToCreate);
    for (qsizetype start = 0, end = 0; start < m_order.size() && (!m_result.stopped || !m_atTemporary.isEmpty());
         start = end) {
        end = start;
        while (end < m_order.size() && end - start < kBatch && m_order.at(end).wave == m_order.at(start).wave)
            ++end;
        QList<Work> batch = nextBatch(start, end);
        if (batch.isEmpty())
            continue;
        journalBatch(batch);
        moveFiles(batch);
        removeSourcesOfCrossFsMoves(updateRowsAndJournal(batch));
    }
    finish();
    return m_result;
}

// Counts what the plan already settled; false when no file is left to work on.
bool PlanRun::countSettledFiles()
{
    if (!m_plan.error.isEmpty()) {
        m_result.messages << m_plan.error;
        ++m_result.failed;
        return false;
    }
    bool any = false;
    for (const PlannedFile &f : m_plan.files) {
        switch (f.status) {
        case PlanStatus::Ready:
        case PlanStatus::Conflict:
            any = true;
            break;
        case PlanStatus::AlreadyThere:
            ++m_result.alreadyThere;
            break;
        case PlanStatus::Skipped:
            ++m_result.declined;
            m_result.messages << f.message;
            break;
        case PlanStatus::Refused:
        case PlanStatus::Unavailable:
            ++m_result.failed;
            m_result.messages << f.message;
            break;
        }
    }
    return any;
}

// The files of the moves start..end that go now, with their places and temporary names.
QList<Work> PlanRun::nextBatch(qsizetype start, qsizetype end)
{
    QList<Work> batch;
    for (qsizetype i = start; i < end; ++i) {
        const PlannedMove &move = m_order.at(i);
        const bool closesCycle = m_atTemporary.contains(move.cycle);
        if (m_result.stopped && !closesCycle)
            continue;
        const PlannedFile &f = m_plan.files.at(move.file);
        Work w;
        w.file = &f;
        w.from = f.source;
        w.to = f.target;
        w.temp = FileOperationJournal::temporaryName(f.target, m_result.runId, i, TemporaryKind::Part);
        w.part = move.part;
        w.cycle = move.cycle;
        // Another mount of the same file system (a bind mount) refuses rename() with EXDEV.
        w.crossFs = m_plan.operation == FileOperation::Copy || f.crossFilesystem
                    || (m_plan.operation == FileOperation::Move && !onOneMount(f.source, folderOf(f.target)));
        w.caseOnly = f.caseOnly;
        w.newPath = f.targetPath;
        w.old = placeOf(f.row);
        const QString cycleTemp = FileOperationJournal::temporaryName(f.target, m_result.runId, move.file,
                                                                      TemporaryKind::Cycle);
        if (move.part == PlannedMove::Part::ToTemporary) {
            w.to = cycleTemp;
            w.caseOnly = false;
            w.newPath = joinPath(folderOf(f.targetPath), QFileInfo(cycleTemp).fileName());
        } else if (move.part == PlannedMove::Part::FromTemporary) {
            if (!m_atTemporary.contains(move.file))
                continue; // its first half failed or was not made: it is where it was
            w.from = cycleTemp;
            w.crossFs = false;
            w.caseOnly = false;
            w.old = {joinPath(folderOf(f.targetPath), QFileInfo(cycleTemp).fileName()), f.targetDiskId, f.targetLabel,
                     f.targetDriveType};
        }
        if (f.status == PlanStatus::Conflict && move.part == PlannedMove::Part::Whole && !decideConflict(f, w))
            continue;
        batch.append(w);
    }
    return batch;
}

// Asks whether a conflict is replaced (unless an earlier answer holds for all); false when the
// file does not go.
bool PlanRun::decideConflict(const PlannedFile &f, Work &w)
{
    ReplaceAnswer a = m_remembered;
    if (!m_rememberedSet) {
        // Renaming never replaces a file: its target must be free.
        a = m_plan.operation != FileOperation::Rename && (f.targetExists || f.conflictRowId >= 0) ? m_ui.askReplace(f)
                                                                                                  : ReplaceAnswer::No;
        if (a == ReplaceAnswer::YesToAll || a == ReplaceAnswer::NoToAll) {
            m_remembered = a;
            m_rememberedSet = true;
        }
    }
    if (a == ReplaceAnswer::Cancel) {
        m_result.stopped = true;
        return false;
    }
    // Two files of one run aiming at one target are never replaced by each other.
    if (a == ReplaceAnswer::No || a == ReplaceAnswer::NoToAll || (!f.targetExists && f.conflictRowId < 0)) {
        ++m_result.declined;
        m_result.messages << (m_plan.operation == FileOperation::Rename
                                  ? QStringLiteral("Couldn't rename file to: ") + f.target
                                  : QStringLiteral("Not replaced: ") + f.message);
        return false;
    }
    w.replace = true;
    return true;
}

// 1. The journal knows every file before it moves.
void PlanRun::journalBatch(QList<Work> &batch)
{
    QList<NewJournalEntry> entries;
    entries.reserve(batch.size());
    for (const Work &w : batch) {
        const PlannedFile &f = *w.file;
        entries.append({f.row.id, w.crossFs, w.replace, w.from, w.to, w.crossFs || w.caseOnly ? w.temp : QString(),
                        w.old, JournalPlace{w.newPath, f.targetDiskId, f.targetLabel, f.targetDriveType}});
    }
    const QList<qint64> ids = m_journal.recordBatch(m_result.runId, entries);
    for (qsizetype i = 0; i < batch.size(); ++i) {
        Work &w = batch[i];
        w.entryId = ids.at(i);
        if (w.part == PlannedMove::Part::ToTemporary)
            m_firstHalves.insert(w.cycle, w.entryId);
    }
}

// 2. The files.
void PlanRun::moveFiles(QList<Work> &batch)
{
    for (Work &w : batch) {
        const PlannedFile &f = *w.file;
        const bool closesCycle = m_atTemporary.contains(w.cycle);
        if (m_result.stopped || !m_ui.step(m_position++, m_order.size(), f.source, f.target)) {
            m_result.stopped = true;
            if (!closesCycle)
                continue;
        }
        const QString folder = folderOf(w.to);
        if (!m_madeFolders.contains(folder)) {
            if (!QDir().mkpath(folder)) {
                ++m_result.failed;
                m_result.messages << QStringLiteral("Couldn't create folder ") + folder;
                continue;
            }
            m_madeFolders.insert(folder);
        }
        const int rc = moveOne(m_plan.operation, w);
        if (rc != 0 && w.part == PlannedMove::Part::FromTemporary && renameFile(w.from, f.source, Replace::No) == 0) {
            // The file goes back to its old name; its row with it (below).
            w.backAtSource = true;
        }
        if (rc != 0) {
            ++m_result.failed;
            m_result.messages << (m_plan.operation == FileOperation::Rename
                                      ? QStringLiteral("Couldn't rename file to: ") + f.target
                                      : QStringLiteral("Couldn't %1 %2 to %3: %4")
                                            .arg(verb(m_plan.operation), f.source, f.target, errorText(rc)));
            continue;
        }
        w.ok = true;
        stampOfFile(w.to, w.stamp);
    }
}

// 3. The rows and the journal, in one transaction. Returns the moves across file systems whose
// sources are still to remove.
QList<const Work *> PlanRun::updateRowsAndJournal(QList<Work> &batch)
{
    QList<const Work *> sourcesToRemove;
    Transaction t(m_db);
    for (Work &w : batch) {
        const PlannedFile &f = *w.file;
        if (w.part == PlannedMove::Part::FromTemporary)
            m_atTemporary.remove(w.cycle); // the cycle is closed, whatever became of it
        if (!w.ok) {
            m_journal.setState(w.entryId, EntryState::NotDone);
            if (w.backAtSource) {
                setRow(m_db, f.row.id, placeOf(f.row));
                m_journal.setState(m_firstHalves.value(w.cycle), EntryState::NotDone);
            }
            continue;
        }
        int newId = 0;
        try {
            if (w.replace && f.conflictRowId >= 0 && f.conflictRowId != f.row.id)
                deleteRow(m_db, f.conflictRowId);
            if (m_plan.operation == FileOperation::Copy) {
                ArchiveRow copy = f.row;
                copy.path = f.targetPath;
                copy.diskId = f.targetDiskId;
                copy.driveLabel = f.targetLabel;
                copy.driveTypeNo = f.targetDriveType;
                copy.dateAdded = QDateTime::currentDateTime();
                newId = appendRow(m_db, copy);
            } else {
                setRow(m_db, f.row.id, {w.newPath, f.targetDiskId, f.targetLabel, f.targetDriveType});
            }
        } catch (const DatabaseError &e) {
            // The archive refuses the new place: the file goes back where it was.
            if (w.crossFs)
                QFile::remove(w.to);
            else
                renameFile(w.to, w.from, Replace::No);
            w.ok = false;
            ++m_result.failed;
            m_result.messages << QStringLiteral("Couldn't update archive for %1: %2").arg(w.to, e.message());
            m_journal.setState(w.entryId, EntryState::NotDone);
            continue;
        }
        const bool leftSource = m_plan.operation == FileOperation::Move && w.crossFs;
        m_journal.setArrived(w.entryId, leftSource ? EntryState::SourceLeft : EntryState::Done, newId, w.stamp);
        if (leftSource)
            sourcesToRemove.append(&w);
        if (w.part == PlannedMove::Part::ToTemporary) {
            m_atTemporary.insert(qsizetype(&f - m_plan.files.constData()));
        } else {
            ++m_result.done;
            m_result.actions << f.source + QStringLiteral(" -> ") + w.to;
        }
        if (m_plan.operation == FileOperation::Move && w.part != PlannedMove::Part::FromTemporary)
            m_sourceFolders.insert(folderOf(f.source));
        if (m_plan.operation != FileOperation::Rename && w.part != PlannedMove::Part::ToTemporary)
            m_targetVolumes.insert(f.targetDiskId, w.to);
    }
    t.commit();
    markPickListsStale(m_db);
    return sourcesToRemove;
}

// 4. Sources of moves across file systems, now that their rows point at the new files. A source
// that cannot be removed keeps the file: the copy goes and the row points back.
void PlanRun::removeSourcesOfCrossFsMoves(const QList<const Work *> &moved)
{
    if (moved.isEmpty())
        return;
    QList<const Work *> kept;
    for (const Work *w : moved) {
        if (::unlink(QFile::encodeName(w->from).constData()) == 0)
            continue;
        const int error = errno;
        if (!QFile::remove(w->to)) {
            m_result.messages
                << QStringLiteral("Couldn't remove the moved file's source %1: %2").arg(w->from, errorText(error));
            continue;
        }
        kept.append(w);
        ++m_result.failed;
        if (w->part == PlannedMove::Part::ToTemporary) {
            // Not counted yet; the file stays where it was, so its second half is not made.
            m_atTemporary.remove(w->cycle);
        } else {
            --m_result.done;
            m_result.actions.removeOne(w->from + QStringLiteral(" -> ") + w->to);
        }
        m_result.messages << QStringLiteral("Couldn't move %1 to %2: the source cannot be removed: %3")
                                 .arg(w->from, w->to, errorText(error));
    }
    Transaction t(m_db);
    for (const Work *w : moved) {
        if (kept.contains(w)) {
            setRow(m_db, w->file->row.id, placeOf(w->file->row));
            m_journal.setState(w->entryId, EntryState::NotDone);
        } else {
            m_journal.setState(w->entryId, EntryState::Done);
        }
    }
    t.commit();
}

// The emptied and unused folders go, the journal settles the run, and the volumes written onto
// become known volumes, as those added from do.
void PlanRun::finish()
{
    if (m_plan.removeEmptyFolders && !m_result.stopped)
        removeEmptyFolders(QStringList(m_sourceFolders.begin(), m_sourceFolders.end()), &m_result.messages);
    // Folders made for files that did not come.
    removeEmptyFolders(m_plan.foldersToCreate, nullptr);
    {
        Transaction t(m_db);
        m_journal.settleRun(m_result.runId, RunEnd::Ran);
        m_journal.prune();
        textindex::mergeAfterUpdate(m_db, m_result.done);
        t.commit();
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = m_targetVolumes.cbegin(); it != m_targetVolumes.cend(); ++it) {
        const qsizetype at = volumeIndexOfPath(m_plan.drives, it.value());
        if (at >= 0)
            knownvolumes::recordMeeting(m_db, knownVolumeOf(m_plan.drives.at(at)), knownvolumes::Meeting::FilesAdded,
                                        now);
    }
    if (m_result.stopped)
        m_result.messages << QStringLiteral("Organizing stopped ");
}

} // namespace

FileRunResult performPlan(Connection &db, const FilePlan &plan, FileOperationUi &ui)
{
    return PlanRun(db, plan, ui).run();
}

std::optional<UndoableRun> lastUndoableRun(Connection &db)
{
    return FileOperationJournal(db).lastUndoableRun();
}

namespace {

// One file on its way back.
struct Back {
    const JournalEntry *entry = nullptr;
    QString from, to, temp;
    bool crossFs = false;
    bool ok = false;
    qsizetype index = 0;
};

// The undo of a run. Its files go back newest first in batches, each in four steps as a run's
// files go: the journal marks them, the files move back, their rows and the journal are updated,
// and the files copied back across file systems are removed from their new place.
class RunUndo
{
public:
    RunUndo(Connection &db, const PresentVolumes &drives, FileOperationUi &ui)
        : m_db(db), m_journal(db), m_mounted(mountedVolumesOf(drives)), m_ui(ui)
    {
    }

    FileRunResult run();

private:
    void findCycles();
    bool insideBegun(qsizetype i) const { return m_cycleOf.at(i) >= 0 && m_begun.contains(m_cycleOf.at(i)); }
    qsizetype batchEnd(qsizetype start) const;
    QList<Back> nextBatch(qsizetype start, qsizetype end);
    void journalBatch(const QList<Back> &batch);
    void moveFilesBack(QList<Back> &batch);
    QList<const Back *> restoreRowsAndJournal(const QList<Back> &batch);
    void removeMovedFilesCopiedBack(const QList<const Back *> &leftovers);

    Connection &m_db;
    FileOperationJournal m_journal;
    MountedVolumes m_mounted;
    FileOperationUi &m_ui;
    FileRunResult m_result;
    UndoableRun m_run;
    bool m_copy = false;
    QList<JournalEntry> m_entries;
    QList<qsizetype> m_cycleOf; // the entry that begins its cycle, by entry
    QSet<qsizetype> m_begun;    // cycles whose first file is at its temporary name
    qsizetype m_position = 0;
};

FileRunResult RunUndo::run()
{
    const std::optional<UndoableRun> run = m_journal.lastUndoableRun();
    if (!run) {
        m_result.messages << QStringLiteral("There is no file operation to undo.");
        ++m_result.failed;
        return m_result;
    }
    m_run = *run;
    m_result.runId = m_run.runId;
    m_copy = m_run.operation == FileOperation::Copy;
    m_journal.beginUndo(m_run.runId);
    m_entries = m_journal.entriesToUndo(m_run.runId);
    findCycles();
    for (qsizetype start = 0, end = 0; start < m_entries.size() && (!m_result.stopped || !m_begun.isEmpty());
         start = end) {
        end = batchEnd(start);
        QList<Back> batch = nextBatch(start, end);
        if (batch.isEmpty())
            continue;
        journalBatch(batch);
        moveFilesBack(batch);
        removeMovedFilesCopiedBack(restoreRowsAndJournal(batch));
    }
    // The folders the run created, deepest first, when nothing is left in them.
    removeEmptyFolders(m_journal.foldersOf(m_run.runId), nullptr);
    // The run stays undoable while one of its files is still moved (a volume was absent, the
    // undo was stopped).
    Transaction t(m_db);
    m_journal.settleRun(m_run.runId, RunEnd::Undone);
    m_journal.prune();
    textindex::mergeAfterUpdate(m_db, m_result.done);
    t.commit();
    return m_result;
}

// A cycle of the run goes back as one: its first file back to the temporary name, the others
// each onto the place the one before left, then the first file from the temporary name. A stop
// waits until the cycles begun are closed, so no file is left under a temporary name.
void RunUndo::findCycles()
{
    m_cycleOf = QList<qsizetype>(m_entries.size(), -1);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (!FileOperationJournal::isCycleTemporary(m_entries.at(i).oldFull))
            continue;
        const QString temp = m_entries.at(i).oldFull.toCaseFolded();
        qsizetype close = -1;
        for (qsizetype k = i + 1; k < m_entries.size() && close < 0; ++k)
            if (m_entries.at(k).newFull.toCaseFolded() == temp)
                close = k;
        if (close < 0)
            continue;
        m_cycleOf[i] = i;
        m_cycleOf[close] = i;
        // Back from the closing file: the file that leaves the place it takes, and so on.
        QString place = m_entries.at(close).oldFull.toCaseFolded();
        const QString end = m_entries.at(i).newFull.toCaseFolded();
        for (qsizetype k = close - 1; k > i && place != end; --k) {
            if (m_entries.at(k).newFull.toCaseFolded() == place) {
                m_cycleOf[k] = i;
                place = m_entries.at(k).oldFull.toCaseFolded();
            }
        }
    }
}

// A batch ends before a file whose old or new place another file of the batch takes or leaves
// (a chain or cycle of the run): those go back one after the other.
qsizetype RunUndo::batchEnd(qsizetype start) const
{
    QSet<QString> places;
    qsizetype end = start;
    for (; end < m_entries.size() && end - start < kBatch; ++end) {
        const QString from = m_entries.at(end).oldFull.toCaseFolded();
        const QString to = m_entries.at(end).newFull.toCaseFolded();
        if (places.contains(from) || places.contains(to))
            break;
        places << from << to;
    }
    return end;
}

// The files of the entries start..end that can go back now.
QList<Back> RunUndo::nextBatch(qsizetype start, qsizetype end)
{
    QList<Back> batch;
    for (qsizetype i = start; i < end; ++i) {
        const JournalEntry &e = m_entries.at(i);
        if (m_result.stopped && !insideBegun(i))
            continue;
        Back b;
        b.entry = &e;
        b.from = fullPath(e.newPlace.path, e.newPlace.diskId, m_mounted);
        b.to = fullPath(e.oldPlace.path, e.oldPlace.diskId, m_mounted);
        b.index = i;
        if (b.from.isEmpty() || b.to.isEmpty()) {
            ++m_result.failed;
            m_result.messages << QStringLiteral("Insert volume %1 (%2) to use this file")
                                     .arg(b.from.isEmpty() ? e.newPlace.label : e.oldPlace.label,
                                          b.from.isEmpty() ? e.newPlace.diskId : e.oldPlace.diskId);
            continue;
        }
        FileStamp now;
        if (!stampOfFile(b.from, now) || now != e.stamp) {
            ++m_result.failed;
            m_result.messages << QStringLiteral("Changed since the operation, left as it is: ") + b.from;
            continue;
        }
        if (!m_copy && pathExists(b.to) && !isSameFile(b.to, b.from)) {
            ++m_result.failed;
            m_result.messages << QStringLiteral("Not moved back: a file is already at ") + b.to;
            continue;
        }
        b.temp = FileOperationJournal::temporaryName(b.to, m_run.runId, i, TemporaryKind::Back);
        b.crossFs = !m_copy && (e.crossFs || !onOneMount(b.from, folderOf(b.to)));
        batch.append(b);
    }
    return batch;
}

// 1. The journal knows every file before it goes back.
void RunUndo::journalBatch(const QList<Back> &batch)
{
    Transaction t(m_db);
    for (const Back &b : batch)
        m_journal.setUndoPending(b.entry->id, b.temp, b.crossFs);
    t.commit();
}

// 2. The files (each copy of a copy run is removed).
void RunUndo::moveFilesBack(QList<Back> &batch)
{
    for (Back &b : batch) {
        if (m_result.stopped || !m_ui.step(m_position++, m_entries.size(), b.from, b.to)) {
            m_result.stopped = true;
            if (!insideBegun(b.index))
                continue;
        }
        int rc = 0;
        if (m_copy) {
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
            ++m_result.failed;
            m_result.messages << QStringLiteral("Couldn't move back %1 to %2: %3").arg(b.from, b.to, errorText(rc));
            continue;
        }
        b.ok = true;
    }
}

// 3. The rows and the journal, in one transaction. Returns the files copied back across file
// systems whose moved files are still to remove.
QList<const Back *> RunUndo::restoreRowsAndJournal(const QList<Back> &batch)
{
    QList<const Back *> leftovers;
    Transaction t(m_db);
    for (const Back &b : batch) {
        const JournalEntry &e = *b.entry;
        const qsizetype cycle = m_cycleOf.at(b.index);
        const bool toTemporary = cycle == b.index;
        if (cycle >= 0 && !toTemporary && FileOperationJournal::isCycleTemporary(e.newFull))
            m_begun.remove(cycle); // the cycle is closed, whatever became of it
        if (!b.ok) {
            m_journal.setState(e.id, EntryState::Done);
            continue;
        }
        if (toTemporary)
            m_begun.insert(cycle);
        if (m_copy)
            deleteRow(m_db, e.newRowId);
        else
            setRow(m_db, e.rowId, e.oldPlace);
        const bool left = b.crossFs;
        m_journal.setState(e.id, left ? EntryState::UndoSourceLeft : EntryState::Undone);
        if (left)
            leftovers.append(&b);
        if (e.replaced)
            m_result.messages << QStringLiteral("Moved back; the file it had replaced cannot be restored: ") + b.from;
        // The file that goes through the temporary name is counted once, when it arrives.
        if (!toTemporary) {
            ++m_result.done;
            m_result.actions << b.from + QStringLiteral(" -> ") + b.to;
        }
    }
    t.commit();
    markPickListsStale(m_db);
    return leftovers;
}

// 4. The moved files copied back across file systems. One that cannot be removed stays moved:
// the copy back goes and the row points at the moved file again.
void RunUndo::removeMovedFilesCopiedBack(const QList<const Back *> &leftovers)
{
    if (leftovers.isEmpty())
        return;
    QList<const Back *> kept;
    for (const Back *b : leftovers) {
        if (::unlink(QFile::encodeName(b->from).constData()) == 0)
            continue;
        const int error = errno;
        if (!QFile::remove(b->to)) {
            m_result.messages << QStringLiteral("Couldn't remove %1: %2").arg(b->from, errorText(error));
            continue;
        }
        kept.append(b);
        ++m_result.failed;
        if (m_cycleOf.at(b->index) == b->index) {
            m_begun.remove(b->index); // not counted yet, and not at the temporary name
        } else {
            --m_result.done;
            m_result.actions.removeOne(b->from + QStringLiteral(" -> ") + b->to);
        }
        m_result.messages << QStringLiteral("Couldn't move back %1 to %2: it cannot be removed: %3")
                                 .arg(b->from, b->to, errorText(error));
    }
    Transaction t(m_db);
    for (const Back *b : leftovers) {
        const JournalEntry &e = *b->entry;
        if (kept.contains(b)) {
            setRow(m_db, e.rowId, e.newPlace);
            m_journal.setState(e.id, EntryState::Done);
        } else {
            m_journal.setState(e.id, EntryState::Undone);
        }
    }
    t.commit();
}

// Brings one file the journal left in flight in step with its row; false when it is at neither
// of its places. Inside the caller's transaction.
bool reconcileEntry(Connection &db, FileOperationJournal &journal, const JournalEntry &e, FileOperation operation,
                    FileRunResult &result)
{
    EntryFacts facts;
    facts.state = e.state;
    facts.kind = operation == FileOperation::Copy ? EntryKind::Copy
                 : e.crossFs                      ? EntryKind::MoveByCopy
                                                  : EntryKind::Rename;
    facts.atOld = pathExists(e.oldFull);
    facts.atNew = pathExists(e.newFull);
    facts.atTemp = !e.temp.isEmpty() && pathExists(e.temp);
    facts.replaced = e.replaced;
    facts.oneFile = facts.atOld && facts.atNew && isSameFile(e.oldFull, e.newFull);
    facts.caseOnly = e.oldFull.compare(e.newFull, Qt::CaseInsensitive) == 0;
    const Reconciliation fix = reconciliationOf(facts);
    if (fix.removeTemporary && facts.atTemp)
        QFile::remove(e.temp);
    switch (fix.file) {
    case FileFix::None:
        break;
    case FileFix::RemoveNew:
        QFile::remove(e.newFull);
        break;
    case FileFix::RemoveOld:
        QFile::remove(e.oldFull);
        break;
    case FileFix::TemporaryToOld:
        renameFile(e.temp, e.oldFull, Replace::No);
        break;
    case FileFix::TemporaryToNew:
        renameFile(e.temp, e.newFull, Replace::No);
        break;
    }
    switch (fix.row) {
    case RowFix::Keep:
        break;
    case RowFix::ToNew:
        setRow(db, e.rowId, e.newPlace);
        break;
    case RowFix::ToOld:
        setRow(db, e.rowId, e.oldPlace);
        break;
    case RowFix::DropCopy:
        deleteRow(db, e.newRowId);
        break;
    }
    if (!fix.state) {
        ++result.failed;
        result.messages << QStringLiteral("Not found at its old or new path: ") + e.oldFull;
        return false;
    }
    journal.setState(e.id, *fix.state);
    FileStamp stamp;
    if (*fix.state == EntryState::Done && e.state == EntryState::Pending && stampOfFile(e.newFull, stamp))
        journal.setStamp(e.id, stamp);
    ++result.done;
    result.actions << QStringLiteral("%1 | %2: %3")
                          .arg(e.oldFull, e.newFull,
                               *fix.state == EntryState::Done || *fix.state == EntryState::SourceLeft
                                   ? QStringLiteral("new path")
                                   : QStringLiteral("old path"));
    return true;
}

} // namespace

FileRunResult undoLastRun(Connection &db, const PresentVolumes &drives, FileOperationUi &ui)
{
    return RunUndo(db, drives, ui).run();
}

FileRunResult reconcileFileOperations(Connection &db)
{
    FileRunResult result;
    FileOperationJournal journal(db);
    // Runs whose program still runs (the other program, or this one) are theirs to finish.
    const QSet<int> live = journal.liveRuns();
    const QList<JournalEntry> entries = journal.entriesInFlight();
    // Opening takes no write lock when nothing is left to reconcile.
    if (journal.unfinishedRuns(live).isEmpty()
        && std::all_of(entries.begin(), entries.end(),
                       [&live](const JournalEntry &e) { return live.contains(e.runId); }))
        return result;
    QHash<int, FileOperation> operations;
    Transaction t(db);
    for (const JournalEntry &e : entries) {
        if (live.contains(e.runId))
            continue;
        if (!operations.contains(e.runId))
            operations.insert(e.runId, journal.operationOf(e.runId));
        reconcileEntry(db, journal, e, operations.value(e.runId), result);
    }
    // A run cut short stays undoable while a file of it is moved; an undo cut short is taken up
    // again by the next undo.
    const QList<UnfinishedRun> finished = journal.unfinishedRuns(live);
    for (const UnfinishedRun &run : finished)
        journal.settleRun(run.runId, run.undoing ? RunEnd::Undone : RunEnd::Ran);
    if (!finished.isEmpty())
        journal.prune();
    t.commit();
    if (result.done > 0)
        markPickListsStale(db);
    return result;
}

} // namespace kolvane
