/*
 * Lists the mounted volumes that have an identifier and converts between paths on this machine and
 * the form kept with a disk identifier. BuildDriveList takes a snapshot of the mounts, and the
 * other functions work on that list without reading the system again. MediumOfPath and
 * PathBelowDrive go from a path to identifier and stored path; FullPath goes back with the help of
 * mountedVolumesOf, so both directions must agree on the prefix. A path starting with "//" names a
 * computer and bypasses the list.
 */
#include "drivelist.h"

#include "archive/recordaccess.h"

#include <QDir>

namespace kolvane {

namespace {

// The part of `path` below `folder` ("/a/b" below "/a" is "/b"; below "/" it is the path itself).
QString restBelow(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path;
    return path.mid(folder.size());
}

QString joinBelow(const QString &folder, const QString &rest)
{
    if (rest.isEmpty())
        return folder;
    if (folder == QLatin1String("/"))
        return rest;
    return folder + rest;
}

} // namespace

DriveList BuildDriveList(const VolumeEnvironment &env)
{
    DriveList drives;
    const MountTable mounts = volumeMounts(parseMountInfo(readMountInfo(env.mountInfoPath)));
    for (const MountEntry &m : mounts) {
        const VolumeInfo v = examineMount(m, env);
        if (isGvfsFilesystem(m.fsType)) {
            // Each folder of the GVFS mount is one network location.
            const QStringList names = QDir(m.mountPoint).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &name : names) {
                const NetworkShare share = networkShareOfGvfsName(name);
                if (!share.isValid())
                    continue;
                TDriveRec rec;
                // The share starts as a copy of the GVFS mount's record; the four fields set below
                // then give it an identity of its own.
                rec.volume = v;
                rec.volume.mountPoint = joinBelow(m.mountPoint, u'/' + name);
                rec.volume.serial = QLatin1String("//") + share.server;
                rec.volume.sharePrefix = share.sharePrefix;
                rec.volume.identitySource = QStringLiteral("network");
                rec.Letter = rec.volume.mountPoint;
                rec.Serial = rec.volume.serial;
                drives.append(rec);
            }
            continue;
        }
        // Without an identifier a stored path could not be tied back to the volume.
        if (v.serial.isEmpty())
            continue;
        drives.append(TDriveRec{v.mountPoint, v.serial, v});
    }
    std::stable_sort(drives.begin(), drives.end(),
                     [](const TDriveRec &a, const TDriveRec &b) { return a.Letter < b.Letter; });
    return drives;
}

qsizetype FindDrive(const DriveList &drives, const QString &serial)
{
    // The comparison is exact, and when two volumes carry the same serial the first in the list
    // wins.
    for (qsizetype i = 0; i < drives.size(); ++i) {
        if (drives.at(i).Serial == serial)
            return i;
    }
    return -1;
}

QString DriveLetterOf(const DriveList &drives, const QString &serial)
{
    const qsizetype i = FindDrive(drives, serial);
    return i < 0 ? QStringLiteral("?") : drives.at(i).Letter;
}

QString ComputerOfPath(const QString &path, ComputerName form)
{
    if (!path.startsWith(QLatin1String("//")))
        return {};
    // The search starts after the two slashes: "//NAS/music" is cut at 5 and gives "//NAS", while
    // "///music" is cut at 2 and gives a bare "//".
    const qsizetype slash = path.indexOf(u'/', 2);
    const QString computer = slash < 0 ? path : path.left(slash);
    return form == ComputerName::Strip ? computer.mid(2) : computer;
}

qsizetype DriveIndexOfPath(const DriveList &drives, const QString &path)
{
    if (!path.startsWith(u'/') || path.startsWith(QLatin1String("//")))
        return -1;
    qsizetype best = -1;
    for (qsizetype i = 0; i < drives.size(); ++i) {
        const QString &mp = drives.at(i).Letter;
        // The deepest mount wins: for "/media/usb/a.mp3" both "/" and "/media/usb" match, and the
        // longer one is taken.
        if (isPathAtOrBelow(path, mp) && (best < 0 || mp.size() > drives.at(best).Letter.size()))
            best = i;
    }
    return best;
}

QString DriveLetterOfPath(const DriveList &drives, const QString &path)
{
    const qsizetype i = DriveIndexOfPath(drives, path);
    return i < 0 ? QString() : drives.at(i).Letter;
}

QString PathBelowDrive(const DriveList &drives, const QString &path)
{
    const qsizetype i = DriveIndexOfPath(drives, path);
    if (i < 0)
        return path;
    const TDriveRec &d = drives.at(i);
    const QString rest = restBelow(path, d.Letter);
    // A share is tested first because its root was copied from the GVFS mount and does not
    // describe the share.
    if (!d.volume.sharePrefix.isEmpty())
        return d.volume.sharePrefix + rest;
    const QString &root = d.volume.root;
    if (root.isEmpty() || root == QLatin1String("/"))
        return rest.isEmpty() ? QStringLiteral("/") : rest;
    // A subvolume or bind mount shows only part of its filesystem: with root "/@home" mounted at
    // "/home", "/home/ann/a.mp3" becomes "/@home/ann/a.mp3".
    return root + rest;
}

PathMedium MediumOfPath(const DriveList &drives, const QString &path)
{
    PathMedium m;
    const QString computer = ComputerOfPath(path);
    if (!computer.isEmpty()) {
        if (computer.size() <= 2) {
            m.error = QStringLiteral("the network path names no computer");
            return m;
        }
        m.diskId = computer;
        m.typeCode = DriveTypeRemote;
        m.storedPath = path;
        return m;
    }
    if (!path.startsWith(u'/')) {
        m.error = QStringLiteral("the path is not absolute");
        return m;
    }
    const qsizetype i = DriveIndexOfPath(drives, path);
    if (i < 0) {
        m.error = QStringLiteral("no volume with an identifier holds it");
        return m;
    }
    const TDriveRec &d = drives.at(i);
    m.diskId = d.Serial;
    m.typeCode = d.volume.typeCode;
    m.storedPath = PathBelowDrive(drives, path);
    // A share gets no label or drive letter here; its identifier names the computer.
    if (d.volume.sharePrefix.isEmpty()) {
        m.label = d.volume.label;
        m.driveLetter = d.Letter;
    }
    return m;
}

QString FullPath(const DriveList &drives, const QString &diskId, const QString &storedPath)
{
    if (diskId.isEmpty())
        return {};
    return FullPath(storedPath, diskId, mountedVolumesOf(drives));
}

MountedVolumes mountedVolumesOf(const DriveList &drives)
{
    MountedVolumes out;
    out.reserve(drives.size());
    for (const TDriveRec &d : drives) {
        QString prefix = d.volume.sharePrefix;
        // This mirrors PathBelowDrive: a root of "/" adds no prefix there, so it gives an empty
        // one here.
        if (prefix.isEmpty() && d.volume.root != QLatin1String("/"))
            prefix = d.volume.root;
        out.append(MountedVolume{d.Serial, prefix, d.Letter});
    }
    return out;
}

} // namespace kolvane
