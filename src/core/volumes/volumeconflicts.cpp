/*
 * Decides which present volumes the archive may use, by finding local disk identifiers that do not
 * lead to one known medium. findVolumeConflicts() first compares the present volumes with each
 * other, then with the archive's records; the second pass leaves out what is already reported, so
 * an identifier gets at most one conflict. Network identifiers take no part in it, as they name a
 * server and not a medium. trustedVolumes() applies the result, and knownVolumeOf() makes the
 * record that later comparisons rest on.
 */
#include "volumeconflicts.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <sys/statvfs.h>

#include <cstdlib>

namespace kolvane {

namespace {

bool isNetworkId(const QString &diskId)
{
    return diskId.startsWith(QLatin1String("//"));
}

// Volumes without a source are told apart by mount point; two empty sources would otherwise pass
// for bind mounts of one volume.
QString sourceOf(const PresentVolume &drive)
{
    return drive.volume.source.isEmpty() ? drive.mountPoint : drive.volume.source;
}

QString sizeText(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes);
}

bool containsId(const VolumeConflicts &conflicts, const QString &diskId)
{
    for (const VolumeConflict &c : conflicts) {
        if (c.diskId == diskId)
            return true;
    }
    return false;
}

} // namespace

qint64 capacityOfMount(const QString &mountPoint)
{
    struct statvfs st {
    };
    if (mountPoint.isEmpty() || ::statvfs(QFile::encodeName(mountPoint).constData(), &st) != 0)
        return 0;
    // Counts all blocks, not the free ones, so the figure does not move as files come and go. Both
    // factors are widened before the multiplication.
    return qint64(st.f_blocks) * qint64(st.f_frsize);
}

VolumeConflicts findVolumeConflicts(const PresentVolumes &present, const KnownVolumes &known,
                                    const std::function<qint64(const QString &)> &capacityOf)
{
    VolumeConflicts out;
    // Two media with one identifier.
    QHash<QString, QList<const PresentVolume *>> byId;
    // A QHash has no dependable order, so this list keeps the conflicts in the order in which
    // their identifiers first appear.
    QList<QString> order;
    for (const PresentVolume &drive : present) {
        if (drive.diskId.isEmpty() || isNetworkId(drive.diskId))
            continue;
        QList<const PresentVolume *> &same = byId[drive.diskId];
        if (same.isEmpty())
            order.append(drive.diskId);
        bool sameSource = false;
        for (const PresentVolume *other : same)
            sameSource = sameSource || sourceOf(*other) == sourceOf(drive);
        // Keeps one volume for each source: "/dev/sdb1" mounted twice counts once, while
        // "/dev/sdc1" with the same identifier makes two. The pointers lead into `present` and are
        // good only during this call.
        if (!sameSource)
            same.append(&drive);
    }
    for (const QString &id : order) {
        const QList<const PresentVolume *> &same = byId.value(id);
        if (same.size() < 2)
            continue;
        QStringList places;
        for (const PresentVolume *d : same)
            places << (d->volume.label.isEmpty() ? d->mountPoint
                                                 : QStringLiteral("%1 at %2").arg(d->volume.label, d->mountPoint));
        // The identifier and the places go in with one arg() call, so that a "%1" inside a volume
        // label is not taken for a placeholder.
        out.append({id, QStringLiteral("%1 volumes with the identifier %2 are present (%3): one is a copy or clone of "
                                       "another. Their files are shown as absent until only one of them is present.")
                            .arg(same.size())
                            .arg(id, places.join(QStringLiteral(", ")))});
    }
    // A medium that is not the one the archive knows.
    QHash<QString, const KnownVolume *> knownById;
    // If `known` holds an identifier twice, the later entry wins.
    for (const KnownVolume &k : known)
        knownById.insert(k.diskId, &k);
    for (const PresentVolume &drive : present) {
        const KnownVolume *k = knownById.value(drive.diskId);
        if (!k || isNetworkId(drive.diskId) || containsId(out, drive.diskId))
            continue;
        QString difference;
        // An empty filesystem name or a capacity of 0 means "not recorded" and proves nothing. The
        // size is asked for only when the filesystem names gave no difference.
        if (!k->fileSystem.isEmpty() && !drive.volume.fsType.isEmpty() && k->fileSystem != drive.volume.fsType) {
            difference = QStringLiteral("its filesystem is %1, the archive's volume was %2")
                             .arg(drive.volume.fsType, k->fileSystem);
        } else if (k->capacity > 0) {
            // For a recorded 100,000,000 bytes, 99,000,000 still passes (1,000,000 * 100 is not
            // greater), while 98,900,000 is a difference. A result of 0 means the size could not
            // be read and is not held against the volume.
            const qint64 now = capacityOf(drive.mountPoint);
            // Filesystems report their size to the block; anything beyond 1% is another size.
            if (now > 0 && std::llabs(now - k->capacity) * 100 > k->capacity)
                difference = QStringLiteral("its size is %1, the archive's volume was %2")
                                 .arg(sizeText(now), sizeText(k->capacity));
        }
        if (difference.isEmpty())
            continue;
        out.append({drive.diskId, QStringLiteral("The volume at %1 has the identifier %2 but is not the medium the "
                                                 "archive knows by it (%3): it was reformatted, or it is another "
                                                 "medium. Its files are shown as absent; forget the old volume in "
                                                 "the Volumes window to add the files of this one.")
                                      .arg(drive.mountPoint, drive.diskId, difference)});
    }
    return out;
}

MountedVolumes trustedVolumes(const PresentVolumes &present, const VolumeConflicts &conflicts)
{
    PresentVolumes kept;
    for (const PresentVolume &drive : present) {
        // Drops every volume with the identifier, the original as well as its copy, since nothing
        // here can tell which is which.
        if (!containsId(conflicts, drive.diskId))
            kept.append(drive);
    }
    return mountedVolumesOf(kept);
}

KnownVolume knownVolumeOf(const PresentVolume &drive, const std::function<qint64(const QString &)> &capacityOf)
{
    KnownVolume v;
    v.diskId = drive.diskId;
    v.label = drive.volume.label;
    v.fileSystem = drive.volume.fsType;
    // A capacity of 0, also the result of a failed statvfs, turns the size comparison off in
    // findVolumeConflicts().
    v.capacity = isNetworkId(drive.diskId) ? 0 : capacityOf(drive.mountPoint);
    v.lastMountPoint = drive.mountPoint;
    return v;
}

} // namespace kolvane
