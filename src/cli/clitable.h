#pragma once

#include <QList>
#include <QStringList>

#include <cstdio>

namespace kolvane::cli {

// Prints a header line and the rows as columns two blanks apart, each as wide as its widest
// cell. Line breaks and tabs inside a cell print as blanks, so every row stays on one line.
void printTable(FILE *out, const QStringList &headers, const QList<QStringList> &rows);

// The pieces of printTable, for tables printed while their rows are read: the width of each
// column (its widest cell or header), and one line of cells padded to those widths (a cell wider
// than its column pushes the rest of the line to the right).
QList<qsizetype> tableWidths(const QStringList &headers, const QList<QStringList> &rows);
void printTableRow(FILE *out, const QStringList &cells, const QList<qsizetype> &widths);

} // namespace kolvane::cli
