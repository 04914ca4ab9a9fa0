#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace kolvane {

// The kind of value a search field holds: text (C), a whole number (I) or a date (D).
enum class SearchValueKind { None, Text, Number, Date };

// The fields both search forms offer: the twenty captions of columnCaptions, in their order
// ("Album" ... "Year"). The simple form names a field by its index in this list, the grid and
// the history by its caption.
struct SearchField {
    QString caption;
    QString column;
    SearchValueKind kind = SearchValueKind::None;
};
int searchFieldCount();
// The field at `index` (0 .. searchFieldCount()-1).
const SearchField &searchField(int index);
// The index of the field with this caption, without regard to case; -1 when none.
int searchFieldIndex(const QString &caption);
// The kind of the field with this caption, without regard to case; None when no field has it.
SearchValueKind searchKindOfCaption(const QString &caption);

// The conditions offered for a kind, in list order (a condition's index in this list is what
// LASTSEARCHCONDITION_CHAR and LASTSEARCHCONDITION_INT store):
//   Text: "Contains", "Exact match"; Number, Date: "=", ">", "<", "<>", "<=", ">=".
const QStringList &searchConditions(SearchValueKind kind);
// Whether a row of the advanced grid with this condition counts: "Contains" or "Exact match"
// for text; "=", ">", "<" or "<>" for numbers and dates ("<=" and ">=" are not used there).
bool isGridCondition(SearchValueKind kind, const QString &condition);

// The number a search value stands for: the text, trimmed, read as a number (as "7.9", or in
// the given locale's form); not a number: 0; otherwise cut toward zero to a whole number.
// "12abc" -> 0, "7.9" -> 7, "-7.9" -> -7.
qint64 searchNumber(const QString &text, const QLocale &locale = QLocale::system());

// The system's short date format as the search forms write and read dates.
QString searchDateText(const QDate &date, const QLocale &locale = QLocale::system());
// A date written in the locale's short date format, or as YYYY-MM-DD; nothing when the text is
// neither. A two-digit year counts from 1950 to 2049 (as isoDate writes years below 100).
std::optional<QDate> readSearchDate(const QString &text, const QLocale &locale = QLocale::system());

// A value as it enters a text criterion: the part before its first NUL character.
QString searchTextValue(const QString &value);

} // namespace kolvane
