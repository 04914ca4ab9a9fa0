#pragma once

#include "lists/rowsource.h"
#include "lists/viewcontext.h"
#include "search/searchservices.h"
#include "tagedit/tageditservices.h"

#include <QObject>

#include <memory>

namespace kolvane::gui {

class MainWindow;
class MediaState;
class ViewCommands;
class AddFolderDialog;
class FileCommands;
class CollectionCommands;
class PlayerLauncher;
class PlaylistCommands;
class ArchiveCommands;
class ReportCommands;

// The services the list windows are given: the main window's archive, settings and media state,
// the adding operations, the tag windows' needs, the file operations, the player, the playlists,
// the collections, the export and the archive's maintenance, wired together once for the run.
class ViewServices : public QObject
{
    Q_OBJECT
public:
    ViewServices(MainWindow &main, ViewCommands &views, MediaState &media);
    ~ViewServices() override;

    const ViewContext &context() const { return m_context; }
    const TagEditServices &tagServices() const { return m_tagServices; }
    AddFolderDialog *addFilesDialog() const { return m_addFolderDialog; }
    FileCommands *fileCommands() const { return m_files; }
    PlayerLauncher *player() const { return m_player.get(); }
    PlaylistCommands *playlists() const { return m_playlists; }
    CollectionCommands *collectionCommands() const { return m_collections; }
    ArchiveCommands *archiveCommands() const { return m_archive; }
    ReportCommands *reports() const { return m_reports; }

private:
    MainWindow &m_main;
    ViewCommands &m_views;
    MediaState &m_media;
    std::unique_ptr<ArchiveRowSource> m_rows;
    ViewContext m_context;
    SearchServices m_searchServices;
    TagEditServices m_tagServices;
    FileCommands *m_files = nullptr;
    std::unique_ptr<PlayerLauncher> m_player;
    PlaylistCommands *m_playlists = nullptr;
    CollectionCommands *m_collections = nullptr;
    AddFolderDialog *m_addFolderDialog = nullptr;
    ArchiveCommands *m_archive = nullptr;
    ReportCommands *m_reports = nullptr;
};

} // namespace kolvane::gui
