#pragma once

#include "archive/mountedvolume.h"
#include "volumeidentity.h"

#include <QList>
#include <QString>

namespace kolvane {

// One present volume. `mountPoint` is where it is mounted now (for a GVFS share, its folder
// below the GVFS mount); `diskId` its disk identifier (8 hex digits for a local volume,
// "//SERVER" for a network share).
struct PresentVolume {
    QString mountPoint;
    QString diskId;
    VolumeInfo volume;
};

// The present volumes in mount-point order, each with a disk identifier.
using PresentVolumes = QList<PresentVolume>;

// Examines every mounted volume once (mount table, libblkid, /dev/disk, statfs) and lists
// those with an identifier, local volumes and network shares alike, in mount-point order.
PresentVolumes listPresentVolumes(const VolumeEnvironment &env = {});

// Index of the first volume whose disk identifier equals `diskId` exactly; -1 when none.
qsizetype findVolume(const PresentVolumes &drives, const QString &diskId);

// For a text beginning with "//": "//" and the computer name up to the next "/" (or the end);
// without the leading "//" when `strip` is set. Any other text: empty.
enum class ComputerName { KeepSlashes, Strip };
QString computerOfPath(const QString &path, ComputerName form = ComputerName::KeepSlashes);

// Index in `drives` of the drive holding an absolute path (the longest mount point above it); -1 when none.
qsizetype volumeIndexOfPath(const PresentVolumes &drives, const QString &path);

// The mount point of the volume that holds the path; empty for a network path, a relative
// path, or a path on no listed volume.
QString mountPointOfPath(const PresentVolumes &drives, const QString &path);

// The path as stored in the archive: below its mount point ("/Music/a.mp3"; a bind mount of a
// folder keeps that folder in front), or "//SERVER/share/rest" for a file on a network share.
// A path on no listed volume is returned unchanged.
QString pathBelowMountPoint(const PresentVolumes &drives, const QString &path);

// Where a file sits, as an archive row records it.
struct PathMedium {
    QString diskId; // empty when none could be formed; `error` says why
    QString label;
    QString mountPoint; // empty for a network file
    QString storedPath;
    int typeCode = DriveTypeUnknown;
    QString error;
    bool isValid() const { return !diskId.isEmpty(); }
};

// Forms the identifier of one absolute path (symbolic links already resolved by the caller).
PathMedium mediumOfPath(const PresentVolumes &drives, const QString &path);

// The path on this machine now of a stored row: the current mount point of its volume, or of
// its share for a network row, followed by the rest. Empty when the medium is not present.
QString fullPath(const PresentVolumes &drives, const QString &diskId, const QString &storedPath);

// The present media in the form the archive resolves rows with.
MountedVolumes mountedVolumesOf(const PresentVolumes &drives);

} // namespace kolvane
