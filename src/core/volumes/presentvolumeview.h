#pragma once

#include "archive/mountedvolume.h"
#include "volumes/filelocation.h"
#include "volumes/presentvolumes.h"
#include "volumes/volumeconflicts.h"

#include <QDateTime>

#include <functional>

namespace kolvane {

class Connection;

// The present volumes as every window and command works with them: all that are mounted, those
// whose identity is in doubt, and the ones archived rows are resolved with.
struct PresentVolumeView {
    PresentVolumes drives;     // every mounted volume with an identifier
    VolumeConflicts conflicts; // clones and media that are not the ones the archive knows
    MountedVolumes trusted;    // `drives` without those in doubt

    // Where an archived file is now, or the message naming what to insert (or the conflict).
    FileLocation locate(const QString &diskId, const QString &label, const QString &storedPath) const;
};

// Whether meeting the volumes is written to the archive.
enum class SeenVolumes { Record, Leave };

// Compares the present volumes with each other and with those the archive knows (none when
// `archive` is null or cannot be read), and with SeenVolumes::Record stores that each known
// volume present and not in doubt was seen at `now` (a volume the archive does not know is never
// added here). A write that fails (a read-only archive, another program holding it) leaves the
// stored volumes as they were; the view is the same.
PresentVolumeView learnPresentVolumes(Connection *archive, PresentVolumes drives, SeenVolumes seen,
                                      const std::function<qint64(const QString &)> &capacityOf = capacityOfMount,
                                      const QDateTime &now = QDateTime());

} // namespace kolvane
