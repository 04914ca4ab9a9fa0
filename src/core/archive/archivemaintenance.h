#pragma once

#include "archive/columnwidths.h"

#include <QString>

namespace kolvane {

class ArchiveUi;
class Connection;

// Connecting, testing, repairing, upgrading, packing and emptying the archive. Engine errors
// propagate as DatabaseError unless said otherwise. The usual way in is openArchive()
// (archiveopen.h), which runs these in the order start-up needs.

// Connects to the archive file (read-write).
void connectArchive(Connection &connection, const QString &archivePath);
// Closes and connects the archive again.
void reconnect(Connection &connection);

enum class TestMode {
    Silent,          // only tell whether the indexes are usable
    ReportAndRepair, // on damaged indexes show the error box and rebuild them
};
enum class TestDepth {
    Quick, // the count of `maindata` only (walks the smallest index)
    Full,  // also PRAGMA quick_check, which reads the whole file
};
// False when the archive's indexes are unusable: a corruption error from the count of `maindata`,
// or (Full) damage reported by PRAGMA quick_check (pages of an index; damage of a table itself
// is reported the same way, and since rebuilding the indexes cannot mend it, the second test
// fails). Other errors of the engine count as usable; errors of other kinds propagate.
bool testArchive(Connection &connection, ArchiveUi &ui, TestMode mode, TestDepth depth = TestDepth::Full);

// The depth openArchive tests with: Full for an archive of at most kFullTestMaxBytes, or when the
// last session did not close it cleanly (a non-empty write-ahead log lies beside it before it is
// connected); Quick otherwise, so that a large archive opens fast.
inline constexpr qint64 kFullTestMaxBytes = 64 * 1024 * 1024;
TestDepth openingTestDepth(const QString &archivePath);

// Rebuilds every index of the archive from its table (REINDEX; an index too damaged for that is
// dropped from the schema and created again). Never fails; the connection is open afterwards.
void deleteIndexFiles(Connection &connection);

// The page size of the archive in bytes; -1 when it cannot be read.
int getIndexPageSize(Connection &connection);

// Checks the page size once: storedPageSize is the saved INDEX_PAGE_SIZE (-1 when missing).
// Returns the value to save as INDEX_PAGE_SIZE, or -1 when nothing is to be saved (checked before,
// size unreadable, or the rebuild to 1024 bytes failed, which is shown as a plain message).
int checkIndexPageSize(Connection &connection, ArchiveUi &ui, int storedPageSize);

// The declared widths of the six resizable columns (a column declared without a width counts
// as ColumnWidths::kMaximum).
ColumnWidths readColumnWidths(Connection &connection, ArchiveUi &ui);

// Changes a resizable column of `maindata` to CHAR(width): a table rebuild in one transaction
// that keeps every row and id and recreates the indexes. Throws DatabaseError for a column that
// is not one of the six or a width outside 1..200; nothing is changed then.
void resizeColumn(Connection &connection, ArchiveUi &ui, const QString &column, int width);

// The number of rows in `maindata`.
int countArchiveFiles(Connection &connection);
// Counts the rows, gives the count to the UI (ArchiveUi::setFileCount) and returns it.
int updateFileCount(Connection &connection, ArchiveUi &ui);
// "Files in archive: " followed by the count.
QString fileCountText(int count);

// The command "Pack database": asks, closes the archive windows, compacts the file (VACUUM,
// which needs the archive to itself) and reports the outcome; true when the file was packed.
// A window that does not close keeps the archive in use: nothing is packed then, and the user is
// told that the archive is needed to itself. Nothing is lost when it fails.
bool packArchive(Connection &connection, ArchiveUi &ui);

// The command "Empty database": after two questions, deletes every row of `maindata` and every
// collection member; the collections stay, empty.
void emptyArchive(Connection &connection, ArchiveUi &ui);

} // namespace kolvane
