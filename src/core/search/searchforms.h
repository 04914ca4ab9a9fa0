#pragma once

#include "search/searchhistory.h"
#include "search/searchstatement.h"

#include <QDate>
#include <QLocale>
#include <QString>

namespace kolvane {

// What the search window needs beyond the statements: which value editor the simple form shows,
// and an entry of the history put back into a form.

// The value editor of the simple form for a field: the pick list for Genre, Bit rate,
// Sample rate (hz), Year, Artist and Album; otherwise the date edit (dates), the whole-number edit
// (numbers) or the text edit (texts). None when no field is chosen.
enum class SimpleValueEditor { None, PickList, Date, Number, Text };
SimpleValueEditor simpleValueEditor(int field);

// restoreSearch without the window: the contents of a history slot as the form shows them.
struct RestoredSearch {
    bool used = false;     // false for an unused slot: nothing is restored
    bool advanced = false; // true: the advanced form with `rows`; false: the simple form
    SearchGrid rows;       // the five rows, all four cells each
    // The simple form: the field whose caption equals the stored one exactly (-1 when none), the
    // condition whose text equals the stored one (-1 when none), and the value: for a pick-list
    // field the stored text, for a text field the stored text, for a number field the stored text
    // read as a number (0 when it is none), for a date field the stored date (read in the short
    // date format or as YYYY-MM-DD; an invalid QDate when it is neither, and the form keeps the
    // date it shows).
    SimpleSearch simple;
};
RestoredSearch restoreSearch(const SearchHistory &history, int slot, const QLocale &locale = QLocale::system());

// The first size of a search window that is not a child of the main window (which gives its
// children their remembered size or its whole client area).
inline constexpr int kSearchWindowWidth = 790;
inline constexpr int kSearchWindowHeight = 400;

// Texts of the search window.
inline constexpr char kSearchCaption[] = "Search";
inline constexpr char kFilesAddedCaption[] = "Files added";
inline constexpr char kAbortSearchText[] = "Abort search";
inline constexpr char kSearchTipTitle[] = "Search archive";
inline constexpr char kSearchTipText[] =
    "\"Search archive\" lets you find specific files that meets the criterias you set.";
inline constexpr char kMessagesPanelTitle[] = "       Messages";

} // namespace kolvane
