/*
 * Joins the known volumes with the mounted ones and the conflicts, giving one entry per known
 * volume with its presence, mount point and conflict message. presenceText turns that presence
 * into words.
 */
#include "knownvolumelist.h"

namespace kolvane {

KnownVolumeList knownVolumeList(const KnownVolumes &known, const PresentVolumes &present,
                                const VolumeConflicts &conflicts)
{
    KnownVolumeList out;
    for (const KnownVolume &v : known) {
        KnownVolumeEntry e;
        e.volume = v;
        const qsizetype at = findVolume(present, v.diskId);
        if (at >= 0)
            e.mountPoint = present.at(at).mountPoint;
        for (const VolumeConflict &c : conflicts) {
            if (c.diskId == v.diskId)
                e.conflict = c.message;
        }
        // The conflict is tested before the mount point, so a mounted clone counts as in doubt,
        // not present; its mount point stays filled in.
        e.presence = !e.conflict.isEmpty()    ? VolumePresence::InDoubt
                     : e.mountPoint.isEmpty() ? VolumePresence::Absent
                                              : VolumePresence::Present;
        out.append(e);
    }
    return out;
}

QString presenceText(VolumePresence presence)
{
    switch (presence) {
    case VolumePresence::Present:
        return QStringLiteral("Present");
    case VolumePresence::InDoubt:
        return QStringLiteral("In doubt");
    case VolumePresence::Absent:
        break;
    }
    return QStringLiteral("Absent");
}

} // namespace kolvane
