#include "archive/archiverepair.h"

#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/soleaccess.h"
#include "archive/statement.h"
#include "archive/transaction.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace kolvane {

namespace {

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

TestDepth openingTestDepth(const QString &archivePath, OpeningTest test)
{
    const QFileInfo log(archivePath + QStringLiteral("-wal"));
    if (log.exists() && log.size() > 0)
        return TestDepth::Full;
    if (test == OpeningTest::WholeWhenSmall && QFileInfo(archivePath).size() <= kFullTestMaxBytes)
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
        ui.showError(QStringLiteral("The archive's database reported: ") + engineMessage
                     + QStringLiteral("\n\nThe archive's index files are damaged (a crash or a full disk can do "
                                      "that). Kolvane will recreate the index files. Make sure no other instance "
                                      "of Kolvane is running."));
        rebuildIndexes(connection);
    }
    return false;
}

void rebuildIndexes(Connection &connection)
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

} // namespace kolvane
