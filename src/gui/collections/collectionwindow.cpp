/*
 * Shows one collection's members in a flat list and writes every change to the database before the
 * list shows it. Adding and removing end in reload(), which reads the members again and stores new
 * totals; moving and shuffling rewrite only the positions and refill the list from memory, since
 * order does not affect totals. On a plain load the totals are computed later, from a timer or on
 * the first request, with m_totalsPending marking them as due. The collection's kind decides
 * between sorting by header and moving lines by hand. Playlists and playback follow the lines as
 * shown.
 */
#include "collections/collectionwindow.h"

#include "collections/collectionplaylist.h"
#include "collections/memberorder.h"
#include "common/messageboxes.h"
#include "common/themeicons.h"
#include "lists/mediastate.h"
#include "player/playerlauncher.h"
#include "playlists/m3uplaylist.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kolvane::gui {

namespace {
// Ties the wait cursor to a scope, so early returns and exceptions restore it as well. Override
// cursors form a stack, so each instance must undo exactly its own.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

const QString kTipTitle = QStringLiteral("Collections");

QLabel *infoLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMargin(3);
    return label;
}
} // namespace

// The order of construction matters: the toolbar borrows actions from the list, and reload() at
// the end needs the labels, the messages panel and the move actions. m_random is seeded once here,
// so repeated shuffles continue one sequence.
CollectionWindow::CollectionWindow(const ViewContext &context, qint32 collectionId, CollectionOpenMode mode,
                                   QWidget *parent)
    : QWidget(parent),
      m_context(context),
      m_services(context.collections),
      m_id(collectionId),
      m_mode(mode),
      m_random(std::random_device{}())
{
    setObjectName(QStringLiteral("CollectionWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_info.id = collectionId;

    m_list = new ResultList(context, this);
    m_list->buildColumns(TopFlat, PositionColumn::With);
    m_list->setDeleteCommand(DeleteCommand::CollectionMembers);
    // A drag of members keeps the files on absent media as their stored path.
    m_list->setDragPaths(DragPaths::KeepUnresolved);

    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_playAll = m_toolBar->addAction(themeIcon(ThemeIcon::PlayPlaylist), QStringLiteral("Play collection"));
    m_playAll->setObjectName(QStringLiteral("PlayCollectionAction"));
    m_playAll->setToolTip(QStringLiteral("Play collection"));
    connect(m_playAll, &QAction::triggered, this, &CollectionWindow::playCollection);
    m_savePlaylist = m_toolBar->addAction(themeIcon(ThemeIcon::SaveAsPlaylist), QStringLiteral("Save as playlist"));
    m_savePlaylist->setObjectName(QStringLiteral("SaveAsPlaylistAction"));
    m_savePlaylist->setToolTip(QStringLiteral("Save as playlist"));
    connect(m_savePlaylist, &QAction::triggered, this, &CollectionWindow::saveAsPlaylist);
    m_randomize = m_toolBar->addAction(themeIcon(ThemeIcon::Randomize), QStringLiteral("&Randomize list"));
    m_randomize->setObjectName(QStringLiteral("RandomizeAction"));
    m_randomize->setToolTip(QStringLiteral("Randomize positions"));
    connect(m_randomize, &QAction::triggered, this, &CollectionWindow::randomize);
    m_properties = m_toolBar->addAction(themeIcon(ThemeIcon::CollectionProperties),
                                        QStringLiteral("&Collection properties..."));
    m_properties->setObjectName(QStringLiteral("CollectionPropertiesAction"));
    m_properties->setToolTip(QStringLiteral("Collection properties"));
    connect(m_properties, &QAction::triggered, this, &CollectionWindow::editProperties);
    // This is the list's own action object, not a copy, so its state is the same wherever it
    // appears. The play and delete actions below are shared in the same way.
    m_toolBar->addAction(m_list->techPanelAction());
    m_addFiles = m_toolBar->addAction(themeIcon(ThemeIcon::AddToPlaylist), QStringLiteral("Add files..."));
    m_addFiles->setToolTip(QStringLiteral("Add files..."));
    // Adds nothing itself: it only explains dragging, and dropFiles() does the adding. As the user
    // asked for it, the tip appears even when this kind is switched off.
    connect(m_addFiles, &QAction::triggered, this, [this] {
        if (m_services && m_services->showTip)
            m_services->showTip(kTipTitle,
                                QStringLiteral(
                                    "To add files to the collection, open a \"Browse\" or a \"Search\" window "
                                    "and drag files over to the \"collection\" window."),
                                TipKind::Collection, TipShow::Always);
    });
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_list->playAction());
    m_toolBar->addAction(m_list->deleteAction());

    m_moveUp = new QAction(QStringLiteral("Move selected files &up"), this);
    m_moveUp->setObjectName(QStringLiteral("MoveUpAction"));
    m_moveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    m_moveUp->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_moveUp, &QAction::triggered, this, [this] { moveSelection(true); });
    // The shortcut context counts from the widget that holds the action, so Ctrl+Up and Ctrl+Down
    // work while the focus is in the list and not elsewhere in the window.
    m_list->addAction(m_moveUp);
    m_moveDown = new QAction(QStringLiteral("Move selected files &down"), this);
    m_moveDown->setObjectName(QStringLiteral("MoveDownAction"));
    m_moveDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    m_moveDown->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_moveDown, &QAction::triggered, this, [this] { moveSelection(false); });
    m_list->addAction(m_moveDown);
    // Context menus may leave shortcuts out by default, so both actions ask for theirs to be
    // shown.
    m_moveUp->setShortcutVisibleInContextMenu(true);
    m_moveDown->setShortcutVisibleInContextMenu(true);
    // Has no toolbar button or shortcut; addMenuEntries() puts it into the list's context menu.
    m_deleteCollection = new QAction(QStringLiteral("Delete collection"), this);
    m_deleteCollection->setObjectName(QStringLiteral("DeleteCollectionAction"));
    connect(m_deleteCollection, &QAction::triggered, this, &CollectionWindow::deleteThisCollection);
    m_list->contextMenuHook = [this](QMenu *menu) { addMenuEntries(menu); };

    auto *info = new QWidget(this);
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(4, 2, 4, 2);
    m_files = infoLabel(info, QStringLiteral("FilesInfo"));
    m_length = infoLabel(info, QStringLiteral("LengthInfo"));
    m_size = infoLabel(info, QStringLiteral("SizeInfo"));
    infoLayout->addWidget(m_files);
    infoLayout->addWidget(m_length);
    infoLayout->addWidget(m_size);
    infoLayout->addStretch(1);

    m_messages = new MessagesPanel(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(info);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_messages);

    // Drops from other lists arrive as filesDropped, while lines dragged within this list arrive
    // through the model's linesDropped; dropFiles() ignores a drop whose source is this list, so a
    // move is not also taken as an addition.
    connect(m_list, &ResultList::filesDropped, this, &CollectionWindow::dropFiles);
    connect(m_list, &ResultList::removeMembersRequested, this, &CollectionWindow::removeSelectedMembers);
    connect(m_list->model(), &ResultListModel::linesDropped, this, &CollectionWindow::moveLines);
    connect(m_list, &ResultList::message, m_messages, &MessagesPanel::addMessage);
    // Bound to the selection model the view has now. Setting another model on the view would
    // replace it and end this connection.
    connect(m_list->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CollectionWindow::updateCommands);

    // The name, kind and members; the first load after an add-to-collection command stores the totals.
    reload(m_mode == CollectionOpenMode::AfterAdding ? StoreTotals::Yes : StoreTotals::No);
    m_list->loadTechPanelSetting();
    resize(900, 520);
}

void CollectionWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    // Only the first show brings the tip. The flag is set before the call, so a show event during
    // the tip does not bring a second one.
    m_shown = true;
    if (m_services && m_services->showTip)
        m_services->showTip(kTipTitle,
                            QStringLiteral("To add files to a collection, open a \"Browse\" or a \"Search\" window and "
                                           "drag files over to the \"collection\" window. You can also \"right-click\" "
                                           "in a \"Browse\" / \"Search\" window and select \"Add to collection\" from "
                                           "the popup menu."),
                            TipKind::Collection, TipShow::IfWanted);
}

// Computes totals that are still due, so a caller that comes before the timer gets the sums and
// not the values of an earlier load.
const CollectionTotals &CollectionWindow::totals()
{
    computePendingTotals();
    return m_totals;
}

QString CollectionWindow::filesText()
{
    return QStringLiteral("Files: ") + QString::number(totals().files);
}

QString CollectionWindow::lengthText()
{
    return QStringLiteral("Total length: ") + formatTotalLength(totals().seconds);
}

QString CollectionWindow::sizeText()
{
    // The total is held in kilobytes and the formatter wants bytes: 2048 becomes 2,097,152, shown
    // as 2.00 MiB with the decimal sign of the system locale.
    return QStringLiteral("Total size: ") + QLocale::system().formattedDataSize(totals().kilobytes * 1024);
}

// Reached from the timer set in reload() and from totals(). Whichever comes first does the work,
// and the other finds the flag cleared and returns.
void CollectionWindow::computePendingTotals()
{
    if (!m_totalsPending || !m_services || !m_services->connection)
        return;
    // Must be cleared before showTotals(), whose texts call totals() and so come back here; with
    // the flag still set that would recurse without end. It also means a failed computation is not
    // repeated until the next reload.
    m_totalsPending = false;
    try {
        m_totals = computeCollectionTotals(*m_services->connection, m_id);
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
        return;
    }
    showTotals();
}

// Reads the properties first, because the kind decides how the list behaves, then the members,
// then the totals. With StoreTotals::Yes the sums are computed at once and saved; with No they are
// only displayed, later, and the stored ones stay as they are.
void CollectionWindow::reload(StoreTotals store)
{
    if (!m_services || !m_services->connection)
        return;
    BusyCursor busy;
    Connection &db = *m_services->connection;
    try {
        // If the collection is not found, the name and kind known so far are kept.
        if (const std::optional<CollectionInfo> info = readCollection(db, m_id))
            m_info = *info;
        setWindowTitle(QStringLiteral("Collection - ") + m_info.name);
        // Column clicks sort only sortable collections; ordered ones stay in position order.
        m_list->setHeaderSorting(m_info.kind == CollectionKind::Sortable);
        m_list->model()->setInternalMove(isOrdered());
        showMembers(collectionMembers(db, m_id), {});
        if (store == StoreTotals::No) {
            // Adding up a large collection reads every member's row: the lines show first.
            m_totalsPending = true;
            m_files->setText(QStringLiteral("Files: ") + QString::number(m_list->model()->rowCount()));
            m_length->setText(QStringLiteral("Total length: ..."));
            m_size->setText(QStringLiteral("Total size: ..."));
            // Fires once control is back in the event loop, so the lines can be painted first.
            // Having the window as context drops the call if the window is destroyed before.
            // Several reloads in a row may queue several calls, but only the first finds totals
            // pending.
            QTimer::singleShot(0, this, &CollectionWindow::computePendingTotals);
        } else {
            // Makes a timer left over from an earlier reload do nothing, and lets showTotals() use
            // the sums computed here.
            m_totalsPending = false;
            m_totals = computeCollectionTotals(db, m_id);
            showTotals();
            // Saved before the callback, because the lists that reload in answer to it read the
            // stored totals.
            storeCollectionTotals(db, m_id, m_totals);
            if (m_services->collectionsChanged)
                m_services->collectionsChanged();
        }
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
    }
    updateCommands();
}

// Replaces all lines with the given members in the given order. selectedPositions are row numbers
// in that new order, not stored positions or ids; an empty list leaves nothing selected.
void CollectionWindow::showMembers(const QList<CollectionMember> &members, const QList<int> &selectedPositions)
{
    QList<ListEntry> entries;
    entries.reserve(members.size());
    // ListEntry takes the row id first and the member id second, while CollectionMember in
    // membersInListOrder() takes them the other way round. Swapping them would still compile.
    for (const CollectionMember &m : members)
        entries.append(ListEntry{m.rowId, m.memberId, m.position, 0});
    ResultListModel *model = m_list->model();
    model->clear();
    model->appendEntries(entries);
    QItemSelectionModel *selection = m_list->view()->selectionModel();
    for (int i = 0; i < selectedPositions.size(); ++i) {
        // A row number outside the list gives an invalid index and is skipped.
        const QModelIndex idx = model->index(selectedPositions[i], 0);
        if (!idx.isValid())
            continue;
        // The first row becomes the current one, so the keyboard continues from there. NoUpdate
        // leaves the selection alone, and the next call selects the whole row: for {1, 2}, row 1
        // is current and rows 1 and 2 are selected.
        if (i == 0)
            selection->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        selection->select(idx, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void CollectionWindow::showTotals()
{
    m_files->setText(filesText());
    m_length->setText(lengthText());
    m_size->setText(sizeText());
}

// The move actions depend on the selection alone here, so in a sortable collection their keys
// still reach moveSelection(), which then explains why nothing moves.
void CollectionWindow::updateCommands()
{
    const bool ordered = isOrdered();
    const bool selected = m_list->view()->selectionModel()->hasSelection();
    m_randomize->setEnabled(ordered);
    m_moveUp->setEnabled(selected);
    m_moveDown->setEnabled(selected);
    m_list->updateActions();
}

// Adds this window's commands to a menu built by the list. The actions belong to the window and
// are only inserted, so they survive the menu and can be used in the next one.
void CollectionWindow::addMenuEntries(QMenu *menu)
{
    // Moving sits after "Remove from collection"; the collection's own commands before "Explore".
    const QList<QAction *> actions = menu->actions();
    const qsizetype removeAt = actions.indexOf(m_list->deleteAction());
    // The action after "Remove" serves as the anchor. If "Remove" is the last entry or not in the
    // menu, the anchor is null and insertAction() appends at the end. Inserting twice before the
    // same anchor keeps "up" above "down".
    QAction *afterRemove = removeAt >= 0 ? actions.value(removeAt + 1) : nullptr;
    const bool movable = isOrdered() && m_list->view()->selectionModel()->hasSelection();
    m_moveUp->setEnabled(movable);
    m_moveDown->setEnabled(movable);
    menu->insertAction(afterRemove, m_moveUp);
    menu->insertAction(afterRemove, m_moveDown);
    // Found by the start of its text, so renaming that entry or putting a mnemonic sign in front
    // of it would move the commands below to the end of the menu.
    QAction *explore = nullptr;
    for (QAction *a : actions) {
        if (a->text().startsWith(QStringLiteral("Explore")))
            explore = a;
    }
    // Everything goes before the same anchor in turn, giving separator, delete, properties,
    // separator, "Explore".
    menu->insertSeparator(explore);
    menu->insertAction(explore, m_deleteCollection);
    menu->insertAction(explore, m_properties);
    menu->insertSeparator(explore);
}

// Copies the lines in the order shown, which need not be position order while a column sort is
// active. Index i in the result is row i of the list, and the move methods rely on that.
QList<CollectionMember> CollectionWindow::membersInListOrder() const
{
    QList<CollectionMember> members;
    for (const ListEntry &e : m_list->model()->topLevelEntries())
        members.append(CollectionMember{e.memberId, e.rowId, e.position});
    return members;
}

// The paths are not used, because members are archive rows, not files. The row ids are taken from
// the list where the drag began.
void CollectionWindow::dropFiles(const QStringList &paths)
{
    Q_UNUSED(paths);
    // A drag from outside has no source list. The search below then finds no window, the tag stays
    // TagOther, and the method returns with the message, so source is not null at addRows().
    ResultList *source = ResultList::activeDragSource();
    if (source == m_list)
        return;
    ResultWindow *sourceWindow = nullptr;
    // Climbs from the list to the window that contains it. ResultWindow is a second base class
    // beside QWidget, so dynamic_cast is needed here instead of qobject_cast.
    for (QWidget *w = source; w; w = w->parentWidget()) {
        if ((sourceWindow = dynamic_cast<ResultWindow *>(w)))
            break;
    }
    const int tag = sourceWindow ? sourceWindow->windowTag() : TagOther;
    if (tag != TagBrowse && tag != TagSearch && tag != TagDuplicates && tag != TagCollection) {
        m_messages->addMessage(QStringLiteral("You must drag files from the archive (\"Browse\" or \"Search\" windows) "
                                              "or from another collection"));
        return;
    }
    addRows(source->collectSelectedIds());
}

// Reads the collection again after adding, so that member ids and positions come from the
// database, and stores the changed totals. After a failure the list stays as it was.
void CollectionWindow::addRows(const QList<qint32> &rowIds)
{
    if (!m_services || !m_services->connection || rowIds.isEmpty())
        return;
    try {
        addToCollection(*m_services->connection, m_id, rowIds);
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
        return;
    }
    reload(StoreTotals::Yes);
}

// Works with member ids, which name entries of a collection, not with row ids, which name files in
// the archive. They are collected before the question, so the answer applies to the lines selected
// when the command was given. With no confirm callback the removal goes ahead unasked.
void CollectionWindow::removeSelectedMembers()
{
    if (!m_services || !m_services->connection)
        return;
    QList<qint32> memberIds;
    for (const ListEntry &e : m_list->selectedEntries())
        memberIds.append(e.memberId);
    if (memberIds.isEmpty())
        return;
    if (m_services->confirm && !m_services->confirm(confirmRemoveFromCollection()))
        return;
    try {
        removeMembers(*m_services->connection, memberIds);
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
        return;
    }
    reload(StoreTotals::Yes);
}

// Moves on a copy and leaves it to storeOrder() to save and display. The selected rows serve as
// indexes into members, because both follow the list's order.
void CollectionWindow::moveSelection(bool up)
{
    if (!isOrdered()) {
        m_messages->addMessage(QStringLiteral("Can't move items in a sortable collection. Open \"Edit properties\" to "
                                              "change collection behavior."));
        return;
    }
    if (!m_services || !m_services->connection)
        return;
    QList<CollectionMember> members = membersInListOrder();
    // The move helpers change this set along with the members: afterwards it has to hold the new
    // rows of the moved lines, since storeOrder() selects by it.
    QSet<int> selected;
    for (const QModelIndex &idx : m_list->selectedInListOrder())
        selected.insert(idx.row());
    if (selected.isEmpty())
        return;
    if (up)
        moveSelectedUp(members, selected);
    else
        moveSelectedDown(members, selected);
    // Every line's position is written back, also when nothing moved.
    storeOrder(members, selected);
}

// Answers a drag within the list. When the helper reports that nothing changed, nothing is written
// and the list is not refilled, so the selection stays untouched.
void CollectionWindow::moveLines(const QList<int> &lines, int before)
{
    if (!isOrdered() || !m_services || !m_services->connection)
        return;
    QList<CollectionMember> members = membersInListOrder();
    QSet<int> selected(lines.begin(), lines.end());
    if (!moveSelectedTo(members, selected, before))
        return;
    storeOrder(members, selected);
}

// Writes first and redraws only on success, so after an error the list keeps the order it had.
// Callers must have checked m_services and its connection.
void CollectionWindow::storeOrder(const QList<CollectionMember> &members, const QSet<int> &selected)
{
    try {
        writePositions(*m_services->connection, members);
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
        return;
    }
    QList<int> positions(selected.begin(), selected.end());
    // A QSet has no order. After sorting, the first entry is the topmost moved line, which
    // showMembers() makes current and the view scrolls to.
    std::sort(positions.begin(), positions.end());
    showMembers(members, positions);
    if (!positions.isEmpty())
        m_list->view()->scrollTo(m_list->model()->index(positions.first(), 0));
}

// Shuffles all lines, not just the selected ones, and writes the new positions before showing
// them. The selection is dropped, since its row numbers would now point at other files.
void CollectionWindow::randomize()
{
    if (!isOrdered() || !m_services || !m_services->connection)
        return;
    QList<CollectionMember> members = membersInListOrder();
    shuffleMembers(members, m_random);
    try {
        writePositions(*m_services->connection, members);
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
        return;
    }
    showMembers(members, {});
}

void CollectionWindow::editProperties()
{
    if (!m_services || !m_services->connection || !m_services->editProperties)
        return;
    // The dialog edits these copies in place. m_info takes them over only after the database has
    // accepted them, so cancelling or an error leaves the window unchanged.
    QString name = m_info.name;
    CollectionKind kind = m_info.kind;
    if (!m_services->editProperties(this, name, kind))
        return;
    try {
        setCollectionProperties(*m_services->connection, m_id, name, kind);
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
        return;
    }
    m_info.name = name;
    m_info.kind = kind;
    setWindowTitle(QStringLiteral("Collection - ") + name);
    m_list->setHeaderSorting(kind == CollectionKind::Sortable);
    m_list->model()->setInternalMove(isOrdered());
    // Any column sort has to end here: the move commands take the order shown as the order to
    // store, so the first move would otherwise save the column's order as the positions.
    if (kind == CollectionKind::Ordered) {
        // Back to position order.
        const int pos = sectionOfKind(m_list->model()->columns(), KindPosition);
        if (pos >= 0)
            m_list->sortByColumn(pos, ColumnSort::Ascending);
        // Header clicks no longer sort an ordered collection, so no arrow should suggest it.
        m_list->view()->header()->setSortIndicatorShown(false);
    }
    updateCommands();
    if (m_services->collectionsChanged)
        m_services->collectionsChanged();
}

void CollectionWindow::deleteThisCollection()
{
    if (!m_services || !m_services->connection)
        return;
    if (!askYesNo(this, QStringLiteral("Delete this collection?")))
        return;
    try {
        deleteCollection(*m_services->connection, m_id);
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
        return;
    }
    if (m_services->collectionsChanged)
        m_services->collectionsChanged();
    // Has to stay the last step: the window is destroyed after closing, so no member may be relied
    // on from here on.
    if (m_services->collectionDeleted)
        m_services->collectionDeleted(m_id); // closes this window
}

// Takes one of two routes, depending on whether the lines shown are in position order. Both leave
// out absent members and report their number; absent and error may be null.
bool CollectionWindow::writePlaylist(const QString &file, int *absent, QString *error)
{
    const QList<ListEntry> lines = m_list->model()->topLevelEntries();
    // Positions 1, 2, 3 take the first route and 3, 1, 2 the second. Equal positions, a single
    // line and an empty list count as sorted.
    const bool inPositionOrder = std::is_sorted(lines.begin(), lines.end(), [](const ListEntry &x, const ListEntry &y) {
        return x.position < y.position;
    });
    // A local copy of the pointer lets the callback capture just that and not the whole window.
    const MediaState *media = m_context.media;
    if (inPositionOrder && m_services && m_services->connection) {
        // The members in their order: the core's writer, which reads each row once.
        const CollectionPlaylistResult result = saveCollectionAsPlaylist(
            *m_services->connection, m_id,
            [media](const QString &diskId, const QString &label, const QString &path) {
                return media ? media->locate(path, diskId, label) : FileLocation{};
            },
            file);
        if (absent)
            *absent = result.absent;
        if (error)
            *error = result.error;
        return result.ok;
    }
    // A sortable collection sorted by a column: the lines in the order shown.
    QList<qint32> ids;
    for (const ListEntry &e : lines)
        ids.append(e.rowId);
    QList<PlaylistEntry> entries;
    int missing = 0;
    // Full paths through the volumes present now; members on absent media are left out.
    for (const ListRow &r : m_context.rows->readRows(ids)) {
        const FileLocation location = m_context.media ? m_context.media->locate(r.path, r.diskId, r.driveLabel)
                                                      : FileLocation{};
        if (!location.isAvailable()) {
            ++missing;
            continue;
        }
        // The length is rounded to a whole number, so 215.6 is written as 216.
        entries.append(PlaylistEntry{location.path, extInfLine(qRound64(r.length), r.artist, r.title)});
    }
    if (absent)
        *absent = missing;
    return writeM3uFile(file, entries, error);
}

// Returns the file written, or an empty string when cancelled or when writing fails. Failures and
// left-out members go to the messages panel; left-out members alone do not make the save fail.
QString CollectionWindow::saveAsPlaylist()
{
    if (!m_services || !m_services->choosePlaylistFile)
        return {};
    const QString file = m_services->choosePlaylistFile(this, playlistFileNameFor(m_info.name));
    if (file.isEmpty())
        return {};
    if (m_services->playlistSaved)
        m_services->playlistSaved(file);
    int absent = 0;
    QString error;
    // Created only after the file dialog has closed, so the dialog keeps its normal cursor.
    BusyCursor busy;
    if (!writePlaylist(file, &absent, &error)) {
        // Passing both values in one arg() call fills the markers in a single pass, so a "%2"
        // within the file name is left as it is.
        m_messages->addMessage(QStringLiteral("Couldn't write the playlist \"%1\": %2").arg(file, error));
        return {};
    }
    if (absent > 0)
        m_messages->addMessage(absentLeftOutText(absent, QLatin1StringView("member"), QLatin1StringView("members"))
                               + QStringLiteral(" of the playlist"));
    return file;
}

// Plays every line in the order shown, whatever is selected. Absent files are reported and the
// rest still goes to the player; an error text from the player appears in the messages panel.
bool CollectionWindow::playCollection()
{
    if (!m_context.player)
        return false;
    QList<qint32> ids;
    for (const ListEntry &e : m_list->model()->topLevelEntries())
        ids.append(e.rowId);
    int absent = 0;
    const QStringList paths = m_list->presentPaths(ids, &absent);
    if (absent > 0)
        m_messages->addMessage(absentLeftOutText(absent, QLatin1StringView("file"), QLatin1StringView("files")));
    QString error;
    const bool ok = m_context.player->playFiles(paths, PlayVerb::Play, &error);
    if (!ok && !error.isEmpty())
        m_messages->addMessage(error);
    return ok;
}

} // namespace kolvane::gui
