#include "commands/viewcommands.h"

#include "addfiles/addfolderdialog.h"
#include "archive/knownvolumes.h"
#include "browse/browsewindow.h"
#include "collections/collectionsmanagerwindow.h"
#include "commands/mediamonitor.h"
#include "commands/viewmenus.h"
#include "commands/viewservices.h"
#include "common/helptopics.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "playlists/m3uplaylist.h"
#include "playlists/playlistcommands.h"
#include "playlists/playlistwindow.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "tagedit/rereaddialog.h"
#include "volumes/knownvolumelist.h"
#include "volumes/volumefileswindow.h"
#include "volumes/volumeswindow.h"

#include <QDragEnterEvent>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace kolvane::gui {

ViewCommands::ViewCommands(MainWindow &main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("ViewCommands"));
    m_monitor = new MediaMonitor(main, this);
    connect(m_monitor, &MediaMonitor::volumesChanged, this, [this] {
        if (VolumesWindow *volumes = findChildWindow<VolumesWindow>())
            volumes->reload();
    });
    connect(m_monitor, &MediaMonitor::computersPinged, this, &ViewCommands::computersPinged);
    m_services = new ViewServices(main, *this, m_monitor->media());
    installHelpKey();
    m_menus = new ViewMenus(main, *this, *m_services);

    // Files dropped from a file manager onto the frame.
    main.setAcceptDrops(true);
    main.mdiArea()->viewport()->setAcceptDrops(true);
    main.mdiArea()->viewport()->installEventFilter(this);
    main.installEventFilter(this);

    connect(main.mdiArea(), &QMdiArea::subWindowActivated, this, &ViewCommands::updateActions);
    updateActions();
}

ViewCommands::~ViewCommands() = default;

const ViewContext &ViewCommands::context() const
{
    return m_services->context();
}

MediaState &ViewCommands::media()
{
    return m_monitor->media();
}

AddFolderDialog *ViewCommands::addFilesDialog() const
{
    return m_services->addFilesDialog();
}

void ViewCommands::updateActions()
{
    if (m_menus)
        m_menus->updateActions();
}

QAction *ViewCommands::rereadAction() const
{
    return m_menus->rereadAction();
}

void ViewCommands::mediaChanged()
{
    m_monitor->mediaChanged();
}

void ViewCommands::refreshTreesAfterDriveChange()
{
    m_monitor->recolourLists();
}

void ViewCommands::learnVolumes(const PresentVolumes &drives)
{
    m_monitor->learnVolumes(drives);
}

void ViewCommands::pingArchivedComputers(int timeoutMs)
{
    m_monitor->pingArchivedComputers(timeoutMs);
}

bool ViewCommands::pingRunning() const
{
    return m_monitor->pingRunning();
}

PlaylistCommands *ViewCommands::playlists() const
{
    return m_services->playlists();
}

PlayerLauncher *ViewCommands::playerLauncher() const
{
    return m_services->player();
}

PlayerLauncher *ViewCommands::player() const
{
    return m_services->player();
}

SongPreview *ViewCommands::songPreview() const
{
    return m_menus->songPreview();
}

FileCommands *ViewCommands::fileCommands() const
{
    return m_services->fileCommands();
}

ArchiveCommands *ViewCommands::archiveCommands() const
{
    return m_services->archiveCommands();
}

CollectionCommands *ViewCommands::collectionCommands() const
{
    return m_services->collectionCommands();
}

QAction *ViewCommands::previewAction() const
{
    return m_menus->previewAction();
}

QAction *ViewCommands::addFilesAction() const
{
    return m_menus->addFilesAction();
}

QAction *ViewCommands::volumesAction() const
{
    return m_menus->volumesAction();
}

QAction *ViewCommands::browseAction() const
{
    return m_menus->browseAction();
}

QAction *ViewCommands::searchAction() const
{
    return m_menus->searchAction();
}

QMenu *ViewCommands::searchHistoryMenu() const
{
    return m_menus->searchHistoryMenu();
}

QAction *ViewCommands::viewFieldsAction() const
{
    return m_menus->viewFieldsAction();
}

QAction *ViewCommands::selectAllAction() const
{
    return m_menus->selectAllAction();
}

QAction *ViewCommands::findAction() const
{
    return m_menus->findAction();
}

QAction *ViewCommands::findNextAction() const
{
    return m_menus->findNextAction();
}

QList<QAction *> ViewCommands::laterActions() const
{
    return m_menus->laterActions();
}

QAction *ViewCommands::openInPlayerAction() const
{
    return m_menus->openInPlayerAction();
}

QAction *ViewCommands::enqueueAction() const
{
    return m_menus->enqueueAction();
}

QMdiSubWindow *ViewCommands::subWindowOf(QWidget *content) const
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        if (sub->widget() == content)
            return sub;
    }
    return nullptr;
}

template <typename T>
T *ViewCommands::findChildWindow(const std::function<bool(T *)> &accept) const
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        if (auto *w = qobject_cast<T *>(sub->widget()); w && (!accept || accept(w)))
            return w;
    }
    return nullptr;
}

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
    auto *browse = new BrowseWindow(m_services->context());
    connect(browse, &BrowseWindow::archiveChanged, &m_main, &MainWindow::updateFileCount);
    m_main.addChildWindow(browse);
    return browse;
}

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
    auto *search = new SearchWindow(m_services->context(), SearchWindow::SearchMode);
    m_main.addChildWindow(search);
    return search;
}

SearchWindow *ViewCommands::restoreSearchFromHistory(int slot)
{
    SearchWindow *search = openSearchWindow();
    search->restoreSearch(slot);
    return search;
}

SearchWindow *ViewCommands::openAddingWindow(SearchWindow::Mode mode, const AddRequest &request)
{
    auto *window = new SearchWindow(m_services->context(), mode, request);
    connect(window, &SearchWindow::archiveChanged, &m_main, &MainWindow::updateFileCount);
    connect(window, &SearchWindow::addingFinished, this, &ViewCommands::refreshViews);
    m_main.addChildWindow(window);
    // The run starts once the window is on the screen.
    QTimer::singleShot(0, window, &SearchWindow::runAdding);
    return window;
}

void ViewCommands::addFilesCommand()
{
    if (m_services->addFilesDialog()->run() <= AddFolderDialog::Cancelled)
        return;
    AddRequest request;
    request.masks = m_services->addFilesDialog()->masks();
    if (m_services->addFilesDialog()->allDrives()) {
        openAddingWindow(SearchWindow::AllDrivesMode, request);
    } else {
        request.folder = m_services->addFilesDialog()->folder();
        request.subfolders = m_services->addFilesDialog()->mode() == AddFolderDialog::FolderWithSubfolders
                                 ? Subfolders::Yes
                                 : Subfolders::No;
        openAddingWindow(SearchWindow::FolderMode, request);
    }
}

void ViewCommands::filesDroppedOnMain(const QStringList &paths)
{
    // Files dragged out of one of the archive's own lists are not added again.
    if (paths.isEmpty() || ResultList::activeDragSource())
        return;
    // Playlists open in playlist windows; the other files are added to the archive.
    QStringList files;
    for (const QString &path : paths) {
        if (isPlaylistFile(path))
            m_services->playlists()->openPlaylistWindow(path, PlaylistWindow::Mode::Open);
        else
            files << path;
    }
    if (files.isEmpty() || !m_services->context().addFiles)
        return;
    AddRequest request;
    request.droppedFiles = files;
    openAddingWindow(SearchWindow::DroppedMode, request);
}

int ViewCommands::openRereadDialog(RereadOpening opening)
{
    if (!m_reread) {
        m_reread = new RereadDialog(m_services->tagServices(), &m_main);
        connect(m_reread, &RereadDialog::rowsChanged, this, [this] {
            refreshViews();
            m_main.updateFileCount();
        });
    }
    m_reread->setStartupMode(opening == RereadOpening::Startup);
    return m_reread->exec();
}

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

VolumesServices ViewCommands::volumesServices()
{
    VolumesServices services;
    services.list = [this] {
        const PresentVolumes &drives = m_main.driveList();
        return knownVolumeList(knownvolumes::readAll(m_main.connection()), drives, m_monitor->media().conflicts());
    };
    services.setNote = [this](const QString &diskId, const QString &note) {
        knownvolumes::setNote(m_main.connection(), diskId, note);
    };
    services.forget = [this](const QString &diskId) { return knownvolumes::forget(m_main.connection(), diskId); };
    services.openFiles = [this](const KnownVolumeEntry &entry) {
        m_main.addChildWindow(new VolumeFilesWindow(m_services->context(), entry.volume.diskId, entry.volume.label));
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

bool ViewCommands::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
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
