/*
 * Fills the context, search and tag service structures that the list windows work with, and
 * creates the command objects behind them. The order in the constructor matters: an object is made
 * before its pointer is handed on, as with the player before the playlists. Most entries are
 * functions that capture this object and read the main window or a member when called, so they
 * must not be called after it is gone.
 */
#include "commands/viewservices.h"

#include "addfiles/addfolderdialog.h"
#include "archive/recordaccess.h"
#include "browse/browsewindow.h"
#include "commands/addingbackend.h"
#include "commands/collectioncommands.h"
#include "commands/listservices.h"
#include "commands/viewcommands.h"
#include "common/helptopics.h"
#include "common/tipswindow.h"
#include "export/exportdialog.h"
#include "export/reportcommands.h"
#include "fileops/filecommands.h"
#include "help/helppages.h"
#include "player/playerlauncher.h"
#include "playlists/playlistcommands.h"
#include "playlists/playlistwindow.h"
#include "preferences/archivecommands.h"
#include "shell/mainwindow.h"

#include <QComboBox>

namespace kolvane::gui {

ViewServices::ViewServices(MainWindow &main, ViewCommands &views, MediaState &media)
    : QObject(&views), m_main(main), m_views(views), m_media(media)
{
    setObjectName(QStringLiteral("ViewServices"));
    // Owned here; the context only gets the raw pointer.
    m_rows = std::make_unique<ArchiveRowSource>(main.connection());
    m_context.settings = &main.settingsStore();
    m_context.rows = m_rows.get();
    m_context.media = &m_media;
    // Reads the combo box at each call, so the names follow its present content. Without the combo
    // box the list is empty.
    m_context.collectionNames = [this] {
        QStringList names;
        if (auto *combo = m_main.findChild<QComboBox *>(QStringLiteral("CollectionsCombo"))) {
            for (int i = 0; i < combo->count(); ++i)
                names << combo->itemText(i);
        }
        return names;
    };
    m_context.maxId = [this] { return getMaxId(m_main.connection()); };
    m_searchServices.connection = &main.connection();
    m_searchServices.history = &main.searchHistory();
    m_searchServices.pickLists = &main.pickLists();
    // Asks for the settings at call time, so a changed preference takes effect without new wiring.
    m_searchServices.refreshPickLists = [this] { return m_main.generalSettings().searchRefreshPicklists; };
    m_searchServices.showTip = [this](const QString &title, const QString &text) {
        showTipIfWanted(*m_main.tipsWindow(), m_main.settingsStore(), title, text, TipKind::Search,
                        helpcontext::kSearch);
    };
    m_searchServices.captionsChanged = [this] { m_main.refreshWindowBarCaptions(); };
    // The context points at the member itself, so this object must stay where it is.
    m_context.search = &m_searchServices;
    m_tagServices.connection = &main.connection();
    m_tagServices.store = &main.settingsStore();
    m_tagServices.settings = [this] { return m_main.generalSettings(); };
    m_tagServices.widths = [this] { return m_main.columnWidths(); };
    m_tagServices.volumes = [this] { return m_media.volumes(); };
    m_tagServices.confirm = [this](const ConfirmationRequest &request) { return m_main.confirm(request); };
    m_tagServices.addComputer = [this](const QString &computer) { m_media.addComputer(computer); };
    // Comes after the tag services have been filled, as they are passed on here.
    provideTagEditing(m_context, m_tagServices);
    m_files = new FileCommands(
        main, [this] { m_views.refreshViews(); }, [this] { return m_views.activeResultWindow(); });
    // Looks up m_files when called, so the function follows the member and not a copy of the
    // pointer.
    m_context.renameFiles = [this](ResultList &list) { m_files->renameSelected(list); };
    m_context.organizeFiles = [this](ResultList &list) { m_files->openOrganizer(&list); };
    m_player = std::make_unique<PlayerLauncher>(main.settingsStore(), main.temporaryFolder());
    m_playlists = new PlaylistCommands(main, m_player.get());
    connectAddingBackend(
        m_context, m_main, m_media, [this] { m_views.updateActions(); },
        [this](const QString &path) {
            // Reports whether a window was opened, as the caller only needs success or failure and
            // not the window.
            return m_playlists->openPlaylistWindow(path, PlaylistWindow::Mode::Open) != nullptr;
        });
    m_context.player = m_player.get();
    m_collections = new CollectionCommands(main, m_context);
    provideCollections(m_context, m_collections->services());
    // Links two command objects that do not know each other: a playlist saved from a collection
    // enters the recent list of the playlists.
    m_collections->services().playlistSaved = [this](const QString &file) { m_playlists->addRecent(file); };
    m_collections->openBrowseWindow = [this] { return m_views.openBrowseWindow(); };
    m_context.deleteRows = [this](ResultList &list, DeleteFrom from) { m_collections->deleteRows(list, from); };

    m_addFolderDialog = new AddFolderDialog(main.settingsStore(), &main);
    m_archive = new ArchiveCommands(main);
    m_reports = new ReportCommands(main, [this] { return m_views.activeResultWindow(); });
    // The main window is passed along with the list and the choice of lines.
    m_context.exportList = [this](ResultList &list, ExportedLines lines) { exportResultList(&m_main, list, lines); };
}

ViewServices::~ViewServices() = default;

} // namespace kolvane::gui
