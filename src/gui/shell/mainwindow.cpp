#include "mainwindow.h"

#include "aboutdialog.h"
#include "addfiles/addfolderdialog.h"
#include "app/runregistry.h"
#include "app/startuprules.h"
#include "app/temporaryplaylists.h"
#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "browse/browsewindow.h"
#include "centerwindow.h"
#include "collections/collectionsbox.h"
#include "commands/addingbackend.h"
#include "commands/collectioncommands.h"
#include "commands/viewcommands.h"
#include "common/backgroundtask.h"
#include "common/confirmdialog.h"
#include "common/messageboxes.h"
#include "common/themeicons.h"
#include "common/tipswindow.h"
#include "fileops/fileoperations.h"
#include "guiarchiveui.h"
#include "mdiclientarea.h"
#include "search/searchsettings.h"
#include "search/searchwindow.h"
#include "searchindexcatchup.h"
#include "settings/programfolders.h"
#include "settings/settingnames.h"
#include "startupprogresswindow.h"
#include "systemmessagewindow.h"
#include "tagedit/tagwritejournal.h"
#include "welcomedialog.h"
#include "windowbar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <exception>

namespace kolvane::gui {

namespace {

// The busy cursor for a scope.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Window placement values kept beside the settings.
constexpr QLatin1String kMainWindowGeometry{"MAIN_WINDOW_GEOMETRY"};
constexpr QLatin1String kMainWindowState{"MAIN_WINDOW_STATE"};
// How often a close that waits for a child window's run to unwind is tried again.
constexpr int kCloseRetryMs = 50;

// A frame in its normal state fits the screen's available area: a size saved on a larger screen
// shrinks, and the frame moves inside.
void keepFrameOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen || window->isMaximized() || window->isFullScreen())
        return;
    const QRect area = screen->availableGeometry();
    const QSize decoration = window->frameGeometry().size() - window->size();
    const QSize client = window->size().boundedTo(area.size() - decoration);
    if (client != window->size())
        window->resize(client);
    QRect frame = window->frameGeometry();
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    if (frame.topLeft() != window->frameGeometry().topLeft())
        window->move(frame.topLeft());
}

} // namespace

MainWindow::MainWindow(MainWindowOptions options, QWidget *parent)
    : QMainWindow(parent),
      m_options(std::move(options)),
      m_store(m_options.settingsFile),
      m_mdi(new MdiClientArea(this)),
      m_windowBar(new WindowBar(m_mdi, this)),
      m_about(nullptr),
      m_init(nullptr),
      m_confirm(nullptr),
      m_welcome(nullptr),
      m_tips(nullptr),
      m_systemMessage(nullptr)
{
    setObjectName(QStringLiteral("MainWindow"));
    // No title of its own: the desktop shows the program's display name, and with a maximised
    // child window that window's title followed by the name ("Summary — Kolvane").
    setWindowTitle(QString());
    setWindowIcon(themeIcon(ThemeIcon::Kolvane));
    m_store.setErrorReporter([this](const QString &message) { showErrorBox(this, message); });

    // Settings: the defaults, then what is stored.
    m_settings = setGeneralDefaults();
    readGeneralSettings(m_store, m_settings);

    setCentralWidget(m_mdi);
    buildActions();
    buildMenus();
    buildToolBar();

    auto *windowBarHolder = new QToolBar(QStringLiteral("Windows"), this);
    windowBarHolder->setObjectName(QStringLiteral("WindowBarHolder"));
    windowBarHolder->setMovable(false);
    windowBarHolder->setFloatable(false);
    windowBarHolder->addWidget(m_windowBar);
    addToolBar(Qt::BottomToolBarArea, windowBarHolder);
    statusBar()->setSizeGripEnabled(true);

    // The windows that live for the whole run, hidden until used.
    m_about = new AboutDialog(this);
    m_init = new StartupProgressWindow(this);
    m_confirm = new ConfirmDialog(this);
    m_welcome = new WelcomeDialog(this);
    m_tips = new TipsWindow(m_store, this);
    m_systemMessage = new SystemMessageWindow(this);

    // The archive's operations report through the main window.
    m_archiveUi = std::make_unique<GuiArchiveUi>(
        this, m_systemMessage,
        GuiArchiveUi::Hooks{[this](int count) { setFileCount(count); },
                            [this] {
                                // Closed windows are deleted at once, so none keeps reading the archive.
                                const bool closed = closeAllChildWindows() && !childClosePending();
                                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                                return closed;
                            },
                            // The search, browse and collection windows refresh after the
                            // archive was emptied.
                            [this] {
                                if (m_views)
                                    m_views->refreshViews();
                            }});
    m_connection.setContentsChangedHandler([this] { m_pickLists.markAllStale(); });
    m_views = new ViewCommands(*this);

    connect(m_mdi, &QMdiArea::subWindowActivated, this, &MainWindow::updateWindowCommands);
    setFileCount(0);
    updateWindowCommands();
    if (!restorePlacement()) {
        // First run: most of the screen, centred.
        QSize size(1000, 700);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            size = size.expandedTo(screen->availableSize() * 0.85)
                       .boundedTo(screen->availableSize())
                       .boundedTo(QSize(1400, 950));
        resize(size);
        centerOnScreen(this);
    }
}

QStringList MainWindow::reachableComputers() const
{
    return m_views ? m_views->media().reachableComputers() : QStringList();
}

MainWindow::~MainWindow()
{
    // Child windows go now, while the connection their statements use still exists (the widget
    // tree would delete them only after the members).
    const QList<QMdiSubWindow *> children = m_mdi->subWindowList();
    for (QMdiSubWindow *child : children)
        delete child;
    // Temporary playlists handed to players during the run (and left by a run that crashed).
    deleteTemporaryPlaylists(m_options.temporaryFolder);
}

void MainWindow::buildActions()
{
    m_exit = new QAction(QStringLiteral("E&xit"), this);
    m_exit->setToolTip(QStringLiteral("Exit"));
    m_exit->setStatusTip(QStringLiteral("Exit Kolvane"));
    connect(m_exit, &QAction::triggered, this, &QWidget::close);

    m_cascade = new QAction(themeIcon(ThemeIcon::Cascade), QStringLiteral("Ca&scade"), this);
    m_cascade->setStatusTip(QStringLiteral("Cascade the windows"));
    connect(m_cascade, &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);

    m_tileHorizontally = new QAction(themeIcon(ThemeIcon::TileHorizontally), QStringLiteral("Tile &Horizontally"),
                                     this);
    m_tileHorizontally->setStatusTip(QStringLiteral("Tile the windows one above another"));
    connect(m_tileHorizontally, &QAction::triggered, m_mdi, &MdiClientArea::tileHorizontally);

    m_tileVertically = new QAction(themeIcon(ThemeIcon::TileVertically), QStringLiteral("Tile &Vertically"), this);
    m_tileVertically->setStatusTip(QStringLiteral("Tile the windows side by side"));
    connect(m_tileVertically, &QAction::triggered, m_mdi, &MdiClientArea::tileVertically);

    m_minimizeAll = new QAction(QStringLiteral("&Minimize All"), this);
    m_minimizeAll->setStatusTip(QStringLiteral("Minimize every window"));
    connect(m_minimizeAll, &QAction::triggered, this, [this] {
        for (QMdiSubWindow *w : m_mdi->subWindowList())
            w->showMinimized();
    });

    m_arrangeAll = new QAction(QStringLiteral("&Arrange All"), this);
    m_arrangeAll->setStatusTip(QStringLiteral("Arrange the minimized windows"));
    connect(m_arrangeAll, &QAction::triggered, this, [this] {
        // Minimised child windows line up along the bottom of the client area.
        const QList<QMdiSubWindow *> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
        int x = 0;
        for (QMdiSubWindow *w : windows) {
            if (!w->isMinimized())
                continue;
            const QSize size = w->size();
            if (x > 0 && x + size.width() > m_mdi->viewport()->width())
                x = 0;
            w->move(x, m_mdi->viewport()->height() - size.height());
            x += size.width();
        }
    });

    // Closes the active child window: the desktop's Close keys and Ctrl+F4.
    m_closeWindow = new QAction(QStringLiteral("&Close"), this);
    m_closeWindow->setObjectName(QStringLiteral("CloseWindowAction"));
    m_closeWindow->setStatusTip(QStringLiteral("Close the active window"));
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    const QKeySequence ctrlF4(Qt::CTRL | Qt::Key_F4);
    if (!closeKeys.contains(ctrlF4))
        closeKeys << ctrlF4;
    m_closeWindow->setShortcuts(closeKeys);
    connect(m_closeWindow, &QAction::triggered, m_mdi, &QMdiArea::closeActiveSubWindow);
    addAction(m_closeWindow);

    m_closeAll = new QAction(QStringLiteral("Close a&ll"), this);
    m_closeAll->setStatusTip(QStringLiteral("Close all windows"));
    connect(m_closeAll, &QAction::triggered, this, &MainWindow::closeAllChildWindows);

    m_aboutAction = new QAction(QStringLiteral("&About..."), this);
    m_aboutAction->setStatusTip(QStringLiteral("About Kolvane"));
    connect(m_aboutAction, &QAction::triggered, this, [this] { m_about->exec(); });
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(m_exit);

    QMenu *window = menuBar()->addMenu(QStringLiteral("&Window"));
    window->addAction(m_cascade);
    window->addAction(m_tileHorizontally);
    window->addAction(m_tileVertically);
    window->addAction(m_minimizeAll);
    window->addAction(m_arrangeAll);
    window->addSeparator();
    window->addAction(m_closeWindow);
    window->addAction(m_closeAll);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(m_aboutAction);
}

void MainWindow::buildToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    bar->addAction(m_cascade);
    bar->addAction(m_tileHorizontally);
    bar->addAction(m_tileVertically);
    bar->addSeparator();

    // The collections group: choosing a collection opens its window; "..." opens the
    // collections manager.
    auto *collections = new QGroupBox(QStringLiteral("Collections"), bar);
    auto *collectionsLayout = new QHBoxLayout(collections);
    collectionsLayout->setContentsMargins(6, 2, 6, 4);
    auto *box = new CollectionsBox(collections);
    m_collectionsCombo = box;
    m_collectionsCombo->setObjectName(QStringLiteral("CollectionsCombo"));
    m_collectionsCombo->setMinimumWidth(180);
    m_manageCollections = new QToolButton(collections);
    m_manageCollections->setText(QStringLiteral("..."));
    m_manageCollections->setToolTip(QStringLiteral("Manage collections"));
    m_manageCollections->setObjectName(QStringLiteral("ManageCollectionsButton"));
    connect(m_manageCollections, &QToolButton::clicked, this, [this] {
        if (m_views)
            m_views->collectionCommands()->openManager();
    });
    connect(box, &CollectionsBox::collectionChosen, this, [this](int index) {
        // The chosen collection's window opens, or the open one comes to the front and stores
        // its totals; the box never keeps a selection.
        const int id = m_collectionIds.value(index);
        if (m_views && id > 0)
            m_views->collectionCommands()->openCollectionWindow(id, CollectionOpenMode::Plain, StoreTotals::Yes);
    });
    collectionsLayout->addWidget(m_collectionsCombo, 1);
    collectionsLayout->addWidget(m_manageCollections);
    bar->addWidget(collections);

    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    m_fileCountPanel = new QLabel(bar);
    m_fileCountPanel->setObjectName(QStringLiteral("FileCountPanel"));
    m_fileCountPanel->setFrameShape(QFrame::Panel);
    m_fileCountPanel->setFrameShadow(QFrame::Sunken);
    m_fileCountPanel->setMargin(6);
    m_fileCountPanel->setAlignment(Qt::AlignCenter);
    m_fileCountPanel->setMinimumWidth(170);
    bar->addWidget(m_fileCountPanel);
}

void MainWindow::updateWindowCommands()
{
    const bool any = !m_mdi->subWindowList().isEmpty();
    for (QAction *a : {m_cascade, m_tileHorizontally, m_tileVertically, m_minimizeAll, m_arrangeAll, m_closeAll})
        a->setEnabled(any);
}

void MainWindow::reloadGeneralSettings()
{
    readGeneralSettings(m_store, m_settings);
}

QString MainWindow::archiveFolder() const
{
    return kolvane::archiveFolder(m_store);
}

QString MainWindow::archivePath() const
{
    return QDir(archiveFolder()).filePath(QStringLiteral("kolvane.db"));
}

ArchiveUi &MainWindow::archiveUi()
{
    return *m_archiveUi;
}

void MainWindow::updateFileCount()
{
    kolvane::updateFileCount(m_connection, *m_archiveUi);
}

void MainWindow::fillCollectionsCombo()
{
    m_collectionsCombo->clear();
    m_collectionIds.clear();
    // By name as people sort: without regard to case (the archive's kolvane_upper() folds accents too).
    Statement q(m_connection, QStringLiteral("select id, dName from SubColl order by kolvane_upper(dName), dName, id"));
    while (q.next()) {
        m_collectionsCombo->addItem(q.toText(1));
        m_collectionIds.append(q.toInt(0));
    }
    m_collectionsCombo->setCurrentIndex(-1);
}

void MainWindow::setFileCount(int count)
{
    m_fileCount = count;
    m_fileCountPanel->setText(fileCountText(count));
}

QString MainWindow::fileCountPanelText() const
{
    return m_fileCountPanel->text();
}

bool MainWindow::confirm(const ConfirmationRequest &request)
{
    return confirmOperation(request, m_settings, m_store, *m_confirm);
}

namespace {

// The settings that remember a window kind's last size (its object name in upper case).
QString windowWidthKey(const QWidget *content)
{
    return QStringLiteral("WINDOW_WIDTH_") + content->objectName().toUpper();
}

QString windowHeightKey(const QWidget *content)
{
    return QStringLiteral("WINDOW_HEIGHT_") + content->objectName().toUpper();
}

// Remembers the size of a child window when it closes in its normal state.
class WindowSizeMemory : public QObject
{
public:
    WindowSizeMemory(SettingsStore &store, QMdiSubWindow *window) : QObject(window), m_store(store)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QMdiSubWindow *>(watched);
        if (event->type() == QEvent::Close && window && window->widget() && !window->isMaximized()
            && !window->isMinimized()) {
            m_store.writeRegInt(windowWidthKey(window->widget()), window->width());
            m_store.writeRegInt(windowHeightKey(window->widget()), window->height());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    SettingsStore &m_store;
};

} // namespace

QSize MainWindow::childWindowSize(const QWidget *content) const
{
    const QSize area = m_mdi->viewport()->size();
    const int width = m_store.readRegInt(windowWidthKey(content));
    const int height = m_store.readRegInt(windowHeightKey(content));
    if (width >= kMinimumChildWidth && height >= kMinimumChildHeight)
        return QSize(width, height).boundedTo(area);
    return area;
}

QMdiSubWindow *MainWindow::addChildWindow(QWidget *content)
{
    // A new window takes the size its kind had when last closed, or the whole client area.
    const QSize size = childWindowSize(content);
    QMdiSubWindow *window = m_mdi->addSubWindow(content);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The frame of a child window draws its own icon, not the application's: it is Kolvane's.
    window->setWindowIcon(windowIcon());
    m_mdi->keepContentShown(window);
    // The Window menu's Close holds the close keys; each child's own system menu giving them too
    // would make them ambiguous as soon as two windows are open.
    if (QMenu *system = window->systemMenu()) {
        for (QAction *a : system->actions())
            for (const QKeySequence &key : m_closeWindow->shortcuts())
                if (a->shortcuts().contains(key)) {
                    QList<QKeySequence> keys = a->shortcuts();
                    keys.removeAll(key);
                    a->setShortcuts(keys);
                }
    }
    if (!content->objectName().isEmpty()) {
        new WindowSizeMemory(m_store, window);
        if (size.width() >= kMinimumChildWidth && size.height() >= kMinimumChildHeight) {
            window->resize(size);
            window->move(0, 0);
        }
    }
    connect(window, &QObject::destroyed, this, &MainWindow::updateWindowCommands, Qt::QueuedConnection);
    window->show();
    addWindowButton(window);
    updateWindowCommands();
    return window;
}

void MainWindow::addWindowButton(QMdiSubWindow *window)
{
    m_windowBar->addWindowButton(window);
}

void MainWindow::refreshWindowBarCaptions()
{
    m_windowBar->refreshWindowBarCaptions();
}

bool MainWindow::childClosePending() const
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        const auto *search = qobject_cast<const SearchWindow *>(sub->widget());
        if (search && search->closePending())
            return true;
    }
    return false;
}

bool MainWindow::closeAllChildWindows()
{
    QList<QMdiSubWindow *> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    bool all = true;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        all = (*it)->close() && all;
    updateWindowCommands();
    return all;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    keepFrameOnScreen(this);
    if (m_options.startOnShow && !m_startRequested) {
        m_startRequested = true;
        // After the frame has been painted, so the user sees it while the archive opens.
        QTimer::singleShot(0, this, &MainWindow::runStartup);
    }
}

void MainWindow::runStartup()
{
    if (m_startupDone)
        return;
    m_startRequested = true;
    m_rereadAtStartup = false;
    StartupOutcome outcome = StartupOutcome::CloseProgram;
    bool failed = false;
    {
        BusyCursor busy;
        try {
            outcome = runStartupSteps();
        } catch (const std::exception &e) {
            // The default error display. The remaining steps do not run; the window stays open
            // (without archive data when the archive could not be opened).
            m_init->finish();
            failed = true;
            showErrorBox(this, QString::fromUtf8(e.what()));
        }
        // Whatever happened: the start-up window goes and the cursor comes back.
        m_init->finish();
    }
    m_startupDone = true;
    if (!failed && outcome == StartupOutcome::CloseProgram) {
        // The index repair did not help; the user has been told. The program ends.
        emit startupFinished();
        close();
        return;
    }
    if (!m_recoveryMessages.isEmpty()) {
        showErrorBox(this, m_recoveryMessages.join(QLatin1Char('\n')));
        m_recoveryMessages.clear();
    }
    if (!failed) {
        firstTimeUsage();
        openBrowseAtStartup();
        if (m_rereadAtStartup)
            showReReadAtStartup();
    }
    emit startupFinished();
}

MainWindow::StartupOutcome MainWindow::runStartupSteps()
{
    // Connect (a missing archive is created from its schema), test and repair the indexes,
    // check the page size, upgrade older structures, read the column widths.
    m_pingTimeoutMs = readPingTimeout(kolvaneIniPath(m_store));
    ArchiveOpenOptions options;
    options.path = archivePath();
    options.storedIndexPageSize = m_store.readRegInt(keys::INDEX_PAGE_SIZE);
    // Searches and lists read rows scattered over the whole archive: through a memory map they
    // cost no system call per page.
    m_connection.setMappedReads(Connection::kDesktopMappedBytes);
    const ArchiveOpenResult opened = openArchive(m_connection, options, *m_archiveUi);
    if (opened.status == ArchiveOpenResult::Status::StillDamaged)
        return StartupOutcome::CloseProgram;
    if (opened.indexPageSizeToStore >= 1)
        m_store.writeRegInt(keys::INDEX_PAGE_SIZE, opened.indexPageSizeToStore);
    m_columnWidths = opened.widths;
    m_rereadAtStartup = opened.rereadRequested;
    // Tag writes that a crash or a kill cut short are undone before anything reads the files.
    try {
        m_recoveryMessages = recoverUnfinishedTagWrites(m_connection).messages;
    } catch (const std::exception &e) {
        m_recoveryMessages = {QStringLiteral("Unfinished tag writes could not be checked: ")
                              + QString::fromUtf8(e.what())};
    }
    // A rename or File Organizer run cut short: the rows follow the files where they are now.
    try {
        reconcileFileOperations(m_connection);
    } catch (const DatabaseError &e) {
        m_archiveUi->showError(e.message());
    }

    loadSearchHistory();

    m_init->showStep(QStringLiteral("Collecting info about local drives"));
    m_driveList = listPresentVolumes();
    m_views->learnVolumes(m_driveList);

    // The computers are pinged in the background; the lists re-colour when the answers are in.
    m_init->showStep(QStringLiteral("Checking network connections"));
    m_views->pingArchivedComputers(m_pingTimeoutMs);

    m_init->showStep(QStringLiteral("Connecting to database"));
    updateFileCount();
    fillCollectionsCombo();
    if (!m_indexCatchUp)
        m_indexCatchUp = new SearchIndexCatchUp(
            m_connection, [] { return RunRegistry::isRunning(RunKind::Adding); }, this);
    m_indexCatchUp->start();
    return StartupOutcome::Continue;
}

void MainWindow::loadSearchHistory()
{
    kolvane::loadSearchHistory(m_searchHistory, m_store);
    m_searchHistoryLoaded = true;
}

void MainWindow::saveSearchHistory()
{
    // A start-up that stopped before the history was read must not overwrite it with nothing.
    if (m_searchHistoryLoaded)
        kolvane::saveSearchHistory(m_searchHistory, m_store);
}

void MainWindow::firstTimeUsage()
{
    if (!takeFirstTimeUsage(m_settings, m_store))
        return;
    // The user's music folder and the media mounted now, not the whole machine.
    const QStringList folders = m_welcome->askFolders(WelcomeDialog::offeredFolders(m_driveList));
    if (!folders.isEmpty())
        openAddingSearchWindow(folders);
}

void MainWindow::openAddingSearchWindow(const QStringList &folders)
{
    AddRequest request;
    request.masks = m_views->addFilesDialog()->masks();
    request.folders = folders;
    m_views->openAddingWindow(SearchWindow::FolderMode, request);
}

void MainWindow::openBrowseAtStartup()
{
    if (!browseWindowAtStartup(m_store))
        return;
    m_init->showStep(QStringLiteral("Retrieving data from the archive"));
    BrowseWindow *browse = m_views->openBrowseWindow();
    m_init->finish();
    // At the top left of the client area, filling it but for a small margin, in its normal state
    // (so later windows do not open maximized); an adding window opened meanwhile is minimised in
    // front of it. Other windows keep their place.
    const QSize area = m_mdi->viewport()->size();
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (sub->widget() == browse) {
            sub->showNormal();
            sub->setGeometry(0, 0, std::max(area.width() - 4, 100), std::max(area.height() - 4, 100));
        }
    }
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        const auto *search = qobject_cast<const SearchWindow *>(sub->widget());
        if (search && search->isAdding()) {
            sub->showMinimized();
            sub->raise();
        }
    }
}

void MainWindow::showReReadAtStartup()
{
    m_views->openRereadDialog(ViewCommands::RereadOpening::Startup);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Quitting cancels every long operation; the program closes once the last has stopped.
    BackgroundTasks &tasks = BackgroundTasks::instance();
    if (tasks.anyRunning()) {
        event->ignore();
        tasks.cancelAll();
        if (!m_closeWhenTasksEnd) {
            m_closeWhenTasksEnd = true;
            connect(
                &tasks, &BackgroundTasks::allFinished, this,
                [this] {
                    m_closeWhenTasksEnd = false;
                    close();
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    if (!closeAllChildWindows()) {
        event->ignore();
        // A window in the middle of a run (adding files, a search) takes the close as a cancel and
        // closes itself once the run has unwound; the program then closes as the user asked.
        if (childClosePending())
            QTimer::singleShot(kCloseRetryMs, this, [this] { close(); });
        return;
    }
    saveSearchHistory();
    savePlacement();
    m_views->addFilesDialog()->storeChoices();
    for (QWidget *w :
         {static_cast<QWidget *>(m_tips), static_cast<QWidget *>(m_init), static_cast<QWidget *>(m_systemMessage)})
        w->hide();
    event->accept();
}

bool MainWindow::restorePlacement()
{
    const std::optional<QByteArray> geometry = m_store.readBinary(kMainWindowGeometry);
    const bool placed = geometry && restoreGeometry(*geometry);
    if (placed)
        keepFrameOnScreen(this);
    if (const std::optional<QByteArray> state = m_store.readBinary(kMainWindowState))
        restoreState(*state);
    return placed;
}

void MainWindow::savePlacement()
{
    m_store.writeValues({{kMainWindowGeometry, saveGeometry()}, {kMainWindowState, saveState()}},
                        QString()); // the search history save reports a failing file
}

} // namespace kolvane::gui
