#pragma once

#include "collections/collectionservices.h"
#include "collections/collectionstore.h"
#include "lists/messagespanel.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"

#include <QSet>
#include <QWidget>

#include <random>

class QAction;
class QLabel;
class QToolBar;

namespace kolvane::gui {

// CollectionWindow, "Collection - NAME": the members of one collection in position order, one
// line per membership (a file held twice shows twice). Files dragged from the archive's list
// windows become members; ordered collections move and shuffle their members, sortable ones
// sort by any column.
class CollectionWindow : public QWidget, public ResultWindow
{
    Q_OBJECT
public:
    CollectionWindow(const ViewContext &context, qint32 collectionId, CollectionOpenMode mode,
                     QWidget *parent = nullptr);

    int windowTag() const override { return TagCollection; }
    ResultList *resultList() const override { return m_list; }
    // A reload asked by another window stores the totals.
    void refreshRows() override { reload(StoreTotals::Yes); }

    qint32 collectionId() const { return m_id; }
    const CollectionInfo &collection() const { return m_info; }
    bool isOrdered() const { return m_info.kind == CollectionKind::Ordered; }
    MessagesPanel *messagesPanel() const { return m_messages; }
    // The totals of the members. A load that stores nothing shows its lines first and adds up
    // the members right after (or when asked here).
    const CollectionTotals &totals();
    QString filesText();
    QString lengthText();
    QString sizeText();

    enum class StoreTotals { No, Yes };
    // Reads the name and kind, lists the members again and shows the totals (storing them when asked).
    void reload(StoreTotals store);

    // Files dropped on the list: members when they come from one of the archive's list windows
    // (the source's selection, in list order), otherwise a message.
    void dropFiles(const QStringList &paths);
    // Adds rows as members, then re-lists and stores the totals.
    void addRows(const QList<qint32> &rowIds);
    // Del: removes the selected lines from the collection (after the confirmation that can be
    // switched off), then re-lists and stores the totals.
    void removeSelectedMembers();
    // Ctrl+Up and Ctrl+Down: the selected lines one place up or down (ordered collections).
    void moveSelection(bool up);
    // Lines dragged within the list: they go before the line `before`, and the order is stored
    // (ordered collections).
    void moveLines(const QList<int> &lines, int before);
    // "&Randomize list": the members in a random order.
    void randomize();
    // "Collection properties...": name and kind.
    void editProperties();
    // "Delete collection": asks, deletes, closes.
    void deleteThisCollection();
    // "Save as playlist": chooses a file and writes the members on present media, full paths.
    // Returns the file written, or empty.
    QString saveAsPlaylist();
    // Writes the playlist to a file; the number of members left out (media absent) in `absent`.
    bool writePlaylist(const QString &file, int *absent, QString *error);
    // "Play collection": every member, in list order.
    bool playCollection();

    QAction *moveUpAction() const { return m_moveUp; }
    QAction *moveDownAction() const { return m_moveDown; }
    QAction *randomizeAction() const { return m_randomize; }
    QAction *saveAsPlaylistAction() const { return m_savePlaylist; }
    QAction *propertiesAction() const { return m_properties; }
    QAction *deleteCollectionAction() const { return m_deleteCollection; }
    QAction *playCollectionAction() const { return m_playAll; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Writes the members' order to the archive and shows it, the lines in `selected` selected.
    void storeOrder(const QList<CollectionMember> &members, const QSet<int> &selected);
    QList<CollectionMember> membersInListOrder() const;
    void showMembers(const QList<CollectionMember> &members, const QList<int> &selectedPositions);
    void showTotals();
    void computePendingTotals();
    void updateCommands();
    void addMenuEntries(QMenu *menu);

    ViewContext m_context;
    const CollectionServices *m_services;
    qint32 m_id;
    CollectionOpenMode m_mode;
    CollectionInfo m_info;
    CollectionTotals m_totals;
    bool m_totalsPending = false;
    bool m_shown = false;
    std::mt19937 m_random;
    QToolBar *m_toolBar;
    QLabel *m_files;
    QLabel *m_length;
    QLabel *m_size;
    ResultList *m_list;
    MessagesPanel *m_messages;
    QAction *m_playAll;
    QAction *m_savePlaylist;
    QAction *m_randomize;
    QAction *m_properties;
    QAction *m_addFiles;
    QAction *m_moveUp;
    QAction *m_moveDown;
    QAction *m_deleteCollection;
};

} // namespace kolvane::gui
