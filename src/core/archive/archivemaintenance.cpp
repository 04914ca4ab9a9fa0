#include "archive/archivemaintenance.h"

#include "archive/archiveschema.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/sortkeys.h"
#include "archive/statement.h"
#include "archive/tablerebuild.h"
#include "archive/textindex.h"
#include "archive/transaction.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

namespace kolvane {

namespace {

// The structure changes and packing work on the connection as it is: SQLite sees its own schema
// changes at once, and statements that windows keep on the connection are prepared again by
// SQLite when they next run. Reconnecting would strand those statements on the old handle.

// Gives this connection the archive to itself for the duration of `work`: leaving WAL mode
// fails with SQLITE_BUSY while any other connection has the archive open. WAL mode is restored
// afterwards whatever happens.
template <typename Work>
void withArchiveToItself(Connection &connection, Work work)
{
    Statement mode(connection, QStringLiteral("PRAGMA journal_mode=DELETE"));
    const QString result = mode.next() ? mode.toText(0) : QString();
    mode.reset();
    if (result.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(QStringLiteral("database is locked"), SQLITE_BUSY);
    auto restoreWal = [&connection] {
        try {
            connection.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        } catch (const DatabaseError &) {
            // The next connect sets WAL again.
        }
    };
    try {
        work();
    } catch (...) {
        restoreWal();
        throw;
    }
    restoreWal();
}

// The damage PRAGMA quick_check reports, one line per finding. Pages that are merely unused (left
// behind by a repair that could not compact the file) are no damage.
QStringList reportedDamage(Connection &connection)
{
    QStringList lines;
    {
        Statement q(connection, QStringLiteral("PRAGMA quick_check"));
        while (q.next())
            lines.append(q.toText(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    }
    static const QRegularExpression unused(QStringLiteral("^Page \\d+ is never used$"));
    QStringList damage;
    for (const QString &line : lines) {
        if (line != QLatin1String("ok") && !line.startsWith(QLatin1String("*** in database"))
            && !unused.match(line).hasMatch())
            damage.append(line);
    }
    return damage;
}

// Recreates every index from its definition after dropping it from the schema by hand: used when
// an index is too damaged for REINDEX to clear it. The index's old pages are left unused, and a
// VACUUM reclaims them when the archive is not shared at that moment.
void recreateIndexesFromDefinitions(Connection &connection)
{
    QStringList definitions;
    {
        Statement q(connection,
                    QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
        while (q.next())
            definitions.append(q.toText(0));
    }
    {
        connection.exec(QStringLiteral("PRAGMA writable_schema=ON"));
        try {
            // A bare transaction: the schema held in memory still names the damaged indexes, which
            // the work a Transaction does at its commit would read.
            connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
            try {
                connection.exec(QStringLiteral("DELETE FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
                connection.exec(QStringLiteral("COMMIT"));
            } catch (...) {
                connection.exec(QStringLiteral("ROLLBACK"));
                throw;
            }
        } catch (...) {
            connection.exec(QStringLiteral("PRAGMA writable_schema=OFF"));
            throw;
        }
        connection.exec(QStringLiteral("PRAGMA writable_schema=OFF"));
    }
    connection.reconnect();
    {
        Transaction t(connection);
        for (const QString &sql : definitions)
            connection.exec(sql);
        t.commit();
    }
    try {
        withArchiveToItself(connection, [&connection] { connection.exec(QStringLiteral("VACUUM")); });
    } catch (const DatabaseError &) {
        // Shared right now: the unused pages stay until the archive is next packed.
    }
}

} // namespace

void connectArchive(Connection &connection, const QString &archivePath)
{
    connection.open(archivePath, Connection::OpenMode::ReadWrite);
}

void reconnect(Connection &connection)
{
    connection.reconnect();
}

TestDepth openingTestDepth(const QString &archivePath)
{
    const QFileInfo file(archivePath);
    const QFileInfo log(archivePath + QStringLiteral("-wal"));
    if (file.size() <= kFullTestMaxBytes || (log.exists() && log.size() > 0))
        return TestDepth::Full;
    return TestDepth::Quick;
}

bool testArchive(Connection &connection, ArchiveUi &ui, TestMode mode, TestDepth depth)
{
    QString engineMessage;
    try {
        Statement q(connection, QStringLiteral("select count(*) from maindata"));
        q.next();
    } catch (const DatabaseError &e) {
        if (!e.isEngineError() || e.code() != SQLITE_CORRUPT)
            return true;
        engineMessage = e.message();
    }
    if (engineMessage.isEmpty() && depth == TestDepth::Quick)
        return true;
    if (engineMessage.isEmpty()) {
        QStringList damage;
        try {
            damage = reportedDamage(connection);
        } catch (const DatabaseError &e) {
            if (!e.isEngineError() || e.code() != SQLITE_CORRUPT)
                return true;
            damage.append(e.message());
        }
        if (damage.isEmpty())
            return true;
        engineMessage = damage.join(QLatin1Char('\n'));
    }
    if (mode == TestMode::ReportAndRepair) {
        ui.showError(QStringLiteral("DataModule1:ArchiveConnection:") + engineMessage
                     + QStringLiteral("\n\nThe database error reported, may occur if you have upgraded Windows or "
                                      "changed its active language. Kolvane will recreate the index files. Make "
                                      "sure no other instances of Kolvane is running."));
        deleteIndexFiles(connection);
    }
    return false;
}

void deleteIndexFiles(Connection &connection)
{
    try {
        connection.reconnect();
        connection.exec(QStringLiteral("REINDEX"));
        return;
    } catch (const DatabaseError &) {
        // Too damaged to clear in place: recreate below.
    }
    try {
        connection.reconnect();
        recreateIndexesFromDefinitions(connection);
    } catch (const DatabaseError &) {
        // Left as it is; the next test reports it.
    }
    try {
        if (!connection.isOpen())
            connection.reconnect();
    } catch (const DatabaseError &) {
    }
}

int getIndexPageSize(Connection &connection)
{
    try {
        Statement q(connection, QStringLiteral("PRAGMA page_size"));
        return q.next() ? q.toInt(0) : -1;
    } catch (const DatabaseError &) {
        return -1;
    }
}

int checkIndexPageSize(Connection &connection, ArchiveUi &ui, int storedPageSize)
{
    if (storedPageSize >= 1)
        return -1;
    const int size = getIndexPageSize(connection);
    if (size < 0)
        return -1;
    if (size >= 513)
        return size;
    if (!connection.isOpen())
        return -1;
    try {
        connection.reconnect();
        withArchiveToItself(connection, [&connection] {
            connection.exec(QStringLiteral("PRAGMA page_size=1024"));
            connection.exec(QStringLiteral("VACUUM"));
        });
    } catch (const DatabaseError &e) {
        ui.showMessage(QStringLiteral("Error opening the table exclusive:") + QString::number(e.extendedCode())
                       + QLatin1Char('\n') + e.message());
        return -1;
    }
    return 1024;
}

ColumnWidths readColumnWidths(Connection &connection, ArchiveUi &ui)
{
    BusyScope busy(ui);
    ColumnWidths widths;
    Statement q(connection, QStringLiteral("select * from maindata where id = 0"));
    for (int i = 0; i < q.columnCount(); ++i) {
        const QString name = q.columnName(i);
        if (ColumnWidths::isResizable(name)) {
            const int w = q.columnWidth(i);
            widths.setWidth(name, w < 0 ? ColumnWidths::kMaximum : w);
        }
    }
    return widths;
}

void resizeColumn(Connection &connection, ArchiveUi &ui, const QString &column, int width)
{
    if (!ColumnWidths::isResizable(column))
        throw DatabaseError(QStringLiteral("\"%1\" is not a resizable column").arg(column));
    if (width < ColumnWidths::kMinimum || width > ColumnWidths::kMaximum)
        throw DatabaseError(QStringLiteral("A width of %1 is outside %2..%3")
                                .arg(width)
                                .arg(ColumnWidths::kMinimum)
                                .arg(ColumnWidths::kMaximum));
    BusyScope busy(ui);
    SystemMessageScope message(ui, QStringLiteral("Updating database structure, resizing field \"") + column
                                       + QStringLiteral("\"..."));
    alterColumnType(connection, QStringLiteral("maindata"), column, QStringLiteral("CHAR(%1)").arg(width));
}

int countArchiveFiles(Connection &connection)
{
    Statement q(connection, QStringLiteral("select count(*) from maindata"));
    return q.next() ? q.toInt(0) : 0;
}

QString fileCountText(int count)
{
    return QStringLiteral("Files in archive: ") + QString::number(count);
}

int updateFileCount(Connection &connection, ArchiveUi &ui)
{
    const int count = countArchiveFiles(connection);
    ui.setFileCount(count);
    return count;
}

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
