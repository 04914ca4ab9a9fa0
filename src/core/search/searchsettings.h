#pragma once

#include "search/searchfields.h"

namespace kolvane {

class SearchHistory;
class SettingsStore;

// The search history in the settings: the binary value SEARCH_HISTORY.

// loadSearchHistory: clears the five slots, then reads the stored value over them; a missing or
// unreadable value leaves the history empty and shows nothing.
void loadSearchHistory(SearchHistory &history, const SettingsStore &settings);
// saveSearchHistory: writes all 2795 bytes. On failure the store's reporter shows
// "Couldn't write the settings (SEARCH_HISTORY)." and the result is false.
bool saveSearchHistory(const SearchHistory &history, SettingsStore &settings);

// What the search window remembers between runs. Readers give the default for a missing or
// malformed value: the simple form, no field, no condition.

// LASTSEARCHTYPE: true when the advanced form was shown last.
bool readLastSearchAdvanced(const SettingsStore &settings);
// Writes 1 or 0; failure: "Couldn't write the settings (LAST SEARCH TYPE)."
bool writeLastSearchAdvanced(SettingsStore &settings, bool advanced);

// LASTSEARCHFIELD: the index of the last chosen field; -1 when none (or out of range).
int readLastSearchField(const SettingsStore &settings);
// Failure: "Couldn't write the settings (LAST SEARCH FIELD)."
bool writeLastSearchField(SettingsStore &settings, int field);

// LASTSEARCHCONDITION_CHAR (text fields) or LASTSEARCHCONDITION_INT (numbers and dates): the
// index of the last condition chosen for that kind; -1 when none (or out of range for the kind).
int readLastSearchCondition(const SettingsStore &settings, SearchValueKind kind);
// Failure: "Couldn't write the settings (LAST SEARCH CONDITION CHAR)." or
// "... (LAST SEARCH CONDITION INTEGER)."; nothing is written for a kind of None.
bool writeLastSearchCondition(SettingsStore &settings, SearchValueKind kind, int condition);

} // namespace kolvane
