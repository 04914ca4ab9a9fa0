/*
 * Reads and changes the physical layout of an open archive: page size, declared column widths and
 * row count. Reads are plain statements on the caller's connection, while the two changes rewrite
 * stored data, one by vacuuming the file and the other by rebuilding a table. Failures of the page
 * size check are turned into return values or a message; elsewhere a DatabaseError reaches the
 * caller.
 */
#include "archive/archivemaintenance.h"

#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/soleaccess.h"
#include "archive/statement.h"
#include "archive/tablerebuild.h"

#include <sqlite3.h>

namespace kolvane {

// The structure changes work on the connection as it is: SQLite sees its own schema changes at
// once, and statements that windows keep on the connection are prepared again by SQLite when they
// next run. Reconnecting would strand those statements on the old handle.

void reconnect(Connection &connection)
{
    connection.reconnect();
}

int archivePageSize(Connection &connection)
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
    // A stored size of 1 or more means the check was done before, so the file is not even queried.
    if (storedPageSize >= 1)
        return -1;
    const int size = archivePageSize(connection);
    if (size < 0)
        return -1;
    // SQLite page sizes are powers of two from 512 up, so only 512 falls through to the rebuild;
    // 1024 or 4096 is returned as found.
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
        // With -1 nothing gets stored, so a later call with the size still missing tries again.
        return -1;
    }
    return 1024;
}

ColumnWidths readColumnWidths(Connection &connection, ArchiveUi &ui)
{
    BusyScope busy(ui);
    ColumnWidths widths;
    // Prepared for its column declarations alone and never stepped, so it does not matter whether
    // a row with id 0 exists.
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
    // Both checks come before the rebuild starts, so a refused column or width leaves the table as
    // it was.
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
    // A width of 80 declares the column as CHAR(80); SQLite itself does not enforce that length on
    // stored text.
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

} // namespace kolvane
