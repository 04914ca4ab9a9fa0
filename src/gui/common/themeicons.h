#pragma once

#include <QIcon>

namespace kolvane::gui {

// The pictures of the program's commands and windows.
enum class ThemeIcon {
    Kolvane, // the program's own icon: the main window, its child windows and dialogs
    Cascade,
    TileHorizontally,
    TileVertically,
    AddFiles,
    Browse,
    Search,
    Volumes,
    ViewFields,
    PreviewSongs,
    PlayPlaylist,
    Randomize,
    AddToPlaylist,
    Hint,
    // Commands of the windows' tool bars
    OpenFiles,
    Delete,
    Refresh,
    TechPanel,
    CollectionProperties,
    SaveAsPlaylist,
    // The mini player's buttons
    Play,
    Pause,
    Stop,
    Next,
    Previous,
    Close,
    Volume,
    // Questions
    Question,
    // Where files are: the kinds of volume and the whole archive
    Computer,
    FixedDrive,
    RemovableDrive,
    OpticalDrive,
    NetworkShare,
};

// The icon of the desktop's icon theme under its freedesktop name when the theme has one, else
// the picture built into the program (drawn for Kolvane, or the widget style's standard one).
QIcon themeIcon(ThemeIcon which);
// The picture built into the program, whatever the theme holds.
QIcon builtInIcon(ThemeIcon which);

} // namespace kolvane::gui
