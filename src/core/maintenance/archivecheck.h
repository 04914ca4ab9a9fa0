#pragma once

#include "collections/rowdeletion.h"
#include "maintenance/maintenanceprogress.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kolvane {

class Connection;

// The archive check: rows whose files are gone, found three ways (rows of fixed drives that no
// longer exist, rows of network computers that do not answer, and file by file the rows whose
// medium is present but whose file is not), removed only after the user saw how many rows of
// which volumes go and agreed. Rows of removable media, optical discs and other volumes that are
// merely absent are never touched: their files are "unavailable", not missing.

// The media as the check sees them now.
struct CheckMedia {
    QStringList presentDiskIds;     // every mounted volume, trusted or in doubt
    QStringList reachableComputers; // computers that answered, without the leading "//"
    RowLocator locate;              // where a row's file is now (empty path: medium not usable)
};

// The rows of one volume that a check found.
struct VolumeRowCount {
    QString diskId;
    QString label;
    qint64 rows = 0;
};
using VolumeRowCounts = QList<VolumeRowCount>;

// "LABEL (ID): 1 file", "ID: 7 files" lines, one per volume.
QString volumeCountLines(const VolumeRowCounts &counts);

// A file whose medium is present but which is gone.
struct MissingFile {
    qint32 id = 0;
    QString path; // the full path that was tested
    QString diskId;
    QString label;
};

// A file whose medium is present but whose path could not be tested (no permission, a dead
// network or FUSE mount, a link loop...): it may well be there, so it is never removed.
struct UncheckedFile {
    qint32 id = 0;
    QString path;
    QString reason; // the system's words for what went wrong
};

struct MissingFilesResult {
    QList<MissingFile> missing;
    QList<UncheckedFile> unchecked;
    VolumeRowCounts unavailable; // rows whose medium is not here (not tested), per volume
    qint64 tested = 0;           // files whose test gave an answer (there, or missing)
    bool cancelled = false;
};

// What a look at a path says: something is there, nothing is there, or the look failed.
struct PathState {
    enum class Kind { Present, Missing, Unknown };
    Kind kind = Kind::Unknown;
    QString reason; // for Unknown: why
};
// Only "no such file" and "a part of the path is not a folder" mean that nothing is there; every
// other failure leaves the question open.
PathState pathState(const QString &path);

// Tests every archived file whose medium can be used now (local volumes and mounted shares):
// nothing at its path, neither file nor folder nor link, makes it missing; a path that cannot be
// tested is listed as not checked with its reason. Rows of absent or doubtful media are counted per
// volume as unavailable, never tested. The rows are read as they are tested, never held.
MissingFilesResult findMissingFiles(Connection &connection, const CheckMedia &media, MaintenanceProgress &progress);

// "Files that could not be checked (kept in the archive): N", then "PATH: not checked (REASON)"
// lines.
QString uncheckedFileLines(const QList<UncheckedFile> &files);

// Rows of fixed drives (dDriveType 3) whose volume is not mounted, per volume.
VolumeRowCounts countRowsOfAbsentFixedDrives(Connection &connection, const QStringList &presentDiskIds);
qint64 deleteRowsOfAbsentFixedDrives(Connection &connection, const QStringList &presentDiskIds);

// Network rows (dDriveType 4, identifier "//SERVER") whose computer did not answer, per computer.
VolumeRowCounts countRowsOfUnreachableComputers(Connection &connection, const QStringList &reachableComputers);
qint64 deleteRowsOfUnreachableComputers(Connection &connection, const QStringList &reachableComputers);

// Deletes rows by id, 50 ids per statement, in one transaction; returns the number deleted.
qint64 deleteRowsById(Connection &connection, QList<qint32> ids);

// The answers and the results box of the check.
class ArchiveCheckUi : public MaintenanceProgress
{
public:
    enum class Removal { AbsentFixedDrives, UnreachableComputers, MissingFiles };
    // Asks before rows are deleted: `question` is the text to ask, `volumes` the rows per volume.
    virtual bool confirmRemoval(Removal kind, const QString &question, const VolumeRowCounts &volumes) = 0;
    // One line for the results box.
    virtual void addLine(const QString &line) = 0;
};

struct CheckOptions {
    bool absentFixedDrives = true;
    bool unreachableComputers = false;
    bool individualFiles = false;
};

struct CheckOutcome {
    bool changed = false;   // the user agreed to a deletion
    bool cancelled = false; // the file-by-file check was cancelled
    qint64 deleted = 0;
    qint64 membershipsRemoved = 0;
};

// Runs the ticked checks in order, then always removes collection members of deleted rows.
// Database errors propagate (what was deleted before stays deleted).
CheckOutcome runArchiveCheck(Connection &connection, const CheckMedia &media, const CheckOptions &options,
                             ArchiveCheckUi &ui);

} // namespace kolvane
