#pragma once

#include "import/scanfolder.h"
#include "volumes/presentvolumes.h"

#include <QStringList>

namespace kolvane {

class AddSession;

// Folders of the running system that never hold the user's files and are never walked into by
// the scan of all local volumes: they are entered neither by their filesystem type nor by path
// (on some systems /run is a plain folder of the root filesystem).
QStringList systemFolders();

// The volumes "Search all local drives" scans, in mount-point order: each volume once (a volume
// mounted at several places is scanned at its first mount point), local volumes only (no network
// share, no GVFS location, no tmpfs or ramfs), and nothing mounted below the system folders
// except removable, fixed and optical media mounted there by the desktop (/run/media/USER/...).
PresentVolumes volumesToScan(const PresentVolumes &drives);

// Scans and adds every volume of volumesToScan(session.drives()), each scan staying on its volume
// and out of the system folders. The counts and invalid files of every volume are added to
// `total`. Errors of single volumes (no identity) go to the messages; engine errors propagate
// with `total` holding what was kept until then.
void addAllVolumes(const QStringList &masks, AddSession &session, AddProgress &progress, ScanResult &total);

} // namespace kolvane
