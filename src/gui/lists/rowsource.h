#pragma once

#include "lists/listrow.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kolvane {
class Connection;
}

namespace kolvane::gui {

// A select with its bound parameters.
struct ListQuery {
    QString sql;
    QVariantList params = {};
    // The same select without its ORDER BY, when the caller has it: a list then reads one column
    // of all its rows, or re-orders them through an index, without sorting them first.
    QString unorderedSql = {};
};

// Ids of rows with one value each, in the order the archive returned them.
struct IdValues {
    QList<qint32> ids;
    QList<QVariant> values;
};

// How the result lists read the archive. The lists never hold more than the ids of their rows:
// the records are read when the view needs them.
class RowSource
{
public:
    virtual ~RowSource() = default;
    // The ids of the rows a select returns, in its order (the select must return the column id).
    virtual QList<qint32> selectIds(const ListQuery &statement) = 0;
    // The rows with these ids, in the order given; ids without a row are left out.
    virtual QList<ListRow> readRows(const QList<qint32> &ids) = 0;
    // The first column of every row of a select, as text (NULL as the empty text).
    virtual QStringList selectTexts(const ListQuery &statement) = 0;
    // One archive column of every row of a select, with the row ids.
    virtual IdValues columnOf(const ListQuery &statement, const QString &column) = 0;
    // One archive column of the rows with these ids (in no particular order).
    virtual IdValues columnOfIds(const QList<qint32> &ids, const QString &column) = 0;
};

// RowSource over the archive's connection (not owned).
class ArchiveRowSource : public RowSource
{
public:
    explicit ArchiveRowSource(Connection &connection) : m_connection(connection) {}
    QList<qint32> selectIds(const ListQuery &statement) override;
    QList<ListRow> readRows(const QList<qint32> &ids) override;
    QStringList selectTexts(const ListQuery &statement) override;
    IdValues columnOf(const ListQuery &statement, const QString &column) override;
    IdValues columnOfIds(const QList<qint32> &ids, const QString &column) override;

private:
    Connection &m_connection;
};

// Ids named by one statement at most.
constexpr int kIdBatch = 50;

} // namespace kolvane::gui
