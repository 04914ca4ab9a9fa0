/*
 * Finds the rows of `maindata` whose files are gone, in up to three passes, and deletes them once
 * the user agrees. runArchiveCheck drives it. The two volume passes describe their rows as one
 * NotInList, which serves to count them, to name sample paths and to delete, so the question and
 * the deletion select by the same rule. The file pass first walks the rows and tests their paths,
 * then deletes by id. Each deletion commits its own transaction, so what one pass removed stays
 * removed when a later one fails. Orphaned collection members go last, even after a cancelled
 * walk.
 */
#include "maintenance/archivecheck.h"

#include "app/countednoun.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/sqltext.h"
#include "archive/statement.h"
#include "archive/texthelpers.h"
#include "archive/transaction.h"
#include "collections/collectionstore.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace kolvane {

namespace {

// "kolvane_upper(dDriveSerialNumber) NOT IN (?,?)" with the ids upper-cased, or nothing for an empty list.
struct NotInList {
    // Condition text to put after WHERE. It holds one placeholder for each entry of `values`, in
    // the same order, because bindAll binds by position.
    QString sql;
    QStringList values;
};

// The text starts with " AND ", so it can only follow another condition; the two callers put
// theirs in front of it.
NotInList notIn(const QStringList &ids)
{
    NotInList n;
    // Without ids the caller's condition stands alone: an empty list of present disks selects
    // every row with dDriveType 3.
    if (ids.isEmpty())
        return n;
    // Both sides of the comparison are upper-cased, the ids here and the column in the SQL, so
    // "ab12" in the list also keeps rows stored as "AB12".
    for (const QString &id : ids)
        n.values << id.toUpper();
    n.sql = QStringLiteral(" AND kolvane_upper(dDriveSerialNumber) NOT IN (") + placeholderList(n.values.size())
            + QStringLiteral(")");
    return n;
}

NotInList fixedDrivesCondition(const QStringList &presentDiskIds)
{
    NotInList n = notIn(presentDiskIds);
    // For two present disks this gives "dDriveType = 3 AND kolvane_upper(dDriveSerialNumber) NOT
    // IN (?,?)".
    n.sql = QStringLiteral("dDriveType = 3") + n.sql;
    return n;
}

NotInList computersCondition(const QStringList &reachableComputers)
{
    QStringList ids;
    // Rows name a computer as "//SERVER" while the list usually lacks the slashes. "nas" and
    // "//nas" both become "//nas" here, and notIn then makes them "//NAS".
    for (const QString &name : reachableComputers)
        ids << (name.startsWith(QLatin1String("//")) ? name : QStringLiteral("//") + name);
    NotInList n = notIn(ids);
    // The LIKE keeps network rows whose identifier has another form out of the count and out of
    // the deletion, since no computer name could ever match them.
    n.sql = QStringLiteral("dDriveType = 4 AND dDriveSerialNumber LIKE '//%'") + n.sql;
    return n;
}

void bindAll(Statement &q, const QStringList &values)
{
    // SQL parameters are numbered from 1, list entries from 0.
    for (int i = 0; i < values.size(); ++i)
        q.bind(i + 1, values.at(i));
}

VolumeRowCounts countWhere(Connection &connection, const NotInList &where)
{
    // Rows of one volume may carry different labels; max() settles on one of them, so each
    // identifier yields a single entry.
    Statement q(connection, QStringLiteral("SELECT dDriveSerialNumber, max(dDriveLabel), count(*) FROM maindata WHERE ")
                                + where.sql
                                + QStringLiteral(" GROUP BY dDriveSerialNumber ORDER BY dDriveSerialNumber"));
    bindAll(q, where.values);
    VolumeRowCounts counts;
    while (q.next())
        counts.append({q.toText(0), q.toText(1).trimmed(), q.toInt64(2)});
    return counts;
}

// The first paths of the rows a deletion takes, for its question.
QStringList firstPathsWhere(Connection &connection, const NotInList &where)
{
    // Takes the same condition as the count and the deletion, but stops at kNamedFiles paths; the
    // question gets the full number separately.
    Statement q(connection, QStringLiteral("SELECT dPath FROM maindata WHERE ") + where.sql
                                + QStringLiteral(" ORDER BY dDriveSerialNumber, id LIMIT ")
                                + QString::number(kNamedFiles));
    bindAll(q, where.values);
    QStringList paths;
    while (q.next())
        paths << q.toText(0);
    return paths;
}

// The question before a deletion, with the files it is about below it.
QString removalQuestion(const QString &question, const QStringList &paths, qint64 total)
{
    return question + QStringLiteral("\n\n") + namedFilesText(paths, total);
}

qint64 deleteWhere(Connection &connection, const NotInList &where)
{
    // An error in the statement leaves before commit() is reached, and the pick lists are then not
    // marked either.
    Transaction t(connection);
    Statement q(connection, QStringLiteral("DELETE FROM maindata WHERE ") + where.sql);
    bindAll(q, where.values);
    q.exec();
    // Read directly after the DELETE, while the number still belongs to it.
    const qint64 deleted = connection.changes();
    t.commit();
    // Done after the commit, and only when rows really went; a deletion that matched nothing
    // leaves the pick lists as they are.
    if (deleted > 0)
        markPickListsStale(connection);
    return deleted;
}

qint64 total(const VolumeRowCounts &counts)
{
    qint64 n = 0;
    for (const VolumeRowCount &c : counts)
        n += c.rows;
    return n;
}

// `index` maps a disk identifier to its position in `counts`, which saves searching the list for
// every row. The two must be kept together, and `counts` may only grow at its end, or the
// positions go wrong. The label of the first row seen for a volume is the one kept.
void addCount(VolumeRowCounts &counts, QHash<QString, qsizetype> &index, const QString &diskId, const QString &label)
{
    auto it = index.find(diskId);
    if (it == index.end()) {
        it = index.insert(diskId, counts.size());
        counts.append({diskId, label.trimmed(), 0});
    }
    // New entries start at 0 and are raised here like the others, so the first row of a volume
    // makes 1.
    ++counts[*it].rows;
}

QString records(qint64 n)
{
    return countOf(n, QStringLiteral("record"), QStringLiteral("records"));
}

QString recordsFound(qint64 n)
{
    return records(n) + QStringLiteral(" found");
}

QString recordsDeleted(qint64 n)
{
    return records(n) + QStringLiteral(" deleted");
}

} // namespace

// Anything (file, folder, link, device) at the path counts; a link counts even when it leads
// nowhere.
PathState pathState(const QString &path)
{
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return {PathState::Kind::Present, {}};
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    // A refused permission (EACCES), for instance, falls through to Unknown; the row is then
    // listed as unchecked and not offered for deletion.
    if (error == ENOENT || error == ENOTDIR)
        return {PathState::Kind::Missing, {}};
    return {PathState::Kind::Unknown, QString::fromLocal8Bit(std::strerror(error))};
}

QString volumeCountLines(const VolumeRowCounts &counts)
{
    QStringList lines;
    for (const VolumeRowCount &c : counts) {
        // The arg() call with two arguments replaces both markers in one pass, so a label that
        // itself contains "%2" is shown as it is.
        const QString name = c.label.isEmpty() ? c.diskId : QStringLiteral("%1 (%2)").arg(c.label, c.diskId);
        lines << name + QStringLiteral(": ")
                     + countedNoun(c.rows, QLatin1StringView("file"), QLatin1StringView("files"));
    }
    return lines.join(QLatin1Char('\n'));
}

// Each row ends in exactly one group. Of ten rows with three on absent media, one untestable and
// one missing, `tested` becomes 6 (the missing one included), `missing` has one entry, `unchecked`
// one, and `unavailable` adds up to 3.
MissingFilesResult findMissingFiles(Connection &connection, const CheckMedia &media, MaintenanceProgress &progress)
{
    MissingFilesResult result;
    QHash<QString, qsizetype> unavailableIndex;
    qint64 rows = 0;
    {
        // The total for the progress display. The inner block ends this statement before the long
        // walk begins.
        Statement count(connection, QStringLiteral("SELECT count(*) FROM maindata"));
        if (count.next())
            rows = count.toInt64(0);
    }
    progress.begin(MaintenanceProgress::Stage::CheckingFiles, rows);
    // Ordering by volume keeps the files of one medium together during the walk.
    Statement q(connection, QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel FROM maindata "
                                           "ORDER BY dDriveSerialNumber, id"));
    qint64 walked = 0;
    while (q.next()) {
        // What was found so far stays in the result, marked as cancelled; runArchiveCheck then
        // offers none of it for deletion.
        if (progress.isCancelled()) {
            result.cancelled = true;
            break;
        }
        const QString diskId = q.toText(2);
        const QString label = q.toText(3);
        const FileLocation where = media.locate(diskId, label, q.toText(1));
        if (!where.isAvailable()) {
            addCount(result.unavailable, unavailableIndex, diskId, label);
        } else {
            const PathState state = pathState(where.path);
            switch (state.kind) {
            case PathState::Kind::Present:
                ++result.tested;
                break;
            case PathState::Kind::Missing:
                ++result.tested;
                result.missing.append({q.toInt(0), where.path, diskId, label.trimmed()});
                break;
            case PathState::Kind::Unknown:
                result.unchecked.append({q.toInt(0), where.path, state.reason});
                break;
            }
        }
        // Counts every row walked, those on absent media too, so a full walk arrives at the total
        // given to begin().
        progress.advance(++walked, result.missing.size());
    }
    progress.end();
    return result;
}

// An empty list would still give the heading with 0, which is why runArchiveCheck asks for this
// text only when there are entries.
QString uncheckedFileLines(const QList<UncheckedFile> &files)
{
    QStringList lines;
    lines << QStringLiteral("Files that could not be checked (kept in the archive): %1").arg(files.size());
    for (const UncheckedFile &f : files)
        lines << QStringLiteral("%1: not checked (%2)").arg(f.path, f.reason);
    return lines.join(QLatin1Char('\n'));
}

VolumeRowCounts countRowsOfAbsentFixedDrives(Connection &connection, const QStringList &presentDiskIds)
{
    return countWhere(connection, fixedDrivesCondition(presentDiskIds));
}

qint64 deleteRowsOfAbsentFixedDrives(Connection &connection, const QStringList &presentDiskIds)
{
    return deleteWhere(connection, fixedDrivesCondition(presentDiskIds));
}

VolumeRowCounts countRowsOfUnreachableComputers(Connection &connection, const QStringList &reachableComputers)
{
    return countWhere(connection, computersCondition(reachableComputers));
}

qint64 deleteRowsOfUnreachableComputers(Connection &connection, const QStringList &reachableComputers)
{
    return deleteWhere(connection, computersCondition(reachableComputers));
}

// The list is taken by value because the loop uses it up: nextIdBatch removes the ids it returns,
// and the loop ends when none are left. 120 ids make three statements, of 50, 50 and 20. An empty
// list deletes nothing and returns 0.
qint64 deleteRowsById(Connection &connection, QList<qint32> ids)
{
    qint64 deleted = 0;
    Transaction t(connection);
    while (!ids.isEmpty()) {
        const QString list = nextIdBatch(ids);
        connection.exec(QStringLiteral("DELETE FROM maindata WHERE id IN ") + list);
        // Summed per statement; an id whose row has already gone adds nothing.
        deleted += connection.changes();
    }
    t.commit();
    if (deleted > 0)
        markPickListsStale(connection);
    return deleted;
}

CheckOutcome runArchiveCheck(Connection &connection, const CheckMedia &media, const CheckOptions &options,
                             ArchiveCheckUi &ui)
{
    CheckOutcome outcome;
    if (options.absentFixedDrives) {
        const VolumeRowCounts counts = countRowsOfAbsentFixedDrives(connection, media.presentDiskIds);
        const qint64 n = total(counts);
        ui.addLine(QStringLiteral("References to files where fixed drives no longer exists:"));
        ui.addLine(recordsFound(n));
        // With no rows found, neither the sample paths are read nor the question asked.
        if (n > 0
            && ui.confirmRemoval(
                ArchiveCheckUi::Removal::AbsentFixedDrives,
                removalQuestion(QStringLiteral("Delete %1 in the database?")
                                    .arg(countOf(n, QStringLiteral("invalid file reference"),
                                                 QStringLiteral("invalid file references"))),
                                firstPathsWhere(connection, fixedDrivesCondition(media.presentDiskIds)), n),
                counts)) {
            // Records consent, not success: it is true even if the deletion then finds no rows.
            outcome.changed = true;
            // The condition is evaluated anew here, so the line below reports the rows actually
            // deleted rather than the number asked about.
            const qint64 deleted = deleteRowsOfAbsentFixedDrives(connection, media.presentDiskIds);
            outcome.deleted += deleted;
            ui.addLine(recordsDeleted(deleted));
        }
    }
    if (options.unreachableComputers) {
        const VolumeRowCounts counts = countRowsOfUnreachableComputers(connection, media.reachableComputers);
        const qint64 n = total(counts);
        ui.addLine(QStringLiteral("Files seated on a network where the computer referenced is not accessible:"));
        ui.addLine(recordsFound(n));
        if (n > 0
            && ui.confirmRemoval(
                ArchiveCheckUi::Removal::UnreachableComputers,
                removalQuestion(QStringLiteral(
                                    "The computer(s) hosting these files might just be temporary unavailable. Are you "
                                    "sure you want to remove them from the archive? Delete %1 in the database?")
                                    .arg(records(n)),
                                firstPathsWhere(connection, computersCondition(media.reachableComputers)), n),
                counts)) {
            outcome.changed = true;
            const qint64 deleted = deleteRowsOfUnreachableComputers(connection, media.reachableComputers);
            outcome.deleted += deleted;
            ui.addLine(recordsDeleted(deleted));
        }
    }
    if (options.individualFiles) {
        // Runs after the volume passes, so rows they deleted are no longer tested.
        const MissingFilesResult found = findMissingFiles(connection, media, ui);
        // A partial walk leads to no deletion, but deletions of the earlier passes stand and are
        // still in the outcome.
        if (found.cancelled) {
            outcome.cancelled = true;
        } else {
            ui.addLine(QStringLiteral("References to files no longer existing:"));
            ui.addLine(recordsFound(found.missing.size()));
            qint64 unavailable = 0;
            for (const VolumeRowCount &c : found.unavailable)
                unavailable += c.rows;
            if (unavailable > 0) {
                ui.addLine(QStringLiteral("Files on media that are not present (unavailable, not checked): %1")
                               .arg(unavailable));
                ui.addLine(volumeCountLines(found.unavailable));
            }
            if (!found.unchecked.isEmpty())
                ui.addLine(uncheckedFileLines(found.unchecked));
            if (!found.missing.isEmpty()) {
                VolumeRowCounts counts;
                QHash<QString, qsizetype> index;
                QList<qint32> ids;
                QStringList paths;
                // One loop prepares the counts per volume for the question, the ids for the
                // deletion and the first kNamedFiles paths as examples.
                for (const MissingFile &m : found.missing) {
                    addCount(counts, index, m.diskId, m.label);
                    ids << m.id;
                    if (paths.size() < kNamedFiles)
                        paths << m.path;
                }
                const qint64 n = found.missing.size();
                if (ui.confirmRemoval(ArchiveCheckUi::Removal::MissingFiles,
                                      removalQuestion(QStringLiteral("Delete %1 in the database?").arg(records(n)),
                                                      paths, n),
                                      counts)) {
                    outcome.changed = true;
                    // Deleted by id, since only the walk knows which files are missing and no SQL
                    // condition could select them again.
                    const qint64 deleted = deleteRowsById(connection, ids);
                    outcome.deleted += deleted;
                    ui.addLine(recordsDeleted(deleted));
                }
            }
        }
    }
    // Not tied to a deletion in this run, so members left behind earlier are removed as well. They
    // are counted apart and do not set `changed`.
    outcome.membershipsRemoved = removeOrphanMemberships(connection);
    if (outcome.membershipsRemoved > 0)
        ui.addLine(QStringLiteral("Removed invalid collection references: %1").arg(outcome.membershipsRemoved));
    return outcome;
}

} // namespace kolvane
