/*
 * Stores collections in two tables: SubColl has a row for each collection, SubCollD a row for each
 * membership, which points to a maindata row through dDataId. Adding or removing members leaves
 * the totals in SubColl as they were, so a caller refreshes them by passing the result of
 * computeCollectionTotals to storeCollectionTotals. Changes that take several statements run in
 * one Transaction, so an exception before commit() undoes them together.
 */
#include "collectionstore.h"

#include "archive/connection.h"
#include "archive/sqltext.h"
#include "archive/statement.h"
#include "archive/transaction.h"

#include <QLocale>
#include <QSet>

#include <stdexcept>

namespace kolvane {

namespace {

// Ids named by one statement.
constexpr qsizetype kIdBatch = 500;

CollectionInfo readInfo(const Statement &s)
{
    CollectionInfo c;
    c.id = s.toInt(0);
    c.name = s.toText(1);
    c.description = s.toText(2);
    c.files = s.toInt(3);
    c.lengthMinutes = s.toInt(4);
    c.sizeMegabytes = s.toInt(5);
    c.created = s.toDateTime(6);
    // Any stored number other than 1 reads as Sortable; createCollection and
    // setCollectionProperties write 1 or 0.
    c.kind = s.toInt(7) == 1 ? CollectionKind::Ordered : CollectionKind::Sortable;
    return c;
}

// readInfo reads these columns by index, so the order here and the indexes there must change
// together.
const QString kInfoColumns =
    QStringLiteral("id, dName, dDescription, dFiles, dLength, dSize, dCreatedDate, dUsePositions");

QString timeSeparator()
{
    // The separator the locale puts between hours and minutes ("h:mm", "h.mm").
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype h = format.indexOf(u'h', 0, Qt::CaseInsensitive);
    if (h >= 0) {
        qsizetype i = h;
        while (i < format.size() && (format[i] == u'h' || format[i] == u'H'))
            ++i;
        // "HH:mm" has its hours at 0 and 1 and gives ":" from index 2. Minutes directly after the
        // hours, or a format that ends there, lead to the colon below.
        if (i < format.size() && format[i] != u'm')
            return QString(format[i]);
    }
    return QStringLiteral(":");
}

// Callers run this before their first SQL statement, so a refused name leaves the database
// untouched.
void requireCollectionName(const QString &name)
{
    const QString problem = collectionNameProblem(name);
    if (!problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
}

} // namespace

QString collectionNameProblem(const QString &name)
{
    // Trimming serves this test alone: callers store the name with its outer blanks, and those
    // count towards the length.
    if (name.trimmed().isEmpty())
        return QStringLiteral("A collection name may not be empty");
    // Characters, not UTF-16 units.
    if (QStringView(name).toUcs4().size() > kCollectionNameLength)
        return QStringLiteral("A collection name may have at most %1 characters").arg(kCollectionNameLength);
    return {};
}

qint32 createCollection(Connection &connection, const QString &name, CollectionKind kind, const QString &description)
{
    requireCollectionName(name);
    Statement s(connection, QStringLiteral("INSERT INTO SubColl (dName, dDescription, dUserid, dPassword, dFiles, "
                                           "dLength, dSize, dCreatedDate, dUsePositions) "
                                           "VALUES (?, ?, '', '', 0, 0, 0, ?, ?)"));
    s.bind(1, name).bind(2, description).bind(3, QDateTime::currentDateTime());
    s.bind(4, kind == CollectionKind::Ordered ? 1 : 0);
    s.exec();
    // The id is that of the latest insert on this connection, so it has to be read before another
    // insert runs.
    return qint32(connection.lastInsertRowId());
}

std::optional<CollectionInfo> readCollection(Connection &connection, qint32 id)
{
    Statement s(connection, QStringLiteral("SELECT %1 FROM SubColl WHERE id = ?").arg(kInfoColumns));
    s.bind(1, id);
    if (!s.next())
        return std::nullopt;
    return readInfo(s);
}

QList<CollectionInfo> listCollections(Connection &connection)
{
    QList<CollectionInfo> all;
    Statement s(connection, QStringLiteral("SELECT %1 FROM SubColl ORDER BY dName, id").arg(kInfoColumns));
    while (s.next())
        all.append(readInfo(s));
    return all;
}

// An exact match ends the search at once; the first match that ignores case is kept in reserve.
// With "Jazz" listed before "jazz", the name "jazz" finds the second and "JAZZ" the first.
std::optional<qint32> findCollectionByName(Connection &connection, const QString &name)
{
    std::optional<qint32> caseless;
    for (const CollectionInfo &c : listCollections(connection)) {
        if (c.name == name)
            return c.id;
        if (!caseless && c.name.compare(name, Qt::CaseInsensitive) == 0)
            caseless = c.id;
    }
    return caseless;
}

void setCollectionProperties(Connection &connection, qint32 id, const QString &name, CollectionKind kind)
{
    requireCollectionName(name);
    Statement s(connection, QStringLiteral("UPDATE SubColl SET dName = ?, dUsePositions = ? WHERE id = ?"));
    s.bind(1, name).bind(2, kind == CollectionKind::Ordered ? 1 : 0).bind(3, id);
    s.exec();
}

void deleteCollection(Connection &connection, qint32 id)
{
    // One transaction covers both deletes, so a failure in the second brings the memberships back
    // too.
    Transaction t(connection);
    Statement members(connection, QStringLiteral("DELETE FROM SubCollD WHERE dSubCollectionId = ?"));
    members.bind(1, id).exec();
    Statement row(connection, QStringLiteral("DELETE FROM SubColl WHERE id = ?"));
    row.bind(1, id).exec();
    t.commit();
}

QList<qint32> addToCollection(Connection &connection, qint32 collectionId, const QList<qint32> &rowIds)
{
    QList<qint32> memberIds;
    if (rowIds.isEmpty())
        return memberIds;
    memberIds.reserve(rowIds.size());
    // The write lock is taken before the highest position is read (Immediate is the default kind),
    // so another program cannot add members between that read and the inserts and use the same
    // positions.
    Transaction t(connection);
    Statement highest(connection,
                      QStringLiteral("SELECT coalesce(max(dPosition), 0) FROM SubCollD WHERE dSubCollectionId = ?"));
    highest.bind(1, collectionId);
    // Positions need not be whole: with 7.5 as the highest, three new rows get 8.5, 9.5 and 10.5.
    // In an empty collection the first member gets 1.
    double position = highest.next() ? highest.toDouble(0) : 0;
    Statement insert(connection, QStringLiteral("INSERT INTO SubCollD (dSubCollectionId, dDataId, dPosition, "
                                                "dEnabled, dLogical) VALUES (?, ?, ?, 1, 0)"));
    for (const qint32 rowId : rowIds) {
        position += 1;
        insert.reset();
        insert.bind(1, collectionId).bind(2, rowId).bind(3, position);
        insert.exec();
        memberIds.append(qint32(connection.lastInsertRowId()));
    }
    t.commit();
    return memberIds;
}

void removeMembers(Connection &connection, const QList<qint32> &memberIds)
{
    Transaction t(connection);
    // 1200 ids make batches of 500, 500 and 200 in one transaction. An empty list skips the loop,
    // so no empty IN list is built. The remaining members keep their positions, gaps included.
    for (qsizetype from = 0; from < memberIds.size(); from += kIdBatch) {
        const QList<qint32> batch = memberIds.mid(from, kIdBatch);
        Statement s(connection,
                    QStringLiteral("DELETE FROM SubCollD WHERE id IN (%1)").arg(placeholderList(batch.size())));
        for (qsizetype i = 0; i < batch.size(); ++i)
            s.bind(int(i + 1), batch[i]);
        s.exec();
    }
    t.commit();
}

QList<CollectionMember> collectionMembers(Connection &connection, qint32 collectionId)
{
    QList<CollectionMember> members;
    Statement s(connection, QStringLiteral("SELECT id, dDataId, dPosition FROM SubCollD "
                                           "WHERE dSubCollectionId = ? ORDER BY dPosition, id"));
    s.bind(1, collectionId);
    while (s.next())
        members.append({s.toInt(0), s.toInt(1), s.toDouble(2)});
    return members;
}

void writePositions(Connection &connection, const QList<CollectionMember> &members)
{
    Transaction t(connection);
    // Rows are found by member id, because the same rowId may occur twice in a collection.
    Statement s(connection, QStringLiteral("UPDATE SubCollD SET dPosition = ? WHERE id = ?"));
    for (const CollectionMember &m : members) {
        s.reset();
        s.bind(1, m.position).bind(2, m.memberId);
        s.exec();
    }
    t.commit();
}

CollectionTotals computeCollectionTotals(Connection &connection, qint32 collectionId)
{
    // The LEFT JOIN keeps memberships whose maindata row is gone: count(*) counts them, while
    // sum() skips their NULL values. For an empty collection coalesce turns the NULL sums into 0.
    Statement s(connection,
                QStringLiteral("SELECT count(*), coalesce(sum(m.dLength), 0), coalesce(sum(m.dFileSize), 0) "
                               "FROM SubCollD c LEFT JOIN maindata m ON m.id = c.dDataId "
                               "WHERE c.dSubCollectionId = ?"));
    s.bind(1, collectionId);
    CollectionTotals totals;
    if (s.next()) {
        totals.files = s.toInt(0);
        // dLength holds seconds with a fraction; the total counts whole seconds of the sum.
        totals.seconds = qint64(s.toDouble(1));
        totals.kilobytes = s.toInt64(2);
    }
    return totals;
}

void storeCollectionTotals(Connection &connection, qint32 collectionId, const CollectionTotals &totals)
{
    Statement s(connection, QStringLiteral("UPDATE SubColl SET dFiles = ?, dLength = ?, dSize = ? WHERE id = ?"));
    // The stored units are coarser: 3725 seconds become 62 minutes, 1499 KB become 1 MB and 1500
    // KB become 2 MB.
    s.bind(1, totals.files).bind(2, qint64(totals.seconds / 60)).bind(3, totals.megabytes()).bind(4, collectionId);
    s.exec();
}

QStringList collectionsHoldingRows(Connection &connection, const QList<qint32> &rowIds)
{
    QStringList names;
    // DISTINCT works within one batch and on pairs of name and id, so this set is what stops
    // repeats across batches and between names that differ only in case. The spelling met first is
    // returned.
    QSet<QString> seen;
    for (qsizetype from = 0; from < rowIds.size(); from += kIdBatch) {
        const QList<qint32> batch = rowIds.mid(from, kIdBatch);
        Statement s(connection, QStringLiteral("SELECT DISTINCT c.dName, d.dSubCollectionId FROM SubCollD d "
                                               "JOIN SubColl c ON c.id = d.dSubCollectionId "
                                               "WHERE d.dDataId IN (%1) ORDER BY d.dSubCollectionId")
                                    .arg(placeholderList(batch.size())));
        for (qsizetype i = 0; i < batch.size(); ++i)
            s.bind(int(i + 1), batch[i]);
        while (s.next()) {
            const QString name = s.toText(0);
            if (!seen.contains(name.toCaseFolded())) {
                seen.insert(name.toCaseFolded());
                names.append(name);
            }
        }
    }
    return names;
}

int removeOrphanMemberships(Connection &connection)
{
    connection.exec(QStringLiteral("DELETE FROM SubCollD WHERE dDataId NOT IN (SELECT id FROM maindata)"));
    // Read straight after the delete, because a further change on the connection would replace the
    // count.
    return connection.changes();
}

QString formatTotalLength(qint64 seconds)
{
    const QString sep = timeSeparator();
    // A single arg() fills both places of %2. Hours are not wrapped into days: 100000 seconds give
    // 27, 46 and 40.
    return QStringLiteral("%1%2%3%2%4")
        .arg(seconds / 3600)
        .arg(sep)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString formatStoredLength(int minutes)
{
    return QStringLiteral("%1%2%3").arg(minutes / 60).arg(timeSeparator()).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace kolvane
