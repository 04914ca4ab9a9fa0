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

bool packArchive(Connection &connection, ArchiveUi &ui)
{
    const QString exclusiveNeeded = QStringLiteral(
        "Kolvane: Exclusive rights to the database is needed. Are there more instances of Kolvane running?");
    if (!ui.askYesNo(QStringLiteral("Kolvane needs to close all windows to perform this operation. Other instances "
                                    "of Kolvane must be closed, continue?")))
        return false;
    if (!ui.closeArchiveWindows()) {
        // A window that stays open may still read the archive.
        ui.showInformation(exclusiveNeeded);
        return false;
    }
    bool packed = false;
    {
        SystemMessageScope message(ui, QStringLiteral("Packing database"));
        int failure = 0;
        QString engineMessage;
        try {
            withArchiveToItself(connection, [&connection] {
                textindex::compact(connection); // without the deletion markers of changed rows
                connection.exec(QStringLiteral("VACUUM"));
            });
            packed = true;
        } catch (const DatabaseError &e) {
            failure = e.code();
            engineMessage = e.message();
        }
        // Only a busy archive is another program's doing; a full disk or a read-only archive
        // say so.
        if (packed)
            ui.showInformation(QStringLiteral("Database packed successfully."));
        else if (failure == SQLITE_BUSY || failure == SQLITE_LOCKED)
            ui.showInformation(exclusiveNeeded);
        else if (failure == SQLITE_FULL)
            ui.showError(QStringLiteral("The database was not packed: the disk that holds it is full (packing needs "
                                        "free space as large as the archive). Nothing was changed."));
        else if (failure == SQLITE_READONLY)
            ui.showError(QStringLiteral("The database was not packed: it is read-only. Nothing was changed."));
        else
            ui.showError(QStringLiteral("The database was not packed: %1. Nothing was changed.").arg(engineMessage));
    }
    return packed;
}

void emptyArchive(Connection &connection, ArchiveUi &ui)
{
    if (!ui.askYesNo(QStringLiteral("Delete every entry in the database (Collections will also be deleted) ?")))
        return;
    if (!ui.askYesNo(QStringLiteral("Empty database, Are you sure?")))
        return;
    {
        BusyScope busy(ui);
        Transaction t(connection);
        connection.exec(QStringLiteral("delete from maindata"));
        if (textindex::exists(connection))
            textindex::forgetEverything(connection);
        connection.exec(QStringLiteral("delete from SubCollD where dDataId not in (select id from maindata)"));
        t.commit();
        markPickListsStale(connection);
        updateFileCount(connection, ui);
    }
    ui.refreshArchiveWindows();
}

} // namespace kolvane
