#pragma once

#include "volumes/filelocation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kolvane {

class Connection;
class ConfirmationAsker;
class SettingsStore;
struct GeneralSettings;

// Removing rows from the archive only, or deleting their files from disk too.
enum class DeleteFrom { Archive, Disk };
// What "from disk" means: the desktop trash (DELETE_TO_TRASH 1, the default) or for good (0).
enum class DiskDeletion { ToTrash, Permanently };

// DELETE_TO_TRASH, 1 when missing or malformed.
DiskDeletion diskDeletionSetting(const SettingsStore &store);
// The question a window asks before deleting files from disk: it says whether the files go to
// the trash or are deleted for good, and names the first of them (`paths`, when given).
QString deleteFromDiskQuestion(DiskDeletion mode, int fileCount, const QStringList &paths = {});

// Removes one file from disk.
class FileRemover
{
public:
    virtual ~FileRemover() = default;
    // False with the reason when the file is still there afterwards.
    virtual bool removeFile(const QString &path, QString *reason) = 0;
};

// FileRemover on the real file system: QFile::moveToTrash, or QFile::remove. A file that cannot
// go to the trash (no trash on its volume) is kept and reported, never deleted for good instead.
class SystemFileRemover : public FileRemover
{
public:
    explicit SystemFileRemover(DiskDeletion mode) : m_mode(mode) {}
    bool removeFile(const QString &path, QString *reason) override;

private:
    DiskDeletion m_mode;
};

// Where a row's file is now (the shared absent-file check, locateArchivedFile).
using RowLocator = std::function<FileLocation(const QString &diskId, const QString &label, const QString &storedPath)>;

// What the user selected for deletion.
struct DeletionRequest {
    // Rows of selected file lines, in list order. From disk: a row whose medium is absent, or
    // whose file cannot be removed, is kept and reported.
    QList<qint32> itemRowIds;
    // Rows that selected group nodes stand for. From disk: rows on absent media are kept
    // silently.
    QList<qint32> groupRowIds;
    // The number of selected items (lines and nodes) for the removal question.
    int selectedItems = 0;
    DeleteFrom from = DeleteFrom::Archive;
    // The user has just agreed to this deletion (the question before deleting files from disk):
    // the removal question is not asked a second time.
    bool removalAgreed = false;
};

// The confirmations before a deletion: "Remove N file references from the archive?" while
// CONFIRM_DELETE is on, and, while CONFIRM_DELETE_IF_IN_COLLECTIONS is on and rows belong to
// collections, the question naming those collections. False when the user declined.
bool confirmRowDeletion(Connection &connection, const DeletionRequest &request, GeneralSettings &settings,
                        SettingsStore &store, ConfirmationAsker &asker);

struct DeletionOutcome {
    QList<qint32> deletedIds; // rows deleted (their memberships with them)
    QList<qint32> keptIds;    // rows kept because their file could not be removed or located
    QStringList failures;     // "Couldn't delete file \"PATH\"" (with the reason where known)
    int membershipsRemoved = 0;
};

// Deletes the rows, and from disk their files first. Each row is deleted together with its
// collection memberships in one transaction; a file that could not be removed keeps its row.
// A database error ends the run with the rows deleted so far gone (thrown as DatabaseError).
DeletionOutcome deleteArchiveRows(Connection &connection, const DeletionRequest &request, const RowLocator &locate,
                                  FileRemover *remover);

} // namespace kolvane
