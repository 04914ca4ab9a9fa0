#pragma once

#include "lists/mediastate.h"
#include "lists/viewcontext.h"
#include "playlists/playerhandoff.h"
#include "search/searchwindow.h"
#include "volumes/presentvolumes.h"

#include <QObject>

#include <functional>

class QAction;
class QMdiSubWindow;
class QMenu;

namespace kolvane::gui {

class ResultWindow;
class BrowseWindow;
class VolumesWindow;
struct VolumesServices;
class MainWindow;
class AddFolderDialog;
class RereadDialog;
class FileCommands;
class CollectionCommands;
class PlayerLauncher;
class PlaylistCommands;
class PlaylistWindow;
class SongPreview;
class ArchiveCommands;
class MediaMonitor;
class ViewServices;
class ViewMenus;

// The main window's commands over the archive views: opens the list windows (the browse window,
// search and adding windows, the volumes window, the re-read dialog), takes files dropped on the
// frame, and refreshes the open lists. It owns the services the lists are given (ViewServices),
// the menus and tool bar buttons (ViewMenus) and the media monitor (MediaMonitor).
class ViewCommands : public QObject
{
    Q_OBJECT
public:
    explicit ViewCommands(MainWindow &main);
    ~ViewCommands() override;

    const ViewContext &context() const;
    MediaState &media();
    AddFolderDialog *addFilesDialog() const;
    ViewServices *services() const { return m_services; }
    ViewMenus *menus() const { return m_menus; }
    MediaMonitor *mediaMonitor() const { return m_monitor; }

    // openBrowseWindow: brings the browse window to the front, or creates it (one at most).
    BrowseWindow *openBrowseWindow();
    // openSearchWindow: the search window in search mode to the front, or a new one; adding
    // windows are never reused.
    SearchWindow *openSearchWindow();
    // Opens a new adding window and runs it.
    SearchWindow *openAddingWindow(SearchWindow::Mode mode, const AddRequest &request);
    // The command "&Search for and add MP3 files to the archive".
    void addFilesCommand();
    // Files dropped on the frame.
    void filesDroppedOnMain(const QStringList &paths);
    // Where the re-read dialog is opened from: the menu, or the start-up after the file-date upgrade.
    enum class RereadOpening { Menu, Startup };
    // "&Re-read tags": the re-read dialog (created once), in start-up mode after the file-date
    // upgrade. Returns the dialog's result.
    int openRereadDialog(RereadOpening opening);
    RereadDialog *rereadDialog() const { return m_reread; }
    QAction *rereadAction() const;
    // refreshViews: every open search, browse and collection window re-reads its rows.
    void refreshViews();
    // The media monitor's: the present volumes learned again after a mount-table change, the open
    // lists re-coloured.
    void mediaChanged();
    void refreshTreesAfterDriveChange();
    // The volumes window to the front, or a new one (one at most).
    VolumesWindow *openVolumesWindow();
    // What the volumes window does with the main window's archive.
    VolumesServices volumesServices();
    // The media monitor's (see MediaMonitor).
    void learnVolumes(const PresentVolumes &drives);
    void pingArchivedComputers(int timeoutMs);
    bool pingRunning() const;
    // The active child window when it shows a result list, else nullptr.
    ResultWindow *activeResultWindow() const;
    // The active child window when it is a playlist window, else nullptr.
    PlaylistWindow *activePlaylistWindow() const;
    // The playlist commands, the player hand-off and the "Preview songs" toggle with its mini player.
    PlaylistCommands *playlists() const;
    PlayerLauncher *playerLauncher() const;
    SongPreview *songPreview() const;
    QAction *previewAction() const;
    // Sets the enabling of the actions from the active child window.
    void updateActions();

    // Actions (for the tests).
    QAction *addFilesAction() const;
    QAction *volumesAction() const;
    QAction *browseAction() const;
    QAction *searchAction() const;
    // The drop-down of the search button: the search history.
    QMenu *searchHistoryMenu() const;
    // A history entry chosen from the drop-down: the search window in search mode, the entry
    // restored into its form (not run).
    SearchWindow *restoreSearchFromHistory(int slot);
    QAction *viewFieldsAction() const;
    QAction *selectAllAction() const;
    QAction *findAction() const;
    QAction *findNextAction() const;
    QList<QAction *> laterActions() const;
    // Renaming, the File Organizer and undoing the last file operation.
    FileCommands *fileCommands() const;
    // "Preferences...", "&Pack database" and "&Empty database".
    ArchiveCommands *archiveCommands() const;
    // Collection windows, the collections manager, deleting rows.
    CollectionCommands *collectionCommands() const;
    // The desktop's player (tests replace its seams).
    PlayerLauncher *player() const;
    // Ctrl+O and Ctrl+Q: the selection of the active window to the player.
    void playActiveSelection(PlayVerb verb);
    QAction *openInPlayerAction() const;
    QAction *enqueueAction() const;

signals:
    void computersPinged(const QStringList &reachable);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <typename T>
    T *findChildWindow(const std::function<bool(T *)> &accept = {}) const;
    QMdiSubWindow *subWindowOf(QWidget *content) const;

    MainWindow &m_main;
    MediaMonitor *m_monitor = nullptr;
    ViewServices *m_services = nullptr;
    ViewMenus *m_menus = nullptr;
    RereadDialog *m_reread = nullptr;
};

} // namespace kolvane::gui
