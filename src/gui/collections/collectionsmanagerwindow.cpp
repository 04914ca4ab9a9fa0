/*
 * Fills a tree with the stored collections and runs create, open, delete and play on the selected
 * rows. Each row carries its collection's id as item data, and the commands collect these ids
 * afresh instead of keeping a selection of their own. Database work goes through the connection in
 * m_services; opening windows and telling the rest of the program go through its callbacks, which
 * may be unset and are tested before each call. Dragging and playing share selectedMemberPaths(),
 * which turns collections into member rows and then into file paths. After a change reload()
 * rebuilds the tree and selects the same ids again.
 */
#include "collections/collectionsmanagerwindow.h"

#include "collections/collectionstore.h"
#include "common/helptopics.h"
#include "common/menutext.h"
#include "common/messageboxes.h"
#include "lists/mediastate.h"
#include "lists/rowsource.h"
#include "player/playerlauncher.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace kolvane::gui {

namespace {

// reload() writes the name into this column and deleteSelected() reads it back for its question,
// so both have to use the same index.
constexpr int kNameColumn = 1;

} // namespace

// Offers URL lists only, the format that setUrls() fills in mimeData(), so the tree's own item
// format is not announced.
QStringList CollectionsTree::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

// Ignores the items passed in: dragPaths works from the selection. Ownership of the returned
// object passes to the caller.
QMimeData *CollectionsTree::mimeData(const QList<QTreeWidgetItem *> &) const
{
    const QStringList paths = dragPaths ? dragPaths() : QStringList();
    // A null result makes the view start no drag at all, for instance when every member is on
    // absent media.
    if (paths.isEmpty())
        return nullptr;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls.append(QUrl::fromLocalFile(p));
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

// m_services is a pointer to the services in the context, not a copy, so they have to outlive this
// window.
CollectionsManagerWindow::CollectionsManagerWindow(const ViewContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_services(context.collections)
{
    setObjectName(QStringLiteral("CollectionsManagerWindow"));
    setWindowTitle(QStringLiteral("Collections"));
    // Closing destroys the window, so a pointer kept elsewhere must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    m_tree = new CollectionsTree(this);
    m_tree->setObjectName(QStringLiteral("CollectionsList"));
    m_tree->setRootIsDecorated(false);
    // Lets the view take one row's height for all of them instead of measuring each; this holds as
    // long as the rows have the same height.
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setHeaderLabels({QStringLiteral("Id"), QStringLiteral("Collection name"), QStringLiteral("Created"),
                             QStringLiteral("Files"), QStringLiteral("Length (h:m)"), QStringLiteral("Size (MB)")});
    m_tree->header()->resizeSection(0, 50);
    m_tree->header()->resizeSection(1, 220);
    m_tree->header()->resizeSection(2, 170);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    // Runs when a drag starts, so the paths belong to the selection of that moment.
    m_tree->dragPaths = [this] { return selectedMemberPaths(); };
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // popup() returns while the menu is still open, so the menu cannot be deleted here. Deleting
    // itself on close keeps used menus from piling up as children of the window. The position
    // arrives in viewport coordinates, hence the mapping through the viewport.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = buildContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    // The clicked item is not passed on: whatever is selected gets opened.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { openSelected(); });

    m_deleteAction = new QAction(QStringLiteral("&Delete collection(s)"), this);
    m_deleteAction->setObjectName(QStringLiteral("DeleteCollectionsAction"));
    m_deleteAction->setStatusTip(QStringLiteral("Delete selected collection(s)"));
    m_deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    m_deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_deleteAction, &QAction::triggered, this, &CollectionsManagerWindow::deleteSelected);
    // The Delete key works only because the action is added to the window; the shortcut context
    // then covers the window and its children, the tree included.
    addAction(m_deleteAction);

    auto *buttons = new QVBoxLayout;
    // Appends each button to the column as it is made, so the order of the calls below is the
    // order on screen.
    auto button = [this, buttons](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("&New collection"), QStringLiteral("NewCollectionButton")), &QPushButton::clicked,
            this, &CollectionsManagerWindow::newCollection);
    m_open = button(QStringLiteral("&Open collection"), QStringLiteral("OpenCollectionButton"));
    connect(m_open, &QPushButton::clicked, this, &CollectionsManagerWindow::openSelected);
    m_delete = button(QStringLiteral("&Delete collection"), QStringLiteral("DeleteCollectionButton"));
    connect(m_delete, &QPushButton::clicked, this, &CollectionsManagerWindow::deleteSelected);
    connect(button(QStringLiteral("&Close"), QStringLiteral("CloseButton")), &QPushButton::clicked, this,
            &QWidget::close);
    connect(button(QStringLiteral("&Help"), QStringLiteral("HelpButton")), &QPushButton::clicked, this,
            [this] { showHelpTopic(this, 20); });
    buttons->addStretch(1);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);

    // Needs the tree and its columns set up. Without a connection the list just stays empty.
    reload();
    resize(720, 360);
}

void CollectionsManagerWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    // Show events come again each time a hidden window is shown. Setting the flag before the call
    // also keeps a show event that arrives while the tip is up from asking for it twice.
    m_shown = true;
    if (m_services && m_services->showTip)
        m_services->showTip(QStringLiteral("Collections"),
                            QStringLiteral(
                                "A \"collection\" lets you define a group of files. There are many situations "
                                "where this is helpful, for instance when selecting files to prepare for "
                                "cd-burning. A collection also works great as a playlist."),
                            TipKind::Collections, TipShow::IfWanted);
}

// Rebuilds all rows and carries the selection over by id, since row numbers shift when collections
// come or go. If reading fails, the list is left empty after the error box.
void CollectionsManagerWindow::reload()
{
    if (!m_services || !m_services->connection)
        return;
    // Has to come before clear(), which deletes the items that hold the selection.
    const QList<qint32> selected = selectedIds();
    m_tree->clear();
    QList<CollectionInfo> collections;
    try {
        collections = listCollections(*m_services->connection);
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
        return;
    }
    const QLocale locale = QLocale::system();
    for (const CollectionInfo &c : collections) {
        auto *item = new QTreeWidgetItem(m_tree);
        item->setText(0, QString::number(c.id));
        item->setText(kNameColumn, c.name);
        item->setText(2, c.created.isValid() ? locale.toString(c.created, QLocale::ShortFormat) : QString());
        item->setText(3, QString::number(c.files));
        item->setText(4, formatStoredLength(c.lengthMinutes));
        item->setText(5, QString::number(c.sizeMegabytes));
        // The id that the commands use. The text in column 0 is for display only.
        item->setData(0, Qt::UserRole, c.id);
        for (int column : {0, 3, 4, 5})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    // An id whose collection has gone matches no row and drops out of the selection.
    selectIds(selected);
}

// Walks the rows from top to bottom because selectedItems() promises no order, and the order of
// the ids decides the order of the files in selectedMemberPaths().
QList<qint32> CollectionsManagerWindow::selectedIds() const
{
    QList<qint32> ids;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        if (m_tree->topLevelItem(i)->isSelected())
            ids.append(m_tree->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    }
    return ids;
}

// Sets the state of every row, so rows not in the list are deselected and an empty list clears the
// selection.
void CollectionsManagerWindow::selectIds(const QList<qint32> &ids)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        item->setSelected(ids.contains(item->data(0, Qt::UserRole).toInt()));
    }
}

// The list is reloaded even after a cancelled dialog. With an id, openCreated is preferred because
// it also arranges the windows; plain open is used only when that callback is unset.
void CollectionsManagerWindow::newCollection()
{
    if (!m_services || !m_services->create)
        return;
    const std::optional<qint32> id = m_services->create(this);
    reload();
    if (id && m_services->openCreated)
        m_services->openCreated(*id);
    else if (id && m_services->open)
        m_services->open(*id, CollectionOpenMode::Plain, StoreTotals::No);
}

void CollectionsManagerWindow::openSelected()
{
    if (!m_services || !m_services->open)
        return;
    // The ids are collected once before the first window opens, so a reload of the tree in between
    // cannot disturb the loop.
    for (qint32 id : selectedIds())
        m_services->open(id, CollectionOpenMode::Plain, StoreTotals::No);
}

// Ids and names are copied before the question is asked, so the answer applies to the collections
// it named, whatever happens to the selection meanwhile.
void CollectionsManagerWindow::deleteSelected()
{
    const QList<qint32> ids = selectedIds();
    if (ids.isEmpty() || !m_services || !m_services->connection)
        return;
    QStringList names;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        if (m_tree->topLevelItem(i)->isSelected())
            names.append(m_tree->topLevelItem(i)->text(kNameColumn));
    }
    // One row is asked about by name; three rows give "Delete the 3 selected collections?".
    const QString question = names.size() == 1 ? QStringLiteral("Delete the collection \"%1\"?").arg(names.constFirst())
                                               : QStringLiteral("Delete the %1 selected collections?").arg(ids.size());
    if (!askYesNo(this, question))
        return;
    // The first failure ends the loop. With ids 3, 7 and 9 and a failure on 7, collection 3 is
    // gone, its window has been told, and 9 is untouched. That is why the reload and the
    // notification below run after an error too.
    try {
        for (qint32 id : ids) {
            deleteCollection(*m_services->connection, id);
            // Follows the database call, so the window of a collection that could not be deleted
            // stays open.
            if (m_services->collectionDeleted)
                m_services->collectionDeleted(id);
        }
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
    }
    reload();
    if (m_services->collectionsChanged)
        m_services->collectionsChanged();
}

// Goes from collection ids to member row ids, then to archive rows, then to locations on the media
// present now. Each collection is read separately and nothing is merged, so a file in two selected
// collections is listed twice. The count of members left out is stored only if the caller passes a
// pointer; the early return does not touch it.
QStringList CollectionsManagerWindow::selectedMemberPaths(int *absent) const
{
    QStringList paths;
    int missing = 0;
    if (!m_services || !m_services->connection || !m_context.rows)
        return paths;
    try {
        for (qint32 id : selectedIds()) {
            QList<qint32> rows;
            for (const CollectionMember &m : collectionMembers(*m_services->connection, id))
                rows.append(m.rowId);
            for (const ListRow &r : m_context.rows->readRows(rows)) {
                const FileLocation location = m_context.media ? m_context.media->locate(r.path, r.diskId, r.driveLabel)
                                                              : FileLocation{};
                if (location.isAvailable())
                    paths.append(location.path);
                else
                    ++missing;
            }
        }
    } catch (const std::exception &) {
        // A list that cannot be read plays nothing; the error shows with the next command.
    }
    if (absent)
        *absent = missing;
    return paths;
}

// Returns whether the player accepted the files; without a player or a selection it returns false
// and shows nothing. A failure without an error text is also silent.
bool CollectionsManagerWindow::playSelected(PlayVerb verb)
{
    if (!m_context.player || selectedIds().isEmpty())
        return false;
    QString error;
    const bool ok = m_context.player->playFiles(selectedMemberPaths(), verb, &error);
    if (!ok && !error.isEmpty())
        showInformationBox(this, error);
    return ok;
}

// The enabled states are fixed from the selection at this moment, so a menu kept for later would
// show old ones. The window is the parent, and the caller arranges the deletion on close.
QMenu *CollectionsManagerWindow::buildContextMenu()
{
    auto *menu = new QMenu(this);
    const bool selected = !selectedIds().isEmpty();
    menu->addAction(QStringLiteral("&New Collection"), this, &CollectionsManagerWindow::newCollection);
    QAction *open = menu->addAction(QStringLiteral("&Open collection(s)"), this,
                                    &CollectionsManagerWindow::openSelected);
    open->setEnabled(selected);
    // Separate from m_deleteAction, so disabling this entry does not switch off the Delete key;
    // deleteSelected() itself returns on an empty selection.
    QAction *remove = menu->addAction(QStringLiteral("&Delete collection(s)"), this,
                                      &CollectionsManagerWindow::deleteSelected);
    remove->setStatusTip(QStringLiteral("Delete selected collection(s)"));
    remove->setEnabled(selected);
    QAction *play = menu->addAction(withKeys(QStringLiteral("Play"), QKeySequence(Qt::CTRL | Qt::Key_O)), this,
                                    [this] { playSelected(PlayVerb::Play); });
    play->setEnabled(selected && m_context.player);
    QAction *enqueue = menu->addAction(withKeys(QStringLiteral("Enqueue"), QKeySequence(Qt::CTRL | Qt::Key_Q)), this,
                                       [this] { playSelected(PlayVerb::Enqueue); });
    enqueue->setEnabled(selected && m_context.player);
    return menu;
}

} // namespace kolvane::gui
