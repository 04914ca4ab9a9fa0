#pragma once

#include "playlists/m3uplaylist.h"
#include "playlists/playerhandoff.h"

#include <QList>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QMimeData;
class QToolBar;

namespace kolvane {
class SettingsStore;
}

namespace kolvane::gui {

class PlayerLauncher;
class PlaylistWindow;
class TipsWindow;

// What a playlist window is given by the main window.
struct PlaylistServices {
    SettingsStore *settings = nullptr;
    TipsWindow *tips = nullptr;       // the brief help (none: not shown)
    PlayerLauncher *player = nullptr; // play, enqueue, "Play playlist" (none: nothing is played)
};

// The list of a playlist window: drags carry the entries' files (and, inside the program, the
// entries themselves); drops add files, move entries within the list or copy them from another
// playlist window.
class PlaylistView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit PlaylistView(PlaylistWindow *window);

    // The MIME type of the entries a playlist window drags (paths and info lines).
    static QString entriesMimeType();
    // The window whose drag is running now, or nullptr.
    static PlaylistWindow *activeDragSource();
    // What a drag of the selected entries carries (nullptr when none is selected), and the
    // entries a drop of such data inserts: each names the same file as in the playlist it came
    // from.
    QMimeData *selectionMimeData() const;
    static QList<PlaylistEntry> entriesOf(const QMimeData *mime);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    PlaylistWindow *m_window;
};

// PlaylistWindow, "Playlist \"PATH\"": edits one M3U file. Every change of the entries rewrites
// the whole file at once.
class PlaylistWindow : public QWidget
{
    Q_OBJECT
public:
    // Open reads an existing file; New writes an empty playlist at once.
    enum class Mode { Open, New };

    PlaylistWindow(const PlaylistServices &services, const QString &path, Mode mode, QWidget *parent = nullptr);

    // False when the file could not be read (Open) or created (New): a message was shown and the
    // window is not to be shown.
    bool isUsable() const { return m_usable; }
    const QString &path() const { return m_path; }
    const QList<PlaylistEntry> &entries() const { return m_entries; }
    PlaylistView *view() const { return m_view; }

    // The adding rules for files from the file dialog or a drop, appended in the given order:
    // MP3, Ogg Vorbis and Monkey's Audio files with their info line, a playlist (.m3u, .m3u8)
    // extracted after asking (else as one entry), the other formats of the "Add to playlist"
    // filter without info line; anything else is left out.
    void addFiles(const QStringList &paths);
    // Entries of another playlist window, inserted before `row` (the end when out of range).
    void insertEntries(int row, const QList<PlaylistEntry> &entries);
    // The selected entries taken out and inserted at `row` (an index of the list as it was).
    void moveSelected(int row);
    // "&Delete selected" (Del).
    void removeSelected();
    // "&Randomize list": the entries in a random order.
    void randomize();
    // "Add files...": the file dialog, then addFiles.
    void addFilesFromDialog();

    // Find (the dialog), find next, select all.
    void findInList();
    bool findText(const QString &text);
    void findNextInList();
    void selectAll();
    int lastFound() const { return m_lastFound; }

    // The selected entries, in list order, as files (relative entries resolved against the
    // playlist's folder).
    QList<PlaylistEntry> selectedEntries() const;
    QStringList selectedFiles() const;
    // The file of the current entry, or empty.
    QString currentFile() const;
    // Makes the entry `step` places from the current one current (next/previous of the mini
    // player); false when there is none.
    bool stepCurrent(int step);

    // The play commands.
    void playSelected(PlayVerb verb);
    void playEntry(int row);
    void playPlaylist();

    QAction *playSelectedAction() const { return m_playSelected; }
    QAction *enqueueSelectedAction() const { return m_enqueueSelected; }
    QAction *deleteSelectedAction() const { return m_deleteSelected; }
    QAction *playPlaylistAction() const { return m_playPlaylist; }
    QAction *randomizeAction() const { return m_randomize; }
    QAction *addFilesAction() const { return m_addFiles; }
    QToolBar *toolBar() const { return m_toolBar; }
    // The popup menu of the list, enabled for the present selection.
    QMenu *buildContextMenu();

    // The filter of "Add to playlist", as the file dialog takes it.
    static QStringList addFilesNameFilters();
    // The extensions (lower case, no dot) that the filter offers.
    static QStringList filterExtensions();
    // The "Add files..." dialog; tests replace it.
    std::function<QStringList()> askFilesToAdd;

    // Shows the brief help (unless switched off).
    void showHint();

signals:
    // The current entry changed: its file (empty when none).
    void currentFileChanged(const QString &file);

private:
    bool save();
    void fillView(int currentRow = -1, const QList<int> &selectedRows = {});
    QList<int> selectedRows() const;
    void updateActions();
    void showContextMenu(const QPoint &pos);
    void selectOnly(int row);

    PlaylistServices m_services;
    QString m_path;
    QList<PlaylistEntry> m_entries;
    bool m_usable = true;
    QString m_findText;
    int m_lastFound = -1;

    PlaylistView *m_view;
    QToolBar *m_toolBar;
    QAction *m_playSelected;
    QAction *m_enqueueSelected;
    QAction *m_deleteSelected;
    QAction *m_playPlaylist;
    QAction *m_randomize;
    QAction *m_addFiles;
    QAction *m_hint;
};

} // namespace kolvane::gui
