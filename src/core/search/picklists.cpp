/*
 * Maps a column name to one of six fixed queries and keeps the texts each query returned. The
 * lookup gives an index that selects both the query in the table and the cache slot, so one number
 * ties the two together. Marking the caches stale only sets flags; the old texts stay readable
 * until a later load runs the query again.
 */
#include "search/picklists.h"

#include "archive/statement.h"
#include "archive/texthelpers.h"

namespace kolvane {

namespace {

struct PickListDef {
    const char *column; // upper-cased
    const char *statement;
};

constexpr PickListDef kPickLists[SearchPickLists::kCount] = {
    {"DGENRE", "select distinct kolvane_upper(dGenre) as da from maindata order by kolvane_upper(dGenre)"},
    {"DMPEGBITRATE", "select distinct dmpegbitrate as da from maindata order by dmpegbitrate"},
    {"DMPEGFREQUENCY", "select distinct dmpegfrequency as da from maindata order by dmpegfrequency"},
    {"DYEAR", "select distinct dyear as da from maindata order by dyear"},
    {"DARTIST", "select distinct kolvane_upper(dartist) as da from maindata order by kolvane_upper(dartist)"},
    {"DALBUM", "select distinct kolvane_upper(dalbum) as da from maindata order by kolvane_upper(dalbum)"},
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

QString SearchPickLists::statement(int pickList)
{
    // The index is not checked here, so the -1 of pickListOfColumn must be filtered out first, as
    // load does.
    return QString::fromLatin1(kPickLists[size_t(pickList)].statement);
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
    if (cache.stale && (refreshStale || !cache.filled)) {
        // Rows gather in a local list, so an exception from the query leaves the cached texts and
        // both flags as they were.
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
