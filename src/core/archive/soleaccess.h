#pragma once

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"

#include <QString>

#include <sqlite3.h>

namespace kolvane {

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

} // namespace kolvane
