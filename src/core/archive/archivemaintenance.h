#pragma once

#include "archive/columnwidths.h"

#include <QString>

namespace kolvane {

class ArchiveUi;
class Connection;

// Connecting, the page size, the widths of the resizable columns and the file count. Engine errors
// propagate as DatabaseError unless said otherwise. The usual way in is openArchive()
// (archiveopen.h), which runs these with the repair (archiverepair.h) and the upgrades
// (archiveupgrades.h) in the order start-up needs.

// Closes and connects the archive again.
void reconnect(Connection &connection);

// The page size of the archive in bytes; -1 when it cannot be read.
int archivePageSize(Connection &connection);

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

} // namespace kolvane
