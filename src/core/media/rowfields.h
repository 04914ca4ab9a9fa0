#pragma once

#include "media/mediarecords.h"

#include "archive/archiverow.h"
#include "archive/columnwidths.h"

#include <QString>

namespace kolvane {

// The characters the archive keeps of a text field: its fixed width, or the width the user gave
// its column; 0 for a number.
int storedWidth(Field field, const ColumnWidths &widths);

// Sets every tag field of the row as the archive stores it: texts cut to their widths, the year
// as its number (0 when the text holds none), numbers limited to -32000..32000.
void setRowFields(ArchiveRow &row, const TagFields &fields, const ColumnWidths &widths);

// A field of the row as the lists show it (numbers as digits).
QString rowFieldText(const ArchiveRow &row, Field field);

} // namespace kolvane
