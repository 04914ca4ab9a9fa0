#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstddef>
#include <string_view>
#include <type_traits>

struct sqlite3_stmt;

namespace kolvane {

class Connection;

// A prepared statement with bound parameters and a cursor over its result rows.
//
//   Statement q(conn, "select id from maindata where dPath = ? and dDriveSerialNumber = ?");
//   q.bind(1, path);
//   q.bind(2, diskId);
//   while (q.next()) { int id = q.toInt(0); ... }
//
// Parameters are bound by 1-based index or by name (":name", "@name", "$name"). Columns are read
// by 0-based position or by name without regard to case; when a result has two columns of the
// same name (a join of two tables with an `id`), the second is named "Id_1", the third "Id_2".
//
// Dates are ISO text: a QDate as "YYYY-MM-DD", a QTime as "HH:MM:SS", a QDateTime as
// "YYYY-MM-DD HH:MM:SS". The zero date (30 December 1899, or a null QDate/QDateTime) is stored
// as NULL, and NULL reads back as a null QDateTime (see isZeroDate()).
class Statement
{
public:
    Statement(Connection &connection, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binding; each returns *this so binds can be chained. Index is 1-based.
    Statement &bind(int index, int value);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, double value);
    Statement &bind(int index, bool value) { return bind(index, value ? 1 : 0); }
    // Any other integer type (qsizetype, long, unsigned, ...) binds as a 64-bit integer.
    template <typename I>
    requires(
        std::is_integral_v<
            I> && !std::is_same_v<I, int> && !std::is_same_v<I, qint64> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
        Statement &bind(int index, I value)
    {
        return bind(index, qint64(value));
    }
    Statement &bind(int index, const QString &value);
    // Bytes, stored as a BLOB.
    Statement &bind(int index, const QByteArray &value);
    Statement &bind(int index, const char *value) = delete; // say which encoding: QString or QLatin1String
    Statement &bind(int index, const QDate &value);
    Statement &bind(int index, const QTime &value);
    Statement &bind(int index, const QDateTime &value);
    Statement &bind(int index, std::nullptr_t);
    Statement &bindDateOnly(int index, const QDateTime &value); // the date part only
    // Binds UTF-8 bytes without copying them: they must stay as they are until the statement is
    // reset and bound again or its bindings cleared.
    Statement &bindUtf8Static(int index, std::string_view text);
    template <typename T>
    Statement &bind(const QString &name, const T &value)
    {
        return bind(parameterIndex(name), value);
    }
    int parameterIndex(const QString &name) const; // throws when the statement has no such parameter
    void clearBindings();

    // Steps to the next result row; false when there are none left (the statement is done).
    bool next();
    // Runs a statement that returns no rows (or ignores them).
    void exec();
    // Makes the statement ready to run again with new binds (binds are kept).
    void reset();

    // Result columns.
    int columnCount() const;
    QString columnName(int column) const;
    // Position of a column by name, ignoring case; -1 when there is none.
    int columnIndex(const QString &name) const;
    // The declared width of a result column: n for a declared type such as CHAR(n) or
    // VARCHAR(n), -1 when the column is not a table column or its type declares no width.
    int columnWidth(int column) const;
    QString columnDeclaredType(int column) const;

    // Values of the current row. The name forms throw DatabaseError for an unknown column.
    bool isNull(int column) const;
    int toInt(int column) const; // clamped to the int range
    qint64 toInt64(int column) const;
    double toDouble(int column) const;
    QString toText(int column) const; // NULL reads as an empty text
    QByteArray toBytes(int column) const;
    QDateTime toDateTime(int column) const;
    bool isNull(const QString &name) const { return isNull(requireColumn(name)); }
    int toInt(const QString &name) const { return toInt(requireColumn(name)); }
    qint64 toInt64(const QString &name) const { return toInt64(requireColumn(name)); }
    double toDouble(const QString &name) const { return toDouble(requireColumn(name)); }
    QString toText(const QString &name) const { return toText(requireColumn(name)); }
    QDateTime toDateTime(const QString &name) const { return toDateTime(requireColumn(name)); }

    sqlite3_stmt *handle() const { return m_stmt; }
    QString sql() const { return m_sql; }

private:
    void check(int rc) const;
    Statement &bindUtf8(int index, const char *text, int bytes);
    void checkColumn(int column) const;
    int requireColumn(const QString &name) const;
    void buildColumnNames() const;

    Connection &m_connection;
    QString m_sql;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_hasRow = false;
    mutable bool m_namesBuilt = false;
    mutable QHash<QString, int> m_columnByName; // upper-cased name -> position
};

// The zero date-time of the archive (30 December 1899 00:00), which is stored as NULL.
QDateTime zeroDateTime();
// True for a null or invalid date-time and for the zero date-time.
bool isZeroDate(const QDateTime &value);
// Parses an ISO date or date-time text as SQLite holds it; a null QDateTime when it is not one.
QDateTime parseIsoDateTime(const QString &text);

} // namespace kolvane
