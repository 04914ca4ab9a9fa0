#pragma once

#include "archive/archiverow.h"

namespace kolvane::gui {

// What one line of a result list shows and carries: every used column of its archive row and,
// for the lines of a collection, the membership the line stands for.
struct ListRow : ArchiveRow {
    qint32 memberId = 0; // SubCollD.id; 0 outside collections
    double position = 0; // the member's position
};

// One line of a flat result list: the archive row it shows and, in a collection, the membership
// (the same row may be listed twice, each line with its own member). Room for the duplicate
// finder's group number.
struct ListEntry {
    qint32 rowId = 0;
    qint32 memberId = 0;
    double position = 0;
    int group = 0;
    friend bool operator==(const ListEntry &, const ListEntry &) = default;
};

} // namespace kolvane::gui
