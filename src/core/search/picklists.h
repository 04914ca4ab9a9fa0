#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace kolvane {

class Connection;

// The pick lists of the simple search form: for Genre, Bit rate, Sample rate (hz), Year, Artist
// and Album the form offers the values present in the archive instead of a free edit box. One
// cache per field serves every search window; the application holds one SearchPickLists for the
// whole run.
//
// Every cache starts stale. markPickListsStale (markAllStale) sets every stale flag after any
// change of the archive's contents; connect it to the connection's contents-changed handler:
//     connection.setContentsChangedHandler([&lists] { lists.markAllStale(); });
class SearchPickLists
{
public:
    static constexpr int kCount = 6;

    // The pick list of a column (compared upper-cased: "DGENRE", "DMPEGBITRATE",
    // "DMPEGFREQUENCY", "DYEAR", "DARTIST", "DALBUM"); -1 when the column has none.
    static int pickListOfColumn(const QString &column);
    static bool hasPickList(const QString &column) { return pickListOfColumn(column) >= 0; }
    // The statement that fills a pick list; it gives one column "da".
    static QString statement(int pickList);

    // Sets every stale flag.
    void markAllStale();
    bool isStale(int pickList) const { return m_caches.at(size_t(pickList)).stale; }

    // The texts of a column's pick list, reloading it first when it is stale and either
    // refreshStale (SEARCH_REFRESH_PICKLISTS) is true or it has never been filled. Reloading runs
    // the list's statement and keeps each value, in the order returned, in properCase. An empty
    // list for a column without a pick list. Engine errors propagate (the cache stays stale).
    const QStringList &load(Connection &connection, const QString &column, bool refreshStale);

    // The cached texts as they are, without reloading.
    const QStringList &texts(int pickList) const { return m_caches.at(size_t(pickList)).texts; }

private:
    struct Cache {
        QStringList texts;
        bool stale = true;
        bool filled = false;
    };
    std::array<Cache, kCount> m_caches;
};

} // namespace kolvane
