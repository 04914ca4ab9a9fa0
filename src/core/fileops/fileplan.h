#pragma once

#include "archive/archiverow.h"
#include "fileops/filenamecheck.h"
#include "media/filerowreader.h"
#include "volumes/presentvolumes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kolvane {

class Connection;

// What a run does with each file. The numbers are stored in the journal.
enum class FileOperation { Rename = 0, Move = 1, Copy = 2 };

// The state of one file in a plan.
enum class PlanStatus {
    Ready,        // will be renamed, moved or copied
    AlreadyThere, // already at its target: skipped and counted
    Conflict,     // the target exists, or is archived as another file: asked or skipped
    Refused,      // no usable target (illegal name, path too long, ...): stays where it is
    Unavailable,  // the file's medium is not present, or the file is missing
    Skipped,      // the format gives an empty name (renaming only)
};

// Where a file will be and how the archive will record it.
struct PlannedFile {
    ArchiveRow row;        // the archived row as it is now
    QString source;        // its path now (empty when its medium is not present)
    QString target;        // its new path
    QString displayTarget; // the target as built from the fields as stored, for messages
    PlanStatus status = PlanStatus::Ready;
    QString message; // why it is refused, unavailable or in conflict
    QString repairs; // what the file-name check changed
    // The target as the archive stores it.
    QString targetPath; // below the mount point
    QString targetDiskId;
    QString targetLabel;
    int targetDriveType = 0;
    int conflictRowId = -1;       // the row of another file archived at the target
    bool targetExists = false;    // a file is at the target now
    bool caseOnly = false;        // source and target differ in letter case only
    bool crossFilesystem = false; // copy, sync, rename, then remove the source
    // The index in the plan of the file of this run that leaves this file's target first (a
    // chain 1 -> 2 -> 3, or a cycle a <-> b); -1 when the target is free.
    qsizetype after = -1;
};

// Every file of one run with its old and new path, computed without touching anything, so the
// preview and the real run do the same.
struct FilePlan {
    FileOperation operation = FileOperation::Rename;
    QString base; // the organizer's base folder (empty for renaming)
    bool removeEmptyFolders = false;
    QList<PlannedFile> files;
    QStringList foldersToCreate; // parents before children
    QString error;               // the whole run is refused (no base folder, no volume)
    PresentVolumes drives;       // the volumes the plan was made with

    int count(PlanStatus status) const;
};

// One move of a run in the order it is made: a whole file, or one half of a file that goes
// through a temporary name to break a cycle (a <-> b: a to a temporary name, b to a, then the
// temporary name to b).
struct PlannedMove {
    enum class Part { Whole, ToTemporary, FromTemporary };
    qsizetype file = 0; // index in FilePlan::files
    Part part = Part::Whole;
    int wave = 0;         // moves of one wave depend on none of each other; wave n waits for wave n - 1
    qsizetype cycle = -1; // for the moves of a cycle: the file that breaks it; else -1
};

// The moves of the files a run may perform (Ready and Conflict), in waves: a file goes after
// the file that leaves its target; a cycle is broken at its first file. In plan order within a
// wave.
QList<PlannedMove> orderMoves(const FilePlan &plan);

// What the planning needs to know about the machine and the archive.
struct PlanContext {
    PresentVolumes drives;
    Connection *connection = nullptr; // to find targets archived as other files; may be null
    NameCheckSettings names;
    // Asked before each file (may be empty); false stops the planning: the whole plan is then
    // refused with "Organizing stopped ", so nothing of it is touched.
    std::function<bool()> keepGoing;
};

// Renaming: each file keeps its folder and extension and gets the format's value as its name.
// An empty value skips the file; a value with "/", "\" or ":", a leading dot, a control
// character or too many bytes is refused with "Couldn't rename file to: " and the would-be path.
FilePlan planRename(const QList<ArchiveRow> &rows, const QString &format, const PlanContext &context);

// The organizer's folder and name choices (the numbers are the stored settings).
enum class FolderChoice { Artist = 0, ArtistAlbum = 1, Album = 2, Comment = 3, Genre = 4, Year = 5, Skip = 6 };
enum class NameChoice { Keep = 0, ArtistTitle = 1, Title = 2, Custom = 3 };

struct OrganizeOptions {
    QString base;
    FileOperation operation = FileOperation::Move; // Move or Copy
    FolderChoice folders = FolderChoice::Artist;
    NameChoice names = NameChoice::Keep;
    QString customFormat;
    bool removeEmptyFolders = false;
};

// The File Organizer: each file goes to base/folders/name, every folder and file name passed
// through the file-name check (trailing dots and spaces dropped where the target's file system
// drops them). Where the target folds letter case, names that differ only in case are one
// folder, spelled as on disk (the existing entry's spelling, else the first planned). A target
// that another moved file of the run leaves is no conflict: `after` links the two.
FilePlan planOrganize(const QList<ArchiveRow> &rows, const OrganizeOptions &options, const PlanContext &context);

// "Insert volume LABEL (ID) to use this file"
QString insertVolumeText(const ArchiveRow &row);

// Archive rows by id, read 50 ids to a statement, in the order given (missing ids left out).
QList<ArchiveRow> readRowsById(Connection &connection, const QList<int> &ids);

// The rows of the files at or below a path on this machine (a file, or a folder and everything
// below it), in path order.
QList<ArchiveRow> readRowsBelowPath(Connection &connection, const PresentVolumes &drives, const QString &path);

} // namespace kolvane
