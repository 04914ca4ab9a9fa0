/*
 * Moves the search history and the last choices of the search window between memory and the
 * settings store. Writers pass their index on unchecked; the readers do the range checks and turn
 * anything unusable into the default, so callers can use a result of 0 or more directly as an
 * index.
 */
#include "search/searchsettings.h"

#include "search/searchhistory.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

namespace kolvane {

namespace {

bool writeInt(SettingsStore &settings, const QString &name, int value, const QString &what)
{
    return settings.writeValues({{name, value}}, SettingsStore::writeFailureMessage(what));
}

// Text conditions have a key of their own because the index counts within the list of the kind,
// and the same number means another condition in another list. None would fall through to the
// integer key, so callers turn it away first.
QString conditionKey(SearchValueKind kind)
{
    return kind == SearchValueKind::Text ? QString(keys::LASTSEARCHCONDITION_CHAR)
                                         : QString(keys::LASTSEARCHCONDITION_INT);
}

} // namespace

void loadSearchHistory(SearchHistory &history, const SettingsStore &settings)
{
    // Clearing first matters when nothing is stored: the entries already in memory would otherwise
    // survive the load.
    history.clear();
    if (const std::optional<QByteArray> stored = settings.readBinary(keys::SEARCH_HISTORY))
        history = SearchHistory::fromBytes(*stored);
}

bool saveSearchHistory(const SearchHistory &history, SettingsStore &settings)
{
    return settings.writeBinary(keys::SEARCH_HISTORY, history.toBytes(), QStringLiteral("SEARCH_HISTORY"));
}

bool readLastSearchAdvanced(const SettingsStore &settings)
{
    // Any stored number other than 1 means the simple form.
    return settings.readRegInt(keys::LASTSEARCHTYPE) == 1;
}

bool writeLastSearchAdvanced(SettingsStore &settings, bool advanced)
{
    return writeInt(settings, keys::LASTSEARCHTYPE, advanced ? 1 : 0, QStringLiteral("LAST SEARCH TYPE"));
}

int readLastSearchField(const SettingsStore &settings)
{
    const int field = settings.readRegInt(keys::LASTSEARCHFIELD);
    // The stored index may not fit the current field list, so it is checked before anyone looks up
    // a field with it.
    return field >= 0 && field < searchFieldCount() ? field : -1;
}

bool writeLastSearchField(SettingsStore &settings, int field)
{
    return writeInt(settings, keys::LASTSEARCHFIELD, field, QStringLiteral("LAST SEARCH FIELD"));
}

int readLastSearchCondition(const SettingsStore &settings, SearchValueKind kind)
{
    if (kind == SearchValueKind::None)
        return -1;
    const int condition = settings.readRegInt(conditionKey(kind));
    return condition >= 0 && condition < searchConditions(kind).size() ? condition : -1;
}

bool writeLastSearchCondition(SettingsStore &settings, SearchValueKind kind, int condition)
{
    // Returns before the store is called, so this false comes without a failure message.
    if (kind == SearchValueKind::None)
        return false;
    return writeInt(settings, conditionKey(kind), condition,
                    kind == SearchValueKind::Text ? QStringLiteral("LAST SEARCH CONDITION CHAR")
                                                  : QStringLiteral("LAST SEARCH CONDITION INTEGER"));
}

} // namespace kolvane
