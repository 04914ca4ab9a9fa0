#pragma once

#include "export/tableexport.h"

namespace kolvane {

// An exporter writing the table as a PDF document (A4 landscape, the header row repeated on each
// page, the title above the first page's table and the footer below the last row). The file at
// `path` appears only when finish succeeds. Needs a QGuiApplication.
std::unique_ptr<TableExporter> createPdfExporter(const QString &path, const ExportOptions &options);

// The widths of a table's columns on a page `available` wide, given the width each column's
// texts want: when all fit, each gets its own; otherwise the columns that want no more than an
// even share of what is left get what they want (dates, years, numbers, short texts) and only the
// wider ones share the rest evenly (their texts are cut there). The widths never add up to more
// than `available`.
QList<double> fitColumnWidths(const QList<double> &wanted, double available);

// Any format to a file: createFileExporter, or the PDF exporter for Pdf.
std::unique_ptr<TableExporter> createAnyFileExporter(ExportFormat format, const QString &path,
                                                     const ExportOptions &options);

} // namespace kolvane
