#pragma once

#include "collections/collectionservices.h"
#include "collections/rowdeletion.h"

#include <QObject>

#include <functional>

class QAction;

namespace kolvane::gui {

class MainWindow;
class ResultList;
class CollectionWindow;
class CollectionsManagerWindow;
class NewCollectionDialog;
struct ViewContext;

// The main window's commands over collections: opening collection windows (one per collection)
// and the collections manager (one at most), creating collections, keeping the managers and the
// collections box current, and deleting rows from the list windows.
class CollectionCommands : public QObject
{
    Q_OBJECT
public:
    // `context` is the view context the windows are given (it outlives this object).
    CollectionCommands(MainWindow &main, const ViewContext &context);

    // What the windows are given (the tests replace the save dialog).
    CollectionServices &services() { return m_services; }
    NewCollectionDialog *newCollectionDialog() const { return m_dialog; }
    QAction *manageAction() const { return m_manageAction; }

    // Opens a collection's window, or brings the open one to the front and reloads it (storing
    // the totals when `refresh`, or when it was opened after adding).
    CollectionWindow *openCollectionWindow(qint32 id, CollectionOpenMode mode, StoreTotals totals);
    CollectionWindow *findCollectionWindow(qint32 id) const;
    QList<CollectionWindow *> collectionWindows() const;
    // Opens a collection just created in the manager and arranges the windows: the collection
    // at the right half of the client area, the browse window (opened when none is) at the left,
    // sharing it with an open search window (browse above, search below).
    CollectionWindow *openCreatedCollection(qint32 id);
    // Opens or brings forward the browse window (set by the view commands).
    std::function<QWidget *()> openBrowseWindow;
    // "Manage &collections..." and "...": the manager to the front, or a new one.
    CollectionsManagerWindow *openManager();
    // The new-collection dialog, then the collection; its id, or nullopt when cancelled.
    std::optional<qint32> createCollection(QWidget *parent);
    // The managers and the main window's collections box read the collections again.
    void refreshCollectionsViews();

    // Deletes the selected rows of a search or browse list (from the archive, or the files from
    // disk too): the confirmations, the deletion, the failures in the window's messages, the
    // lines of the rows gone out of every list, the file count, the collection windows re-listed.
    void deleteRows(ResultList &list, DeleteFrom from);
    // How files leave the disk (a seam for the tests; by default the trash or for good, as the
    // setting says).
    std::function<std::unique_ptr<FileRemover>(DiskDeletion mode)> makeFileRemover;

private:
    MainWindow &m_main;
    const ViewContext &m_context;
    CollectionServices m_services;
    NewCollectionDialog *m_dialog;
    QAction *m_manageAction;
};

} // namespace kolvane::gui
