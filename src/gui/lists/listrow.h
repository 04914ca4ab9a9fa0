#pragma once

#include "archive/maindatarec.h"

namespace kolvane::gui {

// What one line of a result list shows and carries: every used column of its archive row and,
// for the rows of a collection, the member's position.
struct ListRow : TMainDataRecComplete {
    double Position = 0;
};

} // namespace kolvane::gui
