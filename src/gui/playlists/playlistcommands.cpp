/*
 * Turns the playlist commands and the recent entries of the menu into playlist windows. A path
 * comes from one of the two replaceable dialog functions or from a recent entry, and
 * openPlaylistWindow records it, builds the window and hands it to the main window if it is
 * usable. The recent list and the menu entries made from it are separate, so both places that add
 * a path rebuild the entries right after. Until installMenu has run there is no menu to rebuild,
 * and paths are only recorded.
 */
#include "playlists/playlistcommands.h"

#include "common/messageboxes.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace kolvane::gui {

namespace {

QString playlistFilter()
{
    return QStringLiteral("M3U playlist (*.m3u *.m3u8)");
}

} // namespace

PlaylistCommands::PlaylistCommands(MainWindow &main, PlayerLauncher *player)
    : QObject(&main), m_main(main), m_player(player), m_recent(main.settingsStore())
{
    setObjectName(QStringLiteral("PlaylistCommands"));
    m_new = new QAction(QStringLiteral("&New playlist"), this);
    m_new->setObjectName(QStringLiteral("NewPlaylistAction"));
    m_new->setStatusTip(QStringLiteral("Create a new playlist"));
    m_new->setToolTip(QStringLiteral("Create a new playlist"));
    m_open = new QAction(QStringLiteral("&Open playlist"), this);
    m_open->setObjectName(QStringLiteral("OpenPlaylistAction"));
    m_open->setStatusTip(QStringLiteral("Open an existing playlist"));
    m_open->setToolTip(QStringLiteral("Open an existing playlist"));
    connect(m_new, &QAction::triggered, this, &PlaylistCommands::newPlaylist);
    connect(m_open, &QAction::triggered, this, &PlaylistCommands::openPlaylist);

    // A cancelled dialog gives an empty string, which newPlaylist takes as "do nothing".
    askNewPlaylistPath = [this] {
        QFileDialog dialog(&m_main, QStringLiteral("New playlist"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(playlistFilter());
        // Completes a name typed without an extension: accepting the suggested "MyPlayList" gives
        // "MyPlayList.m3u".
        dialog.setDefaultSuffix(QStringLiteral("m3u"));
        dialog.selectFile(QStringLiteral("MyPlayList"));
        // QFileDialog asks before overwriting an existing file.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    askPlaylistToOpen = [this] {
        QFileDialog dialog(&m_main, QStringLiteral("Open playlist"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(playlistFilter());
        dialog.setDefaultSuffix(QStringLiteral("m3u"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
}

void PlaylistCommands::installMenu(QMenu *menu)
{
    m_menu = menu;
    menu->addAction(m_new);
    menu->addAction(m_open);
    rebuildRecentEntries();
}

void PlaylistCommands::rebuildRecentEntries()
{
    if (!m_menu)
        return;
    // A rebuild can run inside the triggered signal of one of these very actions (openRecent leads
    // here), so they are taken out of the menu now but destroyed only later, when that signal has
    // returned.
    for (QAction *a : m_recentActions) {
        m_menu->removeAction(a);
        a->deleteLater();
    }
    m_recentActions.clear();
    const QStringList &paths = m_recent.paths();
    if (paths.isEmpty())
        return;
    // The separator is kept in the same list as the entries, so the next rebuild removes it with
    // them.
    m_recentActions << m_menu->addSeparator();
    for (const QString &path : paths) {
        // Shown as they are: an "&" in a name is no accelerator.
        QAction *a = m_menu->addAction(QString(path).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setObjectName(QStringLiteral("RecentPlaylistAction"));
        // Data and status tip hold the real path; only the label has its "&" doubled ("R&B.m3u"
        // becomes "R&&B.m3u").
        a->setData(path);
        a->setStatusTip(path);
        connect(a, &QAction::triggered, this, [this, path] { openRecent(path); });
        m_recentActions << a;
    }
}

void PlaylistCommands::newPlaylist()
{
    const QString path = askNewPlaylistPath ? askNewPlaylistPath() : QString();
    if (!path.isEmpty())
        openPlaylistWindow(path, PlaylistWindow::Mode::New);
}

void PlaylistCommands::openPlaylist()
{
    const QString path = askPlaylistToOpen ? askPlaylistToOpen() : QString();
    if (!path.isEmpty())
        openPlaylistWindow(path, PlaylistWindow::Mode::Open);
}

void PlaylistCommands::openRecent(const QString &path)
{
    // Checked before openPlaylistWindow, so no window is built for a path that is missing or is a
    // folder.
    if (!QFileInfo(path).isFile()) {
        // The entry stays: the medium may come back.
        showErrorBox(&m_main, QStringLiteral("Couldn't open file (") + path + QStringLiteral(")"));
        return;
    }
    openPlaylistWindow(path, PlaylistWindow::Mode::Open);
}

void PlaylistCommands::addRecent(const QString &path)
{
    m_recent.add(QFileInfo(path).absoluteFilePath());
    rebuildRecentEntries();
}

PlaylistWindow *PlaylistCommands::openPlaylistWindow(const QString &path, PlaylistWindow::Mode mode)
{
    // Made absolute, so the recorded entry does not depend on the working directory of a later
    // run.
    const QString full = QFileInfo(path).absoluteFilePath();
    m_recent.add(full);
    rebuildRecentEntries();
    PlaylistServices services;
    services.settings = &m_main.settingsStore();
    services.tips = m_main.tipsWindow();
    services.player = m_player;
    auto *window = new PlaylistWindow(services, full, mode);
    // The window has no parent yet, so an unusable one must be deleted here, before the main
    // window gets to know it.
    if (!window->isUsable()) {
        delete window;
        return nullptr;
    }
    m_main.addChildWindow(window);
    window->showHint();
    return window;
}

} // namespace kolvane::gui
