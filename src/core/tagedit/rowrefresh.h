#pragma once

#include "archive/archiverow.h"
#include "archive/columnwidths.h"
#include "media/mediarecords.h"

#include <QString>

#include <vector>

namespace kolvane {

class Connection;

// Stores the values a re-read gave (readFileIntoRow): the tag and stream columns, the file's size
// and dates. The row's identity, path, volume, format, group and date added are not touched.
// Columns that hold these values already are not written; returns whether anything changed.
bool storeRereadRow(Connection &connection, const ArchiveRow &row);
// The same for many rows, a few statements for them all. An engine error may leave some of the
// rows stored and others not (each statement is whole or nothing); storing them one by one then
// tells which fail.
void storeRereadRows(Connection &connection, const std::vector<const ArchiveRow *> &rows);

// The values a saved tag gives its row, cut to their columns as adding cuts them.
struct RowTagValues {
    int tagType = TagNone;
    TagFields fields; // texts cut to the columns; year and track as stored
    int year = 0;
    int track = 0;
};

// After a tag of a file was saved: reads that tag kind from the file and sets the row's fields
// that the tag kind holds (title, artist, album, comment, genre, year and track; copyright too for
// ID3v2 and APE; encoder, composer, language and link for ID3v2). A tag that cannot be read gives
// empty texts and 0. Records the file's modification and status-change times as the write left
// them. Marks the pick lists stale. Returns the values set.
RowTagValues updateRowFromTag(Connection &connection, int rowId, const QString &path, int tagType,
                              const ColumnWidths &widths);

} // namespace kolvane
