/*
 * Keeps the `volumes` table in step with the disk identifiers found in `maindata`, records
 * meetings with a volume and removes a volume together with its rows. File sizes in `maindata` are
 * kilobytes, so their sums are multiplied by 1024 to give bytes. The counts stored in `volumes`
 * are written when a volume is added from `maindata` and after files were added or scanned;
 * readAll and fileCount count `maindata` afresh instead. ensureTable has to run before readAll,
 * setNote and forget, which use the table without checking that it exists.
 */
#include "knownvolumes.h"

#include "archive/archiveschema.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archive/transaction.h"

#include <memory>

namespace kolvane::knownvolumes {

namespace {

// An invalid time becomes NULL. recordMeeting relies on this: coalesce(?7, dLastScanned) then
// keeps the stored scan time.
void bindTime(Statement &s, int index, const QDateTime &time)
{
    if (time.isValid())
        s.bind(index, time);
    else
        s.bind(index, nullptr);
}

// Grouping gives one new row per identifier; where the files of a disk carry different labels,
// max() takes the one that sorts last. Rows with a NULL or empty identifier belong to no volume.
void addMissingFromRows(Connection &connection)
{
    connection.exec(
        QStringLiteral("INSERT OR IGNORE INTO volumes (dDiskId, dLabel, dFileCount, dTotalSize) "
                       "SELECT dDriveSerialNumber, max(dDriveLabel), count(*), sum(dFileSize) * 1024 FROM maindata "
                       "WHERE dDriveSerialNumber IS NOT NULL AND dDriveSerialNumber <> '' "
                       "AND dDriveSerialNumber NOT IN (SELECT dDiskId FROM volumes) GROUP BY dDriveSerialNumber"));
}

// sum() over no rows is NULL, so coalesce makes the size of a volume without files 0. The numbered
// ?1 stands in three places but is bound once.
void updateCounts(Connection &connection, const QString &diskId)
{
    Statement s(connection,
                QStringLiteral("UPDATE volumes SET "
                               "dFileCount = (SELECT count(*) FROM maindata WHERE dDriveSerialNumber = ?1), "
                               "dTotalSize = (SELECT coalesce(sum(dFileSize), 0) * 1024 FROM maindata "
                               "WHERE dDriveSerialNumber = ?1) WHERE dDiskId = ?1"));
    s.bind(1, diskId);
    s.exec();
}

bool createIfMissing(Connection &connection)
{
    if (archiveschema::hasTable(connection, QStringLiteral("volumes")))
        return false;
    connection.exec(
        QStringLiteral("CREATE TABLE volumes (dDiskId CHAR(19) NOT NULL PRIMARY KEY, dLabel CHAR(50), "
                       "dFileSystem CHAR(20), dCapacity INTEGER, dLastMountPoint CHAR(230), dLastSeen DATETIME, "
                       "dLastScanned DATETIME, dFileCount INTEGER, dTotalSize INTEGER, dNote CHAR(250))"));
    return true;
}

} // namespace

bool ensureTable(Connection &connection)
{
    // Opening takes no write lock unless there is something to write.
    if (archiveschema::hasTable(connection, QStringLiteral("volumes"))) {
        // LIMIT 1 ends the search at the first unregistered identifier. A NULL identifier fails
        // the <> '' test, so such rows do not count as missing.
        Statement missing(connection,
                          QStringLiteral("SELECT 1 FROM maindata WHERE dDriveSerialNumber <> '' AND "
                                         "dDriveSerialNumber NOT IN (SELECT dDiskId FROM volumes) LIMIT 1"));
        if (!missing.next())
            return false;
    }
    // The table is looked for again inside the transaction, because another connection may have
    // created it since the check above.
    Transaction t(connection);
    const bool create = createIfMissing(connection);
    addMissingFromRows(connection);
    t.commit();
    // False also when the table was there and only rows were added to it.
    return create;
}

KnownVolumes readAll(Connection &connection)
{
    KnownVolumes out;
    // The subquery totals `maindata` once per identifier. The LEFT JOIN keeps volumes that have no
    // files, and coalesce turns their missing totals into 0.
    Statement s(connection, QStringLiteral("SELECT v.dDiskId, v.dLabel, v.dFileSystem, v.dCapacity, "
                                           "v.dLastMountPoint, v.dLastSeen, v.dLastScanned, coalesce(m.n, 0), "
                                           "coalesce(m.kb, 0) * 1024, v.dNote FROM volumes v LEFT JOIN "
                                           "(SELECT dDriveSerialNumber AS id, count(*) AS n, sum(dFileSize) AS kb "
                                           "FROM maindata GROUP BY dDriveSerialNumber) m ON m.id = v.dDiskId "
                                           "ORDER BY v.dDiskId"));
    while (s.next()) {
        KnownVolume v;
        v.diskId = s.toText(0);
        v.label = s.toText(1);
        v.fileSystem = s.toText(2);
        v.capacity = s.toInt64(3);
        v.lastMountPoint = s.toText(4);
        v.lastSeen = s.toDateTime(5);
        v.lastScanned = s.toDateTime(6);
        v.fileCount = s.toInt64(7);
        v.totalBytes = s.toInt64(8);
        v.note = s.toText(9);
        out.append(v);
    }
    return out;
}

void recordMeeting(Connection &connection, const KnownVolume &volume, Meeting meeting, const QDateTime &now)
{
    if (volume.diskId.isEmpty())
        return;
    // Seen: one statement, so the mount watcher may record while an adding run holds a transaction.
    std::unique_ptr<Transaction> t;
    if (meeting == Meeting::Seen) {
        if (!archiveschema::hasTable(connection, QStringLiteral("volumes")))
            return;
    } else {
        t = std::make_unique<Transaction>(connection);
        createIfMissing(connection);
        Statement add(connection, QStringLiteral("INSERT OR IGNORE INTO volumes (dDiskId) VALUES (?)"));
        add.bind(1, volume.diskId);
        add.exec();
    }
    // For an unknown volume this matches no row, so a Seen meeting adds nothing. nullif turns ''
    // or 0 into NULL and coalesce then falls back on the stored value: capacity 0 over a stored
    // 500 leaves 500. Label and mount point are overwritten in any case.
    Statement s(connection, QStringLiteral("UPDATE volumes SET dLabel = ?2, "
                                           "dFileSystem = coalesce(nullif(?3, ''), dFileSystem), "
                                           "dCapacity = coalesce(nullif(?4, 0), dCapacity), "
                                           "dLastMountPoint = ?5, dLastSeen = ?6, "
                                           "dLastScanned = coalesce(?7, dLastScanned) WHERE dDiskId = ?1"));
    s.bind(1, volume.diskId);
    s.bind(2, volume.label);
    s.bind(3, volume.fileSystem);
    s.bind(4, volume.capacity);
    s.bind(5, volume.lastMountPoint);
    bindTime(s, 6, now);
    bindTime(s, 7, meeting == Meeting::Scanned ? now : QDateTime());
    s.exec();
    // Only FilesAdded and Scanned hold a transaction; the new counts are committed together with
    // the volume's other values.
    if (t) {
        updateCounts(connection, volume.diskId);
        t->commit();
    }
}

void setNote(Connection &connection, const QString &diskId, const QString &note)
{
    Statement s(connection, QStringLiteral("UPDATE volumes SET dNote = ? WHERE dDiskId = ?"));
    s.bind(1, note);
    s.bind(2, diskId);
    s.exec();
}

qint64 fileCount(Connection &connection, const QString &diskId)
{
    Statement s(connection, QStringLiteral("SELECT count(*) FROM maindata WHERE dDriveSerialNumber = ?"));
    s.bind(1, diskId);
    return s.next() ? s.toInt64(0) : 0;
}

qint64 forget(Connection &connection, const QString &diskId)
{
    Transaction t(connection);
    // The members are found through `maindata`, so they must go before the rows do; afterwards the
    // subquery would find nothing.
    Statement members(connection, QStringLiteral("DELETE FROM SubCollD WHERE dDataId IN "
                                                 "(SELECT id FROM maindata WHERE dDriveSerialNumber = ?)"));
    members.bind(1, diskId);
    members.exec();
    Statement rows(connection, QStringLiteral("DELETE FROM maindata WHERE dDriveSerialNumber = ?"));
    rows.bind(1, diskId);
    rows.exec();
    // changes() reports the latest statement only, so it is read before the delete from `volumes`
    // replaces the number of files.
    const qint64 removed = connection.changes();
    Statement volume(connection, QStringLiteral("DELETE FROM volumes WHERE dDiskId = ?"));
    volume.bind(1, diskId);
    volume.exec();
    markPickListsStale(connection);
    t.commit();
    return removed;
}

} // namespace kolvane::knownvolumes
