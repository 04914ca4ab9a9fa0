#pragma once

#include "fileops/filemover.h"
#include "fileops/fileplan.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kolvane {

class Connection;

// The states of a file of a run (the stored `FileOpEntry.dState`).
enum class EntryState : int {
    Pending = 0,        // about to be moved
    Done = 1,           // moved, row updated
    SourceLeft = 2,     // copied across file systems, row updated, source still to remove
    NotDone = 3,        // nothing happened
    UndoPending = 4,    // about to be moved back
    Undone = 5,         // moved back, row restored
    UndoSourceLeft = 6, // copied back across file systems, row restored, new file still to remove
};

// The states of a run (the stored `FileOpRun.dState`).
enum class RunState : int { Running = 0, Done = 1, Undone = 2, Undoing = 3 };

// Where a file is or goes: its row's path below the mount point and its volume.
struct JournalPlace {
    QString path;
    QString diskId;
    QString label;
    int driveType = 0;
};

// A file about to be moved, as the journal records it before it moves.
struct NewJournalEntry {
    int rowId = 0;
    bool crossFs = false;
    bool replaces = false;
    QString oldFull;
    QString newFull;
    QString temp; // empty when the move needs no temporary name
    JournalPlace oldPlace;
    JournalPlace newPlace;
};

// One file of a run as the journal holds it.
struct JournalEntry {
    qint64 id = 0;
    int runId = 0;
    int rowId = 0;
    int newRowId = 0; // the copy's row
    EntryState state = EntryState::Pending;
    bool crossFs = false;
    bool replaced = false;
    QString oldFull, newFull, temp;
    JournalPlace oldPlace;
    JournalPlace newPlace;
    FileStamp stamp; // of the file at its new place, as the run left it
};

// The last run that can be undone.
struct UndoableRun {
    int runId = 0;
    FileOperation operation = FileOperation::Rename;
    QDateTime started;
    int files = 0;
};

// A run or an undo the program that made it did not finish (it was killed).
struct UnfinishedRun {
    int runId = 0;
    bool undoing = false;
};

// Whether a run ended by being undone (its files moved back) or by running.
enum class RunEnd { Ran, Undone };

// The kind of a temporary name: the copy or case-only rename of a move, the first half of a
// cycle, the way back of an undo.
enum class TemporaryKind { Part, Cycle, Back };

// The journal of file operations in the tables FileOpRun (one row per run, with the folders it
// made and the process that runs it) and FileOpEntry (one row per file with its old and new
// place), so a run can be undone and a run cut short is reconciled at the next start. Methods
// that change more than one row run inside the caller's transaction unless they say otherwise.
class FileOperationJournal
{
public:
    explicit FileOperationJournal(Connection &connection) : m_db(connection) {}

    // A temporary name in the target's folder, unique to the run and the file.
    static QString temporaryName(const QString &target, int runId, qsizetype index, TemporaryKind kind);
    // Whether a path is a cycle's temporary name.
    static bool isCycleTemporary(const QString &path);

    // Records a new run owned by this process (in a transaction of its own); its id.
    int beginRun(FileOperation operation, const QStringList &foldersToCreate);
    // Records the files of a batch as pending (in a transaction of its own); their entry ids.
    QList<qint64> recordBatch(int runId, const QList<NewJournalEntry> &entries);
    void setState(qint64 entryId, EntryState state);
    // A file that arrived: its state, the copy's row and the file's size and time.
    void setArrived(qint64 entryId, EntryState state, int newRowId, const FileStamp &stamp);
    void setStamp(qint64 entryId, const FileStamp &stamp);
    // A file about to go back, with its temporary name and whether it goes by copying.
    void setUndoPending(qint64 entryId, const QString &temp, bool crossFs);

    // Marks a run as being undone by this process (in a transaction of its own).
    void beginUndo(int runId);
    // The last run with a file still moved, unless another program that still runs undoes it.
    std::optional<UndoableRun> lastUndoableRun();
    // The files of a run that are still moved, newest first.
    QList<JournalEntry> entriesToUndo(int runId);
    // The files any run left in flight, newest first.
    QList<JournalEntry> entriesInFlight();
    // The runs and undos in flight whose program still runs (this one or another).
    QSet<int> liveRuns();
    // The runs and undos in flight whose program is gone.
    QList<UnfinishedRun> unfinishedRuns(const QSet<int> &live);
    FileOperation operationOf(int runId);
    // The folders a run made for its files.
    QStringList foldersOf(int runId);

    // A run (or its undo) has ended: the entries of files that did not move, or moved back, are
    // dropped. A run with a moved file left stays undoable; one without is kept as undone history
    // when it had been undone, and forgotten when it never moved anything (removing the empty
    // folders made for it).
    void settleRun(int runId, RunEnd end);
    // Only the newest runs that have ended are kept.
    void prune();

private:
    QList<JournalEntry> readEntries(const QString &where, int runId);
    void setRunState(int runId, RunState state);

    Connection &m_db;
};

// Removes the folders of the list that are empty, deepest first; a folder that cannot be removed
// is named in `messages` when given.
void removeEmptyFolders(QStringList folders, QStringList *messages);

} // namespace kolvane
