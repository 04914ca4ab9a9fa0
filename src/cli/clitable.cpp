/*
 * Lays out text tables in two passes: the first finds each column's width from headers and cells,
 * the second prints every line with those widths.
 */
#include "clitable.h"

#include "clicommand.h"

#include <algorithm>

namespace kolvane::cli {

namespace {

QString oneLine(QString cell)
{
    // One character replaces one, so the length stays the same: a CR LF pair becomes two blanks.
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(u'\t')})
        cell.replace(c, QLatin1Char(' '));
    return cell;
}

} // namespace

QList<qsizetype> tableWidths(const QStringList &headers, const QList<QStringList> &rows)
{
    QList<qsizetype> widths;
    for (const QString &h : headers)
        widths.append(h.size());
    for (const QStringList &r : rows) {
        for (qsizetype c = 0; c < r.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], oneLine(r.at(c)).size());
    }
    return widths;
}

void printTableRow(FILE *out, const QStringList &cells, const QList<qsizetype> &widths)
{
    QString text;
    for (qsizetype c = 0; c < cells.size() && c < widths.size(); ++c) {
        const QString cell = oneLine(cells.at(c));
        // The last cell is not padded. Before it, a 4-character cell in a column of width 6 is
        // filled to 8.
        text += c + 1 < cells.size() ? cell.leftJustified(widths.at(c) + 2) : cell;
    }
    print(out, text + u'\n');
}

void printTable(FILE *out, const QStringList &headers, const QList<QStringList> &rows)
{
    const QList<qsizetype> widths = tableWidths(headers, rows);
    printTableRow(out, headers, widths);
    for (const QStringList &r : rows)
        printTableRow(out, r, widths);
}

} // namespace kolvane::cli
