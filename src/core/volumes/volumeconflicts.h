#pragma once

#include "archive/knownvolumes.h"
#include "archive/mountedvolume.h"
#include "volumes/presentvolumes.h"

#include <QList>
#include <QString>

#include <functional>

namespace kolvane {

// A disk identifier that cannot be trusted now: two different media carry it (a cloned or copied
// medium), or the medium that carries it is not the one the archive knows (reformatted: another
// filesystem type or capacity). Its files are not shown as present and not used.
struct VolumeConflict {
    QString diskId;
    QString message; // for the user: what was found and what to do
};

using VolumeConflicts = QList<VolumeConflict>;

// The capacity in bytes of the filesystem mounted at a folder (statvfs); 0 when unknown.
qint64 capacityOfMount(const QString &mountPoint);

// Compares the present local volumes with each other and with what the archive recorded.
// Bind mounts of one volume (the same source) are one volume, not a clone. `capacityOf` gives a
// mount point's capacity (tests give their own).
VolumeConflicts findVolumeConflicts(const PresentVolumes &present, const KnownVolumes &known,
                                    const std::function<qint64(const QString &)> &capacityOf = capacityOfMount);

// The present volumes the archive may resolve rows with: those in conflict left out.
MountedVolumes trustedVolumes(const PresentVolumes &present, const VolumeConflicts &conflicts);

// What the archive records of a present volume when it meets it (capacity from `capacityOf`).
KnownVolume knownVolumeOf(const PresentVolume &drive,
                          const std::function<qint64(const QString &)> &capacityOf = capacityOfMount);

} // namespace kolvane
