#pragma once

#include "lists/listrow.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;

namespace kolvane::gui {

// A select with its bound parameters.
struct Statement {
    QString sql;
    QVariantList params;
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
    virtual QList<qint32> selectIds(const Statement &statement) = 0;
    // The rows with these ids, in the order given; ids without a row are left out.
    virtual QList<ListRow> readRows(const QList<qint32> &ids) = 0;
    // The first column of every row of a select, as text (NULL as the empty text).
    virtual QStringList selectTexts(const Statement &statement) = 0;
    // One archive column of every row of a select, with the row ids.
    virtual IdValues columnOf(const Statement &statement, const QString &column) = 0;
    // One archive column of the rows with these ids (in no particular order).
    virtual IdValues columnOfIds(const QList<qint32> &ids, const QString &column) = 0;
};

// RowSource over an open SQLite connection to the archive (not owned).
class SqliteRowSource : public RowSource
{
public:
    explicit SqliteRowSource(sqlite3 *db) : m_db(db) {}
    QList<qint32> selectIds(const Statement &statement) override;
    QList<ListRow> readRows(const QList<qint32> &ids) override;
    QStringList selectTexts(const Statement &statement) override;
    IdValues columnOf(const Statement &statement, const QString &column) override;
    IdValues columnOfIds(const QList<qint32> &ids, const QString &column) override;

private:
    sqlite3 *m_db;
};

// Ids named by one statement at most.
constexpr int kIdBatch = 50;

} // namespace kolvane::gui
