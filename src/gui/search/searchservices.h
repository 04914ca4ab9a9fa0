#pragma once

#include <QString>

#include <functional>

namespace kolvane {
class Connection;
class SearchHistory;
class SearchPickLists;
} // namespace kolvane

namespace kolvane::gui {

// What the main window shares with every search window in search mode: the archive connection
// the searches run on, the search history (one for all windows), the cached pick lists, whether
// stale pick lists reload (SEARCH_REFRESH_PICKLISTS, read when a list is loaded), the tip window
// and the window bar's captions.
struct SearchServices {
    Connection *connection = nullptr;
    SearchHistory *history = nullptr;
    SearchPickLists *pickLists = nullptr;
    std::function<bool()> refreshPickLists;
    std::function<void(const QString &title, const QString &text)> showTip;
    std::function<void()> captionsChanged;
};

} // namespace kolvane::gui
