/*
 * Finds the mounted volume that holds a folder and fills the public fields from it. The mount
 * table is read afresh on each call, the mount with the longest matching path is examined, and a
 * GVFS mount is then narrowed to the share named by its first folder. Earlier results are cleared
 * first, so a failed lookup leaves no stale identity.
 */
#include "diskinfo.h"

#include "drivelist.h"

#include <QDir>
#include <QFileInfo>

namespace kolvane {

void TDiskInfo::setDrive(const QString &folder)
{
    Drive.clear();
    VolumeName.clear();
    SerialNumber.clear();
    FileSystemType.clear();
    volume = VolumeInfo{};

    const QString path = QDir::cleanPath(folder);
    const MountTable mounts = volumeMounts(parseMountInfo(readMountInfo(m_env.mountInfoPath)));
    const qsizetype i = mountIndexOfPath(mounts, path);
    if (i < 0 || !QFileInfo(path).exists()) {
        // With no mount or no such folder, Drive holds the cleaned folder, not a mount point.
        Drive = path;
        DriveType = DriveTypeText(DriveTypeNoRoot);
        volume.typeCode = DriveTypeNoRoot;
        return;
    }
    const MountEntry &m = mounts.at(i);
    volume = examineMount(m, m_env);
    if (isGvfsFilesystem(m.fsType)) {
        // The GVFS location folder right below the mount point is the share.
        const QString rest = path.mid(m.mountPoint.size() + 1);
        const QString name = rest.section(u'/', 0, 0);
        const NetworkShare share = networkShareOfGvfsName(name);
        if (share.isValid()) {
            volume.mountPoint = m.mountPoint + u'/' + name;
            volume.serial = QLatin1String("//") + share.server;
            volume.sharePrefix = share.sharePrefix;
            volume.identitySource = QStringLiteral("network");
        }
    }
    Drive = volume.mountPoint;
    VolumeName = volume.label;
    SerialNumber = volume.serial;
    FileSystemType = SerialNumber.isEmpty() ? QString() : volume.fsType;
    DriveType = DriveTypeText(volume.typeCode);
}

} // namespace kolvane
