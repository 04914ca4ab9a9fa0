/*
 * Turns a stored path and disk identifier into a usable path or a message for the user.
 * locateArchivedFile checks the conflicts before the mounts, so a volume in doubt yields its
 * message even while it is mounted, and insertVolumeText words the request when no path was found.
 */
#include "filelocation.h"

#include "archive/recordaccess.h"

namespace kolvane {

QString insertVolumeText(const QString &diskId, const QString &label, const QString &storedPath)
{
    if (diskId.startsWith(QLatin1String("//"))) {
        // "//SERVER/share/dir/a.mp3": the share is the first folder after the computer.
        const QStringList parts = storedPath.split(u'/');
        // "//NAS/music/a.mp3" splits into "", "", "NAS", "music", "a.mp3" and gives "//NAS/music";
        // "//NAS" has three parts and falls back to the identifier.
        const QString share = storedPath.startsWith(QLatin1String("//")) && parts.size() > 3
                                  ? QStringLiteral("//") + parts.at(2) + u'/' + parts.at(3)
                                  : diskId;
        return QStringLiteral("Connect the share %1 to use this file").arg(share);
    }
    if (label.trimmed().isEmpty())
        return QStringLiteral("Insert volume %1 to use this file").arg(diskId);
    return QStringLiteral("Insert volume %1 (%2) to use this file").arg(label.trimmed(), diskId);
}

FileLocation locateArchivedFile(const MountedVolumes &mounted, const VolumeConflicts &conflicts, const QString &diskId,
                                const QString &label, const QString &storedPath)
{
    FileLocation location;
    for (const VolumeConflict &c : conflicts) {
        if (c.diskId.compare(diskId, Qt::CaseInsensitive) == 0) {
            location.message = c.message;
            return location;
        }
    }
    location.path = fullPath(storedPath, diskId, mounted);
    if (location.path.isEmpty())
        location.message = insertVolumeText(diskId, label, storedPath);
    return location;
}

} // namespace kolvane
