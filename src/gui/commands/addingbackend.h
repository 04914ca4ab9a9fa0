#pragma once

#include <QString>

#include <functional>

namespace kolvane::gui {

class MediaState;
class MainWindow;
struct ViewContext;

// Connects the adding operations of a list window context to the core's adding session. Each run
// works on a task's thread with a connection of its own on the main window's archive, with copies
// of the settings, column widths and present volumes taken when it starts. Only one run adds at a
// time (the runs are registered in the core's RunRegistry): a second run asked for meanwhile is
// refused with a message.
// `runsChanged` is called when a run starts and when it ends (the commands' enabling changes).
// A playlist (.m3u, .m3u8) among added files is opened with `openPlaylist` instead (false when it
// could not be opened), and listed as "Playlist \"PATH\" opened".
void connectAddingBackend(ViewContext &context, MainWindow &main, MediaState &media,
                          std::function<void()> runsChanged = {},
                          std::function<bool(const QString &path)> openPlaylist = {});

} // namespace kolvane::gui
