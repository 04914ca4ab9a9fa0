#pragma once

#include "playlists/playlistwindow.h"
#include "playlists/recentplaylists.h"

#include <QObject>

#include <functional>

class QAction;
class QMenu;

namespace kolvane::gui {

class MainWindow;
class PlayerLauncher;

// The main window's playlist commands: "&New playlist", "&Open playlist" and the recent playlists
// of the "&Playlist" menu, and opening a playlist window for a file (also for a playlist dropped
// on the program or given to the adding of files).
class PlaylistCommands : public QObject
{
    Q_OBJECT
public:
    PlaylistCommands(MainWindow &main, PlayerLauncher *player);

    // Fills the "&Playlist" submenu: the two commands, then the recent playlists.
    void installMenu(QMenu *menu);
    QAction *newPlaylistAction() const { return m_new; }
    QAction *openPlaylistAction() const { return m_open; }
    const RecentPlaylists &recent() const { return m_recent; }

    // "&New playlist", "&Open playlist" and a recent entry chosen from the menu.
    void newPlaylist();
    void openPlaylist();
    void openRecent(const QString &path);

    // Adds the path to the recent playlists and opens a window on it; nullptr when the file
    // could not be read or created (the window said why).
    PlaylistWindow *openPlaylistWindow(const QString &path, PlaylistWindow::Mode mode);

    // The file dialogs (tests replace them): the chosen path, or empty.
    std::function<QString()> askNewPlaylistPath;
    std::function<QString()> askPlaylistToOpen;

    // Puts a playlist written elsewhere (a collection saved as a playlist) first in the recent list.
    void addRecent(const QString &path);

private:
    void rebuildRecentEntries();

    MainWindow &m_main;
    PlayerLauncher *m_player;
    RecentPlaylists m_recent;
    QMenu *m_menu = nullptr;
    QAction *m_new;
    QAction *m_open;
    QList<QAction *> m_recentActions;
};

} // namespace kolvane::gui
