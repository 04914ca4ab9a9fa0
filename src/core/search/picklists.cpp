/*
 * Fills and caches the value lists offered for certain search columns. A column name is mapped to
 * an index that selects both its row in the statement table and its cache. Marking caches stale
 * runs no query; the next load decides whether to run one.
 */
#include "search/picklists.h"

#include "archive/sortkeys.h"
#include "archive/statement.h"
#include "archive/texthelpers.h"

namespace kolvane {

namespace {

struct PickListDef {
    const char *column;    // upper-cased
    const char *statement; // empty: the distinct sort keys of the column
};

constexpr PickListDef kPickLists[SearchPickLists::kCount] = {
    {"DGENRE", ""},
    {"DMPEGBITRATE", "select distinct dmpegbitrate as da from maindata order by dmpegbitrate"},
    {"DMPEGFREQUENCY", "select distinct dmpegfrequency as da from maindata order by dmpegfrequency"},
    {"DYEAR", "select distinct dyear as da from maindata order by dyear"},
    {"DARTIST", ""},
    {"DALBUM", ""},
};

} // namespace

int SearchPickLists::pickListOfColumn(const QString &column)
{
    const QString upper = column.toUpper();
    for (int i = 0; i < kCount; ++i) {
        if (upper == QLatin1String(kPickLists[i].column))
            return i;
    }
    return -1;
}

// The index must be 0 to 5: the -1 of pickListOfColumn has to be filtered out first, as load does.
QString SearchPickLists::statement(int pickList)
{
    const PickListDef &def = kPickLists[size_t(pickList)];
    if (*def.statement == '\0')
        return sortkeys::distinctKeysStatement(QString::fromLatin1(def.column));
    return QString::fromLatin1(def.statement);
}

void SearchPickLists::markAllStale()
{
    for (Cache &c : m_caches)
        c.stale = true;
}

const QStringList &SearchPickLists::load(Connection &connection, const QString &column, bool refreshStale)
{
    static const QStringList none;
    const int i = pickListOfColumn(column);
    if (i < 0)
        return none;
    Cache &cache = m_caches[size_t(i)];
    // With refreshStale false, a filled cache keeps serving its old texts and stays stale.
    if (cache.stale && (refreshStale || !cache.filled)) {
        // Collected in a local list, so an error midway leaves the old texts and both flags as
        // they were.
        QStringList texts;
        Statement q(connection, statement(i));
        while (q.next())
            texts.append(properCase(q.toText(0)));
        cache.texts = texts;
        cache.stale = false;
        cache.filled = true;
    }
    return cache.texts;
}

} // namespace kolvane
