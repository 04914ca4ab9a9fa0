#pragma once

#include "export/tableexport.h"
#include "lists/viewcontext.h"

#include <functional>

namespace kolvane::gui {

class ResultList;

// A result list as a table: one field per visible column in the header's order (named by its
// caption; number columns are integer fields), one record per line of the list as shown.
struct ListTable {
    QList<ExportField> fields;
    QList<int> sections; // the model column of each field
};

ListTable listTable(const ResultList &list);

// The lines of the list in list order: every shown line (top-level lines and the lines of
// expanded nodes), or the selected lines only. A node's line holds its caption.
QList<QModelIndex> exportLines(const ResultList &list, ExportedLines which);

// The record of one line.
ExportRow listRecord(const ResultList &list, const ListTable &table, const QModelIndex &line);

// Writes the lines through the exporter (begin, rows, finish). `progress` is asked every 500
// rows with the number written; returning false cancels, and the output is abandoned.
bool exportListLines(const ResultList &list, const QList<QModelIndex> &lines, TableExporter &exporter,
                     const std::function<bool(int)> &progress = {});
// The same with the columns of `table` (some of the list's, in any order).
bool exportListLines(const ResultList &list, const ListTable &table, const QList<QModelIndex> &lines,
                     TableExporter &exporter, const std::function<bool(int)> &progress = {});

} // namespace kolvane::gui
