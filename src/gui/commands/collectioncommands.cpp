/*
 * Opens, creates and arranges collection windows inside the main window's MDI area, and deletes
 * selected list rows from the archive or from disk. The constructor fills a table of callbacks
 * through which the windows come back here for the archive connection, the shared dialog and each
 * other. No register of open windows is kept: a lookup walks the MDI area's subwindows and tests
 * their content. After a collection is created the managers and the collections box are read
 * again; after a deletion the lists drop the rows gone and the collection windows reload.
 */
#include "commands/collectioncommands.h"

#include "archive/texthelpers.h"
#include "collections/collectionsmanagerwindow.h"
#include "collections/collectionstore.h"
#include "collections/collectionwindow.h"
#include "collections/newcollectiondialog.h"
#include "common/confirmdialog.h"
#include "common/messageboxes.h"
#include "common/tipswindow.h"
#include "lists/mediastate.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "search/searchwindow.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QSet>

#include <exception>

namespace kolvane::gui {

namespace {
// Finds the frame around `content`, because the MDI area activates subwindows and not the widgets
// inside them. Content that sits in no subwindow leaves everything as it is.
void bringToFront(MainWindow &main, QWidget *content)
{
    for (QMdiSubWindow *sub : main.mdiArea()->subWindowList()) {
        if (sub->widget() != content)
            continue;
        if (sub->isMinimized())
            sub->showNormal();
        main.mdiArea()->setActiveSubWindow(sub);
        return;
    }
}
} // namespace

// The main window owns this object as its QObject parent, and the callbacks below capture `this`,
// so they are valid only while it lives. The context is kept by reference: what its owner sets in
// it later still reaches the windows opened from here.
CollectionCommands::CollectionCommands(MainWindow &main, const ViewContext &context)
    : QObject(&main), m_main(main), m_context(context)
{
    setObjectName(QStringLiteral("CollectionCommands"));
    m_dialog = new NewCollectionDialog(&main);
    m_services.connection = &main.connection();
    m_services.list = [this] {
        QList<CollectionEntry> out;
        for (const CollectionInfo &c : listCollections(m_main.connection()))
            out.append(CollectionEntry{c.id, c.name});
        return out;
    };
    m_services.create = [this](QWidget *parent) { return createCollection(parent); };
    m_services.open = [this](qint32 id, CollectionOpenMode mode, StoreTotals totals) {
        openCollectionWindow(id, mode, totals);
    };
    m_services.openCreated = [this](qint32 id) { openCreatedCollection(id); };
    m_services.collectionsChanged = [this] { refreshCollectionsViews(); };
    // Closes the frame that holds the window. subWindowList returns its list by value, so a close
    // inside the loop cannot disturb the iteration.
    m_services.collectionDeleted = [this](qint32 id) {
        if (CollectionWindow *w = findCollectionWindow(id)) {
            for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
                if (sub->widget() == w)
                    sub->close();
            }
        }
    };
    m_services.confirm = [this](const ConfirmationRequest &request) { return m_main.confirm(request); };
    m_services.showTip = [this](const QString &title, const QString &text, TipKind kind, TipShow when) {
        if (when == TipShow::Always)
            m_main.tipsWindow()->showTip(title, text, kind, 20);
        else
            showTipIfWanted(*m_main.tipsWindow(), m_main.settingsStore(), title, text, kind, 20);
    };
    m_services.editProperties = [this](QWidget *, QString &name, CollectionKind &kind) {
        return m_dialog->askProperties(name, kind);
    };
    // An empty string tells the caller that the dialog was cancelled. The default suffix completes
    // a name typed without one: "mix" comes back as "mix.m3u".
    m_services.choosePlaylistFile = [](QWidget *parent, const QString &proposedName) {
        QFileDialog dialog(parent, QStringLiteral("Save as playlist"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("M3U playlist (*.m3u)"));
        dialog.setDefaultSuffix(QStringLiteral("m3u"));
        dialog.selectFile(proposedName);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    makeFileRemover = [](DiskDeletion mode) { return std::make_unique<SystemFileRemover>(mode); };

    m_manageAction = new QAction(QStringLiteral("Manage &collections..."), this);
    m_manageAction->setObjectName(QStringLiteral("ManageCollectionsAction"));
    m_manageAction->setStatusTip(QStringLiteral("Manage collections"));
    connect(m_manageAction, &QAction::triggered, this, &CollectionCommands::openManager);
}

QList<CollectionWindow *> CollectionCommands::collectionWindows() const
{
    QList<CollectionWindow *> out;
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        if (auto *w = qobject_cast<CollectionWindow *>(sub->widget()))
            out.append(w);
    }
    return out;
}

CollectionWindow *CollectionCommands::findCollectionWindow(qint32 id) const
{
    for (CollectionWindow *w : collectionWindows()) {
        if (w->collectionId() == id)
            return w;
    }
    return nullptr;
}

// An open window is reloaded only when totals are to be stored or rows were just added; a plain
// opening with StoreTotals::No just brings it forward. A new window is given the mode but not
// `totals`.
CollectionWindow *CollectionCommands::openCollectionWindow(qint32 id, CollectionOpenMode mode, StoreTotals totals)
{
    if (CollectionWindow *existing = findCollectionWindow(id)) {
        bringToFront(m_main, existing);
        if (totals == StoreTotals::Yes || mode == CollectionOpenMode::AfterAdding)
            existing->reload(CollectionWindow::StoreTotals::Yes);
        return existing;
    }
    auto *window = new CollectionWindow(m_context, id, mode);
    m_main.addChildWindow(window);
    return window;
}

// Opens the windows first and looks up their frames afterwards, because the geometry belongs to
// the QMdiSubWindow around each one. With several search windows open that are not adding, the
// last one in the list gets the lower left place.
CollectionWindow *CollectionCommands::openCreatedCollection(qint32 id)
{
    MdiClientArea *area = m_main.mdiArea();
    // A maximized or minimized active window first goes back to its normal size.
    if (QMdiSubWindow *active = area->activeSubWindow(); active && (active->isMaximized() || active->isMinimized()))
        active->showNormal();
    // By default QMdiArea maximizes the next window activated while the active one is maximized,
    // which would defeat the layout below; that is why the active window was restored first.
    CollectionWindow *collection = openCollectionWindow(id, CollectionOpenMode::Plain, StoreTotals::No);
    QWidget *browse = openBrowseWindow ? openBrowseWindow() : nullptr;
    QMdiSubWindow *search = nullptr;
    QMdiSubWindow *browseSub = nullptr;
    QMdiSubWindow *collectionSub = nullptr;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (sub->widget() == collection)
            collectionSub = sub;
        else if (browse && sub->widget() == browse)
            browseSub = sub;
        else if (auto *s = qobject_cast<SearchWindow *>(sub->widget()); s && !s->isAdding())
            search = sub;
    }
    // An odd pixel goes to the left column and to the search window. With a client area of 1001 by
    // 701, `half` is 500: the collection starts at x 501 and is 500 wide, the left column is 501
    // wide, the browse window is 350 high and the search window 351.
    const QSize client = area->viewport()->size();
    const int half = client.width() / 2;
    if (collectionSub)
        collectionSub->setGeometry(client.width() - half, 0, half, client.height());
    const int leftWidth = client.width() - half;
    if (browseSub)
        browseSub->setGeometry(0, 0, leftWidth, search ? client.height() / 2 : client.height());
    if (search)
        search->setGeometry(0, client.height() / 2, leftWidth, client.height() - client.height() / 2);
    if (collectionSub)
        area->setActiveSubWindow(collectionSub);
    return collection;
}

CollectionsManagerWindow *CollectionCommands::openManager()
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        if (auto *manager = qobject_cast<CollectionsManagerWindow *>(sub->widget())) {
            bringToFront(m_main, manager);
            return manager;
        }
    }
    auto *manager = new CollectionsManagerWindow(m_context);
    m_main.addChildWindow(manager);
    return manager;
}

// The dialog belongs to the main window, hence the unused `parent`. A cancelled dialog and a
// failed creation both give nullopt; the failure has been shown by then, so a caller need not
// report it.
std::optional<qint32> CollectionCommands::createCollection(QWidget *parent)
{
    Q_UNUSED(parent);
    QString name;
    CollectionKind kind = CollectionKind::Ordered;
    if (!m_dialog->askNew(name, kind))
        return std::nullopt;
    qint32 id = 0;
    try {
        // The namespace is spelled out because the member function of the same name hides the free
        // one.
        id = kolvane::createCollection(m_main.connection(), name, kind);
    } catch (const std::exception &e) {
        showErrorBox(&m_main, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    refreshCollectionsViews();
    return id;
}

void CollectionCommands::refreshCollectionsViews()
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        if (auto *manager = qobject_cast<CollectionsManagerWindow *>(sub->widget()))
            manager->reload();
    }
    // A failure to fill the box is shown and goes no further, so createCollection still returns
    // the id of the collection it has made.
    try {
        m_main.fillCollectionsCombo();
    } catch (const std::exception &e) {
        showErrorBox(&m_main, QString::fromUtf8(e.what()));
    }
}

// Works in four steps: gather the row ids, ask, delete, then update the windows. The request keeps
// rows selected by themselves apart from rows that come in through a group node, and an id stands
// in one of the two lists only. A refused question returns before the deletion starts.
void CollectionCommands::deleteRows(ResultList &list, DeleteFrom from)
{
    ResultListModel *model = list.model();
    const QList<QModelIndex> selected = list.selectedInListOrder();
    if (selected.isEmpty())
        return;
    DeletionRequest request;
    request.from = from;
    request.selectedItems = int(selected.size());
    // A group node stands for its rows; its expanded children that are selected go as items.
    QList<QPair<QPersistentModelIndex, QList<qint32>>> nodes;
    // The set only filters duplicates; the request's list keeps the order of the selection. An
    // index with row id 0 is left out.
    QSet<qint32> itemIds;
    for (const QModelIndex &idx : selected) {
        if (model->isGroup(idx)) {
            QList<qint32> rows;
            if (const std::optional<ListQuery> statement = model->nodeStatement(idx))
                rows = m_context.rows->selectIds(*statement);
            // The persistent index follows its node while other nodes are removed further down,
            // where a plain QModelIndex would go stale.
            nodes.append({QPersistentModelIndex(idx), rows});
        } else if (const qint32 id = model->rowId(idx); id && !itemIds.contains(id)) {
            itemIds.insert(id);
            request.itemRowIds.append(id);
        }
    }
    // Done after the loop above, when the ids selected by themselves are complete, since a node
    // may come before its children. With items 5 and 7 selected and a node holding 7 and 9,
    // itemRowIds is 5, 7 and groupRowIds is 9.
    QSet<qint32> groupIds;
    for (const auto &node : nodes) {
        for (qint32 id : node.second) {
            if (!itemIds.contains(id) && !groupIds.contains(id)) {
                groupIds.insert(id);
                request.groupRowIds.append(id);
            }
        }
    }

    const DiskDeletion mode = diskDeletionSetting(m_main.settingsStore());
    if (from == DeleteFrom::Disk) {
        // One question, naming the first files; it also stands for the removal question.
        const QList<qint32> all = request.itemRowIds + request.groupRowIds;
        // At most kNamedFiles rows are read for their paths; the question still gets the full
        // count.
        QStringList paths;
        for (const ListRow &r : m_context.rows->readRows(all.mid(0, kNamedFiles)))
            paths << r.path;
        if (!askYesNo(&list, deleteFromDiskQuestion(mode, int(all.size()), paths)))
            return;
        request.removalAgreed = true;
    }
    Connection &db = m_main.connection();
    DeletionOutcome outcome;
    QString engineError;
    try {
        if (!confirmRowDeletion(db, request, m_main.generalSettings(), m_main.settingsStore(), *m_main.confirmDialog()))
            return;
        const MediaState *media = m_context.media;
        const RowLocator locate = [media](const QString &diskId, const QString &label, const QString &path) {
            return media ? media->locate(path, diskId, label) : FileLocation{};
        };
        std::unique_ptr<FileRemover> remover;
        if (from == DeleteFrom::Disk)
            remover = makeFileRemover(mode);
        // Qt keeps override cursors on a stack, so the normal and the throwing path must each
        // restore exactly once. The outer handler then turns the error into `engineError`.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            outcome = deleteArchiveRows(db, request, locate, remover.get());
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        // Rows deleted before the error stay deleted: the lists still drop them below.
        engineError = QString::fromUtf8(e.what());
    }

    // The rows gone leave every list; a node goes when none of its rows failed.
    const QSet<qint32> deleted(outcome.deletedIds.begin(), outcome.deletedIds.end());
    const QSet<qint32> kept(outcome.keptIds.begin(), outcome.keptIds.end());
    // A node stays when one of its rows is in keptIds or when an error ended the deletion. The
    // isValid test covers a node that went away with a parent removed earlier in this loop.
    for (const auto &node : nodes) {
        bool failed = !engineError.isEmpty();
        for (qint32 id : node.second)
            failed = failed || kept.contains(id);
        if (!failed && node.first.isValid())
            model->removeGroupNode(node.first);
    }
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        auto *window = dynamic_cast<ResultWindow *>(sub->widget());
        if (window && window->windowTag() != TagCollection)
            window->resultList()->model()->removeRowIds(deleted);
    }
    list.model()->removeRowIds(deleted); // nothing left to remove when the list is in the frame
    for (const QString &failure : outcome.failures)
        emit list.message(failure);
    if (!engineError.isEmpty())
        showErrorBox(&list, engineError);
    m_main.updateFileCount();
    // Collection windows list their members again: no line shows a row that is gone.
    if (!deleted.isEmpty()) {
        for (CollectionWindow *w : collectionWindows())
            w->reload(CollectionWindow::StoreTotals::Yes);
    }
}

} // namespace kolvane::gui
