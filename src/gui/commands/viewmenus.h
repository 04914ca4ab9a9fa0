#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMenu;

namespace kolvane::gui {

class MainWindow;
class ViewCommands;
class ViewServices;
class SongPreview;

// The main window's Edit, Archive and Tools menus, the entries added to its File and Help menus,
// the tool bar buttons over the archive views and their enabling by the active child window.
class ViewMenus : public QObject
{
    Q_OBJECT
public:
    ViewMenus(MainWindow &main, ViewCommands &views, ViewServices &services);
    ~ViewMenus() override;

    // Sets the enabling of the actions from the active child window.
    void updateActions();

    QAction *addFilesAction() const { return m_addFiles; }
    QAction *volumesAction() const { return m_volumes; }
    QAction *browseAction() const { return m_browse; }
    QAction *searchAction() const { return m_search; }
    // The drop-down of the search button: the search history.
    QMenu *searchHistoryMenu() const { return m_searchHistoryMenu; }
    QAction *viewFieldsAction() const { return m_viewFields; }
    QAction *selectAllAction() const { return m_selectAll; }
    QAction *findAction() const { return m_find; }
    QAction *findNextAction() const { return m_findNext; }
    QAction *rereadAction() const { return m_rereadAction; }
    QAction *openInPlayerAction() const { return m_openInPlayer; }
    QAction *enqueueAction() const { return m_enqueue; }
    // The "Preview songs" toggle with its mini player.
    QAction *previewAction() const { return m_preview; }
    SongPreview *songPreview() const { return m_songPreview; }
    QList<QAction *> laterActions() const { return m_later; }

private:
    void buildActions();
    void installMenus();
    void installToolBar();

    MainWindow &m_main;
    ViewCommands &m_views;
    ViewServices &m_services;
    SongPreview *m_songPreview = nullptr;
    QAction *m_openInPlayer = nullptr;
    QAction *m_enqueue = nullptr;
    QAction *m_rereadAction = nullptr;
    QAction *m_addFiles = nullptr;
    QAction *m_volumes = nullptr;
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
    bool m_checkWaiting = false; // the archive check waits for the computers' answers
    QList<QAction *> m_later;    // commands whose windows come with later parts of the program
};

} // namespace kolvane::gui
