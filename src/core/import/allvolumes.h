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

// The home folders of other users, from the folders directly below /home (`homeEntries`) and the
// home folders of the password database (`passwdHomes`): every one of them but the user's own
// (`ownHomes`) and the folders that hold an own home (never "/" nor "/home" itself).
QStringList otherUsersHomes(const QStringList &ownHomes, const QStringList &homeEntries,
                            const QStringList &passwdHomes);

// What the scan of all local volumes leaves out on this machine: systemFolders() and the homes of
// the other users (the folders below /home and the homes of /etc/passwd, the user's own taken
// from $HOME and the password database).
QStringList foldersLeftOutOfAllVolumes();

// Whether `path` is at or below one of the folders `leftOut`.
bool isLeftOut(const QString &path, const QStringList &leftOut);

// The folders of `leftOut` that a walk starting at `start` must not enter: those at or above the
// start are dropped (a stick the desktop mounted below /run/media/USER is walked whole).
QStringList leftOutBelow(const QString &start, const QStringList &leftOut);

// The volumes "Search all local drives" scans, in mount-point order: each volume once (a volume
// mounted at several places is scanned at its first mount point), local volumes only (no network
// share, no GVFS location, no tmpfs or ramfs), and nothing mounted in a folder of `leftOut`
// except removable and optical media mounted there by the desktop (/run/media/USER/...).
PresentVolumes volumesToScan(const PresentVolumes &drives, const QStringList &leftOut = systemFolders());

// What the first run offers to scan instead of the whole machine: the user's music folder (when it
// is a folder) and the removable and optical media mounted now, each once, in mount-point order.
QStringList firstRunFolders(const PresentVolumes &drives, const QString &musicFolder);

// Scans and adds every volume of volumesToScan(session.drives(), leftOut), each scan staying on its
// volume and out of the folders of `leftOut`. The counts and invalid files of every volume are added to
// `total`. Errors of single volumes (no identity) go to the messages; engine errors propagate
// with `total` holding what was kept until then.
void addAllVolumes(const QStringList &masks, AddSession &session, AddProgress &progress, ScanResult &total,
                   const QStringList &leftOut = foldersLeftOutOfAllVolumes());

} // namespace kolvane
