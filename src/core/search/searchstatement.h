#pragma once

#include "search/searchcriterion.h"
#include "search/searchfields.h"
#include "search/searchhistory.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <functional>

namespace kolvane {

// A statement of a search: SQL text with one "?" per value, and the values in that order.
// Every value a user typed enters as a bound value (a text as QString, a number as qint64, a date
// as its "YYYY-MM-DD" text); the SQL text itself holds only fixed column names and operators.
struct SearchStatement {
    QString sql;            // empty: there is nothing to search
    QList<QVariant> values; // QString or qint64, bound to ?1, ?2, ... in order

    bool isEmpty() const { return sql.isEmpty(); }
};

// Whether the archive has its text index (textindex.h): a "Contains" whose value the index can
// answer is narrowed by it; without the index every row is tested, with the same result.
enum class TextIndex { Available, Missing };

// How the "Contains" criteria of a statement use the text index: not at all when it is missing;
// where it is available, for every value it can answer, or only where `pays` says so for the
// value's full-text query (textindex::narrowsEnough: a value found in a large share of the
// archive is found as fast by testing every row, and testing in archive order lists the first
// rows at once).
struct TextIndexUse {
    TextIndexUse(TextIndex index = TextIndex::Available) : index(index) {} // NOLINT(google-explicit-constructor)
    TextIndex index;
    std::function<bool(const QString &match)> pays;
};

// The columns every search and every re-listing selects from `maindata` (the list columns).
const QString &searchListColumns();

// The contents of the simple form.
struct SimpleSearch {
    int field = -1;     // index of the chosen field (searchField), -1 when none is chosen
    int condition = -1; // index in searchConditions(kind of the field), -1 when none
    // Text and number fields: the pick list's text when the pick list shows, else the text edit's
    // text or the number edit's whole number as text.
    QString value;
    QDate date; // date fields: the date edit's date

    // A field and a condition of its kind are chosen (and, for a date field, a valid date).
    bool isComplete() const;
    SearchValueKind kind() const;
    QString caption() const; // the field's caption, empty when none
    QString conditionText() const;
};

// The statement of the simple form; empty unless the form is complete.
//   Text, "Contains": rows whose column, upper-cased, contains the upper-cased value; "%" and
//   "_" in the value act as wildcards (any run of characters, any one character); a quote or a
//   backslash is an ordinary character; the value ends at a NUL character.
//   Text, "Exact match": rows whose upper-cased column equals the upper-cased value.
//   Number: the value read by searchNumber(), compared by the condition.
//   Date: the date compared by the condition.
// Upper-casing is the archive's Unicode-aware kolvane_upper() on both sides.
SearchStatement simpleSearchStatement(const SimpleSearch &form, const QLocale &locale = QLocale::system(),
                                      const TextIndexUse &textIndex = TextIndex::Available);

// The history entry of a simple search (for a complete form): the value upper-cased for text and
// number fields, the date in the short date format for date fields.
SearchHistoryEntry simpleHistoryEntry(const SimpleSearch &form, const QLocale &locale = QLocale::system());

// Window captions after a search: "\"<caption> <condition> <shown value>\" - found <n> rows"
// and "Advanced search - found <n> rows". The shown value is what the form shows: the selected
// pick-list value (empty when none is selected), the text edit's text, the number edit's number
// or the date edit's text.
QString simpleSearchCaption(const SimpleSearch &form, const QString &shownValue, int count);
QString advancedSearchCaption(int count);

// The statement of the advanced form. Rows are walked from the top; a row counts when its caption
// names a field and its condition fits the field (isGridCondition). After a counting row its
// combine text decides: "AND" or "OR" joins it to the next counting row, anything else ("IGNORE")
// ends the walk. The criteria are joined without parentheses, so AND binds before OR.
// Empty when no row counts. A date row whose value is not a date (readSearchDate) makes the
// statement empty and sets *error; the grid's validation never leaves such a row.
SearchStatement advancedSearchStatement(const SearchGrid &rows, const QLocale &locale = QLocale::system(),
                                        QString *error = nullptr, const TextIndexUse &textIndex = TextIndex::Available);

// The advanced form's criteria as text, joined like the statement:
//   (Artist Contains 'BEAT') AND (Year > 1990) OR (Date Added =  '2024-01-05')
QString readableStatement(const SearchGrid &rows, const QLocale &locale = QLocale::system());

// The history entry of an advanced search.
SearchHistoryEntry advancedHistoryEntry(const SearchGrid &rows, const QLocale &locale = QLocale::system());

// Statements that list the rows with the given ids again, at most 50 ids each, ordered by id
// within each statement; the ids are taken in the order given.
QList<SearchStatement> relistStatements(QList<int> ids);

} // namespace kolvane
