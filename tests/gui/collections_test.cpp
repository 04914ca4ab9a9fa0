// Lists of entries, the list commands (play, enqueue, delete), the collection window, the
// collections manager and the deletion of rows from the list windows, over a main window with
// an archive of its own.
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "browse/browsewindow.h"
#include "collections/collectionsmanagerwindow.h"
#include "collections/collectionstore.h"
#include "collections/collectionwindow.h"
#include "collections/newcollectiondialog.h"
#include "commands/collectioncommands.h"
#include "commands/viewcommands.h"
#include "modalanswerer.h"
#include "player/playerlauncher.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "testarchive.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

constexpr const char *kDisk = "C0FFEE01";   // mounted at "/" in these tests
constexpr const char *kAbsent = "FEEDBEEF"; // never mounted

// Gives the file's lines without the empty piece after a closing line feed. A file that can't be
// opened gives the marker line and an empty one gives an empty list, so a comparison tells the two
// apart.
QStringList lineTexts(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Fixture for tests that run against a real main window with its settings, archive, music files
// and temporary playlists in one temporary folder. addRow and the collection functions put data
// into the archive, the tests trigger actions on the windows, and the results are read both from
// the list models and from the archive. Calls to the outside player end up in `opened` and
// `started`.
class CollectionWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The archive folder has to stand in the settings file before start() builds the main
        // window on that same file. A failed write ends SetUp here, with `main` still null.
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        QDir().mkpath(dir.filePath(QStringLiteral("archive")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir.filePath(QStringLiteral("music")));
        main = start();
        // Volume kDisk is mounted at the root, so the absolute paths under the temporary folder
        // count as present for rows with that id. kAbsent is not in the list, which makes its rows
        // files on absent media.
        main->views()->media().setVolumes({{QString::fromLatin1(kDisk), {}, QStringLiteral("/")}});
        PlayerLauncher *player = main->views()->player();
        // Both hooks record the call and report success in place of launching anything. The tests
        // read from the two lists what the player would have been given.
        player->openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        player->startProgram = [this](const QString &program, const QStringList &args) {
            started << (QStringList{program} + args);
            return true;
        };
    }
    void TearDown() override
    {
        // `main` is null when SetUp stopped at its assertion, and TearDown runs even then.
        if (main) {
            main->closeAllChildWindows();
            main->close();
        }
        // Destroys the window here and not with the fixture's members: `opened` and `started` are
        // declared after `main`, so they would be gone before the window whose player hooks write
        // to them.
        main.reset();
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }

    // Builds and shows a main window on the fixture's settings, then runs the startup explicitly.
    // The answerer has to exist before runStartup(), because the welcome is modal and would
    // otherwise wait for a user.
    std::unique_ptr<MainWindow> start()
    {
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.filePath(QStringLiteral("tmp"));
        options.startOnShow = false;
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}}); // first run's welcome
        w->runStartup();
        // The brief help stays out of the way.
        w->settingsStore().writeRegInt(keys::HINT_HIDE_COLLECTION, 1);
        w->settingsStore().writeRegInt(keys::HINT_HIDE_COLLECTIONS, 1);
        return w;
    }

    // A row whose file exists (on the mounted disk) unless `disk` says otherwise.
    qint32 addRow(const QString &artist, const QString &title, int format = 2, const char *disk = kDisk,
                  int sizeKb = 1500, double length = 60)
    {
        ArchiveRow rec;
        rec.artist = artist;
        rec.title = title;
        rec.format = format;
        rec.length = length;
        rec.fileSize = sizeKb;
        // The extension follows the format: 5 gives a wav name and other values an mp3 name. For
        // example "Dido", "Thank You", 5 becomes "music/Dido - Thank You.wav". The path is stored
        // for rows on the absent disk too, though no file is written for them.
        rec.path = dir.filePath(QStringLiteral("music/%1 - %2.%3")
                                    .arg(artist, title, format == 5 ? QStringLiteral("wav") : QStringLiteral("mp3")));
        rec.diskId = QString::fromLatin1(disk);
        QFile f(rec.path);
        // This compares pointers, not characters, so a caller who wants the file on disk passes
        // kDisk itself or leaves the default.
        if (disk == kDisk && f.open(QIODevice::WriteOnly))
            f.write("audio");
        return appendRow(main->connection(), rec);
    }

    CollectionCommands &commands() { return *main->views()->collectionCommands(); }

    // Takes an entry from the open list of the collections box with Return.
    static void chooseInBox(QComboBox *box, int index)
    {
        // The list has to be open first: it lives in a popup window of its own, and the key below
        // is sent to that window's handle, not to the box. Setting the view's current index only
        // highlights the entry; Return makes the choice.
        box->showPopup();
        box->view()->setCurrentIndex(box->model()->index(index, 0));
        QTest::keyClick(box->view()->window()->windowHandle(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // Opens the collection without storing its totals, so a test that later finds stored totals
    // knows that another step wrote them.
    CollectionWindow *openCollection(qint32 id)
    {
        return commands().openCollectionWindow(id, CollectionOpenMode::Plain, StoreTotals::No);
    }

    // Replaces the selection with whole rows below `parent`, the top level by default. The row
    // numbers refer to the order shown at the moment, so they have to be chosen anew after a sort
    // or a move.
    static void select(ResultList *list, const QList<int> &rows, const QModelIndex &parent = {})
    {
        QItemSelectionModel *s = list->view()->selectionModel();
        s->clearSelection();
        for (int i = 0; i < rows.size(); ++i) {
            const QModelIndex idx = list->model()->index(rows[i], 0, parent);
            // The first row also becomes the current one, which is what the command for the
            // focused file works on. NoUpdate keeps this step from changing the selection; the
            // select() call after it does that.
            if (i == 0)
                s->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
            s->select(idx, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // The archive ids of the top-level lines in the order shown. A file held twice gives its id
    // twice, so this alone can't tell two memberships of one row apart.
    static QList<qint32> rowIdsOf(ResultList *list)
    {
        QList<qint32> ids;
        for (const ListEntry &e : list->model()->topLevelEntries())
            ids << e.rowId;
        return ids;
    }

    // Reads the positions from the archive and not from a window, so comparing them shows what was
    // written, whatever the list displays.
    QList<double> storedPositions(qint32 collection)
    {
        QList<double> out;
        for (const CollectionMember &m : collectionMembers(main->connection(), collection))
            out << m.position;
        return out;
    }

    // Counts a table's rows, with -1 for a query that gives no result, a value no real count can
    // take. The table name becomes part of the statement's text, since SQL can't bind an
    // identifier; callers pass fixed names.
    int rowCount(const QString &table)
    {
        Statement q(main->connection(), QStringLiteral("select count(*) from ") + table);
        return q.next() ? q.toInt(0) : -1;
    }

    // Declared first and therefore destroyed last, so the folder outlives everything that has
    // files open in it.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> main;
    QList<QUrl> opened;
    QList<QStringList> started;
};

} // namespace

// Separates the two identities of a line: rowId names the file in the archive, memberId names its
// place in the collection. With the file `a` held twice, only memberId tells which of its lines
// was sorted or removed.
TEST_F(CollectionWindowsTest, AFileHeldTwiceShowsTwoLinesAndRemovingOneLineRemovesOnlyThatMembership)
{
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    const qint32 b = addRow(QStringLiteral("Beck"), QStringLiteral("Loser"));
    const qint32 c = createCollection(main->connection(), QStringLiteral("Party"), CollectionKind::Ordered);
    // One member id comes back for each row given, in the same order: members[0] and members[2]
    // both stand for `a`, at positions 1 and 3.
    const QList<qint32> members = addToCollection(main->connection(), c, {a, b, a});

    CollectionWindow *w = openCollection(c);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Collection - Party"));
    ResultList *list = w->resultList();
    ResultListModel *m = list->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({a, b, a}));
    EXPECT_EQ(m->entry(m->index(0, 0)).memberId, members[0]);
    EXPECT_EQ(m->entry(m->index(2, 0)).memberId, members[2]);
    EXPECT_EQ(m->rowData(m->index(2, 0))->memberId, members[2]);
    // The position column is looked up by its kind, so the test doesn't depend on where the column
    // stands.
    const int pos = sectionOfKind(m->columns(), KindPosition);
    EXPECT_EQ(m->cellText(m->index(2, 0), pos), QStringLiteral("3"));
    EXPECT_EQ(m->cellText(m->index(0, 0), 0), m->cellText(m->index(2, 0), 0)); // the same row twice
    // The info bar adds the members up right after the lines show.
    QCoreApplication::processEvents();
    // Each row counts with its 1500 KiB, the one held twice counting twice: 3 * 1500 = 4500 KiB,
    // and 4500 / 1024 = 4.39 MiB.
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("SizeInfo"))->text(), QStringLiteral("Total size: 4.39 MiB"));
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("FilesInfo"))->text(), QStringLiteral("Files: 3"));
    EXPECT_EQ(w->sizeText(), QStringLiteral("Total size: 4.39 MiB")); // 4500 KiB

    // Sorting keeps both lines of the row, each with its own member.
    m->sort(pos, Qt::DescendingOrder);
    // The sequence a, b, a reads the same backwards, so the row ids can't show that the order was
    // reversed. The member id of the first line, checked next, does.
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({a, b, a}));
    EXPECT_EQ(m->entry(m->index(0, 0)).memberId, members[2]);
    m->sort(0, Qt::AscendingOrder);
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({a, a, b}));
    m->sort(pos, Qt::AscendingOrder);
    EXPECT_EQ(m->entry(m->index(0, 0)).memberId, members[0]);

    // Del removes the selected line's membership only, after the question that can be switched off.
    select(list, {2});
    // The answerer must be in place before the action is triggered: the question is modal, so
    // trigger() doesn't return until it has been answered.
    ModalAnswerer answer({{QStringLiteral("&Ok"), QString()}});
    list->deleteAction()->trigger();
    EXPECT_EQ(answer.texts.value(0), QStringLiteral("Remove selected items from collection?"));
    QList<qint32> left;
    for (const CollectionMember &mem : collectionMembers(main->connection(), c))
        left << mem.memberId;
    EXPECT_EQ(left, QList<qint32>({members[0], members[1]}));
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(readCollection(main->connection(), c)->files, 2); // totals stored
    EXPECT_EQ(rowCount(QStringLiteral("maindata")), 2);         // the archive rows stay
}

// Runs one collection through both kinds. While it is ordered, the move actions and the shuffle
// rewrite the stored positions; once it is sortable, the same move action only gives a message and
// the header decides the order.
TEST_F(CollectionWindowsTest, MovingUpAndDownInOrderedCollectionsAndTheMessageInSortableOnes)
{
    const qint32 r1 = addRow(QStringLiteral("A"), QStringLiteral("One"));
    const qint32 r2 = addRow(QStringLiteral("B"), QStringLiteral("Two"));
    const qint32 r3 = addRow(QStringLiteral("C"), QStringLiteral("Three"));
    const qint32 c = createCollection(main->connection(), QStringLiteral("Car"), CollectionKind::Ordered);
    addToCollection(main->connection(), c, {r1, r2, r3});
    CollectionWindow *w = openCollection(c);
    ResultList *list = w->resultList();

    select(list, {2});
    w->moveUpAction()->trigger();
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({r1, r3, r2}));
    // Positions are numbered anew from 1 after a move, so they read 1, 2, 3 for whatever order.
    // The row ids read next in stored order show that the move reached the archive.
    EXPECT_EQ(storedPositions(c), QList<double>({1, 2, 3}));
    QList<qint32> stored;
    for (const CollectionMember &m : collectionMembers(main->connection(), c))
        stored << m.rowId;
    EXPECT_EQ(stored, QList<qint32>({r1, r3, r2}));
    EXPECT_TRUE(list->view()->selectionModel()->isRowSelected(1, {})); // the selection moves along

    // The first line selected: nothing moves.
    select(list, {0, 1});
    w->moveUpAction()->trigger();
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({r1, r3, r2}));
    // Down moves a block; the last line selected blocks it.
    select(list, {0, 1});
    // The block r1, r3 passes r2 as a unit: r1, r3, r2 becomes r2, r1, r3.
    w->moveDownAction()->trigger();
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({r2, r1, r3}));
    w->moveDownAction()->trigger();
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({r2, r1, r3}));

    // Column clicks do nothing in an ordered collection.
    list->view()->header()->sectionClicked(0);
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({r2, r1, r3}));

    // Randomizing gives the positions 1..N in some order, written back.
    w->randomizeAction()->trigger();
    // The shuffled order can't be predicted. Sorting the stored positions and comparing them with
    // 1, 2, 3 proves that no position is lost or given twice.
    QList<double> positions = storedPositions(c);
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, QList<double>({1, 2, 3}));

    // A sortable collection: the message, no move; header clicks sort.
    setCollectionProperties(main->connection(), c, QStringLiteral("Car"), CollectionKind::Sortable);
    // The kind was changed directly in the archive, not through the window's own properties
    // command, so the open window is made to read the collection again before its actions are
    // checked.
    w->reload(CollectionWindow::StoreTotals::No);
    EXPECT_FALSE(w->randomizeAction()->isEnabled());
    // The shuffle left an unknown order, so the order at this moment is kept for comparison in
    // place of a fixed list.
    const QList<qint32> before = rowIdsOf(list);
    select(list, {1});
    w->moveUpAction()->trigger();
    EXPECT_EQ(rowIdsOf(list), before);
    EXPECT_TRUE(w->messagesPanel()->text().contains(QStringLiteral(
        "Can't move items in a sortable collection. Open \"Edit properties\" to change collection behavior.")));
    list->view()->header()->sectionClicked(0);
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({r1, r2, r3})); // by artist A, B, C
}

// Lines dragged within an ordered collection's list go where they are dropped, and the new
// order is stored; lines dragged from another collection's window become members.
TEST_F(CollectionWindowsTest, DraggingLinesReordersAnOrderedCollection)
{
    QList<qint32> r;
    for (const char *artist : {"A", "B", "C", "D"})
        r << addRow(QString::fromLatin1(artist), QStringLiteral("Song"));
    const qint32 c = createCollection(main->connection(), QStringLiteral("Car"), CollectionKind::Ordered);
    addToCollection(main->connection(), c, r);
    CollectionWindow *w = openCollection(c);
    ResultList *list = w->resultList();
    QCoreApplication::processEvents(); // laid out
    // The row ids in the archive's member order. Comparing them with the list's ids shows that a
    // drop changed both the window and the stored collection.
    auto storedRows = [&] {
        QList<qint32> rows;
        for (const CollectionMember &m : collectionMembers(main->connection(), c))
            rows << m.rowId;
        return rows;
    };

    // The drag the list starts (its lines and their files), dropped on the upper or lower part of a line.
    auto drag = [&](ResultList *from, int line, bool upperPart) {
        // The model's own drag data says which lines are dragged, and the file URLs are added to
        // it below. The model may give no data at all; an empty object then still carries the
        // URLs.
        std::unique_ptr<QMimeData> mime(from->model()->mimeData(from->view()->selectionModel()->selectedRows()));
        if (!mime)
            mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &p : from->collectSelectedPaths(DragPaths::KeepUnresolved))
            urls << QUrl::fromLocalFile(p);
        mime->setUrls(urls);
        // The target is `list` whatever `from` is, so the same lambda makes a drag within the list
        // as well as one coming from another window.
        QWidget *viewport = list->view()->viewport();
        const QRect rect = list->view()->visualRect(list->model()->index(line, 0));
        // One pixel inside the upper or lower edge of the line, which decides whether the drop
        // means the place before it or the place after it.
        const QPoint at(rect.center().x(), upperPart ? rect.top() + 1 : rect.bottom() - 1);
        // These events are made by hand, with no QDrag behind them from which a source could be
        // read. The source list is therefore announced explicitly, and cleared after the drop so
        // that a later drop isn't taken for one from this list.
        ResultList::setActiveDragSource(from);
        // Enter, move and drop are sent in the order Qt uses for a real drag, all at the same
        // point, so that the view can accept the drag and work out the drop place before the drop
        // arrives.
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        ResultList::setActiveDragSource(nullptr);
    };

    select(list, {0, 1});
    drag(list, 3, false); // below the last line
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({r[2], r[3], r[0], r[1]}));
    EXPECT_EQ(storedRows(), rowIdsOf(list));
    EXPECT_EQ(storedPositions(c), QList<double>({1, 2, 3, 4}));
    EXPECT_EQ(list->view()->selectionModel()->selectedRows().size(), 2); // the moved lines stay selected
    EXPECT_TRUE(list->view()->selectionModel()->isRowSelected(2, {}));
    EXPECT_TRUE(list->view()->selectionModel()->isRowSelected(3, {}));

    select(list, {3});
    drag(list, 0, true); // above the first line
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({r[1], r[2], r[3], r[0]}));
    EXPECT_EQ(storedRows(), rowIdsOf(list));
    EXPECT_EQ(list->model()->rowCount(), 4); // moved, not added

    // Lines of another collection's window are files to add, not lines to move.
    const qint32 other = createCollection(main->connection(), QStringLiteral("Other"), CollectionKind::Ordered);
    addToCollection(main->connection(), other, {r[0]});
    CollectionWindow *source = openCollection(other);
    select(source->resultList(), {0});
    drag(source->resultList(), 0, true);
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({r[1], r[2], r[3], r[0], r[0]}));
    EXPECT_EQ(rowIdsOf(source->resultList()), QList<qint32>({r[0]}));

    // A sortable collection keeps its members where they are.
    setCollectionProperties(main->connection(), c, QStringLiteral("Car"), CollectionKind::Sortable);
    w->reload(CollectionWindow::StoreTotals::No);
    const QList<qint32> before = storedRows();
    select(list, {0});
    drag(list, 4, false);
    EXPECT_EQ(storedRows(), before);
    EXPECT_EQ(rowIdsOf(list), before);
}

// The same call, dropFiles, acts in two ways depending on the active drag source. With a list
// window as the source its selected rows become members; without a source nothing is added and the
// message shows.
TEST_F(CollectionWindowsTest, DropsFromArchiveWindowsAddMembersAndOtherDropsGiveTheMessage)
{
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    const qint32 b = addRow(QStringLiteral("Beck"), QStringLiteral("Loser"));
    const qint32 c = createCollection(main->connection(), QStringLiteral("Party"), CollectionKind::Ordered);
    BrowseWindow *browse = main->views()->openBrowseWindow();
    // In the flat list the files themselves are the top-level lines, so select() reaches them by
    // plain row numbers without a group as parent.
    browse->topLevelCombo()->setCurrentIndex(3); // flat list
    CollectionWindow *w = openCollection(c);
    ResultList *source = browse->resultList();
    select(source, {0, 1});

    // No row has this path. The members added below can therefore only come from the selection of
    // the source list, not from the paths handed over.
    const QStringList paths = {QStringLiteral("/x.mp3")};
    ResultList::setActiveDragSource(source);
    w->dropFiles(paths);
    // The second drop adds the same two files again: duplicates are allowed, and the positions go
    // on from 3 to 4.
    w->dropFiles(paths);
    ResultList::setActiveDragSource(nullptr);
    EXPECT_EQ(rowIdsOf(w->resultList()), QList<qint32>({a, b, a, b}));
    EXPECT_EQ(storedPositions(c), QList<double>({1, 2, 3, 4}));
    EXPECT_EQ(readCollection(main->connection(), c)->files, 4);

    // From a file manager: nothing added, the message.
    w->dropFiles(paths);
    EXPECT_EQ(w->resultList()->model()->rowCount(), 4);
    EXPECT_EQ(w->messagesPanel()->text(),
              QStringLiteral("You must drag files from the archive (\"Browse\" or \"Search\" windows) or from another "
                             "collection"));
    EXPECT_TRUE(w->messagesPanel()->isVisibleTo(w));

    // Removing all members stores totals 0.
    main->settingsStore().writeRegInt(QStringLiteral("CONFIRM_DELETE_IF_IN_COLLECTIONS"), 0);
    // The switch was written to the settings store; the main window has to read its settings again
    // for it to count. No answerer is set up for the removal below, so a question would hold the
    // test.
    main->reloadGeneralSettings();
    w->resultList()->view()->selectAll();
    w->removeSelectedMembers();
    // The collection has to outlive its last member: the optional is dereferenced directly, and
    // the zeros come from a record that still exists.
    const CollectionInfo info = *readCollection(main->connection(), c);
    EXPECT_EQ(info.files, 0);
    EXPECT_EQ(info.lengthMinutes, 0);
    EXPECT_EQ(info.sizeMegabytes, 0);
    EXPECT_EQ(w->filesText(), QStringLiteral("Files: 0"));
}

// Follows one collection through the box, its window and the manager, and watches when the totals
// are written: they are still 0 after the first choice, are stored by the second, and are what the
// manager then displays.
TEST_F(CollectionWindowsTest, TheCollectionsBoxOpensOneWindowPerCollectionAndStoresTotalsOnTheSecondChoice)
{
    // The length is 185 * 60 + 9 = 11109 seconds. The window shows it in full as 3:05:09, the
    // archive stores 185 whole minutes, and the manager makes 3:05 of those.
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"), 2, kDisk, 1500, 185 * 60 + 9);
    const qint32 c = createCollection(main->connection(), QStringLiteral("Car"), CollectionKind::Ordered);
    const qint32 apple = createCollection(main->connection(), QStringLiteral("Apple"), CollectionKind::Ordered);
    addToCollection(main->connection(), c, {a});
    // The collections were created directly in the archive, so the box is filled explicitly. It
    // lists them by name: Apple is entry 0 and Car entry 1, although Car was created first.
    main->fillCollectionsCombo();
    auto *combo = main->findChild<QComboBox *>(QStringLiteral("CollectionsCombo"));
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Car"));

    chooseInBox(combo, 1);
    // The box goes back to no choice after opening a window. The same entry can then be chosen
    // again, as the next step does.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(readCollection(main->connection(), c)->files, 0); // the first opening stores nothing
    chooseInBox(combo, 1);
    EXPECT_EQ(commands().collectionWindows().size(), 1);
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
    const CollectionInfo info = *readCollection(main->connection(), c);
    EXPECT_EQ(info.files, 1);
    EXPECT_EQ(info.lengthMinutes, 185);
    EXPECT_EQ(commands().findCollectionWindow(c)->lengthText(), QStringLiteral("Total length: 3:05:09"));

    // "..." opens the manager once, with the stored totals.
    auto *manage = main->findChild<QToolButton *>(QStringLiteral("ManageCollectionsButton"));
    ASSERT_TRUE(manage && manage->isEnabled());
    manage->click();
    manage->click();
    CollectionsManagerWindow *manager = main->findChild<CollectionsManagerWindow *>();
    ASSERT_TRUE(manager);
    // One collection window and one manager: neither the repeated choice in the box nor the second
    // click opened another.
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 2);
    QTreeWidget *tree = manager->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(1), QStringLiteral("Car"));
    EXPECT_EQ(tree->topLevelItem(1)->text(3), QStringLiteral("1"));
    EXPECT_EQ(tree->topLevelItem(1)->text(4), QStringLiteral("3:05"));
    EXPECT_EQ(tree->headerItem()->text(4), QStringLiteral("Length (h:m)"));

    // The question names one collection and counts several.
    manager->selectIds({c, apple});
    {
        // The answerer lives in a block of its own, so it is gone before the one that answers
        // "Yes" to the next question is set up.
        ModalAnswerer no({{QStringLiteral("&No"), QString()}});
        manager->deleteAction()->trigger();
        EXPECT_EQ(no.texts.value(0), QStringLiteral("Delete the 2 selected collections?"));
    }
    EXPECT_TRUE(readCollection(main->connection(), apple).has_value());
    // Deleting the collection from the manager closes its window and empties the box entry.
    manager->selectIds({c});
    ModalAnswerer yes({{QStringLiteral("&Yes"), QString()}});
    manager->deleteAction()->trigger();
    // Widgets released with deleteLater() go only when their DeferredDelete event is delivered,
    // and processEvents() doesn't do that here. Sending these events explicitly finishes the
    // closing before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(yes.texts.value(0), QStringLiteral("Delete the collection \"Car\"?"));
    EXPECT_FALSE(readCollection(main->connection(), c).has_value());
    EXPECT_EQ(commands().collectionWindows().size(), 0);
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(rowCount(QStringLiteral("maindata")), 1);
}

// Keys go through the window system's path (the shortcut map, then the widget focused when they
// arrive): moving in the collections box only chooses; Return opens the chosen collection, in
// the closed box and in its open list, and nothing plays.
TEST_F(CollectionWindowsTest, ReturnInTheCollectionsBoxOpensTheChosenCollectionAndPlaysNothing)
{
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    const qint32 apple = createCollection(main->connection(), QStringLiteral("Apple"), CollectionKind::Ordered);
    const qint32 car = createCollection(main->connection(), QStringLiteral("Car"), CollectionKind::Ordered);
    createCollection(main->connection(), QStringLiteral("Zoo"), CollectionKind::Ordered);
    addToCollection(main->connection(), apple, {a});
    addToCollection(main->connection(), car, {a});
    main->fillCollectionsCombo();
    auto *combo = main->findChild<QComboBox *>(QStringLiteral("CollectionsCombo"));
    // The keys below are sent to the window, which passes them to whichever widget has the focus.
    // The focus is therefore settled and asserted first; without it they would test another
    // widget.
    main->activateWindow();
    combo->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(combo->hasFocus());
    // The ids of the open collection windows, sorted, so that the comparisons don't depend on the
    // order in which the windows are kept.
    auto openIds = [&] {
        QList<qint32> ids;
        for (CollectionWindow *w : commands().collectionWindows())
            ids << w->collectionId();
        std::sort(ids.begin(), ids.end());
        return ids;
    };

    // From no choice, two Down keys lead to Apple and then Car, and one wheel notch (-120) goes on
    // to Zoo. None of the three steps may open a window. Up then returns to Car, which Return
    // opens.
    QTest::keyClick(main->windowHandle(), Qt::Key_Down);
    QTest::keyClick(main->windowHandle(), Qt::Key_Down);
    QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(combo, &wheel);
    QCoreApplication::processEvents();
    EXPECT_EQ(openIds(), QList<qint32>());
    EXPECT_EQ(combo->currentText(), QStringLiteral("Zoo"));
    QTest::keyClick(main->windowHandle(), Qt::Key_Up);
    QTest::keyClick(main->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(openIds(), QList<qint32>({car}));
    EXPECT_EQ(combo->currentIndex(), -1);

    // In the open list: the highlighted entry.
    combo->setFocus();
    chooseInBox(combo, 0);
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(openIds(), QList<qint32>({apple, car}));
    EXPECT_EQ(combo->currentIndex(), -1);

    // A click on an entry of the open list.
    combo->showPopup();
    const QRect zoo = combo->view()->visualRect(combo->model()->index(2, 0));
    // Item views take mouse events on their viewport, and visualRect() gives coordinates within
    // it, so the click is sent there and not to the view itself.
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, zoo.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(openIds().size(), 3);

    // Return in the closed box with nothing chosen opens nothing.
    combo->setFocus();
    QTest::keyClick(main->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(openIds().size(), 3);
    // Return also has a meaning in the list windows, where it plays the focused file. Both empty
    // records show that no Return pressed in the box reached such a command.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(started.isEmpty());
}

// The context menu leads to the collection commands in two ways: its fixed entry asks for a name
// and creates a collection, while the entry named after an existing collection adds the selected
// files at once.
TEST_F(CollectionWindowsTest, AddToNewCollectionFromTheContextMenuCreatesAddsAndOpens)
{
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    BrowseWindow *browse = main->views()->openBrowseWindow();
    browse->topLevelCombo()->setCurrentIndex(3);
    select(browse->resultList(), {0});
    QMenu *menu = browse->resultList()->buildContextMenu();
    QAction *create = menu->findChild<QAction *>(QStringLiteral("NewCollectionAction"));
    ASSERT_TRUE(create && create->isEnabled());
    // The dialog: the preset name, the box left unticked, a name typed.
    NewCollectionDialog *dialog = commands().newCollectionDialog();
    // The timer has to be started before the action, since the dialog is modal and trigger() waits
    // for it. The lambda then runs inside the dialog's own event loop, and its accept() lets
    // trigger() return.
    QTimer::singleShot(50, dialog, [dialog] {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New collection"));
        EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("My Collection"));
        // The whole preset name is selected, so the first key typed replaces it.
        EXPECT_EQ(dialog->nameEdit()->selectedText(), QStringLiteral("My Collection"));
        EXPECT_FALSE(dialog->sortableBox()->isChecked());
        dialog->nameEdit()->setText(QStringLiteral("Road trip"));
        dialog->accept();
    });
    create->trigger();
    // The menu is built for the caller and never shown, so the test deletes it. By now trigger()
    // has returned and the action is no longer in use.
    delete menu;
    const std::optional<qint32> id = findCollectionByName(main->connection(), QStringLiteral("Road trip"));
    ASSERT_TRUE(id.has_value());
    CollectionWindow *w = commands().findCollectionWindow(*id);
    ASSERT_TRUE(w);
    EXPECT_EQ(rowIdsOf(w->resultList()), QList<qint32>({a}));
    EXPECT_EQ(readCollection(main->connection(), *id)->kind, CollectionKind::Ordered);
    EXPECT_EQ(readCollection(main->connection(), *id)->files, 1); // opened after adding: stored

    // The existing collection's entry adds again, to the same window.
    QMenu *again = browse->resultList()->buildContextMenu();
    QAction *entry = nullptr;
    // The entry is found by its text, the collection's name. The assertion after the loop stops
    // the test before a null action would be triggered.
    for (QAction *x : again->findChildren<QAction *>())
        if (x->text() == QStringLiteral("Road trip"))
            entry = x;
    ASSERT_TRUE(entry);
    entry->trigger();
    delete again;
    EXPECT_EQ(rowIdsOf(w->resultList()), QList<qint32>({a, a}));
    EXPECT_EQ(commands().collectionWindows().size(), 1);
}

// Saves one collection three times: in position order, in the order of a sorted column, and with
// the file dialog cancelled. The member on the absent disk is left out of the playlists and
// mentioned in a message.
TEST_F(CollectionWindowsTest, SaveAsPlaylistWritesFullPathsIncludingWavAndCountsAbsentMembers)
{
    // 59.6 seconds is there to show the rounding: the playlist gives whole seconds, here 60.
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"), 2, kDisk, 1500, 59.6);
    const qint32 gone = addRow(QStringLiteral("Cher"), QStringLiteral("Believe"), 2, kAbsent);
    const qint32 wav = addRow(QStringLiteral("Dido"), QStringLiteral("Thank You"), 5, kDisk, 1500, 200);
    const qint32 c = createCollection(main->connection(), QStringLiteral("Party"), CollectionKind::Ordered);
    addToCollection(main->connection(), c, {wav, gone, a});
    CollectionWindow *w = openCollection(c);
    const QString file = dir.filePath(QStringLiteral("out/party list.m3u"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    QString proposed;
    // Stands in for the file dialog and notes the name it is offered. It refers to local variables
    // of this test, and is replaced further down by a function that captures nothing.
    commands().services().choosePlaylistFile = [&](QWidget *, const QString &name) {
        proposed = name;
        return file;
    };
    w->saveAsPlaylistAction()->trigger();
    EXPECT_EQ(proposed, QStringLiteral("Party")); // the collection's name
    const QString wavPath = dir.filePath(QStringLiteral("music/Dido - Thank You.wav"));
    const QString mp3Path = dir.filePath(QStringLiteral("music/Abba - Waterloo.mp3"));
    // A header line, then two lines for each present member in position order: wav at 1 and Abba
    // at 3. The absent one at 2 leaves no gap and no entry.
    EXPECT_EQ(lineTexts(file), QStringList({QStringLiteral("#EXTM3U"), QStringLiteral("#EXTINF:200,Dido - Thank You"),
                                            wavPath, QStringLiteral("#EXTINF:60,Abba - Waterloo"), mp3Path}));
    EXPECT_TRUE(w->messagesPanel()->text().contains(
        QStringLiteral("1 member on media that are not present was left out of the playlist")));
    // A sortable collection sorted by a column: the lines in the order shown.
    setCollectionProperties(main->connection(), c, QStringLiteral("Party"), CollectionKind::Sortable);
    w->reload(CollectionWindow::StoreTotals::No);
    // Sorting by artist turns the order shown into Abba, Cher, Dido, against the stored wav, gone,
    // Abba. The same file is written again, so its lines now tell which of the two orders was
    // used.
    w->resultList()->sortByColumn(0, ColumnSort::Ascending); // artist: Abba, Cher, Dido
    w->saveAsPlaylistAction()->trigger();
    EXPECT_EQ(lineTexts(file), QStringList({QStringLiteral("#EXTM3U"), QStringLiteral("#EXTINF:60,Abba - Waterloo"),
                                            mp3Path, QStringLiteral("#EXTINF:200,Dido - Thank You"), wavPath}));
    // Cancelling the dialog writes nothing.
    QFile::remove(file);
    // An empty name stands for a cancelled dialog. The earlier playlist was removed first, so a
    // file found afterwards could only come from this call.
    commands().services().choosePlaylistFile = [](QWidget *, const QString &) { return QString(); };
    w->saveAsPlaylistAction()->trigger();
    EXPECT_FALSE(QFile::exists(file));
}

// Tells the player commands apart by what they hand over: several files go as one temporary
// playlist, the focused file goes as itself, and the enqueue command gets the path as an argument
// of a program.
TEST_F(CollectionWindowsTest, CtrlOHandsTheSelectedFilesAsATemporaryPlaylistAndCtrlQEnqueues)
{
    addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    addRow(QStringLiteral("Beck"), QStringLiteral("Loser"));
    addRow(QStringLiteral("Cher"), QStringLiteral("Believe"));
    addRow(QStringLiteral("Dido"), QStringLiteral("Gone"), 2, kAbsent);
    BrowseWindow *browse = main->views()->openBrowseWindow();
    browse->topLevelCombo()->setCurrentIndex(3);
    ResultList *list = browse->resultList();
    select(list, {0, 1, 2, 3});
    EXPECT_TRUE(list->playAction()->isEnabled());
    main->views()->openInPlayerAction()->trigger();
    ASSERT_EQ(opened.size(), 1);
    const QString playlist = opened[0].toLocalFile();
    EXPECT_EQ(QFileInfo(playlist).absolutePath(), dir.filePath(QStringLiteral("tmp")));
    EXPECT_TRUE(QFileInfo(playlist).fileName().startsWith(QStringLiteral("~kolvane")));
    const QStringList lines = lineTexts(playlist);
    // Only the last three lines are compared, which leaves open how many header lines come first.
    // It also shows that the fourth selected file, on the absent disk, isn't listed after the
    // others.
    EXPECT_EQ(lines.mid(lines.size() - 3), QStringList({dir.filePath(QStringLiteral("music/Abba - Waterloo.mp3")),
                                                        dir.filePath(QStringLiteral("music/Beck - Loser.mp3")),
                                                        dir.filePath(QStringLiteral("music/Cher - Believe.mp3"))}));
    EXPECT_TRUE(
        browse->messagesPanel()->text().contains(QStringLiteral("1 file on media that are not present was left out")));

    // Enter plays the focused file itself.
    opened.clear();
    // select() made row 0 the current one, so Abba's file is the one played, although four rows
    // are selected.
    list->playFocusedAction()->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), dir.filePath(QStringLiteral("music/Abba - Waterloo.mp3")));

    // Ctrl+Q runs the enqueue command, never through a shell.
    main->settingsStore().writeRegString(QStringLiteral("PLAYER_ENQUEUE_COMMAND"),
                                         QStringLiteral("myplayer --enqueue %f"));
    select(list, {1});
    main->views()->enqueueAction()->trigger();
    ASSERT_EQ(started.size(), 1);
    // Program and arguments are separate entries, and %f is replaced by the path as a single
    // argument. The spaces in "Beck - Loser.mp3" therefore don't split it.
    EXPECT_EQ(started[0], QStringList({QStringLiteral("myplayer"), QStringLiteral("--enqueue"),
                                       dir.filePath(QStringLiteral("music/Beck - Loser.mp3"))}));

    // Nothing selected: the entries are disabled.
    list->view()->selectionModel()->clearSelection();
    EXPECT_FALSE(list->playAction()->isEnabled());
    EXPECT_FALSE(list->deleteAction()->isEnabled());
}

// Removing rows in one window has to reach everything that refers to them: the memberships, the
// stored totals, the file count, and the list of a collection window that is already open.
TEST_F(CollectionWindowsTest, DeletingRowsNamesTheirCollectionsAndTheOpenCollectionWindowsRelist)
{
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    const qint32 b = addRow(QStringLiteral("Beck"), QStringLiteral("Loser"));
    const qint32 keep = addRow(QStringLiteral("Cher"), QStringLiteral("Believe"));
    const qint32 party = createCollection(main->connection(), QStringLiteral("Party"), CollectionKind::Ordered);
    const qint32 car = createCollection(main->connection(), QStringLiteral("Car"), CollectionKind::Ordered);
    addToCollection(main->connection(), party, {a, keep});
    addToCollection(main->connection(), car, {b});
    CollectionWindow *partyWindow = openCollection(party);
    BrowseWindow *browse = main->views()->openBrowseWindow();
    browse->topLevelCombo()->setCurrentIndex(3);
    ResultList *list = browse->resultList();
    select(list, {0, 1});

    // Two questions come one after the other, so there are two answers in that order: the first
    // for removing the references, the second for their being in collections.
    ModalAnswerer answers({{QStringLiteral("&Ok"), QString()}, {QStringLiteral("&Ok"), QString()}});
    list->deleteAction()->trigger();
    ASSERT_EQ(answers.texts.size(), 2);
    EXPECT_EQ(answers.texts[0], QStringLiteral("Remove 2 file references from the archive?"));
    EXPECT_TRUE(answers.texts[1].contains(QStringLiteral("\"Party\",\"Car\""))) << answers.texts[1].toStdString();
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({keep}));
    EXPECT_EQ(rowIdsOf(partyWindow->resultList()), QList<qint32>({keep}));
    // Three memberships existed, a and keep in Party and b in Car. Only that of keep is left.
    EXPECT_EQ(rowCount(QStringLiteral("SubCollD")), 1);
    EXPECT_EQ(main->fileCount(), 1);
    EXPECT_EQ(readCollection(main->connection(), car)->files, 0);
}

// Deletes two files of which one is refused, and checks that the outcome is settled for each file:
// the deleted one loses its row, while the refused one keeps file, row, line and selection and is
// named in the message.
TEST_F(CollectionWindowsTest, AFileThatCannotBeDeletedFromDiskKeepsItsRowItsLineAndItsSelection)
{
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    const qint32 b = addRow(QStringLiteral("Beck"), QStringLiteral("Loser"));
    // With the trash and the general confirmation both switched off, deleting from disk still
    // asks, as the answerer further down shows.
    main->settingsStore().writeRegInt(QStringLiteral("DELETE_TO_TRASH"), 0);
    main->settingsStore().writeRegInt(QStringLiteral("CONFIRM_DELETE"), 0);
    main->reloadGeneralSettings();
    // Abba's file lies in a read-only folder. The superuser ignores folder permissions: there the
    // file system's refusal is given by a remover that refuses that folder.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    const QString lockedFile = locked + QStringLiteral("/a.mp3");
    {
        QFile f(lockedFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("audio");
    }
    // Points the row at the file in the locked folder. The file addRow wrote for it in the music
    // folder plays no part from here on.
    main->connection().exec(QStringLiteral("update maindata set dPath = '%1' where id = %2").arg(lockedFile).arg(a));
    // Removing a file needs write permission on its folder, not on the file. Taking this
    // permission away has to wait until the file has been written.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    if (geteuid() == 0) {
        // Refuses paths that begin with the folder and passes the others to the real remover.
        // Beck's file is therefore really deleted in the superuser's case too, and the checks
        // below hold for both.
        struct RefusingRemover : FileRemover {
            QString folder;
            SystemFileRemover real{DiskDeletion::Permanently};
            bool removeFile(const QString &path, QString *reason) override
            {
                if (path.startsWith(folder)) {
                    *reason = QStringLiteral("Permission denied");
                    return false;
                }
                return real.removeFile(path, reason);
            }
        };
        commands().makeFileRemover = [locked](DiskDeletion) {
            auto r = std::make_unique<RefusingRemover>();
            r->folder = locked;
            return r;
        };
    }
    BrowseWindow *browse = main->views()->openBrowseWindow();
    browse->topLevelCombo()->setCurrentIndex(3);
    ResultList *list = browse->resultList();
    select(list, {0, 1});

    ModalAnswerer yes({{QStringLiteral("&Yes"), QString()}});
    list->deleteFromDiskAction()->trigger();
    // The owner's write permission comes back right after the deletion, ahead of the checks; the
    // temporary folder couldn't be emptied otherwise.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(yes.texts.value(0).startsWith(
        QStringLiteral("Delete 2 files permanently from disk and archive? They are not moved to the trash.\n\n")))
        << yes.texts.value(0).toStdString();
    EXPECT_TRUE(QFile::exists(lockedFile));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("music/Beck - Loser.mp3"))));
    EXPECT_EQ(rowIdsOf(list), QList<qint32>({a}));
    EXPECT_TRUE(list->view()->selectionModel()->isRowSelected(0, {}));
    EXPECT_TRUE(browse->messagesPanel()->text().contains(QStringLiteral("Couldn't delete file \"") + lockedFile))
        << browse->messagesPanel()->text().toStdString();
    EXPECT_EQ(rowCount(QStringLiteral("maindata")), 1);
    Q_UNUSED(b);
}

// A group line stands for several rows. "ABBA" and "Abba" differ only in case and share one node,
// so three rows show as two nodes, and deleting the first node has to remove both spellings.
TEST_F(CollectionWindowsTest, DeletingABrowseNodeRemovesEveryRowItStandsFor)
{
    addRow(QStringLiteral("ABBA"), QStringLiteral("Waterloo"));
    addRow(QStringLiteral("Abba"), QStringLiteral("SOS"));
    const qint32 keep = addRow(QStringLiteral("Beck"), QStringLiteral("Loser"));
    main->settingsStore().writeRegInt(QStringLiteral("CONFIRM_DELETE"), 0);
    main->reloadGeneralSettings();
    BrowseWindow *browse = main->views()->openBrowseWindow();
    browse->topLevelCombo()->setCurrentIndex(0); // by artist
    ResultList *list = browse->resultList();
    ResultListModel *m = list->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->groupCaption(m->index(0, 0)), QStringLiteral("Abba"));
    select(list, {0});
    list->deleteAction()->trigger();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->groupCaption(m->index(0, 0)), QStringLiteral("Beck"));
    // Reads the ids themselves, not a count: the first result has to be the row of Beck, and the
    // second next() shows that there is no other.
    Statement q(main->connection(), QStringLiteral("select id from maindata"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt(0), keep);
    EXPECT_FALSE(q.next());
    EXPECT_EQ(main->fileCount(), 1);
}

// Takes a collection through its own window's commands, first the properties and then the
// deletion, and checks that title, archive, collections box and open windows agree after each.
TEST_F(CollectionWindowsTest, PropertiesRenameAndChangeTheKindAndDeletingTheCollectionClosesItsWindow)
{
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    const qint32 c = createCollection(main->connection(), QStringLiteral("Party"), CollectionKind::Ordered);
    addToCollection(main->connection(), c, {a});
    main->fillCollectionsCombo();
    CollectionWindow *w = openCollection(c);
    NewCollectionDialog *dialog = commands().newCollectionDialog();
    QTimer::singleShot(50, dialog, [dialog] {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Collection properties"));
        EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Party"));
        EXPECT_FALSE(dialog->sortableBox()->isChecked());
        // The apostrophe checks that a name with SQL's quote character is stored and read back
        // unchanged.
        dialog->nameEdit()->setText(QStringLiteral("It's a party"));
        dialog->sortableBox()->setChecked(true);
        dialog->accept();
    });
    w->propertiesAction()->trigger();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Collection - It's a party"));
    EXPECT_EQ(readCollection(main->connection(), c)->name, QStringLiteral("It's a party"));
    EXPECT_EQ(readCollection(main->connection(), c)->kind, CollectionKind::Sortable);
    EXPECT_FALSE(w->randomizeAction()->isEnabled());
    EXPECT_EQ(main->findChild<QComboBox *>(QStringLiteral("CollectionsCombo"))->itemText(0),
              QStringLiteral("It's a party"));
    // The box keeps its state for the next new collection.
    QString name;
    CollectionKind kind = CollectionKind::Ordered;
    QTimer::singleShot(50, dialog, [dialog] { dialog->reject(); });
    // Rejecting makes askNew() return false. Although `kind` comes in as Ordered, the box is still
    // ticked from the properties before.
    EXPECT_FALSE(dialog->askNew(name, kind));
    EXPECT_TRUE(dialog->sortableBox()->isChecked());

    // Declining keeps the collection; "Yes" deletes it, closes the window, keeps the rows.
    ModalAnswerer no({{QStringLiteral("&No"), QString()}});
    w->deleteCollectionAction()->trigger();
    EXPECT_EQ(no.texts.value(0), QStringLiteral("Delete this collection?"));
    EXPECT_TRUE(readCollection(main->connection(), c).has_value());
    ModalAnswerer yes({{QStringLiteral("&Yes"), QString()}});
    w->deleteCollectionAction()->trigger();
    // Delivers the pending deletion of the closed window, so that the checks see the state after
    // it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(readCollection(main->connection(), c).has_value());
    EXPECT_EQ(rowCount(QStringLiteral("SubCollD")), 0);
    EXPECT_EQ(rowCount(QStringLiteral("maindata")), 1);
    EXPECT_TRUE(commands().collectionWindows().isEmpty());
    EXPECT_EQ(main->findChild<QComboBox *>(QStringLiteral("CollectionsCombo"))->count(), 0);
}

// "&Ok" takes a name only when it is not empty (or blanks) and at most 100 characters can be typed,
// for a new collection as for its properties.
TEST_F(CollectionWindowsTest, ACollectionNeedsANameOfAtMost100Characters)
{
    const qint32 c = createCollection(main->connection(), QStringLiteral("Party"), CollectionKind::Ordered);
    CollectionWindow *w = openCollection(c);
    NewCollectionDialog *dialog = commands().newCollectionDialog();
    bool checked = false;
    // The lambda runs while propertiesAction()->trigger() below is waiting. `checked` is set near
    // its end, so the test notices if the dialog never came up and none of these checks ran.
    QTimer::singleShot(50, dialog, [dialog, &checked] {
        EXPECT_TRUE(dialog->okButton()->isEnabled());
        for (const QString &empty : {QString(), QStringLiteral("  ")}) {
            dialog->nameEdit()->setText(empty);
            EXPECT_FALSE(dialog->okButton()->isEnabled());
            dialog->accept(); // also when "&Ok" is reached another way
            EXPECT_TRUE(dialog->isVisible());
        }
        // The edit field cuts the text at its maximum length: of 150 characters 100 stay, and
        // "&Ok" is available again.
        dialog->nameEdit()->setText(QString(150, u'y'));
        EXPECT_EQ(dialog->nameEdit()->text(), QString(100, u'y'));
        EXPECT_TRUE(dialog->okButton()->isEnabled());
        // The field is left empty and the dialog rejected. The collection still being called
        // "Party" afterwards shows that nothing typed there is stored without "&Ok".
        dialog->nameEdit()->clear();
        checked = true;
        dialog->reject();
    });
    w->propertiesAction()->trigger();
    EXPECT_TRUE(checked);
    EXPECT_EQ(readCollection(main->connection(), c)->name, QStringLiteral("Party"));

    // The same limit on the way to a new collection: 150 characters are put in, the dialog is
    // accepted, and the stored name has 100.
    QTimer::singleShot(50, dialog, [dialog] {
        dialog->nameEdit()->setText(QString(150, u'z'));
        dialog->accept();
    });
    const std::optional<qint32> created = commands().createCollection(main.get());
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(readCollection(main->connection(), *created)->name, QString(100, u'z'));
}

// Two orders meet here: the collections follow one another by name, and within each the members
// follow their positions. Members on the absent disk are skipped.
TEST_F(CollectionWindowsTest, TheManagerPlaysTheMembersOfTheSelectedCollectionsInPositionOrder)
{
    const qint32 a = addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    const qint32 b = addRow(QStringLiteral("Beck"), QStringLiteral("Loser"));
    const qint32 gone = addRow(QStringLiteral("Cher"), QStringLiteral("Believe"), 2, kAbsent);
    const qint32 party = createCollection(main->connection(), QStringLiteral("Party"), CollectionKind::Ordered);
    const qint32 car = createCollection(main->connection(), QStringLiteral("Car"), CollectionKind::Ordered);
    addToCollection(main->connection(), party, {b, gone, a});
    addToCollection(main->connection(), car, {a});
    CollectionsManagerWindow *manager = commands().openManager();
    manager->selectIds({party, car});
    // Ctrl+O of the main window acts on the active manager: Car comes first by name.
    main->views()->openInPlayerAction()->trigger();
    ASSERT_EQ(opened.size(), 1);
    const QStringList lines = lineTexts(opened[0].toLocalFile());
    const QString pa = dir.filePath(QStringLiteral("music/Abba - Waterloo.mp3"));
    const QString pb = dir.filePath(QStringLiteral("music/Beck - Loser.mp3"));
    // Car gives Abba; Party gives Beck and Abba, with Cher between them left out. The ids were
    // selected as Party, Car, so this order doesn't come from the selection.
    EXPECT_EQ(lines.mid(lines.size() - 3), QStringList({pa, pb, pa}));
    // A drag of the selected collections carries the same files.
    EXPECT_EQ(manager->selectedMemberPaths(), QStringList({pa, pb, pa}));
    QMenu *menu = manager->buildContextMenu();
    QStringList texts;
    for (QAction *x : menu->actions())
        texts << x->text();
    delete menu;
    EXPECT_EQ(texts, QStringList({"&New Collection", "&Open collection(s)", "&Delete collection(s)", "Play\tCtrl+O",
                                  "Enqueue\tCtrl+Q"}));
    manager->openSelected();
    EXPECT_EQ(commands().collectionWindows().size(), 2);
}

// Checks the arrangement made when the manager creates a collection: its window fills the right
// half, with browse above search on the left. The test opens no browse window itself, yet requires
// one at the end.
TEST_F(CollectionWindowsTest, ACollectionCreatedInTheManagerTakesTheRightHalfBesideBrowseAndSearch)
{
    addRow(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    main->resize(1200, 800);
    main->views()->openSearchWindow();
    CollectionsManagerWindow *manager = commands().openManager();
    NewCollectionDialog *dialog = commands().newCollectionDialog();
    QTimer::singleShot(50, dialog, [dialog] { dialog->accept(); });
    manager->newCollection();
    const std::optional<qint32> id = findCollectionByName(main->connection(), QStringLiteral("My Collection"));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(manager->tree()->topLevelItemCount(), 1);
    // Sorts the subwindows by the widget they hold. The manager is open as well and matches none
    // of the three tests, so it is passed over.
    QMdiSubWindow *collection = nullptr, *browse = nullptr, *search = nullptr;
    for (QMdiSubWindow *sub : main->mdiArea()->subWindowList()) {
        if (qobject_cast<CollectionWindow *>(sub->widget()))
            collection = sub;
        else if (qobject_cast<BrowseWindow *>(sub->widget()))
            browse = sub;
        else if (sub->widget()->objectName() == QStringLiteral("SearchWindow"))
            search = sub;
    }
    ASSERT_TRUE(collection && browse && search);
    const QSize client = main->mdiArea()->viewport()->size();
    // The left edge is the width less its half, not the half itself, so that an odd pixel falls to
    // the left side: a client width of 1001 gives a window of 500 starting at 501.
    EXPECT_EQ(collection->geometry(),
              QRect(client.width() - client.width() / 2, 0, client.width() / 2, client.height()));
    EXPECT_EQ(browse->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(browse->geometry().height(), client.height() / 2);
    // Search begins where the browse window's half of the height ends, and the equal right edges
    // checked next make the two one column.
    EXPECT_EQ(search->geometry().top(), client.height() / 2);
    EXPECT_EQ(search->geometry().right(), browse->geometry().right());
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), collection);
}
