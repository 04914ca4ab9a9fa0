#pragma once

#include "archive/mountedvolume.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kolvane {

struct ArchiveRow;

// The text and sort key of a result list's cells, by column kind (columns/listcolumns.h). The
// lists, kolvane-cli search and the export of archive rows all write their cells with these, so
// a row reads the same in the window, on the command line and in an exported file.

// A playing time in seconds as minutes:seconds, each at least two digits (65 -> "01:05"); the
// seconds are rounded to whole ones, halves to the even one (90.5 -> "01:30").
QString lengthText(double seconds);

// The date part of a stored date ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"), read without a time
// zone (a local date-time per row would ask the system for its time zone each time). Empty
// text, the zero date and text that is no date give a null date.
QDate storedDate(const QString &text);

// A date cell: the date in the system's short date format; empty for a null date.
QString dateText(const QDate &date);
// The same for a date read from a row: empty for a missing or zero date.
QString dateText(const QDateTime &stored);

// The "Drive letter" cell: "-" for a network file (its path or disk identifier begins with
// "//"), the mount point of its mounted local volume, or "?" when none of `volumes` carries it.
QString driveLetterText(const MountedVolumes &volumes, const QString &path, const QString &diskId);

// The text of one cell of a row, by column kind; empty for a kind a row does not carry (POS
// belongs to a collection's line, not to the row).
QString cellText(const ArchiveRow &row, int kind, const MountedVolumes &volumes);

// Texts as wide as the cells of a column of that kind usually are (a date with a two-digit day, a
// sample rate, a length), which a list's column is first made wide enough to show; empty for the
// free text columns, which share the list's width.
QStringList typicalCellTexts(int kind);

// What a column of that kind sorts the row by: the number for numeric columns and lengths, the
// ISO date for dates, the cell's text otherwise.
QVariant cellSortKey(const ArchiveRow &row, int kind, const MountedVolumes &volumes);

} // namespace kolvane
