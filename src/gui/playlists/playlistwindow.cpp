/*
 * Shows one M3U playlist as a list and edits it in place. m_entries holds the playlist and the
 * view is a copy of it in the same order, so a row number is an index into both. An edit changes
 * m_entries, refills the view with fillView and then writes the whole file with save; there is no
 * separate save step. Entry paths stay as the playlist has them and are resolved against the
 * playlist's file when they are played, reported as the current file or dragged out. Drags between
 * playlist windows carry entries with their info lines, other drops arrive as plain files.
 */
#include "playlists/playlistwindow.h"

#include "common/menutext.h"
#include "common/messageboxes.h"
#include "common/themeicons.h"
#include "common/tipswindow.h"
#include "lists/findtextdialog.h"
#include "player/playerlauncher.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <random>

namespace kolvane::gui {

namespace {

// Set only while startDrag is inside exec; null tells dropEvent that the drag did not start in one
// of these windows. A QPointer, because a playlist window is deleted when closed and the pointer
// must then become null by itself.
QPointer<PlaylistWindow> windowBeingDragged;

// The brief help of the playlist window.
constexpr int kPlaylistHelpContext = 9;

struct FilterGroup {
    const char *name;
    const char *extensions; // space separated, lower case
};

// The first group is more than a dialog filter: filterExtensions returns it and addFiles accepts
// by it. An extension added only to a later group could be picked in the dialog but would be
// skipped when added. Keep single spaces between extensions, as the split would turn a double one
// into an empty extension.
constexpr FilterGroup kFilterGroups[] = {
    {"All supported formats", "mp3 mp2 mp1 ogg mid wav wma ape mac mpc"},
    {"MPEG audio files", "mp3 mp2 mp1"},
    {"Ogg Vorbis", "ogg"},
    {"MIDI", "mid"},
    {"WAVE", "wav"},
    {"Windows Media Audio", "wma"},
    {"Monkey Audio", "mac ape"},
    {"MPEG Plus", "mpc"},
};

// The entries go with the playlist they come from: a relative entry names a file beside that
// playlist, and is taken as that file by the playlist it is dropped on.
QByteArray encodeEntries(const QString &playlistFile, const QList<PlaylistEntry> &entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The order and the types must match what decodeEntries reads. The cast fixes the count at 32
    // bits, whatever the width of size().
    out << playlistFile << qint32(entries.size());
    for (const PlaylistEntry &e : entries)
        out << e.path << e.info;
    return bytes;
}

QList<PlaylistEntry> decodeEntries(const QByteArray &bytes)
{
    QList<PlaylistEntry> entries;
    QDataStream in(bytes);
    QString playlistFile;
    qint32 count = 0;
    in >> playlistFile >> count;
    // The count comes from the data and may promise more than follows, so the stream status ends
    // the loop too: a count of 5 with three whole entries behind it gives three.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        PlaylistEntry e;
        in >> e.path >> e.info;
        // Checked again after reading, so an entry cut off in the middle is not added.
        if (in.status() == QDataStream::Ok)
            entries.append(entryFromPlaylist(playlistFile, e));
    }
    return entries;
}

QStringList localFilesOf(const QMimeData *mime)
{
    QStringList paths;
    for (const QUrl &url : mime->urls()) {
        // Web addresses and other remote URLs are left out; a drop with nothing else is then
        // ignored by dropEvent.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

// --- the list

PlaylistView::PlaylistView(PlaylistWindow *window) : QTreeWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("PlaylistList"));
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("Filename")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

QString PlaylistView::entriesMimeType()
{
    return QStringLiteral("application/x-kolvane-playlist-entries");
}

PlaylistWindow *PlaylistView::activeDragSource()
{
    return windowBeingDragged.data();
}

QList<PlaylistEntry> PlaylistView::entriesOf(const QMimeData *mime)
{
    // Null data or data without the private format gives an empty list, which insertEntries takes
    // as nothing to do.
    return mime && mime->hasFormat(entriesMimeType()) ? decodeEntries(mime->data(entriesMimeType()))
                                                      : QList<PlaylistEntry>();
}

QMimeData *PlaylistView::selectionMimeData() const
{
    const QList<PlaylistEntry> entries = m_window->selectedEntries();
    // Null tells startDrag not to begin a drag. Otherwise the caller owns the new object until it
    // gives it to the QDrag.
    if (entries.isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    // Other applications and the archive windows take the files; another playlist window the
    // entries with their info lines.
    QList<QUrl> urls;
    for (const QString &file : m_window->selectedFiles())
        urls.append(QUrl::fromLocalFile(file));
    mime->setUrls(urls);
    mime->setData(entriesMimeType(), encodeEntries(m_window->path(), entries));
    return mime;
}

// Replaces the drag of the base class, which removes the selected rows itself after a move. Here
// the result of exec is not used: a move inside the window is done by moveSelected during the
// drop.
void PlaylistView::startDrag(Qt::DropActions)
{
    QMimeData *mime = selectionMimeData();
    if (!mime)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // Must be set before exec, which returns only when the drag is over: dropEvent runs within it
    // and asks for the source. After exec no member is touched, only the file-wide pointer.
    windowBeingDragged = m_window;
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    windowBeingDragged = nullptr;
}

// Accepting here goes by format only. Whether the URLs name local files is found out at the drop.
void PlaylistView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() || event->mimeData()->hasFormat(entriesMimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Overridden because the items are not drop enabled (see fillView), so the base class would refuse
// a drop on an entry.
void PlaylistView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls() || event->mimeData()->hasFormat(entriesMimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlaylistView::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    // The entry under the mouse; the first place when the drop is not on an entry.
    const QModelIndex under = indexAt(event->position().toPoint());
    const int row = under.isValid() ? under.row() : 0;
    if (PlaylistWindow *source = activeDragSource(); source && mime->hasFormat(entriesMimeType())) {
        // The cursor and the source are told what really happens: within one window the entries
        // move, between two windows they are copied and the source keeps its own.
        event->setDropAction(source == m_window ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
        // A move does not read the dragged data; it takes the current selection of this window,
        // which is what the drag was made from.
        if (source == m_window)
            m_window->moveSelected(row);
        else
            m_window->insertEntries(row, entriesOf(mime));
        return;
    }
    const QStringList files = localFilesOf(mime);
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Files from outside go to the end of the list; the row under the mouse counts only for
    // entries from a playlist window.
    m_window->addFiles(files);
}

// --- the window

PlaylistWindow::PlaylistWindow(const PlaylistServices &services, const QString &path, Mode mode, QWidget *parent)
    : QWidget(parent), m_services(services), m_path(path)
{
    setObjectName(QStringLiteral("PlaylistWindow"));
    setWindowTitle(QStringLiteral("Playlist \"") + path + QLatin1Char('"'));
    // Closing deletes the window, so whoever keeps a pointer to it needs one that notices, as the
    // drag source does.
    setAttribute(Qt::WA_DeleteOnClose);

    m_view = new PlaylistView(this);
    // Without a hint the tool tip falls back on the text less its "&", while the status tip stays
    // empty.
    auto make = [this](const QIcon &icon, const QString &text, const QString &hint) {
        auto *a = new QAction(icon, text, this);
        a->setToolTip(hint.isEmpty() ? QString(text).remove(QLatin1Char('&')) : hint);
        a->setStatusTip(hint);
        return a;
    };
    m_playPlaylist = make(themeIcon(ThemeIcon::PlayPlaylist), QStringLiteral("Play &playlist"),
                          QStringLiteral("Open playlist in player"));
    m_randomize = make(themeIcon(ThemeIcon::Randomize), QStringLiteral("&Randomize list"),
                       QStringLiteral("Randomize list"));
    m_addFiles = make(themeIcon(ThemeIcon::AddToPlaylist), QStringLiteral("Add files..."),
                      QStringLiteral("Add files..."));
    m_hint = make(themeIcon(ThemeIcon::Hint), QStringLiteral("Hint"), QString());
    m_playSelected = make({}, withKeys(QStringLiteral("&Play selected files"), QKeySequence(Qt::CTRL | Qt::Key_O)),
                          QStringLiteral("Open selected files in player"));
    m_enqueueSelected = make({}, withKeys(QStringLiteral("Enqueue selected files"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
                             QString());
    m_deleteSelected = make({}, QStringLiteral("&Delete selected"),
                            QStringLiteral("Removed selected files from the playlist"));
    m_deleteSelected->setShortcut(QKeySequence(Qt::Key_Delete));
    m_deleteSelected->setShortcutVisibleInContextMenu(true);
    // A shortcut works only when its action belongs to a widget, hence addAction. The context
    // limits it to the focus being in this window, so Delete is not ambiguous with several
    // playlists open.
    for (QAction *a : {m_playSelected, m_enqueueSelected, m_deleteSelected}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    m_playPlaylist->setObjectName(QStringLiteral("PlayPlaylistAction"));
    m_randomize->setObjectName(QStringLiteral("RandomizeAction"));
    m_addFiles->setObjectName(QStringLiteral("AddFilesToPlaylistAction"));
    m_playSelected->setObjectName(QStringLiteral("PlaySelectedAction"));
    m_enqueueSelected->setObjectName(QStringLiteral("EnqueueSelectedAction"));
    m_deleteSelected->setObjectName(QStringLiteral("DeleteSelectedAction"));

    connect(m_playPlaylist, &QAction::triggered, this, &PlaylistWindow::playPlaylist);
    connect(m_randomize, &QAction::triggered, this, &PlaylistWindow::randomize);
    connect(m_addFiles, &QAction::triggered, this, &PlaylistWindow::addFilesFromDialog);
    connect(m_hint, &QAction::triggered, this, [this] {
        if (m_services.tips)
            m_services.tips->showTip(QStringLiteral("Playlists"),
                                     QStringLiteral("To add files to the playlist, you can drag files from Kolvane's "
                                                    "archive (browse or search view), drag from another source (e.g. "
                                                    "the file manager), or by clicking on the \"Add files\" button to "
                                                    "select files directly from your computer."),
                                     TipKind::Playlist, kPlaylistHelpContext);
    });
    connect(m_playSelected, &QAction::triggered, this, [this] { playSelected(PlayVerb::Play); });
    connect(m_enqueueSelected, &QAction::triggered, this, [this] { playSelected(PlayVerb::Enqueue); });
    connect(m_deleteSelected, &QAction::triggered, this, &PlaylistWindow::removeSelected);

    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->addAction(m_playPlaylist);
    m_toolBar->addAction(m_randomize);
    m_toolBar->addAction(m_addFiles);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_hint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &PlaylistWindow::showContextMenu);
    connect(m_view, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { playEntry(m_view->indexOfTopLevelItem(item)); });
    connect(m_view, &QTreeWidget::itemSelectionChanged, this, &PlaylistWindow::updateActions);
    // Tells listeners such as the song preview which file is now current. The path is resolved and
    // is empty when there is no current entry.
    connect(m_view, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *) { emit currentFileChanged(currentFile()); });

    askFilesToAdd = [this] {
        QFileDialog dialog(this, QStringLiteral("Add to playlist"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters(addFilesNameFilters());
        if (dialog.exec() != QDialog::Accepted)
            return QStringList();
        return dialog.selectedFiles();
    };

    // In both modes a failure only clears m_usable, as a constructor cannot return a result. The
    // creator has to ask isUsable before showing the window.
    if (mode == Mode::New) {
        // A new playlist is on the disk at once, as "#EXTM3U" alone.
        m_usable = save();
    } else {
        QString error;
        if (!readM3uFile(m_path, m_entries, &error)) {
            // Rewriting a file that could not be read would lose its entries: the window stays shut.
            m_usable = false;
            m_entries.clear();
            // The box belongs to the parent, since this window has not been shown and will not be.
            showErrorBox(parentWidget(), QStringLiteral("Couldn't open file (") + m_path + QStringLiteral(")"), error);
        }
    }
    fillView();
    updateActions();
    resize(640, 420);
}

// Goes through the action, so the automatic hint and the tool bar button show the same tip.
void PlaylistWindow::showHint()
{
    if (m_services.tips && m_services.settings && shouldShowTip(*m_services.settings, TipKind::Playlist))
        m_hint->trigger();
}

// Builds one dialog filter per group: the name "MPEG audio files" with "mp3 mp2 mp1" becomes "MPEG
// audio files (*.mp3 *.mp2 *.mp1)".
QStringList PlaylistWindow::addFilesNameFilters()
{
    QStringList filters;
    for (const FilterGroup &g : kFilterGroups) {
        QStringList masks;
        for (const QString &ext : QString::fromLatin1(g.extensions).split(QLatin1Char(' ')))
            masks << QStringLiteral("*.") + ext;
        filters << QString::fromLatin1(g.name) + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

QStringList PlaylistWindow::filterExtensions()
{
    return QString::fromLatin1(kFilterGroups[0].extensions).split(QLatin1Char(' '));
}

// Writes the complete list each time. A failed write is reported and m_entries stays as it is, so
// the next edit tries again with everything.
bool PlaylistWindow::save()
{
    QString error;
    if (writeM3uFile(m_path, m_entries, &error))
        return true;
    showErrorBox(this, QStringLiteral("There was a problem writing to the file (") + m_path + QStringLiteral(") "),
                 error);
    return false;
}

// Rebuilds the view from m_entries. Items and selection of the old view are gone afterwards, so
// callers work out the rows they want back beforehand and pass them in, numbered for the new list.
void PlaylistWindow::fillView(int currentRow, const QList<int> &selected)
{
    // Without this, clearing and refilling would emit current item changes, and a running preview
    // would follow each of them. updateActions is called by hand at the end because the selection
    // signal is blocked as well.
    const QSignalBlocker block(m_view);
    m_view->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(m_entries.size());
    for (const PlaylistEntry &e : m_entries) {
        auto *item = new QTreeWidgetItem(QStringList{e.path});
        // Entries are not drop targets for Qt; dropEvent works out the row itself.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        items.append(item);
    }
    m_view->addTopLevelItems(items);
    // A row outside the list, such as -1, leaves no current entry. NoUpdate makes the entry
    // current without selecting it, so the selection is just what `selected` names.
    if (currentRow >= 0 && currentRow < m_entries.size())
        m_view->setCurrentItem(m_view->topLevelItem(currentRow), 0, QItemSelectionModel::NoUpdate);
    for (int row : selected) {
        if (QTreeWidgetItem *item = m_view->topLevelItem(row))
            item->setSelected(true);
    }
    updateActions();
}

QList<int> PlaylistWindow::selectedRows() const
{
    QList<int> rows;
    for (QTreeWidgetItem *item : m_view->selectedItems())
        rows.append(m_view->indexOfTopLevelItem(item));
    // Qt gives the selected items in no promised order. Sorting keeps dragged and played files in
    // list order, and lets the callers remove rows from the back.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PlaylistWindow::updateActions()
{
    const bool any = !m_view->selectedItems().isEmpty();
    for (QAction *a : {m_playSelected, m_enqueueSelected, m_deleteSelected})
        a->setEnabled(any);
}

// Takes files by extension, appends them and writes the playlist once at the end. Files of other
// kinds are skipped without a message: dropping only "cover.jpg" changes nothing and writes
// nothing.
void PlaylistWindow::addFiles(const QStringList &paths)
{
    const QStringList offered = filterExtensions();
    const int before = int(m_entries.size());
    for (const QString &path : paths) {
        // The part after the last dot, in lower case to match the tables: "01.Intro.MP3" gives
        // "mp3".
        const QString ext = QFileInfo(path).suffix().toLower();
        // Only these kinds, and the files of an extracted playlist, get an info line; other
        // accepted files are added with an empty one.
        if (ext == QLatin1String("mp3") || ext == QLatin1String("ogg") || ext == QLatin1String("ape")
            || ext == QLatin1String("mac")) {
            m_entries.append({path, makeExtInfLine(path)});
        } else if (isPlaylistFile(path)) {
            if (askYesNo(this, QStringLiteral("Extract files in \"") + path + QStringLiteral("\" ?"))) {
                QList<PlaylistEntry> inner;
                QString error;
                if (!readM3uFile(path, inner, &error))
                    showErrorBox(this, QStringLiteral("Couldn't open file (") + path + QStringLiteral(")"), error);
                for (PlaylistEntry &e : inner) {
                    // Relative entries name files beside the extracted playlist, not beside this one.
                    e.path = resolveEntryPath(path, e.path);
                    // The info line is made afresh from the file, so this has to come after the
                    // path has been resolved.
                    e.info = makeExtInfLine(e.path);
                }
                m_entries += inner;
            } else {
                // When the user says no, the playlist file itself becomes an entry.
                m_entries.append({path, QString()});
            }
        } else if (!ext.isEmpty() && offered.contains(ext)) {
            m_entries.append({path, QString()});
        }
    }
    if (m_entries.size() == before)
        return;
    // New entries stand behind the old ones, so the old row numbers still fit. Both arguments are
    // read from the view before fillView clears it.
    fillView(m_view->indexOfTopLevelItem(m_view->currentItem()), selectedRows());
    save();
}

void PlaylistWindow::insertEntries(int row, const QList<PlaylistEntry> &entries)
{
    if (entries.isEmpty())
        return;
    // A row outside the list means the end; a row equal to the size is already the end.
    if (row < 0 || row > m_entries.size())
        row = int(m_entries.size());
    // Adding i keeps the given order: x and y put at row 1 of a, b give a, x, y, b, with rows 1
    // and 2 selected.
    for (int i = 0; i < entries.size(); ++i)
        m_entries.insert(row + i, entries.at(i));
    QList<int> selected;
    for (int i = 0; i < entries.size(); ++i)
        selected << row + i;
    fillView(row, selected);
    save();
}

void PlaylistWindow::moveSelected(int row)
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QList<PlaylistEntry> moving;
    for (int r : rows)
        moving.append(m_entries.at(r));
    // From the back, so that removing one row does not shift the rows still to be removed.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        m_entries.removeAt(*it);
    // The target row was counted before the removal and is not shifted. In a, b, c, d, dropping a
    // on c (row 2) gives b, c, a, d, behind the target; dropping d on b (row 1) gives a, d, b, c,
    // before it. The clamp is needed when the list got shorter than the row: a and b dropped on d
    // (row 3) leave two entries, so they go in at 2.
    const int at = std::clamp(row, 0, int(m_entries.size()));
    QList<int> selected;
    for (int i = 0; i < moving.size(); ++i) {
        m_entries.insert(at + i, moving.at(i));
        selected << at + i;
    }
    fillView(at, selected);
    save();
}

void PlaylistWindow::removeSelected()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        m_entries.removeAt(*it);
    // The entry that moved up into the first gap becomes current, but is not selected. Removing
    // rows 3 and 4 of five leaves three entries, so row 2 is taken; an emptied list gives -1, no
    // current entry.
    fillView(std::min(rows.first(), int(m_entries.size()) - 1));
    save();
}

void PlaylistWindow::randomize()
{
    if (m_entries.isEmpty())
        return;
    std::mt19937 generator(QRandomGenerator::global()->generate());
    std::shuffle(m_entries.begin(), m_entries.end(), generator);
    // The remembered row now holds some other entry, so a find starts from the top again and find
    // next waits for a new find.
    m_lastFound = -1;
    fillView();
    save();
}

void PlaylistWindow::addFilesFromDialog()
{
    if (!askFilesToAdd)
        return;
    const QStringList files = askFilesToAdd();
    if (!files.isEmpty())
        addFiles(files);
}

void PlaylistWindow::findInList()
{
    FindTextDialog dialog(this);
    dialog.prepare(m_findText);
    if (dialog.exec() != QDialog::Accepted)
        return;
    findText(dialog.edit()->text());
}

// Searches the paths, ignoring case, from the entry after the last hit, even when the text is a
// new one. A miss returns false and leaves the selection and the last hit alone.
bool PlaylistWindow::findText(const QString &text)
{
    m_findText = text;
    int from = m_lastFound + 1;
    // Starts at the top when there was no hit yet or the last one was at the end: with ten entries
    // and a hit in row 9, the next start would be 10 and becomes 0.
    if (m_lastFound < 0 || from >= m_entries.size())
        from = 0;
    for (int i = from; i < m_entries.size(); ++i) {
        if (m_entries.at(i).path.contains(text, Qt::CaseInsensitive)) {
            selectOnly(i);
            m_lastFound = i;
            return true;
        }
    }
    return false;
}

void PlaylistWindow::findNextInList()
{
    // Nothing to go on from before a first find; no wrap-around at the end.
    if (m_lastFound < 0)
        return;
    for (int i = m_lastFound + 1; i < m_entries.size(); ++i) {
        if (m_entries.at(i).path.contains(m_findText, Qt::CaseInsensitive)) {
            selectOnly(i);
            m_lastFound = i;
            return;
        }
    }
}

void PlaylistWindow::selectAll()
{
    m_view->selectAll();
}

// Makes the row both current and the only selected one. Signals are not blocked here, unlike in
// fillView, so a find or a step also announces the new current file.
void PlaylistWindow::selectOnly(int row)
{
    QTreeWidgetItem *item = m_view->topLevelItem(row);
    if (!item)
        return;
    m_view->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollToItem(item);
}

QList<PlaylistEntry> PlaylistWindow::selectedEntries() const
{
    QList<PlaylistEntry> out;
    for (int r : selectedRows())
        out.append(m_entries.at(r));
    return out;
}

// In list order, with relative entries turned into files beside this playlist.
QStringList PlaylistWindow::selectedFiles() const
{
    QStringList files;
    for (const PlaylistEntry &e : selectedEntries())
        files.append(resolveEntryPath(m_path, e.path));
    return files;
}

QString PlaylistWindow::currentFile() const
{
    const int row = m_view->indexOfTopLevelItem(m_view->currentItem());
    // Without a current item the index is -1, which gives an empty path.
    if (row < 0 || row >= m_entries.size())
        return {};
    return resolveEntryPath(m_path, m_entries.at(row).path);
}

// Moves by `step` rows and returns false at either end, without wrapping. With no current entry
// the index is -1, so a step of 1 goes to the first row and a step of -1 fails.
bool PlaylistWindow::stepCurrent(int step)
{
    const int row = m_view->indexOfTopLevelItem(m_view->currentItem()) + step;
    if (row < 0 || row >= m_entries.size())
        return false;
    selectOnly(row);
    return true;
}

void PlaylistWindow::playSelected(PlayVerb verb)
{
    const QStringList files = selectedFiles();
    if (files.isEmpty() || !m_services.player)
        return;
    QString error;
    // The player can refuse without a message; only a refusal that comes with one gets a box.
    if (!m_services.player->playFiles(files, verb, &error) && !error.isEmpty())
        showErrorBox(this, error);
}

void PlaylistWindow::playEntry(int row)
{
    if (row < 0 || row >= m_entries.size() || !m_services.player)
        return;
    QString error;
    if (!m_services.player->playFiles({resolveEntryPath(m_path, m_entries.at(row).path)}, PlayVerb::Play, &error)
        && !error.isEmpty())
        showErrorBox(this, error);
}

// Opens the playlist file from the disk rather than the entries in memory. Edits are saved as they
// are made, so the player sees the list as it was last written.
void PlaylistWindow::playPlaylist()
{
    if (!m_services.player)
        return;
    QString error;
    if (!m_services.player->openWithDefaultApplication(m_path, &error) && !error.isEmpty())
        showErrorBox(this, error);
}

// Makes a new menu for each call, which deletes itself when closed. The actions belong to the
// window, so they outlive the menu and are shared with the tool bar and the shortcuts.
QMenu *PlaylistWindow::buildContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    updateActions();
    menu->addAction(m_addFiles);
    menu->addAction(m_playSelected);
    menu->addAction(m_enqueueSelected);
    menu->addAction(m_playPlaylist);
    menu->addAction(m_deleteSelected);
    menu->addAction(m_randomize);
    return menu;
}

void PlaylistWindow::showContextMenu(const QPoint &pos)
{
    // popup returns at once, so the menu has to live on the heap. The position counts from the
    // viewport, below the header, not from the view's own corner.
    buildContextMenu()->popup(m_view->viewport()->mapToGlobal(pos));
}

} // namespace kolvane::gui
