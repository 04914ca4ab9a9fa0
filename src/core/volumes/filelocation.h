#pragma once

#include "archive/mountedvolume.h"
#include "volumes/volumeconflicts.h"

#include <QString>

namespace kolvane {

// Where an archived file can be used now: its full path, or why it cannot.
struct FileLocation {
    QString path;    // the file's path on this machine now; empty when its medium cannot be used
    QString message; // when `path` is empty: what the user has to do ("Insert volume ...")
    bool isAvailable() const { return !path.isEmpty(); }
};

// The one check every action on an archived file goes through (play, explore, edit tags, rename,
// organize): given the row's disk identifier, volume label and stored path, the mounted volumes
// and the volumes whose identity is in doubt, either the full path now or the message naming the
// medium to insert: "Insert volume LABEL (ID) to use this file". A volume in doubt (a clone, or a
// reformatted medium) gives its conflict message: its files are never used on the wrong medium.
// The check does not look at the file itself: a present medium with the file gone is the
// caller's "file not found".
FileLocation locateArchivedFile(const MountedVolumes &mounted, const VolumeConflicts &conflicts, const QString &diskId,
                                const QString &label, const QString &storedPath);

// "Insert volume LABEL (ID) to use this file"; without a label "Insert volume ID to use this
// file"; for a network computer "Connect the share //SERVER/share to use this file".
QString insertVolumeText(const QString &diskId, const QString &label, const QString &storedPath = {});

} // namespace kolvane
