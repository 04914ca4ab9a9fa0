/*
 * Looks up the volume under a folder and copies its identity into plain fields. setDrive goes from
 * mount table to mount entry to VolumeInfo, overrides the identity when the folder lies in a GVFS
 * share, and fills the fields last, so they show the share and not the whole GVFS mount.
 */
#include "foldervolume.h"

#include "presentvolumes.h"

#include <QDir>
#include <QFileInfo>

namespace kolvane {

void FolderVolume::setDrive(const QString &folder)
{
    drive.clear();
    volumeName.clear();
    serialNumber.clear();
    fileSystemType.clear();
    volume = VolumeInfo{};

    // Mounts are matched by text, so the path is cleaned first; a relative folder matches none.
    const QString path = QDir::cleanPath(folder);
    const MountTable mounts = volumeMounts(parseMountInfo(readMountInfo(m_env.mountInfoPath)));
    const qsizetype i = mountIndexOfPath(mounts, path);
    if (i < 0 || !QFileInfo(path).exists()) {
        drive = path;
        driveType = driveTypeText(DriveTypeNoRoot);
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
    drive = volume.mountPoint;
    volumeName = volume.label;
    serialNumber = volume.serial;
    // Without a serial the type is blanked here, while volume.fsType keeps it.
    fileSystemType = serialNumber.isEmpty() ? QString() : volume.fsType;
    driveType = driveTypeText(volume.typeCode);
}

} // namespace kolvane
