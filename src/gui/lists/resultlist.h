#pragma once

#include "lists/resultlistmodel.h"
#include "lists/viewcontext.h"
#include "playlists/playerhandoff.h"

#include <QHash>
#include <QTreeView>
#include <QWidget>

class QAction;
class QMenu;
class QTimer;

namespace kolvane::gui {

class TechPanel;
class ResultList;

// The tree view of a result list: starts drags of the selected files and takes dropped files.
class ResultTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit ResultTreeView(ResultList *list);

signals:
    void filesDropped(const QStringList &paths);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Whether a drag over the list moves this list's own lines.
    bool movesLines(const QDropEvent *event) const;
    ResultList *m_list;
};

// Find state of a list window.
struct FindState {
    QString text;
    int lastFound = -1;
};

// How a window's drag collects its files.
enum class DragPaths { ResolvableOnly, KeepUnresolved };

// How a sort by a column orders: ascending, or the other way than the last sort by it.
enum class ColumnSort { Toggle, Ascending };

// What the Del key and the delete entries do in a window: nothing, remove rows from the archive
// (with "from disk" too), or remove lines from a collection.
enum class DeleteCommand { None, ArchiveRows, CollectionMembers };

// A result list: the tree view over a ResultListModel, its columns, context menu, find,
// column chooser, selection helpers, drag and drop, and the technical panel below it.
class ResultList : public QWidget
{
    Q_OBJECT
public:
    ResultList(const ViewContext &context, QWidget *parent = nullptr);
    ~ResultList() override;

    // The rows a list keeps room for however its window is laid out (panels, forms).
    static constexpr int kMinimumShownRows = 5;

    ResultListModel *model() const { return m_model; }
    ResultTreeView *view() const { return m_view; }
    TechPanel *techPanel() const { return m_techPanel; }
    const ViewContext &context() const { return m_context; }

    // buildColumns: the full column set for the top level, visibility from the settings.
    void buildColumns(int topLevelKind, PositionColumn position);
    // Shows or hides one column for this list only.
    void setColumnVisible(int section, bool visible);
    bool isColumnVisible(int section) const;

    // fillList at the top level.
    int fillList(const ListQuery &statement);

    // Sorts by a section: ascending, or with the section's own ascending/descending toggle. While
    // the list fills, the header shows the order at once and the rows are sorted when the last of
    // them has arrived.
    void sortByColumn(int section, ColumnSort sort);
    // Rows are still arriving (a search lists them in chunks); ending the filling applies a sort
    // asked for meanwhile.
    void setFilling(bool filling);
    bool isFilling() const { return m_filling; }
    // Whether a click on a column header sorts (on by default).
    void setHeaderSorting(bool on);
    // Called with the context menu before it opens, for a window's own entries.
    std::function<void(QMenu *menu)> contextMenuHook;

    // Find (dialog) and find next.
    void findInList();
    void findNextInList();
    // Searches for a text as the dialog's "&Find" does.
    bool findText(const QString &text);

    // The "Set visible fields" dialog.
    void showColumnChooser();
    // Fills the "View columns" and "Add to collection" submenus.
    void buildViewColumnsMenu(QMenu *menu);
    void buildAddToCollectionMenu(QMenu *menu);

    // Ids of the selected items (a selected group node stands for all its files).
    QList<qint32> collectSelectedIds() const;
    // The selected lines (file items only) in list order, with their memberships.
    QList<ListEntry> selectedEntries() const;
    // The selected items in list order.
    QList<QModelIndex> selectedInListOrder() const;
    // Full paths of the selected items; files on absent media as their bare path with
    // DragPaths::KeepUnresolved, else left out.
    QStringList collectSelectedPaths(DragPaths unresolved) const;
    // The full path of a file item now, or empty.
    QString itemFullPath(const QModelIndex &index) const;

    // What a drag of this list carries.
    void setDragPaths(DragPaths mode) { m_dragPaths = mode; }
    DragPaths dragPaths() const { return m_dragPaths; }
    // The list whose drag is running now, or nullptr.
    static ResultList *activeDragSource();
    static void setActiveDragSource(ResultList *list);

    // The focused item.
    QModelIndex focusedIndex() const;
    // exploreFocused: the file manager on the folder of the focused file; nothing when its medium
    // is absent. False when nothing was opened.
    bool exploreFocused();

    // Whether the tag editor can open on an item: a file row of a format with an editable tag
    // (MP3, WAV, Ogg Vorbis, Monkey's Audio) whose file can be located now.
    bool canEditTags(const QModelIndex &index) const;
    // "&Tag properties... (F11)": the tag editor on the focused file; with several files selected
    // it walks through those that can be edited, from the focused one. Each save updates the
    // file's row and its item (a file under a group node re-reads the node).
    void editTags();
    // "Modify tags (selected items)...": the mass update over the selected rows; the window
    // re-lists its rows when it changed files.
    void modifyTags();
    // The action of F11 (for the tests).
    QAction *tagPropertiesAction() const { return m_tagPropertiesAction; }

    // --- the list commands, shared by the context menu, the window's tool bar and the main
    // window's menu; each is enabled by one rule (updateActions).
    // Ctrl+O, Ctrl+Q (the keys belong to the main window, which calls the active list): the
    // selected files to the player, in list order; files on absent media are left out.
    QAction *playAction() const { return m_playAction; }
    QAction *enqueueAction() const { return m_enqueueAction; }
    // Del: remove rows from the archive, or members from a collection (deleteCommand).
    QAction *deleteAction() const { return m_deleteAction; }
    // Shift+Del: delete the files from disk and their rows.
    QAction *deleteFromDiskAction() const { return m_deleteFromDiskAction; }
    // Enter and double click: the focused file to the player.
    QAction *playFocusedAction() const { return m_playFocusedAction; }
    void setDeleteCommand(DeleteCommand command);
    DeleteCommand deleteCommand() const { return m_deleteCommand; }
    void updateActions();
    // Hands the selected files (or the focused one) to the player. False when nothing was handed.
    bool playSelected(PlayVerb verb);
    bool playFocused();
    // The full paths of the files of these rows (in the order given); rows on absent media are
    // counted in `absent`.
    QStringList presentPaths(const QList<qint32> &ids, int *absent = nullptr) const;

    // The media changed: re-colour every row.
    void colourAllRows();
    // Shows the technical panel for the current item.
    void refreshTechPanel();

    // The toggle of the technical panel, for the window's tool bar.
    QAction *techPanelAction() const { return m_techAction; }
    // Sets the toggle from HIDE_TECHPANEL.
    void loadTechPanelSetting();

    // The context menu (for tests; built anew each time it opens).
    QMenu *buildContextMenu();

signals:
    void filesDropped(const QStringList &paths);
    void currentItemChanged(const QModelIndex &index);
    // Del (collection windows): remove the selected lines from the collection.
    void removeMembersRequested();
    // A message for the window's messages panel.
    void message(const QString &text);

private:
    void applyColumns();
    // The width a column starts with: room for its caption and typical cells, and for the text
    // columns a share of the list's width.
    int neededWidth(int section) const;
    // A width the user gave a column, kept for the lists made later (written after a pause).
    void keepColumnWidth(int section, int width);
    void writeColumnWidths();
    void showContextMenu(const QPoint &pos);
    void selectAt(int position);
    void deleteSelected(DeleteFrom from);

    ViewContext m_context;
    ResultListModel *m_model;
    ResultTreeView *m_view;
    TechPanel *m_techPanel;
    QAction *m_techAction;
    QAction *m_tagPropertiesAction;
    QAction *m_playAction;
    QAction *m_enqueueAction;
    QAction *m_deleteAction;
    QAction *m_deleteFromDiskAction;
    QAction *m_playFocusedAction;
    DeleteCommand m_deleteCommand = DeleteCommand::None;
    bool m_headerSorting = true;
    QList<int> m_sortModes; // per section: 0 none, 1 ascending, 2 descending
    bool m_filling = false;
    int m_pendingSortSection = -1;  // asked for while the list filled
    bool m_applyingColumns = false; // section sizes set by the list, not by the user
    QHash<QString, int> m_unwrittenWidths;
    QTimer *m_widthTimer;
    FindState m_find;
    DragPaths m_dragPaths = DragPaths::ResolvableOnly;
};

} // namespace kolvane::gui
