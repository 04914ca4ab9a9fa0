#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kolvane {

// One line of /proc/self/mountinfo.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    QString root; // the folder of the filesystem that is mounted here ("/" for all of it)
    QString mountPoint;
    QString fsType; // with its subtype, e.g. "fuse.sshfs"
    QString source; // "/dev/sdb1", "//server/share", "server:/export", ...
};

using MountTable = QList<MountEntry>;

// Undoes the octal escapes the kernel writes for blanks, tabs, newlines and backslashes
// (\040 \011 \012 \134) in mount points and sources.
QString unescapeMountField(const QByteArray &field);

// Parses the text of /proc/self/mountinfo. Malformed lines are skipped. Entries keep the file's
// order (mount order).
MountTable parseMountInfo(const QByteArray &text);

// Filesystems that hold no user files (proc, sysfs, cgroup, devpts, ...).
bool isPseudoFilesystem(const QString &fsType);

// The mounts that can hold user files, in mount-point order: pseudo filesystems and mounts
// below /proc, /sys and /dev left out, and of several mounts on one mount point only the last
// (the one that hides the others).
MountTable volumeMounts(const MountTable &all);

// Reads /proc/self/mountinfo (or another file of that form); empty when it cannot be read.
QByteArray readMountInfo(const QString &path = QStringLiteral("/proc/self/mountinfo"));

// Index in `mounts` of the mount holding the absolute path: the longest mount point that is
// the path itself or a folder above it; -1 when none.
qsizetype mountIndexOfPath(const MountTable &mounts, const QString &path);

// True when `path` is `folder` or lies below it ("/a" holds "/a/b" but not "/ab").
bool isPathAtOrBelow(const QString &path, const QString &folder);

} // namespace kolvane
