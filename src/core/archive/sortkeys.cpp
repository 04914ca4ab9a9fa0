/*
 * Maintains an upper-case key beside each of the artist, album and genre texts of `maindata`, so
 * that searches ignoring case can use an index. A NULL key beside a text that is not NULL is
 * stale: the trigger creates that state when a text changes, and healStaleKeys() or
 * computeKeysOfRow() ends it. The search conditions accept stale rows too, so healing may be put
 * off. healAtOpening() repairs the archive itself, whereas viewCurrentKeys() hides stale or absent
 * keys behind a temporary view without changing the table.
 */
#include "archive/sortkeys.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "archive/transaction.h"

#include <sqlite3.h>

#include <iterator>

namespace kolvane::sortkeys {

namespace {

// "(dArtistKey IS NULL AND dArtist IS NOT NULL) OR ...": each term is found through its key's
// index.
QString staleCondition()
{
    QStringList terms;
    // A NULL text with a NULL key is not stale; without the second test such rows would be found
    // again after every healing.
    for (const KeyColumn &k : kKeyColumns)
        terms << QStringLiteral("(%1 IS NULL AND %2 IS NOT NULL)").arg(QLatin1String(k.key), QLatin1String(k.text));
    return terms.join(QStringLiteral(" OR "));
}

bool isKeyColumn(const QString &name)
{
    for (const KeyColumn &k : kKeyColumns) {
        if (name.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// Returns an empty text for a column without a key. The two functions below put the result into
// their SQL unchecked, so they may be called only with a column that has one.
QString keyColumnOf(const QString &column)
{
    for (const KeyColumn &k : kKeyColumns) {
        if (column.compare(QLatin1String(k.text), Qt::CaseInsensitive) == 0)
            return QLatin1String(k.key);
    }
    return QString();
}

QString equalsCondition(const QString &column)
{
    const QString key = keyColumnOf(column);
    // The caller binds the searched text twice, once per "?". The first half can use the key's
    // index; the second computes the key of rows where it is still NULL. AND binds tighter than
    // OR, and the outer parentheses let the condition be joined to others.
    return QStringLiteral("(%1 = kolvane_upper(?) OR %1 IS NULL AND kolvane_upper(%2) = kolvane_upper(?))")
        .arg(key, column);
}

QString distinctKeysStatement(const QString &column)
{
    const QString key = keyColumnOf(column);
    // "union" drops duplicates across both halves, so a value present in current and in stale rows
    // is listed once, and the order applies to the joined result.
    return QStringLiteral("select %1 as da from maindata where %1 is not null union select kolvane_upper(%2) from "
                          "maindata where %1 is null order by da")
        .arg(key, column);
}

// bindAppendedRow() stores these keys directly. A null text gives a null key, which
// staleCondition() does not count as stale.
QString keyOf(const QString &text)
{
    // kolvane_upper() folds with the same Unicode case mapping (Connection).
    return text.isNull() ? QString() : text.toUpper();
}

QString columnDefinitions()
{
    QStringList defs;
    for (const KeyColumn &k : kKeyColumns)
        defs << QLatin1String(k.key) + QStringLiteral(" TEXT");
    return defs.join(QStringLiteral(", "));
}

QStringList indexAndTriggerStatements()
{
    QStringList statements;
    QStringList texts;
    QStringList nulls;
    for (const KeyColumn &k : kKeyColumns) {
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON maindata (%2)")
                          .arg(QLatin1String(k.index), QLatin1String(k.key));
        texts << QLatin1String(k.text);
        // Only the keys whose text changed; the others stay as they are.
        nulls << QStringLiteral("%1 = CASE WHEN new.%2 IS old.%2 THEN %1 ELSE NULL END")
                     .arg(QLatin1String(k.key), QLatin1String(k.text));
    }
    // The trigger names the text columns only, so its own update of the keys does not fire it
    // again. It sets NULL and does not compute, so it also works on connections where
    // kolvane_upper() is not registered.
    statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON maindata BEGIN UPDATE "
                                 "maindata SET %3 WHERE id = new.id; END")
                      .arg(QLatin1String(kStaleTrigger), texts.join(QStringLiteral(", ")),
                           nulls.join(QStringLiteral(", ")));
    return statements;
}

bool hasKeyColumns(Connection &connection)
{
    // The names are written out here and not taken from kKeyColumns, so a new key column has to be
    // added in both places. A table with only some of them counts as having none.
    Statement q(connection, QStringLiteral("SELECT count(*) FROM pragma_table_info('maindata') WHERE name IN "
                                           "('dArtistKey', 'dAlbumKey', 'dGenreKey')"));
    return q.next() && q.toInt(0) == int(std::size(kKeyColumns));
}

bool hasStaleKeys(Connection &connection)
{
    Statement &q =
        connection.cachedStatement(QStringLiteral("SELECT 1 FROM maindata WHERE %1 LIMIT 1").arg(staleCondition()));
    const bool stale = q.next();
    q.reset();
    return stale;
}

qint64 healStaleKeys(Connection &connection)
{
    QStringList set;
    for (const KeyColumn &k : kKeyColumns)
        set << QStringLiteral("%1 = kolvane_upper(%2)").arg(QLatin1String(k.key), QLatin1String(k.text));
    // Sets all three keys of each stale row, the current ones to the value they already have. Only
    // key columns are written, so the trigger stays quiet and cannot make the keys stale again.
    Statement &q = connection.cachedStatement(
        QStringLiteral("UPDATE maindata SET %1 WHERE %2").arg(set.join(QStringLiteral(", ")), staleCondition()));
    q.exec();
    return connection.changes();
}

void computeKeysOfRow(Connection &connection, qint64 id)
{
    // Has to run after the update of the texts, as a statement of its own: a key set in the same
    // update as its changed text would be cleared by the trigger.
    QStringList set;
    for (const KeyColumn &k : kKeyColumns)
        set << QStringLiteral("%1 = kolvane_upper(%2)").arg(QLatin1String(k.key), QLatin1String(k.text));
    Statement &q = connection.cachedStatement(
        QStringLiteral("UPDATE maindata SET %1 WHERE id = ?").arg(set.join(QStringLiteral(", "))));
    q.bind(1, id);
    q.exec();
}

bool lacksIndexOrTrigger(Connection &connection)
{
    Statement q(connection, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE tbl_name = 'maindata' AND "
                                           "name IN (?, ?, ?, ?)"));
    int i = 0;
    for (const KeyColumn &k : kKeyColumns)
        q.bind(++i, QString::fromLatin1(k.index));
    q.bind(++i, QString::fromLatin1(kStaleTrigger));
    // Three indexes and one trigger make 4; a lower count means that at least one is missing.
    return !q.next() || q.toInt(0) != int(std::size(kKeyColumns)) + 1;
}

void viewCurrentKeys(Connection &connection)
{
    const bool hasKeys = hasKeyColumns(connection);
    if (hasKeys && !hasStaleKeys(connection))
        return;
    QStringList columns;
    {
        // 'main' names the stored table explicitly, as an unqualified name could mean a temporary
        // one.
        Statement q(connection, QStringLiteral("SELECT name FROM pragma_table_info('maindata', 'main')"));
        while (q.next()) {
            const QString name = q.toText(0);
            // The stored key columns are left out because the loop below adds them again under the
            // same names; otherwise the view would have each twice.
            if (isKeyColumn(name))
                continue;
            columns << QLatin1Char('"') + name + QLatin1Char('"');
        }
    }
    for (const KeyColumn &k : kKeyColumns) {
        const QString computed = QStringLiteral("kolvane_upper(%1)").arg(QLatin1String(k.text));
        // A stored key is used where there is one and computed only for NULL; without key columns
        // every key is computed.
        columns << (hasKeys ? QStringLiteral("coalesce(%1, %2)").arg(QLatin1String(k.key), computed) : computed)
                       + QStringLiteral(" AS ") + QLatin1String(k.key);
    }
    // SQLite looks up unqualified names among temporary objects first, so later queries for
    // `maindata` on this connection read the view. It accepts no inserts or updates, so this suits
    // connections that only read.
    connection.exec(QStringLiteral("CREATE TEMP VIEW maindata AS SELECT %1 FROM main.maindata")
                        .arg(columns.join(QStringLiteral(", "))));
}

bool healAtOpening(Connection &connection)
{
    if (!hasKeyColumns(connection))
        return false;
    const bool lacking = lacksIndexOrTrigger(connection);
    if (!lacking && !hasStaleKeys(connection))
        return false;
    // While another program writes, the opening does not wait for it: the keys are then computed
    // at this program's next write (searches find rows with stale keys all the same).
    const int timeout = connection.busyTimeoutMs();
    connection.setBusyTimeoutMs(0);
    try {
        Transaction t(connection);
        // Only starting the transaction goes without waiting; the statements inside it have the
        // usual timeout again. The handler below restores it too, for the case that the start
        // itself fails.
        connection.setBusyTimeoutMs(timeout);
        if (lacking) {
            // The indexes come before the healing, since its condition finds the stale rows
            // through them.
            for (const QString &sql : indexAndTriggerStatements())
                connection.exec(sql);
        }
        healStaleKeys(connection);
        t.commit();
    } catch (const DatabaseError &e) {
        connection.setBusyTimeoutMs(timeout);
        // code() keeps the low byte only, so extended codes are caught as well:
        // SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xff = 5, which is SQLITE_BUSY. Other errors go
        // on to the caller.
        if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED)
            return false;
        throw;
    }
    return true;
}

} // namespace kolvane::sortkeys
