/*
 * Builds the main window's actions, menu entries and toolbar buttons, and opens the browse,
 * search, adding and volumes windows behind them. The constructor fills one view context with
 * services and callbacks, and the list windows opened here work through it. Window activation and
 * adding runs lead to updateActions, finished runs and changed rows to refreshViews, and mount
 * changes to mediaChanged, which learns the volumes again and re-colours the lists. Network
 * computers are pinged on another thread, and a timer collects the answer on the window's own.
 */
#include "commands/viewcommands.h"

#include "addfiles/addfolderdialog.h"
#include "app/runregistry.h"
#include "archive/knownvolumes.h"
#include "archive/recordaccess.h"
#include "browse/browsewindow.h"
#include "collections/collectionsmanagerwindow.h"
#include "commands/addingbackend.h"
#include "commands/collectioncommands.h"
#include "common/helptopics.h"
#include "common/themeicons.h"
#include "common/tipswindow.h"
#include "export/exportdialog.h"
#include "export/reportcommands.h"
#include "fileops/filecommands.h"
#include "help/helppages.h"
#include "lists/resultwindow.h"
#include "maintenance/maintenancecommands.h"
#include "player/playerlauncher.h"
#include "player/songpreview.h"
#include "playlists/m3uplaylist.h"
#include "playlists/playlistcommands.h"
#include "playlists/playlistwindow.h"
#include "preferences/archivecommands.h"
#include "search/searchhistorymenu.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "tagedit/rereaddialog.h"
#include "volumes/knownvolumelist.h"
#include "volumes/mountwatcher.h"
#include "volumes/presentvolumes.h"
#include "volumes/presentvolumeview.h"
#include "volumes/reachability.h"
#include "volumes/volumeconflicts.h"
#include "volumes/volumefileswindow.h"
#include "volumes/volumeswindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <future>

namespace kolvane::gui {

// The order matters: the player exists before the playlist commands take its pointer, and
// buildActions, installMenus and installToolBar run in that order after the command objects whose
// actions they insert. The main window is the QObject parent, so this object goes with it.
ViewCommands::ViewCommands(MainWindow &main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("ViewCommands"));
    m_rows = std::make_unique<ArchiveRowSource>(main.connection());
    learnVolumes(main.driveList());
    m_media.setReachableComputers(main.reachableComputers());
    m_context.settings = &main.settingsStore();
    m_context.rows = m_rows.get();
    m_context.media = &m_media;
    // The names come from the collections box and not from the archive, so they are as fresh as
    // its last filling. Without the box the list is empty.
    m_context.collectionNames = [this] {
        QStringList names;
        if (auto *combo = m_main.findChild<QComboBox *>(QStringLiteral("CollectionsCombo"))) {
            for (int i = 0; i < combo->count(); ++i)
                names << combo->itemText(i);
        }
        return names;
    };
    m_context.maxId = [this] { return getMaxId(m_main.connection()); };
    pingComputers = [](const QStringList &ids, int timeoutMs) { return reachableComputersOf(ids, timeoutMs); };
    m_searchServices.connection = &main.connection();
    m_searchServices.history = &main.searchHistory();
    m_searchServices.pickLists = &main.pickLists();
    m_searchServices.refreshPickLists = [this] { return m_main.generalSettings().searchRefreshPicklists; };
    m_searchServices.showTip = [this](const QString &title, const QString &text) {
        showTipIfWanted(*m_main.tipsWindow(), m_main.settingsStore(), title, text, TipKind::Search,
                        helpcontext::kSearch);
    };
    m_searchServices.captionsChanged = [this] { m_main.refreshWindowBarCaptions(); };
    m_context.search = &m_searchServices;
    m_tagServices.connection = &main.connection();
    m_tagServices.store = &main.settingsStore();
    m_tagServices.settings = [this] { return m_main.generalSettings(); };
    m_tagServices.widths = [this] { return m_main.columnWidths(); };
    m_tagServices.volumes = [this] { return m_media.volumes(); };
    m_tagServices.confirm = [this](const ConfirmationRequest &request) { return m_main.confirm(request); };
    m_tagServices.addComputer = [this](const QString &computer) { m_media.addComputer(computer); };
    m_context.tagEdit = &m_tagServices;
    m_files = new FileCommands(
        main, [this] { refreshViews(); }, [this] { return activeResultWindow(); });
    m_context.renameFiles = [this](ResultList &list) { m_files->renameSelected(list); };
    m_context.organizeFiles = [this](ResultList &list) { m_files->openOrganizer(&list); };
    m_player = std::make_unique<PlayerLauncher>(main.settingsStore(), main.temporaryFolder());
    m_playlists = new PlaylistCommands(main, m_player.get());
    buildAddingBackend();
    m_context.player = m_player.get();
    // CollectionCommands keeps a reference to the context, so the collection services and
    // deleteRows set just below still reach the windows it opens.
    m_collections = new CollectionCommands(main, m_context);
    m_context.collections = &m_collections->services();
    m_collections->services().playlistSaved = [this](const QString &file) { m_playlists->addRecent(file); };
    m_collections->openBrowseWindow = [this] { return openBrowseWindow(); };
    m_context.deleteRows = [this](ResultList &list, DeleteFrom from) { m_collections->deleteRows(list, from); };

    m_addFolderDialog = new AddFolderDialog(main.settingsStore(), &main);
    m_archive = new ArchiveCommands(main);
    installHelpKey();
    buildActions();
    installMenus();
    installToolBar();

    // Files dropped from a file manager onto the frame.
    main.setAcceptDrops(true);
    main.mdiArea()->viewport()->setAcceptDrops(true);
    // Both widgets need the filter: the viewport covers the middle of the frame and gets the drops
    // made there, the main window gets those on the rest.
    main.mdiArea()->viewport()->installEventFilter(this);
    main.installEventFilter(this);

    // Media come and go: the kernel's mount-table change.
    m_watcher = new MountWatcher(this);
    connect(m_watcher, &MountWatcher::mountsChanged, this, &ViewCommands::mediaChanged);

    connect(main.mdiArea(), &QMdiArea::subWindowActivated, this, &ViewCommands::updateActions);
    updateActions();
}

// m_ping comes from std::async, so its destructor waits for a ping still running; closing can take
// as long as that ping does.
ViewCommands::~ViewCommands() = default;

// Creates the actions and their handlers but leaves the placing to installMenus and
// installToolBar, except for the shortcut-only actions, which are added to the main window here.
// The list handlers look up the active window when they run, so one action serves whichever window
// is in front.
void ViewCommands::buildActions()
{
    auto make = [this](const QIcon &icon, const QString &text, const QString &hint) {
        auto *a = new QAction(icon, text, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    m_addFiles = make(themeIcon(ThemeIcon::AddFiles), QStringLiteral("Search for and &add MP3 files to the archive"),
                      QStringLiteral("Search for and add MP3 files to the archive"));
    m_addFiles->setObjectName(QStringLiteral("AddFilesAction"));
    connect(m_addFiles, &QAction::triggered, this, &ViewCommands::addFilesCommand);

    m_browse = make(themeIcon(ThemeIcon::Browse), QStringLiteral("&Browse MP3 archive"),
                    QStringLiteral("Browse the MP3 archive"));
    m_browse->setObjectName(QStringLiteral("BrowseAction"));
    connect(m_browse, &QAction::triggered, this, &ViewCommands::openBrowseWindow);

    m_volumes = make(themeIcon(ThemeIcon::Volumes), QStringLiteral("&Volumes..."),
                     QStringLiteral("The volumes the archive knows, present or absent"));
    m_volumes->setObjectName(QStringLiteral("VolumesAction"));
    connect(m_volumes, &QAction::triggered, this, &ViewCommands::openVolumesWindow);

    m_search = make(themeIcon(ThemeIcon::Search), QStringLiteral("&Search in MP3 archive"),
                    QStringLiteral("Search the MP3 archive"));
    m_search->setObjectName(QStringLiteral("SearchAction"));
    connect(m_search, &QAction::triggered, this, &ViewCommands::openSearchWindow);
    m_searchHistoryMenu = new QMenu(&m_main);
    m_searchHistoryMenu->setObjectName(QStringLiteral("SearchHistoryMenu"));
    connect(m_searchHistoryMenu, &QMenu::aboutToShow, this, [this] {
        fillSearchHistoryMenu(m_searchHistoryMenu, m_main.searchHistory(),
                              [this](int slot) { restoreSearchFromHistory(slot); });
    });

    m_viewFields = make(themeIcon(ThemeIcon::ViewFields), QStringLiteral("&View fields"),
                        QStringLiteral("Set fields to show"));
    m_viewFields->setObjectName(QStringLiteral("ViewFieldsAction"));
    connect(m_viewFields, &QAction::triggered, this, [this] {
        if (ResultWindow *w = activeResultWindow())
            w->resultList()->showColumnChooser();
    });
    // The action has two ways in: a trigger opens the column chooser, while the attached menu is
    // filled by the active list. That happens at each opening, and without an active list the menu
    // is cleared, so no entries of an earlier list remain.
    m_viewFieldsMenu = new QMenu(&m_main);
    connect(m_viewFieldsMenu, &QMenu::aboutToShow, this, [this] {
        if (ResultWindow *w = activeResultWindow())
            w->resultList()->buildViewColumnsMenu(m_viewFieldsMenu);
        else
            m_viewFieldsMenu->clear();
    });
    m_viewFields->setMenu(m_viewFieldsMenu);

    // The standard edit commands act on the focused edit box.
    auto onEdit = [](auto op) {
        // `op` is a pointer to a QLineEdit member function, and the focused widget is looked up at
        // trigger time. When the focus is not in a line edit the command does nothing.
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
    // This context limits the keys to focus in a widget that carries the action or in one of its
    // children; the other shortcuts made here hold for the whole window.
    for (QAction *a : {m_cut, m_copy, m_paste})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    m_selectAll = make({}, QStringLiteral("Select &all"), QStringLiteral("Select all lines"));
    m_selectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    connect(m_selectAll, &QAction::triggered, this, [this] {
        if (ResultWindow *w = activeResultWindow())
            w->resultList()->view()->selectAll();
        else if (PlaylistWindow *p = activePlaylistWindow())
            p->selectAll();
    });
    m_find = make({}, QStringLiteral("&Find..."), QStringLiteral("Find text"));
    m_find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    connect(m_find, &QAction::triggered, this, [this] {
        if (ResultWindow *w = activeResultWindow())
            w->resultList()->findInList();
        else if (PlaylistWindow *p = activePlaylistWindow())
            p->findInList();
    });
    m_findNext = make({}, QStringLiteral("Find &Next"), QStringLiteral("Find the next line"));
    m_findNext->setShortcut(QKeySequence(QStringLiteral("F3")));
    connect(m_findNext, &QAction::triggered, this, [this] {
        if (ResultWindow *w = activeResultWindow())
            w->resultList()->findNextInList();
        else if (PlaylistWindow *p = activePlaylistWindow())
            p->findNextInList();
    });

    // Explore (Ctrl+E) has no menu entry: a shortcut of the frame for the active list.
    auto *explore = new QAction(QStringLiteral("Explore"), this);
    explore->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    explore->setShortcutContext(Qt::WindowShortcut);
    connect(explore, &QAction::triggered, this, [this] {
        if (ResultWindow *w = activeResultWindow())
            w->resultList()->exploreFocused();
    });
    // A shortcut works only through a widget its action was added to. As this one is in no menu,
    // the main window has to carry it.
    m_main.addAction(explore);

    // Open in player and enqueue have no menu entries: shortcuts of the frame for the active window.
    m_openInPlayer = new QAction(QStringLiteral("Open in player"), this);
    m_openInPlayer->setObjectName(QStringLiteral("OpenInPlayerAction"));
    m_openInPlayer->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    m_openInPlayer->setShortcutContext(Qt::WindowShortcut);
    connect(m_openInPlayer, &QAction::triggered, this, [this] { playActiveSelection(PlayVerb::Play); });
    m_main.addAction(m_openInPlayer);
    m_enqueue = new QAction(QStringLiteral("Enqueue"), this);
    m_enqueue->setObjectName(QStringLiteral("EnqueueAction"));
    m_enqueue->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    m_enqueue->setShortcutContext(Qt::WindowShortcut);
    connect(m_enqueue, &QAction::triggered, this, [this] { playActiveSelection(PlayVerb::Enqueue); });
    m_main.addAction(m_enqueue);

    m_preview = make(themeIcon(ThemeIcon::PreviewSongs), QStringLiteral("Preview songs"),
                     QStringLiteral("Preview songs"));
    m_preview->setObjectName(QStringLiteral("PreviewSongsAction"));
    m_preview->setCheckable(true);
    m_songPreview = new SongPreview(m_preview, m_main.mdiArea(), &m_main);
}

// Extends a menu bar that already has its first menus. They are recognised by their exact text,
// ampersand included, so another wording leaves the pointer here null: the File and Help additions
// are then left out, and without "&Window" the new menus go to the end of the bar.
void ViewCommands::installMenus()
{
    QMenuBar *bar = m_main.menuBar();
    QAction *windowMenu = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *helpMenu = nullptr;
    for (QAction *a : bar->actions()) {
        if (a->text() == QStringLiteral("&Window"))
            windowMenu = a;
        else if (a->text() == QStringLiteral("&File"))
            fileMenu = a->menu();
        else if (a->text() == QStringLiteral("&Help"))
            helpMenu = a->menu();
    }
    auto *reports = new ReportCommands(m_main, [this] { return activeResultWindow(); });
    m_context.exportList = [this](ResultList &list, ExportedLines lines) { exportResultList(&m_main, list, lines); };

    if (fileMenu) {
        // The entries go before the first existing one, in call order: Export, the preferences, a
        // separator, then the old first entry. An empty menu gives a null position, for which Qt
        // appends.
        QAction *exit = fileMenu->actions().value(0);
        auto *exportMenu = new QMenu(QStringLiteral("&Export"), fileMenu);
        exportMenu->addAction(reports->exportWindowAction());
        exportMenu->addAction(reports->exportSelectionAction());
        fileMenu->insertMenu(exit, exportMenu);
        fileMenu->insertAction(exit, m_archive->preferencesAction());
        fileMenu->insertSeparator(exit);
    }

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
    archive->addAction(m_collections->manageAction());

    auto *tools = new QMenu(QStringLiteral("&Tools"), bar);
    tools->addAction(reports->summaryAction());
    QMenu *playlist = tools->addMenu(QStringLiteral("&Playlist"));
    m_playlists->installMenu(playlist);
    QMenu *maintenance = tools->addMenu(QStringLiteral("&Maintenance"));
    QAction *check = maintenance->addAction(QStringLiteral("&Check archive"));
    check->setObjectName(QStringLiteral("CheckArchiveAction"));
    connect(check, &QAction::triggered, this,
            [this] { runCheckArchiveCommand(m_main, m_media, [this] { refreshViews(); }); });
    m_rereadAction = maintenance->addAction(QStringLiteral("&Re-read tags"));
    m_rereadAction->setObjectName(QStringLiteral("RereadAction"));
    connect(m_rereadAction, &QAction::triggered, this, [this] { openRereadDialog(RereadOpening::Menu); });
    maintenance->addAction(m_archive->packAction());
    maintenance->addAction(m_archive->emptyAction());
    tools->addAction(m_files->organizerAction());
    tools->addAction(m_files->undoAction());
    connect(tools, &QMenu::aboutToShow, m_files, &FileCommands::updateUndoAction);
    QAction *duplicates = tools->addAction(QStringLiteral("Find &duplicates"));
    duplicates->setObjectName(QStringLiteral("FindDuplicatesAction"));
    duplicates->setStatusTip(QStringLiteral("Search for duplicate files"));
    connect(duplicates, &QAction::triggered, this, [this] { openDuplicatesWindow(m_main, m_context); });
    tools->addSeparator();
    tools->addAction(m_viewFields);

    // Inserting each menu before the same "&Window" action keeps the call order: Edit, Archive,
    // Tools, Window.
    bar->insertMenu(windowMenu, edit);
    bar->insertMenu(windowMenu, archive);
    bar->insertMenu(windowMenu, tools);

    if (helpMenu) {
        QAction *about = helpMenu->actions().value(0);
        auto *contents = new QAction(QStringLiteral("&Contents"), helpMenu);
        contents->setObjectName(QStringLiteral("HelpContentsAction"));
        connect(contents, &QAction::triggered, this, [this] { showHelpContents(&m_main); });
        helpMenu->insertAction(about, contents);
        helpMenu->insertSeparator(about);
    }
}

// Puts the new buttons in front of those already on the toolbar, and does nothing when no toolbar
// has the expected object name. The popup settings come after the insertion, because
// widgetForAction has no button to return before it.
void ViewCommands::installToolBar()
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
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(m_viewFields))) {
        button->setPopupMode(QToolButton::MenuButtonPopup);
        // The button's own context menu stays shut while a result list is active.
        button->setContextMenuPolicy(Qt::PreventContextMenu);
    }
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(m_search))) {
        button->setMenu(m_searchHistoryMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // "Preview songs" after the window arrangement buttons.
    const QList<QAction *> actions = bar->actions();
    // Counted after the insertions above: positions 0 to 3 are the four new buttons, 4 is the
    // separator and 5 to 7 are the first three old entries, so position 8 is the fourth old one.
    // With eight actions or fewer the pointer is null and the preview button goes to the end.
    QAction *afterTiles = actions.size() > 7 ? actions.value(8) : nullptr;
    bar->insertAction(afterTiles, m_preview);
    bar->insertSeparator(afterTiles);
}

// The first callback is updateActions, because the adding action is disabled while a run is
// registered. The second turns a window pointer into the success flag: a null window means that
// the playlist could not be opened.
void ViewCommands::buildAddingBackend()
{
    connectAddingBackend(
        m_context, m_main, m_media, [this] { updateActions(); },
        [this](const QString &path) {
            return m_playlists->openPlaylistWindow(path, PlaylistWindow::Mode::Open) != nullptr;
        });
}

QMdiSubWindow *ViewCommands::subWindowOf(QWidget *content) const
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        if (sub->widget() == content)
            return sub;
    }
    return nullptr;
}

// Walks the subwindows by activation history and returns the first whose content is a T that
// `accept` takes; an empty `accept` takes any T. The qobject_cast needs T to be declared with
// Q_OBJECT.
template <typename T>
T *ViewCommands::findChildWindow(const std::function<bool(T *)> &accept) const
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        if (auto *w = qobject_cast<T *>(sub->widget()); w && (!accept || accept(w)))
            return w;
    }
    return nullptr;
}

// Null both when no window is active and when the active one is of another kind, so callers have
// to test the result. The action handlers rely on this to do nothing in such a window.
ResultWindow *ViewCommands::activeResultWindow() const
{
    QMdiSubWindow *sub = m_main.mdiArea()->activeSubWindow();
    return sub ? dynamic_cast<ResultWindow *>(sub->widget()) : nullptr;
}

PlaylistWindow *ViewCommands::activePlaylistWindow() const
{
    QMdiSubWindow *sub = m_main.mdiArea()->activeSubWindow();
    return sub ? qobject_cast<PlaylistWindow *>(sub->widget()) : nullptr;
}

// Routes the play and enqueue shortcuts by the kind of the active window: the collections manager,
// then a result list, then a playlist. Another kind of window ignores them.
void ViewCommands::playActiveSelection(PlayVerb verb)
{
    QMdiSubWindow *sub = m_main.mdiArea()->activeSubWindow();
    if (!sub)
        return;
    if (auto *manager = qobject_cast<CollectionsManagerWindow *>(sub->widget()))
        manager->playSelected(verb);
    else if (ResultWindow *w = activeResultWindow())
        w->resultList()->playSelected(verb);
    else if (PlaylistWindow *playlist = activePlaylistWindow())
        playlist->playSelected(verb);
}

// Has to run after each activation change and when an adding run starts or ends, since the enabled
// states depend on both. A result window with tag 99 leaves View fields disabled, one with tag 100
// enables it.
void ViewCommands::updateActions()
{
    ResultWindow *active = activeResultWindow();
    const bool anyActive = m_main.mdiArea()->activeSubWindow() != nullptr;
    // View fields and export need a result list (tag 100 and above); the generic commands any window.
    m_viewFields->setEnabled(active && active->windowTag() >= 100);
    for (QAction *a : {m_selectAll, m_find, m_findNext})
        a->setEnabled(anyActive);
    // Adding needs addFolder set in the context and no run registered as Adding.
    m_addFiles->setEnabled(bool(m_context.addFolder) && !RunRegistry::isRunning(RunKind::Adding));
}

// Keeps to one browse window: an existing one is restored if minimized, activated and returned. A
// new one has its archive changes connected to the file count before it is shown.
BrowseWindow *ViewCommands::openBrowseWindow()
{
    if (BrowseWindow *existing = findChildWindow<BrowseWindow>()) {
        if (QMdiSubWindow *sub = subWindowOf(existing)) {
            if (sub->isMinimized())
                sub->showNormal();
            m_main.mdiArea()->setActiveSubWindow(sub);
        }
        return existing;
    }
    auto *browse = new BrowseWindow(m_context);
    connect(browse, &BrowseWindow::archiveChanged, &m_main, &MainWindow::updateFileCount);
    m_main.addChildWindow(browse);
    return browse;
}

// A search window used for adding does not count as the existing one, so a search is not put into
// a window that belongs to a run.
SearchWindow *ViewCommands::openSearchWindow()
{
    if (SearchWindow *existing = findChildWindow<SearchWindow>([](SearchWindow *w) { return !w->isAdding(); })) {
        if (QMdiSubWindow *sub = subWindowOf(existing)) {
            if (sub->isMinimized())
                sub->showNormal();
            m_main.mdiArea()->setActiveSubWindow(sub);
        }
        return existing;
    }
    auto *search = new SearchWindow(m_context, SearchWindow::SearchMode);
    m_main.addChildWindow(search);
    return search;
}

SearchWindow *ViewCommands::restoreSearchFromHistory(int slot)
{
    SearchWindow *search = openSearchWindow();
    search->restoreSearch(slot);
    return search;
}

// Each call makes a new window. Its signals are connected before the run is queued, so neither
// archiveChanged nor addingFinished can be missed. refreshViews skips a search window that is
// still running, and addingFinished brings the refresh at the end.
SearchWindow *ViewCommands::openAddingWindow(SearchWindow::Mode mode, const AddRequest &request)
{
    auto *window = new SearchWindow(m_context, mode, request);
    connect(window, &SearchWindow::archiveChanged, &m_main, &MainWindow::updateFileCount);
    connect(window, &SearchWindow::addingFinished, this, &ViewCommands::refreshViews);
    m_main.addChildWindow(window);
    // The run starts once the window is on the screen.
    QTimer::singleShot(0, window, &SearchWindow::runAdding);
    return window;
}

// A dialog result at or below Cancelled ends the command without a window. For all drives the
// request carries the masks alone; for a folder it also gets the path and whether subfolders are
// included.
void ViewCommands::addFilesCommand()
{
    if (m_addFolderDialog->run() <= AddFolderDialog::Cancelled)
        return;
    AddRequest request;
    request.masks = m_addFolderDialog->masks();
    if (m_addFolderDialog->allDrives()) {
        openAddingWindow(SearchWindow::AllDrivesMode, request);
    } else {
        request.folder = m_addFolderDialog->folder();
        request.subfolders = m_addFolderDialog->mode() == AddFolderDialog::FolderWithSubfolders ? Subfolders::Yes
                                                                                                : Subfolders::No;
        openAddingWindow(SearchWindow::FolderMode, request);
    }
}

// Splits a mixed drop: with a.mp3, b.m3u and c.mp3, the playlist gets a window of its own and the
// two other files go into one request. A drop of playlists alone opens no adding window.
void ViewCommands::filesDroppedOnMain(const QStringList &paths)
{
    // Files dragged out of one of the archive's own lists are not added again.
    if (paths.isEmpty() || ResultList::activeDragSource())
        return;
    // Playlists open in playlist windows; the other files are added to the archive.
    QStringList files;
    for (const QString &path : paths) {
        if (isPlaylistFile(path))
            m_playlists->openPlaylistWindow(path, PlaylistWindow::Mode::Open);
        else
            files << path;
    }
    if (files.isEmpty() || !m_context.addFiles)
        return;
    AddRequest request;
    request.droppedFiles = files;
    openAddingWindow(SearchWindow::DroppedMode, request);
}

// The dialog is created at first use and kept, so rowsChanged is connected once and not again at
// each opening. The startup mode is set before each exec, as the previous opening may have left
// the other value.
int ViewCommands::openRereadDialog(RereadOpening opening)
{
    if (!m_reread) {
        m_reread = new RereadDialog(m_tagServices, &m_main);
        connect(m_reread, &RereadDialog::rowsChanged, this, [this] {
            refreshViews();
            m_main.updateFileCount();
        });
    }
    m_reread->setStartupMode(opening == RereadOpening::Startup);
    return m_reread->exec();
}

// Refreshes the open result windows except two kinds: duplicates windows, and search windows that
// are still running, so that a refresh does not cut into their run.
void ViewCommands::refreshViews()
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        if (auto *w = dynamic_cast<ResultWindow *>(sub->widget()); w && w->windowTag() != TagDuplicates) {
            if (auto *search = qobject_cast<SearchWindow *>(sub->widget()); search && search->isRunning())
                continue;
            w->refreshRows();
        }
    }
}

// The order counts: the drive list and the media state must hold the new volumes before the rows
// are coloured and the volumes window reloads, because these steps read them.
void ViewCommands::mediaChanged()
{
    const PresentVolumes drives = listPresentVolumes();
    m_main.setDriveList(drives);
    learnVolumes(drives);
    refreshTreesAfterDriveChange();
    if (VolumesWindow *volumes = findChildWindow<VolumesWindow>())
        volumes->reload();
}

// Updates the media state and shows one box for the conflicts not yet reported. If A was shown
// before and A and B are found now, the box names B alone. Conflicts found while the main window
// is hidden are not marked as shown, so they come up at a later call if they persist.
void ViewCommands::learnVolumes(const PresentVolumes &drives)
{
    PresentVolumeView view = learnPresentVolumes(&m_main.connection(), drives, SeenVolumes::Record);
    m_media.setConflicts(view.conflicts);
    m_media.setVolumes(std::move(view.trusted));
    QStringList fresh;
    for (const VolumeConflict &c : std::as_const(view.conflicts)) {
        if (!m_conflictsShown.contains(c.message))
            fresh << c.message;
    }
    if (fresh.isEmpty() || !m_main.isVisible())
        return;
    m_conflictsShown += fresh;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kolvane"), fresh.join(QStringLiteral("\n\n")),
                                QMessageBox::Ok, &m_main);
    box->setObjectName(QStringLiteral("VolumeConflictMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Bundles what the volumes window can do with the archive. The list callback reads the known
// volumes, the drive list and the conflicts when it is called, so a reload after mediaChanged
// shows the new state.
VolumesServices ViewCommands::volumesServices()
{
    VolumesServices services;
    services.list = [this] {
        const PresentVolumes &drives = m_main.driveList();
        return knownVolumeList(knownvolumes::readAll(m_main.connection()), drives, m_media.conflicts());
    };
    services.setNote = [this](const QString &diskId, const QString &note) {
        knownvolumes::setNote(m_main.connection(), diskId, note);
    };
    services.forget = [this](const QString &diskId) { return knownvolumes::forget(m_main.connection(), diskId); };
    services.openFiles = [this](const KnownVolumeEntry &entry) {
        m_main.addChildWindow(new VolumeFilesWindow(m_context, entry.volume.diskId, entry.volume.label));
    };
    return services;
}

VolumesWindow *ViewCommands::openVolumesWindow()
{
    if (VolumesWindow *existing = findChildWindow<VolumesWindow>()) {
        if (QMdiSubWindow *sub = subWindowOf(existing)) {
            if (sub->isMinimized())
                sub->showNormal();
            m_main.mdiArea()->setActiveSubWindow(sub);
        }
        existing->reload();
        return existing;
    }
    VolumesWindow *volumes = nullptr;
    // An exception from the constructor is shown here and gives a null result, which callers have
    // to expect. The window joins the main window only after it has been built.
    try {
        volumes = new VolumesWindow(volumesServices());
    } catch (const std::exception &e) {
        QMessageBox::critical(&m_main, QStringLiteral("Kolvane"), QString::fromUtf8(e.what()));
        return nullptr;
    }
    connect(volumes, &VolumesWindow::archiveChanged, this, [this] {
        m_main.updateFileCount();
        refreshViews();
    });
    m_main.addChildWindow(volumes);
    return volumes;
}

void ViewCommands::refreshTreesAfterDriveChange()
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        if (auto *w = dynamic_cast<ResultWindow *>(sub->widget()))
            w->resultList()->colourAllRows();
    }
}

// Runs one ping at a time: m_ping stays valid from the start until the timer has taken the answer,
// and calls in between return at once. The query picks the drive serials that begin with //, the
// network ones; with none of these no thread is started.
void ViewCommands::pingArchivedComputers(int timeoutMs)
{
    if (m_ping.valid())
        return;
    const QStringList ids = m_rows->selectTexts(
        {QStringLiteral("select distinct dDriveSerialNumber from maindata where dDriveSerialNumber like '//%'")});
    if (ids.isEmpty())
        return;
    // The checks wait on the network: the window goes on meanwhile, the lists re-colour at the end.
    auto check = pingComputers;
    // The thread gets copies of the ids, the timeout and the function, so it reads no member of
    // this object.
    m_ping = std::async(std::launch::async, [ids, timeoutMs, check] { return check(ids, timeoutMs); });
    if (!m_pingPoll) {
        m_pingPoll = new QTimer(this);
        m_pingPoll->setInterval(50);
        // Polls every 50 ms with a zero wait, so the window thread is not held up and the answer
        // reaches the media state on that thread. Taking the answer makes m_ping invalid, which
        // allows the next ping; a ping that threw counts as no computer reachable.
        connect(m_pingPoll, &QTimer::timeout, this, [this] {
            if (!m_ping.valid() || m_ping.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return;
            m_pingPoll->stop();
            QStringList reachable;
            try {
                reachable = m_ping.get();
            } catch (const std::exception &) {
                m_ping = {};
            }
            m_media.setReachableComputers(reachable);
            refreshTreesAfterDriveChange();
            emit computersPinged(reachable);
        });
    }
    m_pingPoll->start();
}

// Serves both the main window and the MDI viewport; returning true ends the handling of an event.
// Drags that start in one of the program's own lists, and drops without a local file, fall through
// to the base class.
bool ViewCommands::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast covers both cases. Qt delivers
        // a drop only after the drag has been accepted.
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (e->mimeData()->hasUrls() && !ResultList::activeDragSource()) {
            e->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        QStringList paths;
        for (const QUrl &url : e->mimeData()->urls()) {
            if (url.isLocalFile())
                paths << url.toLocalFile();
        }
        if (!paths.isEmpty() && !ResultList::activeDragSource()) {
            e->acceptProposedAction();
            filesDroppedOnMain(paths);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kolvane::gui
