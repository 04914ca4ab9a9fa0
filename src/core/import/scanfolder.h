#pragma once

#include "addprogress.h"
#include "media/mediarecords.h"
#include "volumes/presentvolumes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace kolvane {

// The extension masks of the add-files formats, in the order a folder's files are taken.
enum class AddFormat { Mp3 = 1, Ogg = 2, Monkey = 4, Wav = 8, All = 15 };
QStringList
masksOfFormats(int formats); // a combination of AddFormat values: {"MP3", "OGG", "MAC", "APE", "WAV"} for All

// A file or folder that could not be taken, with the reason.
struct InvalidFile {
    QString path;
    QString reason;
};

// What a scan collects. `found` holds the candidates not yet handed on; `counts.found` counts
// every candidate of the run.
struct ScanResult {
    QList<FoundFile> found;
    QList<InvalidFile> invalid;
    AddCounts counts;
    qint64 foldersEntered = 0;
    qint64 skippedHidden = 0;                         // names beginning with "."
    qint64 skippedLoops = 0;                          // folders reached again (symbolic links, bind mounts)
    QSet<std::pair<quint64, quint64>> enteredFolders; // (device, inode) of every folder entered
    qint64 skippedOtherVolumes = 0; // folders of another volume (ScanOptions::stayOnVolume), excluded folders
    quint64 volumeDevice = 0;       // st_dev of the folder the scan started in
    QList<qint32> addedIds;         // ids of the rows this run added, in the order they were added
    // Rows of a transaction that failed (full disk, ...) and was rolled back: they were counted
    // while added and are no longer in `counts.added` nor in `addedIds`.
    qint64 rowsNotKept = 0;
};

struct ScanOptions {
    QStringList masks; // extensions without the dot, upper case, in order
    bool subfolders = true;
    // Enter no folder of another filesystem than the first folder's (compared by st_dev), so the
    // scan of one volume never walks into the volumes mounted below it or reached by a link.
    bool stayOnVolume = false;
    // Folders never entered, nor anything below them (absolute paths).
    QStringList excludedFolders;
    // Called after each folder's own files were collected (before its subfolders); may take
    // the candidates out of result.found to add them at once, so memory stays small.
    std::function<void(ScanResult &)> folderDone;
};

// Scans one folder for files matching the masks (and its subfolders when wanted), appending a
// candidate per file with the identity of its volume from `drives`. Names beginning with "."
// are skipped; a folder already entered (by device and inode) is never entered again, so
// symbolic links cannot make loops; a symbolic link to a folder is followed to its real path.
// Unreadable folders, names that are not valid UTF-8 and files that cannot be examined are
// recorded in result.invalid and counted as invalid; the scan goes on.
void scanFolder(const QString &folder, const ScanOptions &options, int depth, const PresentVolumes &drives,
                AddProgress &progress, ScanResult &result);

// Records a file or folder that could not be taken: in result.invalid with its reason, counted as
// invalid, and as the line "Invalid File <path>: <reason>" in the messages.
void noteInvalidFile(AddProgress &progress, ScanResult &result, const QString &path, const QString &reason);

// The text for a name that may not be valid UTF-8: invalid bytes written as \xHH.
QString displayFileName(const QByteArray &name);

} // namespace kolvane
