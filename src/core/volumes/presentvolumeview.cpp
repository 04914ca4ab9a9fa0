#include "volumes/presentvolumeview.h"

#include "archive/knownvolumes.h"

#include <algorithm>
#include <exception>

namespace kolvane {

FileLocation PresentVolumeView::locate(const QString &diskId, const QString &label, const QString &storedPath) const
{
    return locateArchivedFile(trusted, conflicts, diskId, label, storedPath);
}

PresentVolumeView learnPresentVolumes(Connection *archive, PresentVolumes drives, SeenVolumes seen,
                                      const std::function<qint64(const QString &)> &capacityOf, const QDateTime &now)
{
    PresentVolumeView view;
    view.drives = std::move(drives);
    KnownVolumes known;
    bool readable = false;
    if (archive) {
        try {
            known = knownvolumes::readAll(*archive);
            readable = true;
        } catch (const std::exception &) {
            // An archive that cannot be read now (or an old one without the table of known
            // volumes, opened read-only): only clones among the present volumes are in doubt.
        }
    }
    view.conflicts = findVolumeConflicts(view.drives, known, capacityOf);
    view.trusted = trustedVolumes(view.drives, view.conflicts);
    if (!readable || seen != SeenVolumes::Record)
        return view;
    const QDateTime when = now.isValid() ? now : QDateTime::currentDateTime();
    try {
        // Only volumes the archive knows are written (a write waits while another program adds).
        for (const PresentVolume &drive : std::as_const(view.drives)) {
            const bool doubtful = std::any_of(view.conflicts.cbegin(), view.conflicts.cend(),
                                              [&drive](const VolumeConflict &c) { return c.diskId == drive.diskId; });
            const bool knownHere = std::any_of(known.cbegin(), known.cend(),
                                               [&drive](const KnownVolume &k) { return k.diskId == drive.diskId; });
            if (knownHere && !doubtful)
                knownvolumes::recordMeeting(*archive, knownVolumeOf(drive, capacityOf), knownvolumes::Meeting::Seen,
                                            when);
        }
    } catch (const std::exception &) {
        // The archive keeps what it recorded before; the commands that write report its errors.
    }
    return view;
}

} // namespace kolvane
