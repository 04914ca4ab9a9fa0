#pragma once

#include <QString>
#include <QStringList>

namespace kolvane {

class Connection;

// The archive's tables and indexes.
//
// `maindata` holds one row per archived file, `SubColl` one row per collection and `SubCollD`
// one row per member of a collection. Declared types keep the widths of the text columns
// (CHAR(n)), which Statement::columnWidth reads back; SQLite does not enforce them, so the
// program cuts texts itself. Ids are AUTOINCREMENT, so a new id is always above every id the
// table ever held.
namespace archiveschema {

// Widths of the non-resizable columns that the upgrades bring older archives up to.
inline constexpr int kPathWidth = 230;
inline constexpr int kDiskIdWidth = 19;
inline constexpr int kMinimumDiskIdWidth = 10;

// Initial widths of the resizable columns in a new archive.
inline constexpr int kInitialTextWidth = 100;      // dTitle, dArtist, dAlbum, dComment, dComposer
inline constexpr int kInitialDriveLabelWidth = 50; // dDriveLabel

// The indexes of the numbers and dates that searches compare: year, bit rate, date added and
// length (created with IF NOT EXISTS).
const QStringList &numericIndexStatements();

// The statements that create the three tables and their indexes of a new archive.
QStringList createStatements();
// The table of tag writes in progress (created with IF NOT EXISTS).
QString tagWritesTableStatement();
// Adds the column of the temporary file's identity to a table of tag writes of an older archive.
void addTagWriteIdentityColumn(Connection &connection);

// Creates the tables and indexes in one transaction.
void createSchema(Connection &connection);

// The journal of file operations (renaming, organizing): `FileOpRun` holds one row per run,
// `FileOpEntry` one row per file of a run with its old and new place, so a run can be undone and
// a run cut short is reconciled at the next start. Created when missing (also in older archives).
void createFileOperationJournal(Connection &connection);

// Whether the database holds a table of that name (any case).
bool hasTable(Connection &connection, const QString &table);

// True when the database holds no tables, indexes or views at all (a new, empty file).
bool isEmptyDatabase(Connection &connection);

} // namespace archiveschema

} // namespace kolvane
