#pragma once

#include "lists/mediastate.h"
#include "lists/rowsource.h"
#include "lists/viewcontext.h"
#include "search/searchservices.h"
#include "search/searchwindow.h"
#include "tagedit/tageditservices.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <future>
#include <memory>

class QAction;
class QMdiSubWindow;
class QMenu;
class QTimer;

namespace kolvane {
class MountWatcher;
}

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

// The main window's commands over the archive views: the Edit, Archive and Tools menus and the
// tool bar buttons that open and act on list windows, the add-files command, files dropped on the
// frame, and the media that come and go (mount-table changes re-colour every open list).
class ViewCommands : public QObject
{
    Q_OBJECT
public:
    explicit ViewCommands(MainWindow &main);
    ~ViewCommands() override;

    const ViewContext &context() const { return m_context; }
    MediaState &media() { return m_media; }
    AddFolderDialog *addFilesDialog() const { return m_addFolderDialog; }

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
    QAction *rereadAction() const { return m_rereadAction; }
    // refreshViews: every open search, browse and collection window re-reads its rows.
    void refreshViews();
    // listPresentVolumes after a mount-table change, then refreshTreesAfterDriveChange.
    void mediaChanged();
    void refreshTreesAfterDriveChange();
    // The volumes window to the front, or a new one (one at most).
    VolumesWindow *openVolumesWindow();
    // What the volumes window does with the main window's archive.
    VolumesServices volumesServices();
    // Compares the present volumes with those the archive knows: records when known volumes were
    // seen, finds clones and reformatted media (a message for each new one; their files are not
    // shown as present), and gives the lists the volumes they may resolve rows with.
    void learnVolumes(const PresentVolumes &drives);
    // pingArchivedComputers: checks which network computers of the archive answer, in the
    // background; when the check ends the media state learns them, every list re-colours and
    // computersPinged is emitted. A check asked for while one runs is left out.
    void pingArchivedComputers(int timeoutMs);
    bool pingRunning() const { return m_ping.valid(); }
    // The check itself (tests give their own).
    std::function<QStringList(const QStringList &networkIds, int timeoutMs)> pingComputers;
    // The active child window when it shows a result list, else nullptr.
    ResultWindow *activeResultWindow() const;
    // The active child window when it is a playlist window, else nullptr.
    PlaylistWindow *activePlaylistWindow() const;
    // The playlist commands, the player hand-off and the "Preview songs" toggle with its mini player.
    PlaylistCommands *playlists() const { return m_playlists; }
    PlayerLauncher *playerLauncher() const { return m_player.get(); }
    SongPreview *songPreview() const { return m_songPreview; }
    QAction *previewAction() const { return m_preview; }
    // Sets the enabling of the actions from the active child window.
    void updateActions();

    // Actions (for the tests).
    QAction *addFilesAction() const { return m_addFiles; }
    QAction *volumesAction() const { return m_volumes; }
    QAction *browseAction() const { return m_browse; }
    QAction *searchAction() const { return m_search; }
    // The drop-down of the search button: the search history.
    QMenu *searchHistoryMenu() const { return m_searchHistoryMenu; }
    // A history entry chosen from the drop-down: the search window in search mode, the entry
    // restored into its form (not run).
    SearchWindow *restoreSearchFromHistory(int slot);
    QAction *viewFieldsAction() const { return m_viewFields; }
    QAction *selectAllAction() const { return m_selectAll; }
    QAction *findAction() const { return m_find; }
    QAction *findNextAction() const { return m_findNext; }
    QList<QAction *> laterActions() const { return m_later; }
    // Renaming, the File Organizer and undoing the last file operation.
    FileCommands *fileCommands() const { return m_files; }
    // "Preferences...", "&Pack database" and "&Empty database".
    ArchiveCommands *archiveCommands() const { return m_archive; }
    // Collection windows, the collections manager, deleting rows.
    CollectionCommands *collectionCommands() const { return m_collections; }
    // The desktop's player (tests replace its seams).
    PlayerLauncher *player() const { return m_player.get(); }
    // Ctrl+O and Ctrl+Q: the selection of the active window to the player.
    void playActiveSelection(PlayVerb verb);
    QAction *openInPlayerAction() const { return m_openInPlayer; }
    QAction *enqueueAction() const { return m_enqueue; }

signals:
    void computersPinged(const QStringList &reachable);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void installMenus();
    void installToolBar();
    void buildAddingBackend();
    template <typename T>
    T *findChildWindow(const std::function<bool(T *)> &accept = {}) const;
    QMdiSubWindow *subWindowOf(QWidget *content) const;

    MainWindow &m_main;
    FileCommands *m_files = nullptr;
    std::unique_ptr<PlayerLauncher> m_player;
    PlaylistCommands *m_playlists = nullptr;
    SongPreview *m_songPreview = nullptr;
    CollectionCommands *m_collections = nullptr;
    ArchiveCommands *m_archive = nullptr;
    QAction *m_openInPlayer = nullptr;
    QAction *m_enqueue = nullptr;
    MediaState m_media;
    std::unique_ptr<ArchiveRowSource> m_rows;
    ViewContext m_context;
    SearchServices m_searchServices;
    TagEditServices m_tagServices;
    RereadDialog *m_reread = nullptr;
    QAction *m_rereadAction = nullptr;
    AddFolderDialog *m_addFolderDialog;
    MountWatcher *m_watcher;

    QAction *m_addFiles = nullptr;
    QAction *m_volumes = nullptr;
    std::future<QStringList> m_ping;
    QTimer *m_pingPoll = nullptr;
    QStringList m_conflictsShown; // conflict messages already shown in this run
    QAction *m_browse = nullptr;
    QAction *m_search = nullptr;
    QAction *m_viewFields = nullptr;
    QAction *m_selectAll = nullptr;
    QAction *m_find = nullptr;
    QAction *m_findNext = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_preview = nullptr;
    QMenu *m_viewFieldsMenu = nullptr;
    QMenu *m_searchHistoryMenu = nullptr;
    QList<QAction *> m_later; // commands whose windows come with later parts of the program
};

} // namespace kolvane::gui
