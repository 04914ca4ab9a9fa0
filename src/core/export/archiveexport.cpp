/*
 * Writes archive rows to a table exporter, one record per row of a search statement.
 * visibleArchiveColumns picks the fields from the list settings, and exportArchiveRows opens the
 * exporter, fills one record for each row and finishes the output. Success is reported only after
 * finish has succeeded; a failure on the way returns the error text with the count of rows written
 * so far.
 */
#include "export/archiveexport.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "columns/columncells.h"
#include "columns/listcolumns.h"
#include "search/searchrun.h"

namespace kolvane {

ExportFieldType exportFieldTypeOf(const ListColumn &column)
{
    // Length sorts as a Float but is written as minutes and seconds. Float is not mapped to a
    // number type below either, so POS also becomes text.
    if (column.kind == KindLength || column.kind == KindDriveLetter)
        return ExportFieldType::Text;
    if (column.sortType == SortType::Number)
        return ExportFieldType::Integer;
    if (column.sortType == SortType::Date)
        return ExportFieldType::Date;
    return ExportFieldType::Text;
}

QList<ArchiveExportColumn> visibleArchiveColumns(const SettingsStore &settings)
{
    QList<ArchiveExportColumn> columns;
    for (const ListColumn &c : buildColumns(TopFlat, PositionColumn::Without, &settings)) {
        if (!c.visible)
            continue;
        const ColumnSpec *spec = columnSpec(c.kind);
        ArchiveExportColumn column;
        column.kind = c.kind;
        column.field.name = c.caption;
        // Points at a string literal in the column table, so nothing has to free it. It is null
        // for the drive letter, which is computed.
        column.archiveColumn = spec ? spec->archiveColumn : nullptr;
        column.field.type = exportFieldTypeOf(c);
        columns.append(column);
    }
    return columns;
}

SearchStatement allRowsStatement()
{
    SearchStatement s;
    s.sql = QLatin1String("select ") + searchListColumns() + QLatin1String(" from maindata order by id");
    return s;
}

ArchiveExportResult exportArchiveRows(Connection &connection, const SearchStatement &statement,
                                      const QList<ArchiveExportColumn> &columns, const MountedVolumes &volumes,
                                      TableExporter &exporter)
{
    ArchiveExportResult result;
    QList<ExportField> fields;
    for (const ArchiveExportColumn &c : columns)
        fields << c.field;
    // Called before the search runs, so a statement without rows still passes through begin and
    // finish and succeeds with 0 rows.
    if (!exporter.begin(fields)) {
        result.error = exporter.errorString();
        return result;
    }
    QList<int> index; // statement column of each exported column, resolved on the first row
    int diskIdIndex = -1;
    int pathIndex = -1;
    bool failed = false;
    // One record is reused for all rows, so every branch below must assign its cell; a skipped one
    // would repeat the value of the previous row.
    ExportRow record(columns.size());
    try {
        kolvane::runSearch(connection, statement, [&](const Statement &row) {
            // After a failed write, any further rows are passed over here.
            if (failed)
                return;
            if (index.isEmpty()) {
                for (const ArchiveExportColumn &c : columns)
                    index << (c.archiveColumn ? row.columnIndex(QString::fromLatin1(c.archiveColumn)) : -1);
                // The drive letter needs both of these, even when neither is an exported column,
                // so the statement has to select them.
                diskIdIndex = row.columnIndex(QStringLiteral("dDriveSerialNumber"));
                pathIndex = row.columnIndex(QStringLiteral("dPath"));
            }
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const ArchiveExportColumn &c = columns.at(i);
                const int at = index.at(i);
                QVariant &cell = record[i];
                if (c.kind == KindDriveLetter) {
                    cell = driveLetterText(volumes, row.toText(pathIndex), row.toText(diskIdIndex));
                } else if (at < 0) {
                    cell = QVariant();
                } else if (c.kind == KindLength) {
                    // The field type is Text, so without this branch the plain seconds would be
                    // written: 65 instead of 01:05.
                    cell = lengthText(row.toDouble(at));
                } else if (c.field.type == ExportFieldType::Integer) {
                    cell = row.isNull(at) ? QVariant() : QVariant(row.toInt64(at));
                } else if (c.field.type == ExportFieldType::Date) {
                    // The date is handed over as a QDate, not as the text a list shows. A null,
                    // zero or unreadable date leaves the cell empty.
                    const QDate d = row.isNull(at) ? QDate() : storedDate(row.toText(at));
                    cell = d.isValid() ? QVariant(d) : QVariant();
                } else {
                    cell = row.toText(at);
                }
            }
            if (!exporter.addRow(record)) {
                failed = true;
                return;
            }
            ++result.rows;
        });
    } catch (const DatabaseError &e) {
        result.error = e.message();
        return result;
    }
    // When a write has failed, finish is not called, and the error text is that of the write.
    if (failed || !exporter.finish()) {
        result.error = exporter.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace kolvane
