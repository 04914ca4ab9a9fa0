#pragma once

#include <functional>

class QMenu;

namespace kolvane {
class SearchHistory;
}

namespace kolvane::gui {

// The drop-down of the main window's search button: one entry per used history slot, the oldest
// first, each showing its description; choosing one hands its slot to `chosen`. Empty history:
// one disabled entry saying so.
void fillSearchHistoryMenu(QMenu *menu, const SearchHistory &history, const std::function<void(int slot)> &chosen);

} // namespace kolvane::gui
