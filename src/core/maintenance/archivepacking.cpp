/*
 * Packs the archive file and empties the archive, each as a command built from steps that can also
 * be called alone. packArchive asks, has the windows closed, packs and reports; packArchiveFile
 * turns a database error into a PackOutcome, which is all that reporting needs. emptyArchive asks
 * twice, deletes in one transaction, then updates the file count and the windows.
 */
#include "maintenance/archivepacking.h"

#include "archive/archivemaintenance.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/soleaccess.h"
#include "archive/textindex.h"
#include "archive/transaction.h"

#include <QString>

#include <sqlite3.h>

namespace kolvane {

QString packQuestionText()
{
    return QStringLiteral("Kolvane needs to close all windows to perform this operation. Other instances of Kolvane "
                          "must be closed, continue?");
}

QString exclusiveRightsText()
{
    return QStringLiteral(
        "Kolvane: Exclusive rights to the database is needed. Are there more instances of Kolvane running?");
}

PackOutcome packArchiveFile(Connection &connection)
{
    PackOutcome outcome;
    try {
        // The text index is compacted first, so that VACUUM can give back the space this frees in
        // the same run. VACUUM cannot run inside a transaction.
        withArchiveToItself(connection, [&connection] {
            textindex::compact(connection); // without the deletion markers of changed rows
            connection.exec(QStringLiteral("VACUUM"));
        });
        // Reached only if neither step threw; exceptions other than DatabaseError pass on to the
        // caller.
        outcome.packed = true;
    } catch (const DatabaseError &e) {
        outcome.failure = e.code();
        outcome.engineMessage = e.message();
    }
    return outcome;
}

void reportPackOutcome(const PackOutcome &outcome, ArchiveUi &ui)
{
    // Only a busy archive is another program's doing; a full disk or a read-only archive say so.
    if (outcome.packed)
        ui.showInformation(QStringLiteral("Database packed successfully."));
    else if (outcome.failure == SQLITE_INTERRUPT)
        return; // cancelled: the archive is as it was
    else if (outcome.failure == SQLITE_BUSY || outcome.failure == SQLITE_LOCKED)
        ui.showInformation(exclusiveRightsText());
    else if (outcome.failure == SQLITE_FULL)
        ui.showError(QStringLiteral("The database was not packed: the disk that holds it is full (packing needs "
                                    "free space as large as the archive). Nothing was changed."));
    else if (outcome.failure == SQLITE_READONLY)
        ui.showError(QStringLiteral("The database was not packed: it is read-only. Nothing was changed."));
    else
        ui.showError(
            QStringLiteral("The database was not packed: %1. Nothing was changed.").arg(outcome.engineMessage));
}

bool packArchive(Connection &connection, ArchiveUi &ui)
{
    if (!ui.askYesNo(packQuestionText()))
        return false;
    if (!ui.closeArchiveWindows()) {
        // A window that stays open may still read the archive.
        ui.showInformation(exclusiveRightsText());
        return false;
    }
    // Lives until the function returns, so it also covers the report.
    SystemMessageScope message(ui, QStringLiteral("Packing database"));
    const PackOutcome outcome = packArchiveFile(connection);
    reportPackOutcome(outcome, ui);
    return outcome.packed;
}

// The second question appears only after a "Yes" to the first.
bool confirmEmptying(ArchiveUi &ui)
{
    return ui.askYesNo(QStringLiteral("Delete every entry in the database (Collections will also be deleted) ?"))
           && ui.askYesNo(QStringLiteral("Empty database, Are you sure?"));
}

void emptyArchiveRows(Connection &connection)
{
    Transaction t(connection);
    connection.exec(QStringLiteral("delete from maindata"));
    if (textindex::exists(connection))
        textindex::forgetEverything(connection);
    // Must follow the deletion above: the subquery is then empty, so NOT IN holds for every
    // member. Run earlier, it would keep the members of rows still present.
    connection.exec(QStringLiteral("delete from SubCollD where dDataId not in (select id from maindata)"));
    t.commit();
    // After the commit, so a failed deletion does not mark them.
    markPickListsStale(connection);
}

void emptyArchive(Connection &connection, ArchiveUi &ui)
{
    if (!confirmEmptying(ui))
        return;
    {
        // The scope ends before the windows are refreshed.
        BusyScope busy(ui);
        emptyArchiveRows(connection);
        updateFileCount(connection, ui);
    }
    ui.refreshArchiveWindows();
}

} // namespace kolvane
