/*
 * Supplies the advanced grid's captions, combine words and value editors, and corrects its rows
 * before they are used. validateSearchGrid takes the rows from top to bottom and settles
 * condition, value and combine word by the kind of the row's field. Its changes all go through
 * setCell, which records the old and new text with a message, so the returned list tells the
 * caller exactly which cells were altered and why.
 */
#include "search/searchgrid.h"

namespace kolvane {

QString gridColumnCaption(GridColumn column)
{
    switch (column) {
    case GridColumn::Field:
        return QStringLiteral("Field");
    case GridColumn::Condition:
        return QStringLiteral("Condition");
    case GridColumn::Value:
        return QStringLiteral("Value");
    case GridColumn::Combine:
        return QStringLiteral("Combine");
    }
    return QString();
}

const QStringList &gridCombineWords()
{
    static const QStringList words{QStringLiteral("IGNORE"), QStringLiteral("AND"), QStringLiteral("OR")};
    return words;
}

GridValueEditor gridValueEditor(const SearchCriterion &row)
{
    switch (searchKindOfCaption(row.field)) {
    case SearchValueKind::Date:
        return GridValueEditor::Date;
    case SearchValueKind::Number:
        return GridValueEditor::Number;
    // A row with an empty or unknown field still gets the text editor.
    case SearchValueKind::Text:
    case SearchValueKind::None:
        break;
    }
    return GridValueEditor::Text;
}

// Returns a reference into the row, so assigning to the result changes the grid; it is valid only
// as long as the row is. Combine leaves the switch and is served by the final return.
QString &gridCell(SearchCriterion &row, GridColumn column)
{
    switch (column) {
    case GridColumn::Field:
        return row.field;
    case GridColumn::Condition:
        return row.condition;
    case GridColumn::Value:
        return row.value;
    case GridColumn::Combine:
        break;
    }
    return row.combine;
}

namespace {

void setCell(QList<GridCorrection> &changes, SearchGrid &rows, int r, GridColumn column, const QString &to,
             const QString &message)
{
    QString &cell = gridCell(rows[size_t(r)], column);
    // A cell that already holds the wanted text is not reported, so callers may ask for a value
    // without comparing first.
    if (cell == to)
        return;
    // Recorded before the assignment, because cell still holds the old text here.
    changes.append(GridCorrection{r, column, cell, to, message});
    cell = to;
}

} // namespace

QList<GridCorrection> validateSearchGrid(SearchGrid &rows, const QDate &today, const QLocale &locale)
{
    QList<GridCorrection> changes;
    for (int r = 0; r < kSearchGridRows; ++r) {
        SearchCriterion &row = rows[size_t(r)];
        // Messages count rows from 1, while the row number stored in a correction counts from 0.
        const QString rowName = QStringLiteral("Row %1").arg(r + 1);
        const SearchValueKind kind = searchKindOfCaption(row.field);
        switch (kind) {
        case SearchValueKind::None:
            // Only the condition is cleared; the unknown field name and the value stay in the row.
            setCell(changes, rows, r, GridColumn::Condition, QString(),
                    row.field.isEmpty()
                        ? rowName + QStringLiteral(" has no field; its condition is cleared.")
                        : rowName
                              + QStringLiteral(": \"%1\" is not a field; the condition is cleared.").arg(row.field));
            break;
        case SearchValueKind::Text:
            if (!isGridCondition(kind, row.condition))
                setCell(changes, rows, r, GridColumn::Condition, QStringLiteral("Contains"),
                        rowName
                            + QStringLiteral(": \"%1\" is not a condition for %2; \"Contains\" is used.")
                                  .arg(row.condition, row.field));
            break;
        case SearchValueKind::Number:
        case SearchValueKind::Date:
            // The grid accepts fewer conditions than the simple form, so "<=" in a number or date
            // row is replaced by "=".
            if (!isGridCondition(kind, row.condition))
                setCell(changes, rows, r, GridColumn::Condition, QStringLiteral("="),
                        rowName
                            + QStringLiteral(": \"%1\" is not a condition for %2; \"=\" is used.")
                                  .arg(row.condition, row.field));
            break;
        }
        // An empty value counts as no date and is replaced too. A readable date stays as typed, so
        // a YYYY-MM-DD text is not rewritten in the locale's format.
        if (kind == SearchValueKind::Date && !readSearchDate(row.value, locale)) {
            const QString date = searchDateText(today, locale);
            setCell(changes, rows, r, GridColumn::Value, date,
                    rowName + QStringLiteral(": \"%1\" is not a date; today's date %2 is used.").arg(row.value, date));
        }
        if (kind == SearchValueKind::Number) {
            bool whole = false;
            // toInt takes only whole numbers within the range of int: "12" stays, while "7.9" and
            // "3000000000" both become "0". Trimming affects the test alone, so blanks around a
            // good number remain in the cell.
            row.value.trimmed().toInt(&whole);
            if (!whole)
                setCell(changes, rows, r, GridColumn::Value, QStringLiteral("0"),
                        rowName + QStringLiteral(": \"%1\" is not a whole number; 0 is used.").arg(row.value));
        }
        // The words are compared exactly, so "and" becomes IGNORE. A row already set to IGNORE
        // also enters here, but setCell finds no difference and reports nothing. Rows without a
        // field keep their combine word.
        if (!row.field.isEmpty() && row.combine != QLatin1String("AND") && row.combine != QLatin1String("OR"))
            setCell(changes, rows, r, GridColumn::Combine, QStringLiteral("IGNORE"),
                    row.combine.isEmpty()
                        ? rowName + QStringLiteral(": no combine word; IGNORE is used.")
                        : rowName + QStringLiteral(": \"%1\" is not AND or OR; IGNORE is used.").arg(row.combine));
    }
    return changes;
}

void clearSearchGrid(SearchGrid &rows)
{
    // Every cell becomes empty, the combine words included. Validating such a grid reports no
    // corrections, since an empty field asks only for an empty condition.
    rows.fill(SearchCriterion());
}

} // namespace kolvane
