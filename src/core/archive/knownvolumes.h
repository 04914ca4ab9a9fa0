#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace kolvane {

class Connection;

// One volume the archive knows: a row of the `volumes` table. A volume is known from the moment
// files are added from it (or, in an archive older than the table, from its rows).
struct KnownVolume {
    QString diskId;         // dDiskId: 8 hex digits, or "//SERVER" for a network computer
    QString label;          // dLabel
    QString fileSystem;     // dFileSystem ("ext4", "vfat", ...); empty when never seen by this program
    qint64 capacity = 0;    // dCapacity in bytes; 0 when unknown
    QString lastMountPoint; // dLastMountPoint
    QDateTime lastSeen;     // dLastSeen; invalid when never seen
    QDateTime lastScanned;  // dLastScanned; invalid when never scanned
    qint64 fileCount = 0;   // dFileCount: archived files of the volume
    qint64 totalBytes = 0;  // dTotalSize: their size
    QString note;           // dNote: the user's own words
};

using KnownVolumes = QList<KnownVolume>;

namespace knownvolumes {

// Creates the table when the archive has none, and adds a row for every disk identifier of
// `maindata` that has none (label from the rows), so archives of earlier versions know their
// volumes at opening. Returns true when the table was created.
bool ensureTable(Connection &connection);

// Every known volume in identifier order, its file count and size counted from `maindata` now.
KnownVolumes readAll(Connection &connection);

// How the program met a volume: it is mounted now, single files were added from it, or it (or a
// folder of it) was scanned.
enum class Meeting { Seen, FilesAdded, Scanned };

// Records that a volume was seen now (and scanned, for Meeting::Scanned): its label, filesystem,
// capacity and mount point are stored (a zero capacity or an empty filesystem leaves the stored
// one); a volume not yet known is added only when files were added from it, so the volumes the
// mount watcher sees are never added. Then the file count and size are counted again too.
void recordMeeting(Connection &connection, const KnownVolume &volume, Meeting meeting, const QDateTime &now);

// Sets the user's note of a volume.
void setNote(Connection &connection, const QString &diskId, const QString &note);

// The number of archived files of a volume.
qint64 fileCount(Connection &connection, const QString &diskId);

// Removes every row of a volume from the archive (and those rows from the collections) and the
// volume itself, in one transaction; returns the number of files removed.
qint64 forget(Connection &connection, const QString &diskId);

} // namespace knownvolumes

} // namespace kolvane
