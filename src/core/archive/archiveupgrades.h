#pragma once

#include <QString>

#include <span>

namespace kolvane {

class ArchiveUi;
class Connection;

// The structure upgrades of older archives: an ordered list of numbered steps. An archive records
// in PRAGMA user_version the number of the last step it has been through; opening runs the steps
// above it and records the last one done. An archive without a number (0: made before the
// steps were numbered) runs them all, and each step looks at the archive's shape first, so it
// changes only what the archive lacks. Engine errors propagate as DatabaseError.
namespace archiveupgrades {

// What the steps did that start-up reports.
struct UpgradeResult {
    bool pathColumnWidened = false;
    bool diskIdColumnWidened = false;
    bool fileDateColumnAdded = false;
    bool rereadRequested = false; // the user wants the tags re-read (after dFileDate was added)
};

struct Step {
    int number;
    const char *what;
    void (*run)(Connection &connection, ArchiveUi &ui, UpgradeResult &result);
};

// The steps in order, numbered 1, 2, 3, ...
std::span<const Step> steps();
// The number of the last step: what an archive up to date records.
int lastStep();

// The number the archive records (0 when none).
int recordedStep(Connection &connection);

// Runs the steps above the recorded number, up to `through`, recording each; nothing is written
// when there is none to run.
UpgradeResult upgrade(Connection &connection, ArchiveUi &ui, int through = lastStep());

// The steps themselves, each idempotent.

// 1, 2: dPath widened to CHAR(230); dDriveSerialNumber below 10 characters to CHAR(19) (10 to 18
// stay). Return whether they changed the column.
bool widenPathColumn(Connection &connection, ArchiveUi &ui);
bool widenDiskIdColumn(Connection &connection, ArchiveUi &ui);
// 3: adds dFileDate; true when it added the column and the user wants the tags re-read.
bool addFileDateColumn(Connection &connection, ArchiveUi &ui);
// 4: the columns dFileModified and dFileChanged (the modification and status-change times a file
// had when it was last read; empty in older rows, which therefore count as changed) and the table
// of tag writes with its column of the temporary file's identity.
void addFileTrackingStructure(Connection &connection);
// 5: the case-folded sort keys (sortkeys.h): the three key columns, filled from every row, their
// indexes and the trigger that marks them stale, in one transaction while the system message
// shows. The indexes of earlier versions on the upper-cased texts (on upper() or kolvane_upper())
// are dropped. Returns whether the keys were added.
bool addSortKeys(Connection &connection, ArchiveUi &ui);
// 6: the indexes of the numbers and dates that searches compare, and the text index (textindex.h),
// built from every row while the system message shows its progress. Each is built once, in one
// transaction. Returns whether anything was added. Opening also runs it after the steps, so that
// indexes another program dropped come back.
bool addSearchIndexes(Connection &connection, ArchiveUi &ui);
// 7: the journal of file operations (archiveschema::createFileOperationJournal).

// Whether `maindata` has a column of that name (any case).
bool hasMaindataColumn(Connection &connection, const QString &column);

} // namespace archiveupgrades

} // namespace kolvane
