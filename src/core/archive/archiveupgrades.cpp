#include "archive/archiveupgrades.h"

#include "archive/archiveschema.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/sortkeys.h"
#include "archive/statement.h"
#include "archive/tablerebuild.h"
#include "archive/textindex.h"
#include "archive/transaction.h"

#include <QRegularExpression>

#include <array>

namespace kolvane::archiveupgrades {

namespace {

const QString kUpdatingStructure = QStringLiteral("Updating database structure");

// Declared width of one column of maindata, read from an empty select so only the definition is
// looked at; -1 when the column declares no width, -2 when there is no such column.
int maindataColumnWidth(Connection &connection, const QString &column)
{
    Statement q(connection, QStringLiteral("select * from maindata where id = 0"));
    const int i = q.columnIndex(column);
    return i < 0 ? -2 : q.columnWidth(i);
}

// The steps work on the connection as it is: SQLite sees its own schema changes at once, and
// statements that windows keep on the connection are prepared again by SQLite when they next run.
const std::array<Step, 7> kSteps{{
    {1, "widen dPath",
     [](Connection &c, ArchiveUi &ui, UpgradeResult &r) { r.pathColumnWidened = widenPathColumn(c, ui); }},
    {2, "widen dDriveSerialNumber",
     [](Connection &c, ArchiveUi &ui, UpgradeResult &r) { r.diskIdColumnWidened = widenDiskIdColumn(c, ui); }},
    {3, "add dFileDate",
     [](Connection &c, ArchiveUi &ui, UpgradeResult &r) {
         r.fileDateColumnAdded = !hasMaindataColumn(c, QStringLiteral("dFileDate"));
         r.rereadRequested = addFileDateColumn(c, ui);
     }},
    {4, "add the file times and the table of tag writes",
     [](Connection &c, ArchiveUi &, UpgradeResult &) { addFileTrackingStructure(c); }},
    {5, "add the sort keys", [](Connection &c, ArchiveUi &ui, UpgradeResult &) { addSortKeys(c, ui); }},
    {6, "add the search indexes", [](Connection &c, ArchiveUi &ui, UpgradeResult &) { addSearchIndexes(c, ui); }},
    {7, "add the journal of file operations",
     [](Connection &c, ArchiveUi &, UpgradeResult &) { archiveschema::createFileOperationJournal(c); }},
}};

} // namespace

std::span<const Step> steps()
{
    return kSteps;
}

int lastStep()
{
    return kSteps.back().number;
}

int recordedStep(Connection &connection)
{
    Statement q(connection, QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.toInt(0) : 0;
}

UpgradeResult upgrade(Connection &connection, ArchiveUi &ui, int through)
{
    UpgradeResult result;
    const int recorded = recordedStep(connection);
    int done = recorded;
    // Recorded once at the end (or when a step fails, up to the step before it): a step cut short
    // runs again and finds what it had done.
    const auto record = [&connection, &done, recorded] {
        if (done != recorded)
            connection.exec(QStringLiteral("PRAGMA user_version = %1").arg(done));
    };
    for (const Step &step : kSteps) {
        if (step.number <= recorded || step.number > through)
            continue;
        try {
            step.run(connection, ui, result);
        } catch (...) {
            try {
                record();
            } catch (...) {
                // The steps run again at the next opening.
            }
            throw;
        }
        done = step.number;
    }
    record();
    return result;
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

} // namespace kolvane::archiveupgrades
