#pragma once

#include "fileops/fileopjournal.h"
#include "fileops/fileplan.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace kolvane {

class Connection;

// The answers to "replace the file at the target?" (the numbers of the replace question).
enum class ReplaceAnswer { Yes = 0, YesToAll = 1, No = 2, NoToAll = 3, Cancel = 4 };

// What a run asks of its user interface. The defaults run to the end and never replace.
class FileOperationUi
{
public:
    virtual ~FileOperationUi() = default;
    // Before each file that is worked on; false stops the run (nothing after it is touched).
    virtual bool step(qsizetype done, qsizetype total, const QString &from, const QString &to)
    {
        (void)done, (void)total, (void)from, (void)to;
        return true;
    }
    // A target that exists or is archived as another file; asked unless an earlier answer was
    // "Yes to all" or "No to all".
    virtual ReplaceAnswer askReplace(const PlannedFile &file)
    {
        (void)file;
        return ReplaceAnswer::No;
    }
};

// The outcome of a run, an undo or a reconciliation.
struct FileRunResult {
    int runId = 0;
    int done = 0;         // renamed, moved, copied (or moved back)
    int alreadyThere = 0; // already at the target
    int failed = 0;       // tried and failed, or refused by the plan, or not reachable
    int declined = 0;     // conflicts not replaced, empty names
    bool stopped = false;
    QStringList actions;  // "old -> new" for each file done
    QStringList messages; // one line per file not done
    bool anyFailed() const { return failed > 0 || declined > 0 || stopped; }
};

// Performs a plan: renames, moves or copies each file, updates or adds its archive row and writes
// the journal so the run can be undone and, when cut short, reconciled at the next start.
// Moves within a file system are one rename(); across file systems the file is copied to a
// temporary name in the target folder, synced and renamed into place, the row is updated, and
// only then is the source removed. A rename that changes only letter case goes through a
// temporary name. A file whose target another file of the run leaves goes after it (waves of
// orderMoves, each in journal batches of its own); a cycle goes through a temporary name, and a
// stop waits until a cycle begun is closed. A file already at its target is counted, never
// touched. A conflict of a move or copy is asked through the ui (replacing removes the other
// file's row); a rename never replaces. Every failure leaves the source and its row as they
// were. Database errors propagate.
FileRunResult performPlan(Connection &connection, const FilePlan &plan, FileOperationUi &ui);

// The last run that can be undone.
std::optional<UndoableRun> lastUndoableRun(Connection &connection);

// Undoes the last run: moves each file back (removes each copy), restores its row and removes
// the folders the run created when they are empty. A file that changed since (size or time), or
// whose old place is taken, is left as it is with a message.
FileRunResult undoLastRun(Connection &connection, const PresentVolumes &drives, FileOperationUi &ui);

// Brings the archive in step with the files after a run that was cut short (the program was
// killed): each file the journal left in flight is found at its old or new place, its row is set
// to that place, and temporary copies are removed (for each state of a file and each set of its
// paths that exist, as reconciliationOf decides). Runs of a program that still runs (found by
// its process id and start time) are left to it. Called by both programs at start.
FileRunResult reconcileFileOperations(Connection &connection);

} // namespace kolvane
