#pragma once

#include "export/tableexport.h"

namespace kolvane {

// An exporter writing the table as a PDF document (A4 landscape, the header row repeated on each
// page, the title above the first page's table and the footer below the last row). The file at
// `path` appears only when finish succeeds. Needs a QGuiApplication.
std::unique_ptr<TableExporter> createPdfExporter(const QString &path, const ExportOptions &options);

// Any format to a file: createFileExporter, or the PDF exporter for Pdf.
std::unique_ptr<TableExporter> createAnyFileExporter(ExportFormat format, const QString &path,
                                                     const ExportOptions &options);

} // namespace kolvane
