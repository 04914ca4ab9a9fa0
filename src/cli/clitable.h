#pragma once

#include <QList>
#include <QStringList>

#include <cstdio>

namespace kolvane::cli {

// Prints a header line and the rows as columns two blanks apart, each as wide as its widest
// cell. Line breaks and tabs inside a cell print as blanks, so every row stays on one line.
void printTable(FILE *out, const QStringList &headers, const QList<QStringList> &rows);

} // namespace kolvane::cli
