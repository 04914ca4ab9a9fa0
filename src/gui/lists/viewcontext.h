#pragma once

#include <QStringList>

#include <functional>

namespace kolvane {
class SettingsStore;
}

namespace kolvane::gui {

class MediaState;
class RowSource;

// What every list window is given by the main window: the settings, the archive rows, the
// media present now and the collections of the main window's collections box.
struct ViewContext {
    SettingsStore *settings = nullptr;
    RowSource *rows = nullptr;
    const MediaState *media = nullptr;
    std::function<QStringList()> collectionNames;
    // Adds files dropped on a window to the archive; returns the failure texts.
    std::function<QStringList(const QStringList &paths)> addFiles;
};

} // namespace kolvane::gui
