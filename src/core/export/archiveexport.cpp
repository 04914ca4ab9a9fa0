/*
 * Exports archive rows as a table through a TableExporter. The visible list columns are turned
 * into export fields, a search statement supplies the rows, and each row is converted cell by cell
 * according to the column's kind and field type. The exporter is driven in the order begin, addRow
 * for each row, finish. Failures of the exporter and of the database both end up as text in the
 * result.
 */
#include "export/archiveexport.h"

#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "columns/listcolumns.h"
#include "search/searchrun.h"
#include "volumes/presentvolumes.h"

namespace kolvane {

namespace {

// The date part of a stored date ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"), read without a
// time zone: a local QDateTime per row would ask the system's time zone each time. NULL, the
// zero date and text of another shape give a null date.
QDate storedDate(const Statement &row, int column)
{
    if (row.isNull(column))
        return QDate();
    const QString text = row.toText(column);
    // Checks the length and both dashes first, so the fixed offsets below are within the text. In
    // 2004-07-15 18:30:00 they pick 2004, 07 and 15, and the time is ignored.
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return QDate();
    bool okYear = false;
    bool okMonth = false;
    bool okDay = false;
    const QDate date(QStringView(text).mid(0, 4).toInt(&okYear), QStringView(text).mid(5, 2).toInt(&okMonth),
                     QStringView(text).mid(8, 2).toInt(&okDay));
    // 1899-12-30 is the zero date. Numbers that form no real date, such as 2021-02-30, pass this
    // test but give an invalid QDate, which the caller checks for.
    if (!okYear || !okMonth || !okDay || date == QDate(1899, 12, 30))
        return QDate();
    return date;
}

} // namespace

// Uses the flat list's column order without POS, so the export does not depend on how a list is
// grouped.
QList<ArchiveExportColumn> visibleArchiveColumns(const SettingsStore &settings)
{
    QList<ArchiveExportColumn> columns;
    for (const ListColumn &c : buildColumns(TopFlat, false, &settings)) {
        if (!c.visible)
            continue;
        const ColumnSpec *spec = columnSpec(c.kind);
        ArchiveExportColumn column;
        column.kind = c.kind;
        column.field.name = c.caption;
        column.archiveColumn = spec ? spec->archiveColumn : nullptr;
        // Length is a number in the archive but is exported as minutes:seconds text, and the drive
        // letter is worked out for each row. Columns matching none of these cases keep the field's
        // default type.
        if (c.kind == KindLength || c.kind == KindDriveLetter)
            column.field.type = ExportFieldType::Text;
        else if (c.sortType == SortType::Number)
            column.field.type = ExportFieldType::Integer;
        else if (c.sortType == SortType::Date)
            column.field.type = ExportFieldType::Date;
        columns.append(column);
    }
    return columns;
}

SearchStatement allRowsStatement()
{
    SearchStatement s;
    // Ordering by id gives repeated exports of the same rows the same order.
    s.sql = QLatin1String("select ") + searchListColumns() + QLatin1String(" from maindata order by id");
    return s;
}

ArchiveExportResult exportArchiveRows(Connection &connection, const SearchStatement &statement,
                                      const QList<ArchiveExportColumn> &columns, const PresentVolumes &volumes,
                                      TableExporter &exporter)
{
    ArchiveExportResult result;
    QList<ExportField> fields;
    for (const ArchiveExportColumn &c : columns)
        fields << c.field;
    if (!exporter.begin(fields)) {
        result.error = exporter.errorString();
        return result;
    }
    QList<int> index; // statement column of each exported column, resolved on the first row
    int diskIdIndex = -1;
    bool failed = false;
    // One record is reused for all rows. Every branch below assigns its cell, so no value carries
    // over from the row before.
    ExportRow record(columns.size());
    try {
        kolvane::runSearch(connection, statement, [&](const Statement &row) {
            // The callback does not end the search; after a refused row the remaining ones are
            // passed over here.
            if (failed)
                return;
            if (index.isEmpty()) {
                // Columns are looked up by name, so the statement may select them in any order. A
                // column without an archive name gets -1.
                for (const ArchiveExportColumn &c : columns)
                    index << (c.archiveColumn ? row.columnIndex(QString::fromLatin1(c.archiveColumn)) : -1);
                diskIdIndex = row.columnIndex(QStringLiteral("dDriveSerialNumber"));
            }
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const ArchiveExportColumn &c = columns.at(i);
                const int at = index.at(i);
                QVariant &cell = record[i];
                if (c.kind == KindDriveLetter) {
                    const QString diskId = row.toText(diskIdIndex);
                    // Ids starting with // are not looked up among the present volumes and show a
                    // dash; other ids show their mount point, or a question mark when none is
                    // found.
                    if (diskId.startsWith(QLatin1String("//"))) {
                        cell = QStringLiteral("-");
                    } else {
                        const QString mount = mountPointOf(volumes, diskId);
                        cell = mount.isEmpty() ? QStringLiteral("?") : mount;
                    }
                } else if (at < 0) {
                    cell = QVariant();
                } else if (c.kind == KindLength) {
                    cell = formatLength(row.toDouble(at));
                } else if (c.field.type == ExportFieldType::Integer) {
                    // NULL becomes an empty variant, which keeps an unknown number apart from a
                    // real 0.
                    cell = row.isNull(at) ? QVariant() : QVariant(row.toInt64(at));
                } else if (c.field.type == ExportFieldType::Date) {
                    const QDate d = storedDate(row, at);
                    cell = d.isValid() ? QVariant(d) : QVariant();
                } else {
                    cell = row.toText(at);
                }
            }
            if (!exporter.addRow(record)) {
                failed = true;
                return;
            }
            // Counts only rows the exporter accepted.
            ++result.rows;
        });
    } catch (const DatabaseError &e) {
        result.error = e.message();
        return result;
    }
    // After a refused row, finish is not called. Otherwise the export counts as successful only
    // once finish has returned true.
    if (failed || !exporter.finish()) {
        result.error = exporter.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace kolvane
