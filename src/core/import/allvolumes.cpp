/*
 * Chooses what a scan of the whole computer covers and runs it volume by volume. A list of folders
 * to leave out is used twice: volumesToScan drops volumes mounted inside them, and addFolder,
 * given the same list, keeps its walk out of those below its start. Each volume gets a result of
 * its own that is then added to the caller's total. firstRunFolders is separate and picks starting
 * folders without that list.
 */
#include "allvolumes.h"

#include "import/addfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace kolvane {

QStringList systemFolders()
{
    return {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"), QStringLiteral("/run"),
            QStringLiteral("/usr"),  QStringLiteral("/var"), QStringLiteral("/etc"), QStringLiteral("/boot"),
            QStringLiteral("/snap"), QStringLiteral("/tmp")};
}

// Cleans each path, so "/home/ann/" and "/home/ann" count as one, and skips relative or empty
// entries and duplicates. With own home /home/ann, the entries /home/ann, /home/bob and / give
// only /home/bob, as the other two hold /home/ann.
QStringList otherUsersHomes(const QStringList &ownHomes, const QStringList &homeEntries, const QStringList &passwdHomes)
{
    QStringList own;
    for (const QString &home : ownHomes) {
        if (!home.isEmpty())
            own << QDir::cleanPath(home);
    }
    QStringList out;
    for (const QString &entry : homeEntries + passwdHomes) {
        if (!entry.startsWith(u'/'))
            continue;
        const QString home = QDir::cleanPath(entry);
        // A home that holds the user's own ("/" for some system accounts, "/home") is no other's.
        const bool holdsOwn = std::any_of(own.cbegin(), own.cend(),
                                          [&](const QString &o) { return isPathAtOrBelow(o, home); });
        if (holdsOwn || out.contains(home))
            continue;
        out << home;
    }
    return out;
}

QStringList foldersLeftOutOfAllVolumes()
{
    // The home directory the environment gives can differ from the one in the account entry, so
    // both count as the user's own.
    QStringList own{QDir::homePath()};
    if (const passwd *me = ::getpwuid(::getuid()); me && me->pw_dir)
        own << QString::fromLocal8Bit(me->pw_dir);
    QStringList entries;
    const QDir home(QStringLiteral("/home"));
    for (const QString &name : home.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        entries << home.filePath(name);
    // The local password file only: asking the name service (a directory server) is not cheap.
    QStringList passwdHomes;
    QFile file(QStringLiteral("/etc/passwd"));
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().trimmed().split(':');
            // An account line has seven fields separated by colons, with the home directory sixth;
            // shorter lines are skipped.
            if (fields.size() >= 7)
                passwdHomes << QString::fromLocal8Bit(fields.at(5));
        }
    }
    return systemFolders() + otherUsersHomes(own, entries, passwdHomes);
}

bool isLeftOut(const QString &path, const QStringList &leftOut)
{
    return std::any_of(leftOut.cbegin(), leftOut.cend(),
                       [&](const QString &folder) { return isPathAtOrBelow(path, folder); });
}

// Drops the entries that hold the start itself, which would otherwise shut out the whole walk. For
// a start of /run/media/ann/DISK, /run goes from the list while /usr and /proc stay.
QStringList leftOutBelow(const QString &start, const QStringList &leftOut)
{
    QStringList out;
    for (const QString &folder : leftOut) {
        if (!isPathAtOrBelow(start, folder))
            out << folder;
    }
    return out;
}

namespace {

// The media a desktop mounts for the user below /run/media/USER or /media.
bool isMountedMedium(int typeCode)
{
    return typeCode == DriveTypeRemovable || typeCode == DriveTypeCdrom;
}

void addCounts(ScanResult &total, const ScanResult &run)
{
    total.counts.found += run.counts.found;
    total.counts.added += run.counts.added;
    total.counts.invalid += run.counts.invalid;
    total.counts.existing += run.counts.existing;
    total.invalid += run.invalid;
    total.addedIds += run.addedIds;
    total.rowsNotKept += run.rowsNotKept;
    total.foldersEntered += run.foldersEntered;
    total.skippedOtherVolumes += run.skippedOtherVolumes;
}

} // namespace

PresentVolumes volumesToScan(const PresentVolumes &drives, const QStringList &leftOut)
{
    PresentVolumes out;
    QSet<QString> taken;
    for (const PresentVolume &drive : drives) {
        const VolumeInfo &v = drive.volume;
        if (drive.diskId.isEmpty() || drive.diskId.startsWith(QLatin1String("//")) || v.typeCode == DriveTypeRemote
            || isNetworkFilesystem(v.fsType) || isGvfsFilesystem(v.fsType) || isPseudoFilesystem(v.fsType))
            continue;
        if (v.typeCode == DriveTypeRamDisk || v.fsType == QLatin1String("tmpfs") || v.fsType == QLatin1String("ramfs"))
            continue;
        // Removable and optical media pass even below a left-out folder, since desktops mount them
        // under /run/media; leftOutBelow later lets addFolder walk them.
        if (isLeftOut(drive.mountPoint, leftOut) && !isMountedMedium(v.typeCode))
            continue;
        if (taken.contains(drive.diskId))
            continue;
        // Marked only once a mount point has passed every check, so a volume first met inside a
        // left-out folder can still be taken at a later mount point.
        taken.insert(drive.diskId);
        out.append(drive);
    }
    return out;
}

// The music folder comes first if it exists, then one mount point for each removable or optical
// volume outside it.
QStringList firstRunFolders(const PresentVolumes &drives, const QString &musicFolder)
{
    QStringList out;
    const QString music = QFileInfo(musicFolder).isDir() ? QDir::cleanPath(musicFolder) : QString();
    if (!music.isEmpty())
        out << music;
    QSet<QString> taken;
    for (const PresentVolume &drive : drives) {
        if (!isMountedMedium(drive.volume.typeCode) || drive.mountPoint.isEmpty() || taken.contains(drive.diskId))
            continue;
        if (!music.isEmpty() && isPathAtOrBelow(drive.mountPoint, music))
            continue; // a stick mounted inside the music folder is scanned with it
        taken.insert(drive.diskId);
        out << drive.mountPoint;
    }
    return out;
}

void addAllVolumes(const QStringList &masks, AddSession &session, AddProgress &progress, ScanResult &total,
                   const QStringList &leftOut)
{
    for (const PresentVolume &drive : volumesToScan(session.drives(), leftOut)) {
        if (!progress.isRunning())
            break;
        // A fresh result for each volume lets addFolder take rows lost in a rollback out of this
        // volume's figures alone; earlier volumes were committed before their addFolder call
        // returned.
        ScanResult run;
        QString error;
        try {
            if (!addFolder(drive.mountPoint, Subfolders::Yes, masks, session, progress, run, &error,
                           FolderScope::OneVolume, &leftOut)
                && !error.isEmpty()) {
                // A volume that can't be identified is noted under its mount point, and the loop
                // goes on to the next one.
                noteInvalidFile(progress, run, drive.mountPoint, error);
            }
        } catch (...) {
            // Merged before rethrowing, so the caller's total still includes the rows this volume
            // kept.
            addCounts(total, run);
            throw;
        }
        addCounts(total, run);
    }
    // While a volume is scanned the display shows that volume's counters only; this puts the sum
    // over the volumes in their place.
    showAddProgress(progress, total.counts);
}

} // namespace kolvane
