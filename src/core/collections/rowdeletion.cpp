/*
 * Deletes archive rows together with their collection memberships and, on request, the files
 * behind them. confirmRowDeletion puts the questions and changes no rows itself; deleteArchiveRows
 * does the work and does not ask, so a caller has to run the first before the second. When files
 * are deleted too, each file goes before its row, and a row whose file could not be removed stays
 * in the archive and is listed in the outcome.
 */
#include "rowdeletion.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/sqltext.h"
#include "archive/statement.h"
#include "archive/texthelpers.h"
#include "archive/transaction.h"
#include "collections/collectionstore.h"
#include "settings/confirmation.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace kolvane {

namespace {

// Also the most rows one transaction deletes when files are left alone, so the write lock is
// released between batches.
constexpr qsizetype kIdBatch = 500;

// Sharing `seen` between calls lets the earlier list claim an id: items 5, 7, 5 and then groups 7,
// 9 give 5, 7 and 9, so row 7 is treated as an item.
QList<qint32> uniqueIds(const QList<qint32> &ids, QSet<qint32> &seen)
{
    QList<qint32> out;
    for (const qint32 id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

// Deletes rows and their memberships in one transaction; returns the ids that were deleted.
QList<qint32> deleteRowsWithMemberships(Connection &connection, const QList<qint32> &ids, int &membershipsRemoved)
{
    QList<qint32> deleted;
    Transaction t(connection);
    // Both statements need at least one id; the callers pass non-empty batches or a single id.
    Statement members(connection,
                      QStringLiteral("DELETE FROM SubCollD WHERE dDataId IN (%1)").arg(placeholderList(ids.size())));
    Statement rows(connection, QStringLiteral("DELETE FROM maindata WHERE id IN (%1) RETURNING id")
                                   .arg(placeholderList(ids.size())));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        members.bind(int(i + 1), ids[i]);
        rows.bind(int(i + 1), ids[i]);
    }
    members.exec();
    // Read before the second delete runs, which would replace the count. The number adds up over
    // the calls of one deletion.
    membershipsRemoved += connection.changes();
    // RETURNING yields the ids of rows that really existed, so an id already gone is not reported
    // as deleted.
    while (rows.next())
        deleted.append(rows.toInt(0));
    t.commit();
    return deleted;
}

struct StoredFile {
    qint32 id = 0;
    QString path;
    QString diskId;
    QString label;
};

QList<StoredFile> readStoredFiles(Connection &connection, const QList<qint32> &ids)
{
    QHash<qint32, StoredFile> byId;
    Statement s(connection, QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel FROM maindata "
                                           "WHERE id IN (%1)")
                                .arg(placeholderList(ids.size())));
    for (qsizetype i = 0; i < ids.size(); ++i)
        s.bind(int(i + 1), ids[i]);
    while (s.next())
        byId.insert(s.toInt(0), {s.toInt(0), s.toText(1), s.toText(2), s.toText(3)});
    // The query returns rows in no set order, so the list is rebuilt in the order of `ids`; ids
    // without a row drop out.
    QList<StoredFile> files;
    for (const qint32 id : ids) {
        if (byId.contains(id))
            files.append(byId.value(id));
    }
    return files;
}

QString failureText(const QString &path, const QString &reason)
{
    QString text = QStringLiteral("Couldn't delete file \"") + path + QLatin1Char('"');
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    return text;
}

} // namespace

DiskDeletion diskDeletionSetting(const SettingsStore &store)
{
    // Only 0 selects permanent deletion; the fallback 1 and any other number mean the trash.
    return store.readIntOr(keys::DELETE_TO_TRASH, 1) == 0 ? DiskDeletion::Permanently : DiskDeletion::ToTrash;
}

QString deleteFromDiskQuestion(DiskDeletion mode, int fileCount, const QStringList &paths)
{
    const QString files = countOf(fileCount, QStringLiteral("file"), QStringLiteral("files"));
    const bool one = fileCount == 1;
    QString question = mode == DiskDeletion::ToTrash
                           ? QStringLiteral("Move %1 to the trash and remove %2 from the archive?")
                                 .arg(files, one ? QStringLiteral("it") : QStringLiteral("them"))
                           : QStringLiteral("Delete %1 permanently from disk and archive? %2 not moved to the trash.")
                                 .arg(files, one ? QStringLiteral("It is") : QStringLiteral("They are"));
    if (!paths.isEmpty())
        question += QStringLiteral("\n\n") + namedFilesText(paths, fileCount);
    return question;
}

bool SystemFileRemover::removeFile(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone, yet the link itself is
    // still there to remove. A path with nothing on it counts as success, so the caller goes on to
    // delete the row.
    if (!info.exists() && !info.isSymLink())
        return true; // nothing left on disk
    if (m_mode == DiskDeletion::ToTrash) {
        // The home trash lives in the data folder; without that folder the trash cannot be set up.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    }
    QFile file(path);
    const bool ok = m_mode == DiskDeletion::ToTrash ? file.moveToTrash() : file.remove();
    if (ok)
        return true;
    if (reason) {
        *reason = m_mode == DiskDeletion::ToTrash
                      ? QStringLiteral("couldn't move it to the trash: ") + file.errorString()
                      : file.errorString();
    }
    return false;
}

bool confirmRowDeletion(Connection &connection, const DeletionRequest &request, GeneralSettings &settings,
                        SettingsStore &store, ConfirmationAsker &asker)
{
    // removalAgreed skips this first question alone; the one about collections can still follow.
    if (!request.removalAgreed && !confirmOperation(confirmDeleteFiles(request.selectedItems), settings, store, asker))
        return false;
    // Checked before the query, so the collections are not searched when the question is switched
    // off.
    if (!settings.confirmDeleteIfInCollections)
        return true;
    const QStringList names = collectionsHoldingRows(connection, request.itemRowIds + request.groupRowIds);
    if (names.isEmpty())
        return true;
    return confirmOperation(confirmDeleteFilesInCollections(names), settings, store, asker);
}

DeletionOutcome deleteArchiveRows(Connection &connection, const DeletionRequest &request, const RowLocator &locate,
                                  FileRemover *remover)
{
    DeletionOutcome outcome;
    QSet<qint32> seen;
    const QList<qint32> items = uniqueIds(request.itemRowIds, seen);
    const QList<qint32> groups = uniqueIds(request.groupRowIds, seen);

    // The destructor runs on each return and also when an exception leaves the function, so rows
    // deleted by transactions already committed still get the pick lists marked, once for the
    // whole run.
    struct MarkAtEnd {
        Connection &connection;
        bool changed = false;
        ~MarkAtEnd()
        {
            if (changed)
                markPickListsStale(connection);
        }
    } mark{connection};

    // Without a remover the files stay on disk, whatever `from` says.
    if (request.from == DeleteFrom::Archive || !remover) {
        const QList<qint32> all = items + groups;
        for (qsizetype from = 0; from < all.size(); from += kIdBatch) {
            const QList<qint32> deleted = deleteRowsWithMemberships(connection, all.mid(from, kIdBatch),
                                                                    outcome.membershipsRemoved);
            outcome.deletedIds += deleted;
            mark.changed = mark.changed || !deleted.isEmpty();
        }
        return outcome;
    }

    auto deleteFiles = [&](const QList<qint32> &ids, bool reportAbsent) {
        for (qsizetype from = 0; from < ids.size(); from += kIdBatch) {
            for (const StoredFile &f : readStoredFiles(connection, ids.mid(from, kIdBatch))) {
                const FileLocation where = locate(f.diskId, f.label, f.path);
                if (!where.isAvailable()) {
                    // A row on an absent medium is kept in both cases, but it is reported only for
                    // items; for group rows it is passed over silently.
                    if (reportAbsent) {
                        outcome.keptIds.append(f.id);
                        outcome.failures.append(failureText(f.path, where.message));
                    }
                    continue;
                }
                QString reason;
                // The file goes first: were the row deleted before it, a failed removal would
                // leave a file on disk that the archive no longer lists.
                if (!remover->removeFile(where.path, &reason)) {
                    outcome.keptIds.append(f.id);
                    outcome.failures.append(failureText(where.path, reason));
                    continue;
                }
                // One transaction for each file keeps the write lock free during the removal of
                // files, and an exception later in the run does not bring back rows whose files
                // are already gone.
                const QList<qint32> deleted = deleteRowsWithMemberships(connection, {f.id}, outcome.membershipsRemoved);
                outcome.deletedIds += deleted;
                mark.changed = mark.changed || !deleted.isEmpty();
            }
        }
    };
    deleteFiles(items, true);
    deleteFiles(groups, false);
    return outcome;
}

} // namespace kolvane
