#include "archive/archivemaintenance.h"

#include "archive/archiveschema.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/sortkeys.h"
#include "archive/statement.h"
#include "archive/textindex.h"
#include "archive/transaction.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

namespace kolvane {

namespace {

const QString kUpdatingStructure = QStringLiteral("Updating database structure");

// The structure changes and packing work on the connection as it is: SQLite sees its own schema
// changes at once, and statements that windows keep on the connection are prepared again by
// SQLite when they next run. Reconnecting would strand those statements on the old handle.

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Declared width of one column of maindata, read from an empty select so only the definition is
// looked at; -1 when the column declares no width, -2 when there is no such column.
int maindataColumnWidth(Connection &connection, const QString &column)
{
    Statement q(connection, QStringLiteral("select * from maindata where id = 0"));
    const int i = q.columnIndex(column);
    return i < 0 ? -2 : q.columnWidth(i);
}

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

bool widenPathColumn(Connection &connection, ArchiveUi &ui)
{
    BusyScope busy(ui);
    const int width = maindataColumnWidth(connection, QStringLiteral("dpath"));
    if (width < 0 || width >= archiveschema::kPathWidth)
        return false;
    SystemMessageScope message(ui, kUpdatingStructure);
    alterColumnType(connection, QStringLiteral("maindata"), QStringLiteral("dPath"),
                    QStringLiteral("CHAR(%1)").arg(archiveschema::kPathWidth));
    return true;
}

bool widenDiskIdColumn(Connection &connection, ArchiveUi &ui)
{
    BusyScope busy(ui);
    const int width = maindataColumnWidth(connection, QStringLiteral("dDriveSerialNumber"));
    if (width < 0 || width >= archiveschema::kMinimumDiskIdWidth)
        return false;
    SystemMessageScope message(ui, kUpdatingStructure);
    alterColumnType(connection, QStringLiteral("maindata"), QStringLiteral("dDriveSerialNumber"),
                    QStringLiteral("CHAR(%1)").arg(archiveschema::kDiskIdWidth));
    return true;
}

bool hasMaindataColumn(Connection &connection, const QString &column)
{
    Statement q(connection, QStringLiteral("select * from maindata where id = 0"));
    return q.columnIndex(column) >= 0;
}

bool addFileDateColumn(Connection &connection, ArchiveUi &ui)
{
    BusyScope busy(ui);
    if (hasMaindataColumn(connection, QStringLiteral("dFileDate")))
        return false;
    SystemMessageScope message(ui, QStringLiteral("Updating database structure, adding field \"dFileDate\"..."));
    connection.exec(QStringLiteral("alter table maindata ADD dFileDate DATE"));
    return ui.askYesNo(
        QStringLiteral("You need to reread tags to update the \"file date\" field. Do you wish to do this now?"));
}

bool addSortKeys(Connection &connection, ArchiveUi &ui)
{
    if (sortkeys::hasKeyColumns(connection))
        return false;
    // Earlier archives indexed the upper-cased texts themselves, on upper() (replaced by a
    // Unicode one) or on kolvane_upper(): those indexes give way to the key columns' indexes.
    static const QRegularExpression upperCall(QStringLiteral("(?<![A-Za-z0-9$])(kolvane_)?upper\\s*\\("),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList dropped;
    {
        Statement q(connection, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                                               "tbl_name = 'maindata' AND sql IS NOT NULL"));
        while (q.next()) {
            if (upperCall.match(q.toText(1)).hasMatch())
                dropped << q.toText(0);
        }
    }
    BusyScope busy(ui);
    SystemMessageScope message(ui, kUpdatingStructure);
    Transaction t(connection);
    for (const QString &index : dropped)
        connection.exec(QStringLiteral("DROP INDEX ") + quoteIdentifier(index));
    for (const sortkeys::KeyColumn &k : sortkeys::kKeyColumns)
        connection.exec(QStringLiteral("alter table maindata ADD %1 TEXT").arg(QLatin1String(k.key)));
    sortkeys::healStaleKeys(connection);
    for (const QString &sql : sortkeys::indexAndTriggerStatements())
        connection.exec(sql);
    t.commit();
    return true;
}

bool healSortKeys(Connection &connection)
{
    if (!sortkeys::hasKeyColumns(connection))
        return false;
    const bool lacking = sortkeys::lacksIndexOrTrigger(connection);
    if (!lacking && !sortkeys::hasStaleKeys(connection))
        return false;
    // While another program writes, the opening does not wait for it: the keys are then computed
    // at this program's next write (searches find rows with stale keys all the same).
    const int timeout = connection.busyTimeoutMs();
    connection.setBusyTimeoutMs(0);
    try {
        Transaction t(connection);
        connection.setBusyTimeoutMs(timeout);
        if (lacking) {
            for (const QString &sql : sortkeys::indexAndTriggerStatements())
                connection.exec(sql);
        }
        sortkeys::healStaleKeys(connection);
        t.commit();
    } catch (const DatabaseError &e) {
        connection.setBusyTimeoutMs(timeout);
        if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED)
            return false;
        throw;
    }
    return true;
}

bool addSearchIndexes(Connection &connection, ArchiveUi &ui)
{
    QStringList missing;
    {
        Statement q(connection, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
        for (const QString &sql : archiveschema::numericIndexStatements()) {
            q.reset();
            q.bind(1, sql.section(QLatin1Char(' '), 5, 5)); // CREATE INDEX IF NOT EXISTS <name> ON ...
            if (!q.next())
                missing << sql;
        }
    }
    const bool textIndexMissing = !textindex::exists(connection);
    if (missing.isEmpty() && !textIndexMissing) {
        // Rows another program wrote may wait in the index's queue: searches take them as
        // candidates, and the next write indexes them, so opening takes no write lock for them
        // (while another program adds, it would not get it soon). Only an index made by an
        // earlier version gets its merge settings, once.
        if (!textindex::hasMergeSettings(connection)) {
            Transaction t(connection);
            textindex::applyMergeSettings(connection);
            t.commit();
        }
        return false;
    }
    BusyScope busy(ui);
    SystemMessageScope message(ui, kUpdatingStructure);
    Transaction t(connection);
    for (const QString &sql : missing)
        connection.exec(sql);
    if (textIndexMissing) {
        // An index without its queue (an earlier layout) is built again.
        connection.exec(QStringLiteral("DROP TRIGGER IF EXISTS maindata_text_insert; DROP TRIGGER IF EXISTS "
                                       "maindata_text_delete; DROP TRIGGER IF EXISTS maindata_text_update; DROP TABLE "
                                       "IF EXISTS maindata_text"));
        for (const QString &sql : textindex::createStatements())
            connection.exec(sql);
        qint64 lastId = 0;
        qint64 rows = 0;
        {
            Statement q(connection, QStringLiteral("SELECT max(id), count(*) FROM maindata"));
            if (q.next()) {
                lastId = q.toInt64(0);
                rows = q.toInt64(1);
            }
        }
        constexpr qint64 kIdsPerStep = 20000;
        Statement fill(connection, textindex::fillStatement());
        qint64 indexed = 0;
        for (qint64 from = 0; from < lastId; from += kIdsPerStep) {
            ui.showSystemMessage(QStringLiteral("Building the search index: %1 of %2 files").arg(indexed).arg(rows));
            fill.reset();
            fill.bind(1, from).bind(2, from + kIdsPerStep);
            fill.exec();
            indexed += connection.changes();
        }
    }
    t.commit();
    return true;
}

void addFileTrackingStructure(Connection &connection)
{
    if (!hasMaindataColumn(connection, QStringLiteral("dFileModified")))
        connection.exec(QStringLiteral("alter table maindata ADD dFileModified INTEGER"));
    if (!hasMaindataColumn(connection, QStringLiteral("dFileChanged")))
        connection.exec(QStringLiteral("alter table maindata ADD dFileChanged INTEGER"));
    if (!archiveschema::hasTable(connection, QStringLiteral("tagwrites")))
        connection.exec(archiveschema::tagWritesTableStatement());
    archiveschema::addTagWriteIdentityColumn(connection);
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

void alterColumnType(Connection &connection, const QString &table, const QString &column, const QString &declaredType)
{
    struct Column {
        QString name, type, defaultValue;
        bool notNull;
        int pk;
    };
    QList<Column> columns;
    {
        Statement q(connection,
                    QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"));
        q.bind(1, table);
        while (q.next())
            columns.append(
                {q.toText(0), q.toText(1), q.isNull(3) ? QString() : q.toText(3), q.toInt(2) != 0, q.toInt(4)});
    }
    bool found = false;
    for (Column &c : columns) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0) {
            c.type = declaredType;
            found = true;
        }
    }
    if (!found)
        throw DatabaseError(QStringLiteral("Table \"%1\" has no column \"%2\"").arg(table, column));

    QString tableSql;
    QStringList indexSql;
    {
        Statement q(connection,
                    QStringLiteral("SELECT type, sql FROM sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL"));
        q.bind(1, table);
        while (q.next()) {
            if (q.toText(0) == QLatin1String("table"))
                tableSql = q.toText(1);
            else if (q.toText(0) == QLatin1String("index") || q.toText(0) == QLatin1String("trigger"))
                indexSql.append(q.toText(1)); // dropped with the table, created again after it
        }
    }
    const bool autoIncrement = tableSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    int pkColumns = 0;
    for (const Column &c : columns)
        pkColumns += c.pk > 0 ? 1 : 0;

    const QString rebuilt = QStringLiteral("kolvane_rebuild_") + table;
    QStringList definitions;
    QStringList names;
    QStringList pkNames;
    for (const Column &c : columns) {
        QString def = quoteIdentifier(c.name);
        if (!c.type.isEmpty())
            def += QLatin1Char(' ') + c.type;
        if (c.pk > 0 && pkColumns == 1) {
            def += QStringLiteral(" PRIMARY KEY");
            if (autoIncrement)
                def += QStringLiteral(" AUTOINCREMENT");
        }
        if (c.notNull)
            def += QStringLiteral(" NOT NULL");
        if (!c.defaultValue.isEmpty())
            def += QStringLiteral(" DEFAULT ") + c.defaultValue;
        definitions.append(def);
        names.append(quoteIdentifier(c.name));
        if (c.pk > 0)
            pkNames.append(quoteIdentifier(c.name));
    }
    if (pkColumns > 1)
        definitions.append(QStringLiteral("PRIMARY KEY (") + pkNames.join(QStringLiteral(", ")) + QLatin1Char(')'));

    Transaction t(connection);
    qint64 sequence = -1;
    if (autoIncrement) {
        Statement q(connection, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        q.bind(1, table);
        if (q.next())
            sequence = q.toInt64(0);
    }
    const QString columnList = names.join(QStringLiteral(", "));
    connection.exec(QStringLiteral("CREATE TABLE ") + quoteIdentifier(rebuilt) + QStringLiteral(" (")
                    + definitions.join(QStringLiteral(", ")) + QLatin1Char(')'));
    connection.exec(QStringLiteral("INSERT INTO ") + quoteIdentifier(rebuilt) + QStringLiteral(" (") + columnList
                    + QStringLiteral(") SELECT ") + columnList + QStringLiteral(" FROM ") + quoteIdentifier(table));
    connection.exec(QStringLiteral("DROP TABLE ") + quoteIdentifier(table));
    connection.exec(QStringLiteral("ALTER TABLE ") + quoteIdentifier(rebuilt) + QStringLiteral(" RENAME TO ")
                    + quoteIdentifier(table));
    for (const QString &sql : indexSql)
        connection.exec(sql);
    if (sequence >= 0) {
        Statement keep(connection, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2"));
        keep.bind(1, sequence).bind(2, table);
        keep.exec();
        if (connection.changes() == 0) {
            Statement add(connection, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
            add.bind(1, table).bind(2, sequence);
            add.exec();
        }
    }
    t.commit();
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
