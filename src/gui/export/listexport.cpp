#include "export/listexport.h"

#include "lists/resultlist.h"

#include <QHeaderView>

namespace kolvane::gui {

ListTable listTable(const ResultList &list)
{
    ListTable table;
    const QHeaderView *header = list.view()->header();
    const QList<ListColumn> &columns = list.model()->columns();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (section < 0 || section >= columns.size() || !list.isColumnVisible(section))
            continue;
        const ListColumn &c = columns.at(section);
        ExportField field;
        field.name = c.caption;
        field.type = c.sortType == SortType::Number ? ExportFieldType::Integer : ExportFieldType::Text;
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

ExportRow listRecord(const ResultList &list, const ListTable &table, const QModelIndex &line)
{
    ExportRow row;
    row.reserve(table.sections.size());
    for (qsizetype i = 0; i < table.sections.size(); ++i) {
        const QString text = list.model()->cellText(line, table.sections.at(i));
        if (text.isEmpty()) {
            row << QVariant();
        } else if (table.fields.at(i).type == ExportFieldType::Integer) {
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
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
        if (++written % 500 == 0 && progress && !progress(written))
            return false;
    }
    return exporter.finish();
}

} // namespace kolvane::gui
