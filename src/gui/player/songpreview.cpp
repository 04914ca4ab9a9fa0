/*
 * Plays the current line of the active result list or playlist in a small player for as long as a
 * checkable action is down. Sub-windows are hooked up when activated, and from then on a change of
 * their current item arrives in a slot that checks the action and passes the file to
 * previewFrom(). Switching the action on previews the active window's current item at once through
 * previewSelection(). previewFrom() also remembers the list a file came from, so that next and
 * previous can move that list's current item, whose change signal brings the new file back here.
 */
#include "player/songpreview.h"

#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "player/miniplayer.h"
#include "playlists/playlistwindow.h"

#include <QAction>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace kolvane::gui {

SongPreview::SongPreview(QAction *toggle, QMdiArea *area, QWidget *playerParent)
    : QObject(toggle), m_toggle(toggle), m_area(area), m_playerParent(playerParent)
{
    setObjectName(QStringLiteral("SongPreview"));
    m_toggle->setCheckable(true);
    connect(m_toggle, &QAction::toggled, this, &SongPreview::toggled);
    connect(m_area, &QMdiArea::subWindowActivated, this, &SongPreview::watchWindow);
    for (QMdiSubWindow *sub : m_area->subWindowList())
        watchWindow(sub);
}

SongPreview::~SongPreview() = default;

// m_player stays null until the first call, so code that uses the member directly has to call this
// first, as previewSelection() and previewFrom() do.
MiniPlayer *SongPreview::player()
{
    if (!m_player) {
        m_player = new MiniPlayer(m_playerParent);
        // The mini player's close button releases the toggle.
        connect(m_player, &MiniPlayer::closed, this, [this] {
            // With its signals blocked the action comes up without emitting toggled(), so the slot
            // does not ask a player that has just closed to close again.
            const QSignalBlocker block(m_toggle);
            m_toggle->setChecked(false);
        });
    }
    return m_player;
}

bool SongPreview::isOn() const
{
    return m_toggle->isChecked();
}

void SongPreview::toggled(bool down)
{
    if (down)
        previewSelection();
    else if (m_player && m_player->isVisible())
        m_player->closePlayer();
}

void SongPreview::watchWindow(QMdiSubWindow *window)
{
    // QMdiArea reports a null window when no sub-window is active any more.
    if (!window)
        return;
    QWidget *content = window->widget();
    if (auto *result = dynamic_cast<ResultWindow *>(content)) {
        // A window comes through here again at each activation. Without Qt::UniqueConnection the
        // repeats would pile up, and one change of item would start the preview several times.
        if (ResultList *list = result->resultList())
            connect(list, &ResultList::currentItemChanged, this, &SongPreview::resultItemChanged, Qt::UniqueConnection);
    } else if (auto *playlist = qobject_cast<PlaylistWindow *>(content)) {
        connect(playlist, &PlaylistWindow::currentFileChanged, this, &SongPreview::playlistFileChanged,
                Qt::UniqueConnection);
    }
}

void SongPreview::previewSelection()
{
    if (!player()->isVisible())
        m_player->show();
    QMdiSubWindow *sub = m_area->activeSubWindow();
    QWidget *content = sub ? sub->widget() : nullptr;
    if (auto *result = dynamic_cast<ResultWindow *>(content)) {
        ResultList *list = result->resultList();
        const QModelIndex focused = list ? list->focusedIndex() : QModelIndex();
        if (focused.isValid() && list->model()->isFileItem(focused))
            previewFrom(list, list->itemFullPath(focused));
    } else if (auto *playlist = qobject_cast<PlaylistWindow *>(content)) {
        const QString file = playlist->currentFile();
        if (!file.isEmpty() && QFileInfo(file).isFile())
            previewFrom(playlist, file);
    }
}

void SongPreview::resultItemChanged(const QModelIndex &index)
{
    // One slot serves all result lists, so the list is known only as the sender of the signal; a
    // direct call would return below.
    auto *list = qobject_cast<ResultList *>(sender());
    if (!isOn() || !list)
        return;
    // A line without a file (a group node) stops the playback.
    if (!index.isValid() || !list->model()->isFileItem(index.sibling(index.row(), 0))) {
        player()->stopPlayback();
        return;
    }
    previewFrom(list, list->itemFullPath(index.sibling(index.row(), 0)));
}

void SongPreview::playlistFileChanged(const QString &file)
{
    auto *playlist = qobject_cast<PlaylistWindow *>(sender());
    if (!isOn() || !playlist || file.isEmpty() || !QFileInfo(file).isFile())
        return;
    previewFrom(playlist, file);
}

void SongPreview::previewFrom(QObject *source, const QString &file)
{
    // Set ahead of the test for an empty path, as is the stepper, so next and previous also start
    // from an item whose file is absent. The QPointer turns null when the list is destroyed, and
    // stepping then returns false.
    m_source = source;
    player();
    // Next and previous move the current item of that list, which previews it.
    m_player->setStepper([this](int step) {
        if (auto *playlist = qobject_cast<PlaylistWindow *>(m_source.data()))
            return playlist->stepCurrent(step);
        auto *list = qobject_cast<ResultList *>(m_source.data());
        if (!list)
            return false;
        QTreeView *view = list->view();
        QModelIndex at = list->focusedIndex();
        // Group nodes are passed over: the next file up or down the list.
        do {
            // From a file followed by a group node and another file, a step of 1 lands on the node
            // first and goes round once more to reach the second file. Past either end the index
            // is invalid, which ends the loop.
            at = step > 0 ? view->indexBelow(at) : view->indexAbove(at);
        } while (at.isValid() && !list->model()->isFileItem(at));
        if (!at.isValid())
            return false;
        view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollTo(at);
        return true;
    });
    if (file.isEmpty()) {
        // The file's medium is absent.
        m_player->stopPlayback();
        return;
    }
    m_player->previewFile(file);
}

} // namespace kolvane::gui
