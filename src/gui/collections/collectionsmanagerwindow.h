#pragma once

#include "collections/collectionservices.h"
#include "lists/viewcontext.h"
#include "playlists/playerhandoff.h"

#include <QTreeWidget>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;

namespace kolvane::gui {

// The list of the collections manager: a drag of selected collections carries the files of
// their members.
class CollectionsTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CollectionsTree(QWidget *parent = nullptr) : QTreeWidget(parent) {}
    // Paths for a drag of the selected collections.
    std::function<QStringList()> dragPaths;

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
};

// CollectionsManagerWindow, "Collections": every collection with its stored totals; creates,
// opens, deletes and plays collections. At most one is open.
class CollectionsManagerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CollectionsManagerWindow(const ViewContext &context, QWidget *parent = nullptr);

    CollectionsTree *tree() const { return m_tree; }
    // Fills the list from the archive (the stored totals; nothing is recounted).
    void reload();
    // The ids of the selected collections, in list order.
    QList<qint32> selectedIds() const;
    void selectIds(const QList<qint32> &ids);

    // "&New collection": the dialog, then the new collection's window.
    void newCollection();
    // Opens (or brings to the front) the window of each selected collection.
    void openSelected();
    // Asks "Delete selected collection(s)?", then deletes them.
    void deleteSelected();
    // The members of the selected collections, in position order, to the player.
    bool playSelected(PlayVerb verb);
    // The full paths of the members of the selected collections on present media, in order.
    QStringList selectedMemberPaths(int *absent = nullptr) const;

    // The popup menu (built anew each time).
    QMenu *buildContextMenu();
    QAction *deleteAction() const { return m_deleteAction; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    ViewContext m_context;
    const CollectionServices *m_services;
    CollectionsTree *m_tree;
    QPushButton *m_open;
    QPushButton *m_delete;
    QAction *m_deleteAction;
    bool m_shown = false;
};

} // namespace kolvane::gui
