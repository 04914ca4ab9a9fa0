/*
 * Takes one snapshot of the present volumes at construction, weighs it against the volumes the
 * archive knows, and answers disk id and file location questions from that snapshot. A volume
 * mounted later is not seen.
 */
#include "climedia.h"

#include "archive/databaseerror.h"
#include "archive/knownvolumes.h"
#include "volumes/filelocation.h"

namespace kolvane::cli {

CliMedia::CliMedia(Connection &connection) : drives(listPresentVolumes())
{
    KnownVolumes known;
    try {
        known = knownvolumes::readAll(connection);
    } catch (const DatabaseError &) {
        // An archive without the table of known volumes: no volume is in doubt.
    }
    conflicts = findVolumeConflicts(drives, known);
    mounted = trustedVolumes(drives, conflicts);
}

QStringList CliMedia::presentDiskIds() const
{
    QStringList ids;
    for (const PresentVolume &v : drives)
        ids << v.diskId;
    return ids;
}

RowLocator CliMedia::locator() const
{
    // The lambda holds a pointer to this object, which must outlive it.
    return [this](const QString &diskId, const QString &label, const QString &storedPath) {
        return locateArchivedFile(mounted, conflicts, diskId, label, storedPath);
    };
}

} // namespace kolvane::cli
