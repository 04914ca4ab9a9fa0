#pragma once

#include "search/searchcriterion.h"
#include "search/searchfields.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

namespace kolvane {

// The advanced form's grid: four columns, a header row and five criteria rows.
enum class GridColumn { Field = 0, Condition = 1, Value = 2, Combine = 3 };
inline constexpr int kGridColumnWidths[4] = {125, 139, 201, 104};
// Header captions of the grid's columns.
QString gridColumnCaption(GridColumn column);
// The texts the "Combine" column offers.
const QStringList &gridCombineWords(); // "IGNORE", "AND", "OR"
// The cell editor of the value column for a row: a plain edit for text fields (and rows without
// a field), a date picker for dates, an up-down number editor up to kGridNumberMaximum.
enum class GridValueEditor { Text, Date, Number };
GridValueEditor gridValueEditor(const SearchCriterion &row);
inline constexpr int kGridNumberMaximum = 32000;

// The text of one cell.
QString &gridCell(SearchCriterion &row, GridColumn column);

// One change that validation made to a cell, with a text that explains it.
struct GridCorrection {
    int row; // 0..4
    GridColumn column;
    QString before;
    QString after;
    QString message;
};

// Checks every criteria row, as the grid does whenever a cell is set and when it gets the focus:
//   - a row without a field caption, or whose caption names no field, gets an empty condition;
//   - a text row whose condition is not "Contains" or "Exact match" gets "Contains";
//   - a number or date row whose condition is not "=", ">", "<" or "<>" gets "=" (so "<=" and
//     ">=" become "=");
//   - a date row whose value is not a date (readSearchDate) gets `today` in the short date format;
//   - a number row whose value is not a whole number gets "0";
//   - a row with a field caption whose combine text is neither "AND" nor "OR" gets "IGNORE".
// Returns the changes made, in row order; none when the grid was already valid.
QList<GridCorrection> validateSearchGrid(SearchGrid &rows, const QDate &today,
                                         const QLocale &locale = QLocale::system());

// The "Clear" button: every cell of the five rows empty.
void clearSearchGrid(SearchGrid &rows);

} // namespace kolvane
