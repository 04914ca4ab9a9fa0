/*
 * Holds the SQL that defines the archive's tables and indexes, and runs it on a connection.
 * createSchema executes the list from createStatements in order inside one transaction, so each
 * table has to come before the indexes and triggers that name it. The tag-write table and the
 * numeric indexes have statement functions of their own, because the upgrade steps for older
 * archives execute the same text. The file operation journal is not in that list: it is created
 * separately, when its table is missing.
 */
#include "archive/archiveschema.h"

#include "archive/connection.h"
#include "archive/sortkeys.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"

namespace kolvane::archiveschema {

// IF NOT EXISTS leaves an existing table as it is, so a column added here reaches older archives
// only through a step such as addTagWriteIdentityColumn.
QString tagWritesTableStatement()
{
    // Tag writes in progress: a row is written before a file is changed and removed when the
    // change is over, so that the next start can undo or clean up a write that was cut short.
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS tagwrites ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, dPath TEXT NOT NULL, dTempPath TEXT, "
        "dOffset INTEGER, dBefore BLOB, dAfter BLOB, dOldSize INTEGER, dNewSize INTEGER, dInode INTEGER, "
        "dGroup INTEGER, dTempIdentity TEXT)");
}

// The table must already exist, since the select below names it; addFileTrackingStructure creates
// it first when it is missing.
void addTagWriteIdentityColumn(Connection &connection)
{
    // Archives made before the temporary file's identity was recorded.
    bool has = false;
    {
        // AUTOINCREMENT ids start at 1, so id 0 matches no row and only the column list is looked
        // at. The inner block ends the statement before the table is altered.
        Statement q(connection, QStringLiteral("select * from tagwrites where id = 0"));
        has = q.columnIndex(QStringLiteral("dTempIdentity")) >= 0;
    }
    // SQLite has no IF NOT EXISTS for a column, so adding it a second time would fail.
    if (!has)
        connection.exec(QStringLiteral("alter table tagwrites ADD dTempIdentity TEXT"));
}

// addSearchIndexes takes the index name as the sixth space-separated word of each statement, for
// example maindata_year, so keep the wording and single spaces up to the name.
const QStringList &numericIndexStatements()
{
    static const QStringList statements{
        QStringLiteral("CREATE INDEX IF NOT EXISTS maindata_year ON maindata (dYear)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS maindata_bitrate ON maindata (dMPEGBitrate)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS maindata_dateadded ON maindata (dDateAdded)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS maindata_length ON maindata (dLength)"),
    };
    return statements;
}

QStringList createStatements()
{
    // With these widths dTitle becomes CHAR(100), dDriveLabel CHAR(50), dPath CHAR(230) and
    // dDriveSerialNumber CHAR(19); %5 takes the sort key columns.
    const QString text = QString::number(kInitialTextWidth);
    const QString label = QString::number(kInitialDriveLabelWidth);
    QStringList statements{
        QStringLiteral(
            "CREATE TABLE maindata ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "dTitle CHAR(%1), dArtist CHAR(%1), dAlbum CHAR(%1), dComment CHAR(%1), dComposer CHAR(%1), "
            "dGenre CHAR(25), dEncoder CHAR(50), dCopyright CHAR(50), dLanguage CHAR(25), dLink CHAR(100), "
            "dYear SMALLINT, dTrack SMALLINT, "
            "dPath CHAR(%3), dDriveSerialNumber CHAR(%4), dDriveLabel CHAR(%2), dDriveLetter CHAR(1), "
            "dDriveType INTEGER, dFormat SMALLINT, dFileSize INTEGER, dLength DOUBLE, "
            "dMPEGVersion INTEGER, dMPEGLayer INTEGER, dMPEGBitrate INTEGER, dMPEGFrequency INTEGER, "
            "dChannelMode INTEGER, dMPEGFrames INTEGER, dMPEGEmphasis SMALLINT, dMPEGCRC SMALLINT, "
            "dMPEGCopyright SMALLINT, dMPEGOriginal SMALLINT, dMPEGEncoder CHAR(15), dGroupId INTEGER, "
            "dDateAdded DATE, dTimeAdded TIME, dFileDate DATE, dFileModified INTEGER, dFileChanged INTEGER, %5)")
            .arg(text, label, QString::number(kPathWidth), QString::number(kDiskIdWidth),
                 sortkeys::columnDefinitions()),
        QStringLiteral("CREATE UNIQUE INDEX maindata_path_disk ON maindata (dPath, dDriveSerialNumber)"),
        QStringLiteral("CREATE INDEX maindata_disk ON maindata (dDriveSerialNumber)"),
        QStringLiteral("CREATE INDEX maindata_drivetype ON maindata (dDriveType)"),
        QStringLiteral("CREATE TABLE SubColl ("
                       "id INTEGER PRIMARY KEY AUTOINCREMENT, dName CHAR(100), dDescription CHAR(100), "
                       "dUserid CHAR(50), dPassword CHAR(50), dFiles INTEGER, dLength INTEGER, dSize INTEGER, "
                       "dCreatedDate DATETIME, dUsePositions INTEGER)"),
        QStringLiteral("CREATE TABLE SubCollD ("
                       "id INTEGER PRIMARY KEY AUTOINCREMENT, dSubCollectionId INTEGER, dDataId INTEGER, "
                       "dPosition DOUBLE, dEnabled INTEGER, dLogical INTEGER)"),
        QStringLiteral("CREATE INDEX SubCollD_collection ON SubCollD (dSubCollectionId)"),
        QStringLiteral("CREATE INDEX SubCollD_data ON SubCollD (dDataId)"),
        tagWritesTableStatement(),
    };
    // Sorting and looking up without regard to case: on stored keys (sortkeys.h).
    statements += sortkeys::indexAndTriggerStatements();
    statements += numericIndexStatements();
    statements += textindex::createStatements();
    return statements;
}

void createSchema(Connection &connection)
{
    // maindata is created without IF NOT EXISTS, so running this on an existing archive fails at
    // the first statement and never reaches the commit.
    Transaction t(connection);
    for (const QString &sql : createStatements())
        connection.exec(sql);
    t.commit();
}

void createFileOperationJournal(Connection &connection)
{
    // FileOpEntry is created after FileOpRun in the same transaction, so finding it means both are
    // there, and the usual opening starts no transaction here.
    if (hasTable(connection, QStringLiteral("FileOpEntry")))
        return;
    Transaction t(connection);
    connection.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS FileOpRun (id INTEGER PRIMARY KEY AUTOINCREMENT, dOperation INTEGER, "
        "dState INTEGER, dStarted DATETIME, dFolders TEXT, dOwner TEXT)"));
    connection.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS FileOpEntry (id INTEGER PRIMARY KEY AUTOINCREMENT, dRunId INTEGER, "
        "dDataId INTEGER, dNewDataId INTEGER, dState INTEGER, dCrossFs INTEGER, dReplaced INTEGER, "
        "dOldFullPath TEXT, dNewFullPath TEXT, dTempPath TEXT, "
        "dOldPath TEXT, dOldDiskId TEXT, dOldLabel TEXT, dOldDriveType INTEGER, "
        "dNewPath TEXT, dNewDiskId TEXT, dNewLabel TEXT, dNewDriveType INTEGER, dSize INTEGER, dMTime INTEGER)"));
    // Serves lookups by run, or by run and state, but not by state alone.
    connection.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS FileOpEntry_run ON FileOpEntry (dRunId, dState)"));
    t.commit();
}

bool hasTable(Connection &connection, const QString &table)
{
    // Both sides are upper-cased, so "subcoll" finds SubColl; a view or index of that name does
    // not count.
    Statement q(connection,
                QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND upper(name) = upper(?)"));
    q.bind(1, table);
    return q.next();
}

bool isEmptyDatabase(Connection &connection)
{
    // Triggers and SQLite's own sqlite_sequence table are counted too, so a file that ever held an
    // AUTOINCREMENT table is not empty, even with its tables dropped.
    Statement q(connection, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return q.next() && q.toInt(0) == 0;
}

} // namespace kolvane::archiveschema
