/*
 * Runs the selects behind the result lists and turns their rows into ids, texts, column values or
 * whole records. Reads from a ListQuery put its SQL into a Statement, bind its parameters in order
 * and step through the result. Reads by id build their own SQL against maindata and name at most
 * kIdBatch ids per statement, except that columnOfIds may scan a whole id range instead. Nothing
 * is kept between calls; the shared state is the connection.
 */
#include "lists/rowsource.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace kolvane::gui {

namespace {

// Parameters go by position: params[0] fills place 1, since bind counts from 1. Integers and
// booleans are widened to 64 bits, and types without a case of their own are bound as text.
void bindAll(Statement &q, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            q.bind(i + 1, qint64(v.toLongLong()));
            break;
        case QMetaType::Double:
            q.bind(i + 1, v.toDouble());
            break;
        default:
            if (v.isNull())
                q.bind(i + 1, nullptr);
            else
                q.bind(i + 1, v.toString());
        }
    }
}

// NULL becomes an invalid QVariant and anything else its text, numbers included, so a caller that
// needs numeric order has to convert.
QVariant valueAt(const Statement &q, int column)
{
    if (q.isNull(column))
        return {};
    return QVariant(q.toText(column));
}

// For 3 this gives "?,?,?", ready to stand between the brackets of an "in" list.
QString placeholders(qsizetype n)
{
    QString s;
    s.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// Only plain column names reach a statement text.
QString checkedColumn(const QString &column)
{
    // A column name can't be a bound parameter and has to be pasted into the SQL, so an empty name
    // or one with a character other than an ASCII letter, digit or underscore throws.
    bool ok = !column.isEmpty();
    for (QChar ch : column)
        ok = ok && ch.unicode() < 128 && (ch.isLetterOrNumber() || ch == QLatin1Char('_'));
    if (!ok)
        throw DatabaseError(QStringLiteral("Not a column name: ") + column);
    return column;
}

// From this many ids on, columnOfIds may read the rows of their id range in one statement.
constexpr qsizetype kRangeScanIds = 1000;

} // namespace

QList<qint32> ArchiveRowSource::selectIds(const ListQuery &query)
{
    // Reading only the id through a wrapping select keeps the engine's sorter small.
    Statement q(m_connection, QStringLiteral("select id from (%1)").arg(query.sql));
    // The wrapping select adds no placeholder of its own, so the query's parameters keep their
    // numbers.
    bindAll(q, query.params);
    QList<qint32> ids;
    while (q.next())
        ids.append(q.toInt(0));
    return ids;
}

QList<ListRow> ArchiveRowSource::readRows(const QList<qint32> &ids)
{
    QList<ListRow> rows;
    rows.reserve(ids.size());
    // 120 ids make three statements, of 50, 50 and 20.
    for (qsizetype start = 0; start < ids.size(); start += kIdBatch) {
        const QList<qint32> batch = ids.mid(start, kIdBatch);
        Statement q(m_connection,
                    QStringLiteral("select * from maindata where id in (%1)").arg(placeholders(batch.size())));
        for (int i = 0; i < batch.size(); ++i)
            q.bind(i + 1, batch[i]);
        QHash<qint32, ListRow> found;
        while (q.next()) {
            ListRow r;
            readRowComplete(r, q);
            found.insert(r.id, std::move(r));
        }
        // An "in" list returns rows in no promised order and a repeated id only once. Walking the
        // batch restores the caller's order and copies the record for each repeat: 7, 3, 7 with no
        // row 3 gives row 7 twice.
        for (qint32 id : batch) {
            auto it = found.find(id);
            if (it != found.end())
                rows.append(*it);
        }
    }
    return rows;
}

QStringList ArchiveRowSource::selectTexts(const ListQuery &query)
{
    Statement q(m_connection, query.sql);
    bindAll(q, query.params);
    QStringList texts;
    while (q.next())
        texts.append(q.toText(0));
    return texts;
}

IdValues ArchiveRowSource::columnOf(const ListQuery &query, const QString &column)
{
    // Both texts go in with one arg call, which replaces in a single pass, so a "%1" inside the
    // query's own SQL stays untouched.
    Statement q(m_connection, QStringLiteral("select id, %1 from (%2)").arg(checkedColumn(column), query.sql));
    bindAll(q, query.params);
    IdValues out;
    while (q.next()) {
        out.ids.append(q.toInt(0));
        out.values.append(valueAt(q, 1));
    }
    return out;
}

IdValues ArchiveRowSource::columnOfIds(const QList<qint32> &ids, const QString &column)
{
    IdValues out;
    const QString col = checkedColumn(column);
    if (ids.size() >= kRangeScanIds) {
        const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
        const qint32 first = *low;
        const qint64 span = qint64(*high) - qint64(first) + 1;
        // The scan may read at most four ids for each one asked for: 1000 ids from 500 to 4499
        // span 4000 and qualify, while a span of 4001 goes to the batches. The span is computed in
        // 64 bits because the distance between two 32-bit ids can overflow.
        if (first >= 0 && span <= 4 * qint64(ids.size())) {
            // Many rows close together (a large search result): one pass over their id range
            // is much quicker than a statement for every 50 of them.
            std::vector<bool> wanted(size_t(span), false);
            // One flag per id of the range, at offset id - first. A repeated id sets the same
            // flag, so this path returns its row once.
            for (qint32 id : ids)
                wanted[size_t(id - first)] = true;
            Statement q(m_connection, QStringLiteral("select id, %1 from maindata where id between ? and ?").arg(col));
            q.bind(1, first);
            q.bind(2, *high);
            out.ids.reserve(ids.size());
            out.values.reserve(ids.size());
            while (q.next()) {
                const qint32 id = q.toInt(0);
                // The range also covers rows nobody asked for; they are dropped here.
                if (!wanted[size_t(id - first)])
                    continue;
                out.ids.append(id);
                out.values.append(valueAt(q, 1));
            }
            return out;
        }
    }
    for (qsizetype start = 0; start < ids.size(); start += kIdBatch) {
        const QList<qint32> batch = ids.mid(start, kIdBatch);
        Statement q(m_connection, QStringLiteral("select id, %1 from maindata where id in (%2)")
                                      .arg(col, placeholders(batch.size())));
        for (int i = 0; i < batch.size(); ++i)
            q.bind(i + 1, batch[i]);
        while (q.next()) {
            out.ids.append(q.toInt(0));
            out.values.append(valueAt(q, 1));
        }
    }
    return out;
}

} // namespace kolvane::gui
