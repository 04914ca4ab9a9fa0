/*
 * Turns a result list on screen into typed table records and feeds them to a TableExporter.
 * listTable() fixes the columns, exportLines() collects the lines, and listRecord() combines the
 * two into one record per line. exportListLines() drives the exporter through begin, rows and
 * finish, and stops at the first refusal. The model indexes are plain ones, so the list's model
 * must not change between collecting the lines and writing them.
 */
#include "export/listexport.h"

#include "archive/archiverow.h"
#include "archive/statement.h"
#include "export/archiveexport.h"
#include "lists/resultlist.h"

#include <QHeaderView>

namespace kolvane::gui {

ListTable listTable(const ResultList &list)
{
    ListTable table;
    const QHeaderView *header = list.view()->header();
    const QList<ListColumn> &columns = list.model()->columns();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walking visual positions and mapping each to its model column keeps the order the user
        // dragged the headers into: with column 2 moved to the front of three, the sections become
        // 2, 0, 1.
        const int section = header->logicalIndex(visual);
        if (section < 0 || section >= columns.size() || !list.isColumnVisible(section))
            continue;
        const ListColumn &c = columns.at(section);
        ExportField field;
        field.name = c.caption;
        // The first column shows the group or the artist, whatever its kind.
        field.type = section == 0 ? ExportFieldType::Text : exportFieldTypeOf(c);
        // Both lists grow together, so entry i of each describes the same column; listRecord()
        // depends on that.
        table.fields << field;
        table.sections << section;
    }
    return table;
}

QList<QModelIndex> exportLines(const ResultList &list, ExportedLines which)
{
    if (which == ExportedLines::Selected)
        return list.selectedInListOrder();
    QList<QModelIndex> lines;
    const ResultListModel *model = list.model();
    // Walks depth first, so a node's line comes directly before its children: an expanded A with
    // children a1 and a2, followed by B, gives A, a1, a2, B. Children of a collapsed node are left
    // out.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        const int rows = model->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            lines << index;
            if (list.view()->isExpanded(index))
                walk(index);
        }
    };
    walk(QModelIndex());
    return lines;
}

namespace {

// The date a date column shows for a row; null for a missing or zero date.
QDate rowDate(const ArchiveRow &row, int kind)
{
    // For a kind other than the two date kinds this picks dateAdded, but the next line then
    // returns a null date without using it.
    const QDateTime &stored = kind == KindFileDate ? row.fileDate : row.dateAdded;
    return kind == KindFileDate || kind == KindDateAdded ? (isZeroDate(stored) ? QDate() : stored.date()) : QDate();
}

} // namespace

ExportRow listRecord(const ResultList &list, const ListTable &table, const QModelIndex &line)
{
    ExportRow row;
    row.reserve(table.sections.size());
    // Tables without a date column never fetch the row, and several date columns share one fetch
    // once it has succeeded.
    std::optional<ListRow> record; // read for the first date column
    for (qsizetype i = 0; i < table.sections.size(); ++i) {
        const int section = table.sections.at(i);
        if (table.fields.at(i).type == ExportFieldType::Date) {
            // The date itself, not the locale's short text the list shows.
            if (!record)
                record = list.model()->rowData(line);
            const QDate date = record ? rowDate(*record, list.model()->columns().at(section).kind) : QDate();
            row << (date.isValid() ? QVariant(date) : QVariant());
            continue;
        }
        const QString text = list.model()->cellText(line, section);
        if (text.isEmpty()) {
            // An empty cell becomes a null value, not an empty string, and still takes its place
            // so that later values stay under their own fields.
            row << QVariant();
        } else if (table.fields.at(i).type == ExportFieldType::Integer) {
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            // Text that is not a whole number is kept as it is: "128" becomes the number 128,
            // while "12 MB" stays text even in an integer field.
            row << (ok ? QVariant(n) : QVariant(text));
        } else {
            row << QVariant(text);
        }
    }
    return row;
}

bool exportListLines(const ResultList &list, const QList<QModelIndex> &lines, TableExporter &exporter,
                     const std::function<bool(int)> &progress)
{
    return exportListLines(list, listTable(list), lines, exporter, progress);
}

bool exportListLines(const ResultList &list, const ListTable &table, const QList<QModelIndex> &lines,
                     TableExporter &exporter, const std::function<bool(int)> &progress)
{
    if (!exporter.begin(table.fields))
        return false;
    int written = 0;
    for (const QModelIndex &line : lines) {
        if (!exporter.addRow(listRecord(list, table, line)))
            return false;
        // The count goes up before the test, so 1200 lines report 500 and 1000 and the last 200 go
        // unreported. Stopping here skips finish(), as a refused row does.
        if (++written % 500 == 0 && progress && !progress(written))
            return false;
    }
    return exporter.finish();
}

} // namespace kolvane::gui
