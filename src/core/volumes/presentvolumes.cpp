/*
 * Builds the list of mounted volumes that carry an identifier and translates file paths between
 * this machine and the archive. listPresentVolumes makes the list, and the other functions take it
 * as an argument, so they answer for the moment it was made. On the way in, mediumOfPath finds the
 * holding volume and has the mount point cut off and the share prefix or bind-mounted folder put
 * in front. On the way back, fullPath resolves a stored row against the prefixes from
 * mountedVolumesOf.
 */
#include "presentvolumes.h"

#include "archive/recordaccess.h"

#include <QDir>

namespace kolvane {

namespace {

// The part of `path` below `folder` ("/a/b" below "/a" is "/b"; below "/" it is the path itself).
QString restBelow(const QString &path, const QString &folder)
{
    // The root folder is itself the slash that starts the rest, so cutting its one character would
    // turn "/a" into "a".
    if (folder == QLatin1String("/"))
        return path;
    // Relies on the path lying at or below the folder; the folder itself leaves an empty rest.
    return path.mid(folder.size());
}

QString joinBelow(const QString &folder, const QString &rest)
{
    if (rest.isEmpty())
        return folder;
    // Putting "/" before "/x" would give "//x", which the functions below read as a network path.
    if (folder == QLatin1String("/"))
        return rest;
    return folder + rest;
}

} // namespace

PresentVolumes listPresentVolumes(const VolumeEnvironment &env)
{
    PresentVolumes drives;
    const MountTable mounts = volumeMounts(parseMountInfo(readMountInfo(env.mountInfoPath)));
    for (const MountEntry &m : mounts) {
        const VolumeInfo v = examineMount(m, env);
        // Must come before the serial test below: examineMount leaves the serial of a GVFS mount
        // empty, so its shares would be skipped.
        if (isGvfsFilesystem(m.fsType)) {
            // Each folder of the GVFS mount is one network location.
            const QStringList names = QDir(m.mountPoint).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &name : names) {
                const NetworkShare share = networkShareOfGvfsName(name);
                if (!share.isValid())
                    continue;
                PresentVolume rec;
                rec.volume = v;
                rec.volume.mountPoint = joinBelow(m.mountPoint, u'/' + name);
                // A folder named "smb-share:server=nas,share=music" gets the serial "//nas" and
                // the share prefix "//nas/music".
                rec.volume.serial = QLatin1String("//") + share.server;
                rec.volume.sharePrefix = share.sharePrefix;
                rec.volume.identitySource = QStringLiteral("network");
                rec.mountPoint = rec.volume.mountPoint;
                rec.diskId = rec.volume.serial;
                drives.append(rec);
            }
            continue;
        }
        if (v.serial.isEmpty())
            continue;
        drives.append(PresentVolume{v.mountPoint, v.serial, v});
    }
    std::stable_sort(drives.begin(), drives.end(),
                     [](const PresentVolume &a, const PresentVolume &b) { return a.mountPoint < b.mountPoint; });
    return drives;
}

qsizetype findVolume(const PresentVolumes &drives, const QString &diskId)
{
    // Several entries can carry one identifier, as two shares of a server both have "//nas"; the
    // first in list order wins.
    for (qsizetype i = 0; i < drives.size(); ++i) {
        if (drives.at(i).diskId == diskId)
            return i;
    }
    return -1;
}

QString computerOfPath(const QString &path, ComputerName form)
{
    if (!path.startsWith(QLatin1String("//")))
        return {};
    // The search starts after the leading slashes: in "//nas/music" it finds index 5, which leaves
    // "//nas".
    const qsizetype slash = path.indexOf(u'/', 2);
    const QString computer = slash < 0 ? path : path.left(slash);
    return form == ComputerName::Strip ? computer.mid(2) : computer;
}

qsizetype volumeIndexOfPath(const PresentVolumes &drives, const QString &path)
{
    // A network path also starts with "/" and would otherwise be matched against the root mount.
    if (!path.startsWith(u'/') || path.startsWith(QLatin1String("//")))
        return -1;
    qsizetype best = -1;
    for (qsizetype i = 0; i < drives.size(); ++i) {
        const QString &mp = drives.at(i).mountPoint;
        // Both "/" and "/mnt/usb" hold "/mnt/usb/a"; the longer one wins. On equal length the
        // earlier entry stays.
        if (isPathAtOrBelow(path, mp) && (best < 0 || mp.size() > drives.at(best).mountPoint.size()))
            best = i;
    }
    return best;
}

QString mountPointOfPath(const PresentVolumes &drives, const QString &path)
{
    const qsizetype i = volumeIndexOfPath(drives, path);
    return i < 0 ? QString() : drives.at(i).mountPoint;
}

QString pathBelowMountPoint(const PresentVolumes &drives, const QString &path)
{
    const qsizetype i = volumeIndexOfPath(drives, path);
    if (i < 0)
        return path;
    const PresentVolume &d = drives.at(i);
    const QString rest = restBelow(path, d.mountPoint);
    if (!d.volume.sharePrefix.isEmpty())
        return d.volume.sharePrefix + rest;
    const QString &root = d.volume.root;
    // With the folder "/data/music" bind-mounted at "/music", the file "/music/a.mp3" is stored as
    // "/data/music/a.mp3". Without such a folder the mount point itself is stored as "/", not as
    // an empty text.
    if (root.isEmpty() || root == QLatin1String("/"))
        return rest.isEmpty() ? QStringLiteral("/") : rest;
    return root + rest;
}

PathMedium mediumOfPath(const PresentVolumes &drives, const QString &path)
{
    PathMedium m;
    const QString computer = computerOfPath(path);
    if (!computer.isEmpty()) {
        // Both "//" and "///x" yield just the two slashes.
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
    const qsizetype i = volumeIndexOfPath(drives, path);
    if (i < 0) {
        m.error = QStringLiteral("no volume with an identifier holds it");
        return m;
    }
    const PresentVolume &d = drives.at(i);
    m.diskId = d.diskId;
    m.typeCode = d.volume.typeCode;
    m.storedPath = pathBelowMountPoint(drives, path);
    if (d.volume.sharePrefix.isEmpty()) {
        m.label = d.volume.label;
        m.mountPoint = d.mountPoint;
    }
    return m;
}

QString fullPath(const PresentVolumes &drives, const QString &diskId, const QString &storedPath)
{
    if (diskId.isEmpty())
        return {};
    // This overload takes the stored path before the identifier; both are QString, so a swap would
    // still compile.
    return fullPath(storedPath, diskId, mountedVolumesOf(drives));
}

MountedVolumes mountedVolumesOf(const PresentVolumes &drives)
{
    MountedVolumes out;
    out.reserve(drives.size());
    for (const PresentVolume &d : drives) {
        // Must name the same front part that pathBelowMountPoint adds, or stored paths would not
        // resolve back. A root of "/" adds nothing there and so gives an empty prefix here.
        QString prefix = d.volume.sharePrefix;
        if (prefix.isEmpty() && d.volume.root != QLatin1String("/"))
            prefix = d.volume.root;
        out.append(MountedVolume{d.diskId, prefix, d.mountPoint});
    }
    return out;
}

} // namespace kolvane
