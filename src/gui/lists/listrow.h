#pragma once

#include "archive/archiverow.h"

namespace kolvane::gui {

// What one line of a result list shows and carries: every used column of its archive row and,
// for the rows of a collection, the member's position.
struct ListRow : ArchiveRow {
    double position = 0;
};

} // namespace kolvane::gui
