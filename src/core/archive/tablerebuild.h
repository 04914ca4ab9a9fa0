#pragma once

#include <QString>

namespace kolvane {

class Connection;

// A name between double quotes for a statement, its quotes doubled.
QString quoteIdentifier(const QString &name);

// Changes the declared type of one column of a table by rebuilding it in one transaction (create,
// copy, drop, rename, then the table's indexes and triggers again); rows, ids and the AUTOINCREMENT
// counter are kept. Throws DatabaseError when `column` does not exist; nothing is changed then.
void alterColumnType(Connection &connection, const QString &table, const QString &column, const QString &declaredType);

} // namespace kolvane
