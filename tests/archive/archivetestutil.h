#pragma once

#include "archive/archiverow.h"
#include "archive/connection.h"

#include <QString>

namespace kolvane::test {

// A row with every column filled from a number, so rows can be told apart.
ArchiveRow sampleRow(int n, const QString &diskId = QStringLiteral("ABCD1234"));

// Creates an archive file in an older shape: dPath CHAR(pathWidth), dDriveSerialNumber
// CHAR(diskIdWidth), with or without dFileDate, with `rows` rows (ids 1..rows, then the rows
// with odd ids above 2 deleted when `withGaps`), and returns the ids it holds.
QList<int> createOldArchive(const QString &path, int pathWidth, int diskIdWidth, bool withFileDate, int rows,
                            bool withGaps = false);

// Every row of maindata as "id|dPath|dDriveSerialNumber|dArtist", ordered by id.
QStringList dumpRows(Connection &connection);

// The declared type of a column of maindata, as PRAGMA table_info gives it.
QString declaredType(Connection &connection, const QString &column);

} // namespace kolvane::test
