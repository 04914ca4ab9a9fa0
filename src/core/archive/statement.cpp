/*
 * Wraps one SQLite prepared statement: the constructor compiles the SQL, the bind() overloads turn
 * Qt values into SQLite ones, next() steps through the result and the to...() readers convert the
 * columns of the current row. SQLite's error codes go to the connection through check(), while
 * next() builds its own DatabaseError. Parameters can be bound only before the first step or after
 * reset(), since SQLite refuses a bind on a statement that has been stepped. A statement keeps a
 * reference to its connection and so must not outlive it.
 */
#include "archive/statement.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringEncoder>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace kolvane {

QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

bool isZeroDate(const QDateTime &value)
{
    // Compared field by field: comparing date-times converts both through the time zone.
    return !value.isValid() || (value.date() == QDate(1899, 12, 30) && value.time() == QTime(0, 0));
}

namespace {

// ISO texts made by hand: these run for every row added, and Qt's format strings are slow.
constexpr int kPartSize = 32; // room for any year QDate holds

// Four digits for the year keep the text in ISO form, so that SQLite sorts it as the date sorts.
// snprintf returns the length it wanted to write, or a negative number on failure; the clamp turns
// that into the characters really in `out`.
int formatDate(char *out, const QDate &d)
{
    const int n = std::snprintf(out, kPartSize, "%04d-%02d-%02d", int(d.year()), d.month(), d.day());
    return std::clamp(n, 0, kPartSize - 1);
}

// Fractions of a second are not written, so a stored time is cut to whole seconds.
int formatTime(char *out, const QTime &t)
{
    const int n = std::snprintf(out, kPartSize, "%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    return std::clamp(n, 0, kPartSize - 1);
}

} // namespace

QDateTime parseIsoDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Ten characters can only be YYYY-MM-DD here; such a text is read as midnight of that day.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    // A blank between date and time, as in "2024-05-01 13:45:10", becomes the "T" of the ISO form
    // before Qt parses it.
    QString iso = t;
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(iso, Qt::ISODate);
    return dt;
}

Statement::Statement(Connection &connection, const QString &sql) : m_connection(connection), m_sql(sql)
{
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection.handle(), text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        connection.throwError(rc);
    }
    // SQLite reports success without a statement when the text is empty or holds only a comment;
    // stopping here keeps a null m_stmt out of the other methods.
    if (!m_stmt)
        throw DatabaseError(QStringLiteral("Empty statement: %1").arg(sql));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        m_connection.throwError(rc);
}

Statement &Statement::bind(int index, int value)
{
    check(sqlite3_bind_int(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    // Encoded straight into a buffer the engine takes over (and frees, even when binding fails):
    // one allocation and one copy per value instead of two.
    const qsizetype most = value.size() * 3 + 1; // at most three bytes per UTF-16 unit
    // The buffer has to come from SQLite's allocator because sqlite3_free releases it. The extra
    // byte in `most` matters for an empty text: a request for zero bytes returns null, which would
    // look like a lack of memory. A null QString therefore binds as an empty text and not as NULL.
    char *buffer = static_cast<char *>(sqlite3_malloc64(sqlite3_uint64(most)));
    if (!buffer)
        check(SQLITE_NOMEM);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const char *end = encoder.appendToBuffer(buffer, value);
    check(sqlite3_bind_text64(m_stmt, index, buffer, sqlite3_uint64(end - buffer), sqlite3_free, SQLITE_UTF8));
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &value)
{
    check(sqlite3_bind_blob64(m_stmt, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bindUtf8Static(int index, std::string_view text)
{
    check(sqlite3_bind_text64(m_stmt, index, text.data(), sqlite3_uint64(text.size()), SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

Statement &Statement::bindUtf8(int index, const char *text, int bytes)
{
    // SQLITE_TRANSIENT makes SQLite take a copy, which the date and time overloads need: their
    // text lies in a local array that is gone when they return.
    check(sqlite3_bind_text(m_stmt, index, text, bytes, SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, const QDate &value)
{
    if (!value.isValid() || value == QDate(1899, 12, 30))
        return bind(index, nullptr);
    char text[kPartSize];
    return bindUtf8(index, text, formatDate(text, value));
}

Statement &Statement::bind(int index, const QTime &value)
{
    // Unlike the zero date, midnight is a value of its own and is stored as "00:00:00"; only an
    // invalid time becomes NULL.
    if (!value.isValid())
        return bind(index, nullptr);
    char text[kPartSize];
    return bindUtf8(index, text, formatTime(text, value));
}

Statement &Statement::bind(int index, const QDateTime &value)
{
    if (isZeroDate(value))
        return bind(index, nullptr);
    char text[2 * kPartSize];
    // The blank overwrites the date's closing NUL and the time follows it: for "2024-05-01", n is
    // 10, the time starts at 11 and the whole text has 19 characters. Each part has at most 31
    // characters, so both fit in the array.
    int n = formatDate(text, value.date());
    text[n++] = ' ';
    n += formatTime(text + n, value.time());
    return bindUtf8(index, text, n);
}

Statement &Statement::bindDateOnly(int index, const QDateTime &value)
{
    // 30 December 1899 08:00 passes this test but still ends as NULL, because bind(QDate) tests
    // the date again.
    if (isZeroDate(value))
        return bind(index, nullptr);
    return bind(index, value.date());
}

Statement &Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

int Statement::parameterIndex(const QString &name) const
{
    const QByteArray n = name.toUtf8();
    int index = sqlite3_bind_parameter_index(m_stmt, n.constData());
    // SQLite counts the prefix as part of a parameter's name, so a bare "id" is tried as ":id",
    // "@id" and "$id", and the first match wins. Index 0 means that there is no such parameter.
    if (index == 0 && !name.isEmpty() && name.at(0).isLetter()) {
        for (const char *prefix : {":", "@", "$"}) {
            index = sqlite3_bind_parameter_index(m_stmt, QByteArray(QByteArray(prefix) + n).constData());
            if (index)
                break;
        }
    }
    if (index == 0)
        throw DatabaseError(QStringLiteral("The statement has no parameter \"%1\"").arg(name));
    return index;
}

void Statement::clearBindings()
{
    // Every parameter becomes NULL again, which reset() alone does not do.
    sqlite3_clear_bindings(m_stmt);
}

// After a false result the statement is finished but not reset, and SQLite starts it again from
// the beginning at the next step: one more call after an INSERT would insert again.
bool Statement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return true;
    }
    m_hasRow = false;
    if (rc == SQLITE_DONE)
        return false;
    // The code and message belong to the connection and a later call on it may replace them, so
    // both are copied before the reset.
    const int ext = sqlite3_extended_errcode(m_connection.handle());
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_connection.handle()));
    sqlite3_reset(m_stmt);
    throw DatabaseError(msg, ext ? ext : rc);
}

void Statement::exec()
{
    while (next()) {
    }
}

void Statement::reset()
{
    m_hasRow = false;
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    checkColumn(column);
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

void Statement::buildColumnNames() const
{
    if (m_namesBuilt)
        return;
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        const QString base = QString::fromUtf8(sqlite3_column_name(m_stmt, i)).toUpper();
        QString key = base;
        // The suffix rises until the name is free, so a column really named "id_1" keeps its name:
        // id, id_1, id become ID, ID_1, ID_2.
        for (int suffix = 1; m_columnByName.contains(key); ++suffix)
            key = base + QLatin1Char('_') + QString::number(suffix);
        m_columnByName.insert(key, i);
    }
    m_namesBuilt = true;
}

int Statement::columnIndex(const QString &name) const
{
    buildColumnNames();
    return m_columnByName.value(name.toUpper(), -1);
}

int Statement::requireColumn(const QString &name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DatabaseError(QStringLiteral("Column \"%1\" not found").arg(name));
    return i;
}

void Statement::checkColumn(int column) const
{
    // SQLite leaves the result of a column outside the range undefined. Only the position is
    // tested here; values may be read only after next() has returned true.
    if (column < 0 || column >= columnCount())
        throw DatabaseError(QStringLiteral("Column %1 is out of range").arg(column));
}

QString Statement::columnDeclaredType(int column) const
{
    checkColumn(column);
    const char *t = sqlite3_column_decltype(m_stmt, column);
    return t ? QString::fromUtf8(t) : QString();
}

int Statement::columnWidth(int column) const
{
    // Only a single number in brackets counts: VARCHAR(40) gives 40, while DECIMAL(10,2) gives -1.
    // A number too large for an int gives -1 as well.
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    const QRegularExpressionMatch m = width.match(columnDeclaredType(column));
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    const int w = m.captured(1).toInt(&ok);
    return ok ? w : -1;
}

bool Statement::isNull(int column) const
{
    checkColumn(column);
    // Ask this before reading the value as another type: after a conversion, SQLite no longer
    // defines the type it reports.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int Statement::toInt(int column) const
{
    // Read in 64 bits first, so that 5000000000 comes out as 2147483647 and not as its lower 32
    // bits.
    const qint64 v = toInt64(column);
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(v);
}

qint64 Statement::toInt64(int column) const
{
    checkColumn(column);
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::toDouble(int column) const
{
    checkColumn(column);
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::toText(int column) const
{
    checkColumn(column);
    // The text is fetched before its length, because fetching it may convert the value and the
    // length has to be that of the UTF-8 result. Passing the length also keeps text that follows a
    // NUL character.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

QByteArray Statement::toBytes(int column) const
{
    checkColumn(column);
    const void *bytes = sqlite3_column_blob(m_stmt, column);
    // SQLite returns a null pointer both for NULL and for a BLOB of no bytes, so the two read
    // alike; isNull() tells them apart.
    if (!bytes)
        return QByteArray();
    return QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(m_stmt, column));
}

QDateTime Statement::toDateTime(int column) const
{
    if (isNull(column))
        return QDateTime();
    return parseIsoDateTime(toText(column));
}

} // namespace kolvane
