/*
 * Builds the actions of the main window once, at construction, then places them in the menu bar
 * and the tool bar. The handlers store no window: each that works on a list asks ViewCommands for
 * the active one when it is triggered and does nothing if there is none of a fitting kind. The
 * menu bar is expected to have its File, Window and Help menus already, because they are looked up
 * by caption. From then on updateActions() is the only function here that changes what is enabled,
 * and it must be called again whenever the active child window or an adding run changes.
 */
#include "commands/viewmenus.h"

#include "app/runregistry.h"
#include "commands/collectioncommands.h"
#include "commands/mediamonitor.h"
#include "commands/viewcommands.h"
#include "commands/viewservices.h"
#include "common/helptopics.h"
#include "common/themeicons.h"
#include "export/reportcommands.h"
#include "fileops/filecommands.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "maintenance/maintenancecommands.h"
#include "player/songpreview.h"
#include "playlists/playlistcommands.h"
#include "playlists/playlistwindow.h"
#include "preferences/archivecommands.h"
#include "search/searchhistorymenu.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace kolvane::gui {

// The object is a child of the ViewCommands it is given, and it keeps plain references to all
// three arguments, so these must outlive it.
ViewMenus::ViewMenus(MainWindow &main, ViewCommands &views, ViewServices &services)
    : QObject(&views), m_main(main), m_views(views), m_services(services)
{
    setObjectName(QStringLiteral("ViewMenus"));
    // The actions must come first: both install steps insert the action pointers, which are null
    // until buildActions() has run.
    buildActions();
    installMenus();
    installToolBar();
}

ViewMenus::~ViewMenus() = default;

void ViewMenus::buildActions()
{
    // Makes an action owned by this object. The hint is set as tool tip explicitly, because Qt
    // would otherwise derive one from the menu text; an empty icon argument gives an entry without
    // a picture.
    auto make = [this](const QIcon &icon, const QString &text, const QString &hint) {
        auto *a = new QAction(icon, text, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    m_addFiles = make(themeIcon(ThemeIcon::AddFiles), QStringLiteral("Search for and &add MP3 files to the archive"),
                      QStringLiteral("Search for and add MP3 files to the archive"));
    m_addFiles->setObjectName(QStringLiteral("AddFilesAction"));
    connect(m_addFiles, &QAction::triggered, &m_views, &ViewCommands::addFilesCommand);

    m_browse = make(themeIcon(ThemeIcon::Browse), QStringLiteral("&Browse MP3 archive"),
                    QStringLiteral("Browse the MP3 archive"));
    m_browse->setObjectName(QStringLiteral("BrowseAction"));
    connect(m_browse, &QAction::triggered, &m_views, &ViewCommands::openBrowseWindow);

    m_volumes = make(themeIcon(ThemeIcon::Volumes), QStringLiteral("&Volumes..."),
                     QStringLiteral("The volumes the archive knows, present or absent"));
    m_volumes->setObjectName(QStringLiteral("VolumesAction"));
    connect(m_volumes, &QAction::triggered, &m_views, &ViewCommands::openVolumesWindow);

    m_search = make(themeIcon(ThemeIcon::Search), QStringLiteral("&Search in MP3 archive"),
                    QStringLiteral("Search the MP3 archive"));
    m_search->setObjectName(QStringLiteral("SearchAction"));
    connect(m_search, &QAction::triggered, &m_views, &ViewCommands::openSearchWindow);
    m_searchHistoryMenu = new QMenu(&m_main);
    m_searchHistoryMenu->setObjectName(QStringLiteral("SearchHistoryMenu"));
    // Filled at each opening, so the menu shows the history as it is then. The chosen slot number
    // goes back to ViewCommands, which restores that search.
    connect(m_searchHistoryMenu, &QMenu::aboutToShow, this, [this] {
        fillSearchHistoryMenu(m_searchHistoryMenu, m_main.searchHistory(),
                              [this](int slot) { m_views.restoreSearchFromHistory(slot); });
    });

    m_viewFields = make(themeIcon(ThemeIcon::ViewFields), QStringLiteral("&View fields"),
                        QStringLiteral("Set fields to show"));
    m_viewFields->setObjectName(QStringLiteral("ViewFieldsAction"));
    connect(m_viewFields, &QAction::triggered, this, [this] {
        if (ResultWindow *w = m_views.activeResultWindow())
            w->resultList()->showColumnChooser();
    });
    m_viewFieldsMenu = new QMenu(&m_main);
    // The columns depend on the list that is active at the moment of opening. Without a result
    // window the menu is emptied, so that entries built for an earlier list cannot stay behind.
    connect(m_viewFieldsMenu, &QMenu::aboutToShow, this, [this] {
        if (ResultWindow *w = m_views.activeResultWindow())
            w->resultList()->buildViewColumnsMenu(m_viewFieldsMenu);
        else
            m_viewFieldsMenu->clear();
    });
    // Attached to the action itself, the menu appears both as a submenu in Tools and as the
    // drop-down of the tool bar button.
    m_viewFields->setMenu(m_viewFieldsMenu);

    // The standard edit commands act on the focused edit box.
    auto onEdit = [](auto op) {
        // Wraps a QLineEdit member function in a handler: onEdit(&QLineEdit::cut) gives a closure
        // that calls edit->cut(). The cast yields null when nothing or another kind of widget has
        // the focus, and then the command does nothing.
        return [op] {
            if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                (edit->*op)();
        };
    };
    m_cut = make({}, QStringLiteral("Cu&t"), QStringLiteral("Cut"));
    m_cut->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    connect(m_cut, &QAction::triggered, this, onEdit(&QLineEdit::cut));
    m_copy = make({}, QStringLiteral("&Copy"), QStringLiteral("Copy"));
    m_copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    connect(m_copy, &QAction::triggered, this, onEdit(&QLineEdit::copy));
    m_paste = make({}, QStringLiteral("&Paste"), QStringLiteral("Paste"));
    m_paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    connect(m_paste, &QAction::triggered, this, onEdit(&QLineEdit::paste));
    // Limits the three keys to the widgets that carry the actions and their children. With the
    // default window-wide context they would compete with the edit boxes' own handling of Ctrl+X,
    // Ctrl+C and Ctrl+V.
    for (QAction *a : {m_cut, m_copy, m_paste})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    m_selectAll = make({}, QStringLiteral("Select &all"), QStringLiteral("Select all lines"));
    m_selectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    // A result window is tried first, then a playlist window. updateActions() enables this action
    // for any child window, so it can also be triggered over one that is neither, where nothing
    // happens.
    connect(m_selectAll, &QAction::triggered, this, [this] {
        if (ResultWindow *w = m_views.activeResultWindow())
            w->resultList()->view()->selectAll();
        else if (PlaylistWindow *p = m_views.activePlaylistWindow())
            p->selectAll();
    });
    m_find = make({}, QStringLiteral("&Find..."), QStringLiteral("Find text"));
    m_find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    connect(m_find, &QAction::triggered, this, [this] {
        if (ResultWindow *w = m_views.activeResultWindow())
            w->resultList()->findInList();
        else if (PlaylistWindow *p = m_views.activePlaylistWindow())
            p->findInList();
    });
    m_findNext = make({}, QStringLiteral("Find &Next"), QStringLiteral("Find the next line"));
    m_findNext->setShortcut(QKeySequence(QStringLiteral("F3")));
    // Chooses its target anew, so after a change of window F3 goes on in the list that is active
    // now, not in the one where the search began.
    connect(m_findNext, &QAction::triggered, this, [this] {
        if (ResultWindow *w = m_views.activeResultWindow())
            w->resultList()->findNextInList();
        else if (PlaylistWindow *p = m_views.activePlaylistWindow())
            p->findNextInList();
    });

    // Explore (Ctrl+E) has no menu entry: a shortcut of the frame for the active list.
    auto *explore = new QAction(QStringLiteral("Explore"), this);
    explore->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    // The key works while the main window is active, whichever of its child widgets has the focus.
    explore->setShortcutContext(Qt::WindowShortcut);
    connect(explore, &QAction::triggered, this, [this] {
        if (ResultWindow *w = m_views.activeResultWindow())
            w->resultList()->exploreFocused();
    });
    // A shortcut only works once its action belongs to a widget. As no menu holds this action,
    // adding it to the main window is what makes the key live.
    m_main.addAction(explore);

    // Open in player and enqueue have no menu entries: shortcuts of the frame for the active window.
    m_openInPlayer = new QAction(QStringLiteral("Open in player"), this);
    m_openInPlayer->setObjectName(QStringLiteral("OpenInPlayerAction"));
    m_openInPlayer->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    m_openInPlayer->setShortcutContext(Qt::WindowShortcut);
    // Differs from the enqueue action below only in the verb; which window is active and what is
    // selected in it is left to playActiveSelection().
    connect(m_openInPlayer, &QAction::triggered, this, [this] { m_views.playActiveSelection(PlayVerb::Play); });
    m_main.addAction(m_openInPlayer);
    m_enqueue = new QAction(QStringLiteral("Enqueue"), this);
    m_enqueue->setObjectName(QStringLiteral("EnqueueAction"));
    m_enqueue->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    m_enqueue->setShortcutContext(Qt::WindowShortcut);
    connect(m_enqueue, &QAction::triggered, this, [this] { m_views.playActiveSelection(PlayVerb::Enqueue); });
    m_main.addAction(m_enqueue);

    m_preview = make(themeIcon(ThemeIcon::PreviewSongs), QStringLiteral("Preview songs"),
                     QStringLiteral("Preview songs"));
    m_preview->setObjectName(QStringLiteral("PreviewSongsAction"));
    // Makes the button a toggle whose state the action itself keeps. SongPreview is handed this
    // action together with the MDI area.
    m_preview->setCheckable(true);
    m_songPreview = new SongPreview(m_preview, m_main.mdiArea(), &m_main);
}

// Extends the existing menu bar. The services must be complete by now, because their command
// objects are used here without a null check.
void ViewMenus::installMenus()
{
    QMenuBar *bar = m_main.menuBar();
    // Kept as an action, not as a menu, because insertMenu() takes an action as its position.
    QAction *windowMenu = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *helpMenu = nullptr;
    for (QAction *a : bar->actions()) {
        // The comparison includes the ampersand, so the captions must match those of the main
        // window exactly. If File or Help is not found, its additions are left out; if Window is
        // not found, the new menus go to the end of the bar.
        if (a->text() == QStringLiteral("&Window"))
            windowMenu = a;
        else if (a->text() == QStringLiteral("&File"))
            fileMenu = a->menu();
        else if (a->text() == QStringLiteral("&Help"))
            helpMenu = a->menu();
    }
    ReportCommands *reports = m_services.reports();

    if (fileMenu) {
        // The entry that stood first stays last of this group. Each insertion goes directly before
        // it, which gives Export, Preferences, separator, Exit. In an empty menu value(0) is null,
        // and inserting before null appends.
        QAction *exit = fileMenu->actions().value(0);
        auto *exportMenu = new QMenu(QStringLiteral("&Export"), fileMenu);
        exportMenu->addAction(reports->exportWindowAction());
        exportMenu->addAction(reports->exportSelectionAction());
        fileMenu->insertMenu(exit, exportMenu);
        fileMenu->insertAction(exit, m_services.archiveCommands()->preferencesAction());
        fileMenu->insertSeparator(exit);
    }

    // The bar is only the owner so far; the menu becomes visible in it with the insertMenu() calls
    // further down.
    auto *edit = new QMenu(QStringLiteral("&Edit"), bar);
    edit->addAction(m_cut);
    edit->addAction(m_copy);
    edit->addAction(m_paste);
    edit->addSeparator();
    edit->addAction(m_selectAll);
    edit->addAction(m_find);
    edit->addAction(m_findNext);

    auto *archive = new QMenu(QStringLiteral("&Archive"), bar);
    archive->addAction(m_addFiles);
    archive->addAction(m_browse);
    archive->addAction(m_search);
    archive->addAction(m_volumes);
    archive->addSeparator();
    archive->addAction(m_services.collectionCommands()->manageAction());

    auto *tools = new QMenu(QStringLiteral("&Tools"), bar);
    tools->addAction(reports->summaryAction());
    QMenu *playlist = tools->addMenu(QStringLiteral("&Playlist"));
    m_services.playlists()->installMenu(playlist);
    QMenu *maintenance = tools->addMenu(QStringLiteral("&Maintenance"));
    QAction *check = maintenance->addAction(QStringLiteral("&Check archive"));
    check->setObjectName(QStringLiteral("CheckArchiveAction"));
    connect(check, &QAction::triggered, this, [this] {
        // The check counts the rows of unreachable computers: it waits for the answers of a
        // ping that still runs (the start-up ping) instead of taking every computer as gone.
        if (m_checkWaiting)
            return;
        // Set before the callback is registered. In the other order, a callback that ran at once
        // would clear the flag too early and the command would then stay blocked. While it is set,
        // further triggers are dropped, so one wait leads to one check.
        m_checkWaiting = true;
        if (m_views.mediaMonitor()->pingRunning())
            m_main.statusBar()->showMessage(QStringLiteral("Checking network connections"));
        m_views.mediaMonitor()->whenComputersKnown(this, [this] {
            // Cleared before the check starts, so that the command can be chosen again afterwards.
            // The check gets a function with which it can refresh the open views.
            m_checkWaiting = false;
            m_main.statusBar()->clearMessage();
            runCheckArchiveCommand(m_main, m_views.media(), [this] { m_views.refreshViews(); });
        });
    });
    m_rereadAction = maintenance->addAction(QStringLiteral("&Re-read tags"));
    m_rereadAction->setObjectName(QStringLiteral("RereadAction"));
    connect(m_rereadAction, &QAction::triggered, this,
            [this] { m_views.openRereadDialog(ViewCommands::RereadOpening::Menu); });
    maintenance->addAction(m_services.archiveCommands()->packAction());
    maintenance->addAction(m_services.archiveCommands()->emptyAction());
    tools->addAction(m_services.fileCommands()->organizerAction());
    tools->addAction(m_services.fileCommands()->undoAction());
    // Brings the undo entry up to date each time Tools opens, so nothing else here has to follow
    // the file operations.
    connect(tools, &QMenu::aboutToShow, m_services.fileCommands(), &FileCommands::updateUndoAction);
    QAction *duplicates = tools->addAction(QStringLiteral("Find &duplicates"));
    duplicates->setObjectName(QStringLiteral("FindDuplicatesAction"));
    duplicates->setStatusTip(QStringLiteral("Search for duplicate files"));
    connect(duplicates, &QAction::triggered, this, [this] { openDuplicatesWindow(m_main, m_services.context()); });
    tools->addSeparator();
    tools->addAction(m_viewFields);

    // All three go directly before Window, so the order of the calls is the order on screen: Edit,
    // Archive, Tools, Window.
    bar->insertMenu(windowMenu, edit);
    bar->insertMenu(windowMenu, archive);
    bar->insertMenu(windowMenu, tools);

    if (helpMenu) {
        // Works as in the File menu: Contents and a separator end up above the entry that was
        // first.
        QAction *about = helpMenu->actions().value(0);
        auto *contents = new QAction(QStringLiteral("&Contents"), helpMenu);
        contents->setObjectName(QStringLiteral("HelpContentsAction"));
        connect(contents, &QAction::triggered, this, [this] { showHelpContents(&m_main); });
        helpMenu->insertAction(about, contents);
        helpMenu->insertSeparator(about);
    }
}

// Puts the archive buttons at the left end of the tool bar and the preview toggle further right.
// The bar is found by its object name; without it the actions remain reachable through menus and
// shortcuts only.
void ViewMenus::installToolBar()
{
    auto *bar = m_main.findChild<QToolBar *>(QStringLiteral("MainToolBar"));
    if (!bar)
        return;
    QAction *first = bar->actions().value(0);
    bar->insertAction(first, m_addFiles);
    bar->insertAction(first, m_browse);
    bar->insertAction(first, m_search);
    bar->insertAction(first, m_viewFields);
    bar->insertSeparator(first);
    // The button exists only after insertAction() has created it, so this has to follow the
    // insertions. MenuButtonPopup splits it into a part that triggers the action and an arrow that
    // opens the menu.
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(m_viewFields))) {
        button->setPopupMode(QToolButton::MenuButtonPopup);
        // The button's own context menu stays shut while a result list is active.
        button->setContextMenuPolicy(Qt::PreventContextMenu);
    }
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(m_search))) {
        // Set on the button and not on the action, unlike the view fields menu: the Search entry
        // in the Archive menu stays a plain command without a submenu.
        button->setMenu(m_searchHistoryMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // "Preview songs" after the window arrangement buttons.
    const QList<QAction *> actions = bar->actions();
    // The list is read again after the insertions, so four buttons and a separator take indexes 0
    // to 4. With seven earlier entries there are now twelve; 5 to 7 are the first three of them,
    // and the preview goes before index 8. With eight entries or fewer the position is null and
    // the preview is appended.
    QAction *afterTiles = actions.size() > 7 ? actions.value(8) : nullptr;
    bar->insertAction(afterTiles, m_preview);
    bar->insertSeparator(afterTiles);
}

void ViewMenus::updateActions()
{
    ResultWindow *active = m_views.activeResultWindow();
    const bool anyActive = m_main.mdiArea()->activeSubWindow() != nullptr;
    // View fields and export need a result list (tag 100 and above); the generic commands any window.
    m_viewFields->setEnabled(active && active->windowTag() >= 100);
    for (QAction *a : {m_selectAll, m_find, m_findNext})
        a->setEnabled(anyActive);
    // Needs an adding function in the context and no adding run in progress, so this action cannot
    // start a second run beside the first.
    m_addFiles->setEnabled(bool(m_services.context().addFolder) && !RunRegistry::isRunning(RunKind::Adding));
}

} // namespace kolvane::gui
