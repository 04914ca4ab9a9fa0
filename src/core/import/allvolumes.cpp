#include "allvolumes.h"

#include "import/addfiles.h"

#include <QSet>

namespace kolvane {

QStringList systemFolders()
{
    return {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"), QStringLiteral("/run")};
}

namespace {

bool isBelowSystemFolder(const QString &path)
{
    for (const QString &folder : systemFolders()) {
        if (isPathAtOrBelow(path, folder))
            return true;
    }
    return false;
}

bool isLocalMedium(int typeCode)
{
    return typeCode == DriveTypeFixed || typeCode == DriveTypeRemovable || typeCode == DriveTypeCdrom;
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

PresentVolumes volumesToScan(const PresentVolumes &drives)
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
        if (isBelowSystemFolder(drive.mountPoint) && !isLocalMedium(v.typeCode))
            continue;
        if (taken.contains(drive.diskId))
            continue;
        taken.insert(drive.diskId);
        out.append(drive);
    }
    return out;
}

void addAllVolumes(const QStringList &masks, AddSession &session, AddProgress &progress, ScanResult &total)
{
    for (const PresentVolume &drive : volumesToScan(session.drives())) {
        if (!progress.isRunning())
            break;
        ScanResult run;
        QString error;
        try {
            if (!addFolder(drive.mountPoint, Subfolders::Yes, masks, session, progress, run, &error,
                           FolderScope::OneVolume)
                && !error.isEmpty()) {
                noteInvalidFile(progress, run, drive.mountPoint, error);
            }
        } catch (...) {
            addCounts(total, run);
            throw;
        }
        addCounts(total, run);
    }
    showAddProgress(progress, total.counts);
}

} // namespace kolvane
