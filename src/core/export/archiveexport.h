#pragma once

#include "archive/mountedvolume.h"
#include "columns/listcolumns.h"
#include "export/tableexport.h"
#include "search/searchstatement.h"

#include <functional>

namespace kolvane {

class Connection;
class SettingsStore;
class Statement;

// One exported column of archive rows: the caption and type of its field and how a row's value
// is read (the statement's column indexes are resolved once, on the first row).
struct ArchiveExportColumn {
    int kind = 0; // the list column kind
    ExportField field;
    const char *archiveColumn = nullptr; // the maindata column, nullptr for computed values
};

// The type a list column's field takes in an exported table: integers for number columns, dates
// for date columns, text otherwise (the playing time and the drive letter are texts). The lists'
// export and the archive's export type their fields alike.
ExportFieldType exportFieldTypeOf(const ListColumn &column);

// The visible columns of a flat result list in their order (the list's column table with the
// stored FIELD_* visibility): what a search lists is what is exported.
QList<ArchiveExportColumn> visibleArchiveColumns(const SettingsStore &settings);

// Every row of the archive, in id order, with the list columns.
SearchStatement allRowsStatement();

struct ArchiveExportResult {
    bool ok = false;
    int rows = 0;  // records written
    QString error; // why it failed
};

// Runs the statement and writes one record per row to the exporter, then finishes it; the
// "Drive letter" cells are resolved with `volumes`, as the lists resolve them. Engine errors and
// write errors end the export (the exporter abandons its output).
ArchiveExportResult exportArchiveRows(Connection &connection, const SearchStatement &statement,
                                      const QList<ArchiveExportColumn> &columns, const MountedVolumes &volumes,
                                      TableExporter &exporter);

} // namespace kolvane
