#pragma once

#include "archive/knownvolumes.h"
#include "volumes/presentvolumes.h"
#include "volumes/volumeconflicts.h"

#include <QList>
#include <QString>

namespace kolvane {

// Whether a known volume can be used now.
enum class VolumePresence {
    Present, // mounted now
    Absent,  // not mounted (or its computer's share not mounted)
    InDoubt, // mounted, but a clone or another medium carries its identifier
};

// One line of the list of known volumes.
struct KnownVolumeEntry {
    KnownVolume volume;
    VolumePresence presence = VolumePresence::Absent;
    QString mountPoint; // where it is mounted now; empty when absent
    QString conflict;   // the conflict message when in doubt
};

using KnownVolumeList = QList<KnownVolumeEntry>;

// Every known volume with its presence now, in the order of `known`.
KnownVolumeList knownVolumeList(const KnownVolumes &known, const PresentVolumes &present,
                                const VolumeConflicts &conflicts);

// "Present", "Absent" or "In doubt".
QString presenceText(VolumePresence presence);

} // namespace kolvane
