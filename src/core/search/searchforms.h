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

// Sizes of the search window in pixels: its width, its first height (search mode: the fitting
// below grows it; adding modes: kSearchWindowAddingHeight), the criteria area of each form, and the
// height after the first search.
inline constexpr int kSearchWindowWidth = 790;
inline constexpr int kSearchWindowInitialHeight = 20;
inline constexpr int kSearchWindowAddingHeight = 400;
inline constexpr int kSimpleCriteriaHeight = 49;
inline constexpr int kAdvancedCriteriaHeight = 143;
inline constexpr int kSearchWindowHeightAfterFirstSearch = 400;

// What fitting the search window to its form depends on.
struct SearchWindowShape {
    bool maximized = false;
    bool advanced = false; // the advanced form shows
    bool searched = false; // the window has searched at least once
    int clientHeight = 0;
};

// Fitting the window after a form is shown: the client height that holds exactly the toolbar and
// the criteria area of the form, or -1 to leave the height alone. The window is fitted when it is
// not maximized and either the simple form shows and it has not searched yet, or the advanced form
// shows and its client area is lower than toolbar plus criteria area.
int fittedClientHeight(const SearchWindowShape &window, int toolbarHeight);

// Texts of the search window.
inline constexpr char kSearchCaption[] = "Search";
inline constexpr char kFilesAddedCaption[] = "Files added";
inline constexpr char kAbortSearchText[] = "Abort search";
inline constexpr char kSearchTipTitle[] = "Search archive";
inline constexpr char kSearchTipText[] =
    "\"Search archive\" lets you find specific files that meets the criterias you set.";
inline constexpr char kMessagesPanelTitle[] = "       Messages";

} // namespace kolvane
