#pragma once

#include <functional>

namespace kolvane::gui {

class DuplicatesWindow;
class MainWindow;
class MediaState;
struct ViewContext;

// "&Check archive": the check dialog over the main window's archive, with the media present now;
// when rows were deleted the open views are refreshed. Returns whether rows went.
bool runCheckArchiveCommand(MainWindow &main, const MediaState &media, const std::function<void()> &refreshViews);

// "Find duplicates": an open duplicates window to the front, or a new one (whose method dialog
// comes up when it is shown).
DuplicatesWindow *openDuplicatesWindow(MainWindow &main, const ViewContext &context);

} // namespace kolvane::gui
