#include "archive/tablerebuild.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "archive/transaction.h"

namespace kolvane {

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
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
        // SQLite's column names ignore case. Only the type is replaced; the name keeps the table's
        // own spelling.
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
        // The index SQLite makes by itself for a primary key has no SQL and is passed over; the
        // new table's PRIMARY KEY brings it back.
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
        // A single key is declared with its column, where AUTOINCREMENT can follow. SQLite refuses
        // a second PRIMARY KEY of this kind, so a key of several columns becomes one clause at the
        // end.
        if (c.pk > 0 && pkColumns == 1) {
            def += QStringLiteral(" PRIMARY KEY");
            if (autoIncrement)
                def += QStringLiteral(" AUTOINCREMENT");
        }
        if (c.notNull)
            def += QStringLiteral(" NOT NULL");
        // The default arrives as SQL text, a text value with its quotes, and is appended
        // unchanged.
        if (!c.defaultValue.isEmpty())
            def += QStringLiteral(" DEFAULT ") + c.defaultValue;
        definitions.append(def);
        names.append(quoteIdentifier(c.name));
        if (c.pk > 0)
            pkNames.append(quoteIdentifier(c.name));
    }
    if (pkColumns > 1)
        definitions.append(QStringLiteral("PRIMARY KEY (") + pkNames.join(QStringLiteral(", ")) + QLatin1Char(')'));

    // The steps up to commit() belong together: between the DROP and the RENAME no table has the
    // original name.
    Transaction t(connection);
    qint64 sequence = -1;
    if (autoIncrement) {
        // One next() leaves this query in the middle of its result. The braces end it in time,
        // since SQLite refuses to drop a table while another read is running on the connection.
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
    // These statements name the original table, so they can run only after the rename.
    for (const QString &sql : indexSql)
        connection.exec(sql);
    // Dropping the table also dropped its counter, and the copy counts only from the largest id
    // present. If ids had reached 120 and the largest row left is 100, max() restores 120 and the
    // next row gets 121.
    if (sequence >= 0) {
        Statement keep(connection, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2"));
        keep.bind(1, sequence).bind(2, table);
        keep.exec();
        // No row changed means that sqlite_sequence holds none for this table, which can happen
        // when it was empty; the counter is then added.
        if (connection.changes() == 0) {
            Statement add(connection, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
            add.bind(1, table).bind(2, sequence);
            add.exec();
        }
    }
    t.commit();
}

} // namespace kolvane
