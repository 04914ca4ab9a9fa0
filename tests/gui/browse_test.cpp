// The browse window over a small archive: nodes, expansion, colours, sorting, find, selection,
// column chooser, technical panel, drops.
#include "browse/browsewindow.h"
#include "lists/findtextdialog.h"
#include "lists/mediastate.h"
#include "lists/techpanel.h"
#include "lists/visiblefieldsdialog.h"
#include "modalanswerer.h"
#include "settings/settingsstore.h"
#include "testarchive.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;

namespace {

// Six files on three media, of which only AAAA0001 is mounted, so four files are present and those
// of AC/DC and Net are absent. GoogleTest builds a new fixture for each test, so changes to the
// archive, settings or media do not carry over.
class BrowseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A null artist pointer becomes a null string and "" an empty one. The two files without
        // an artist differ in just this, so tests can check that both kinds are treated alike.
        const auto add = [this](const char *artist, const char *title, const char *genre, const char *path,
                                const char *disk) {
            TestRow r;
            r.artist = artist ? QString::fromUtf8(artist) : QString();
            r.title = QString::fromUtf8(title);
            r.album = QStringLiteral("Album");
            r.genre = QString::fromUtf8(genre);
            r.path = QString::fromUtf8(path);
            r.diskId = QString::fromUtf8(disk);
            return archive.add(r);
        };
        idAbba1 = add("ABBA", "Waterloo", "Pop", "/m/abba1.mp3", "AAAA0001");
        idAbba2 = add("Abba", "Dancing Queen", "Pop", "/m/abba2.mp3", "AAAA0001");
        idAcdc = add("AC/DC", "Thunderstruck", "Rock", "/m/acdc.mp3", "BBBB0002");
        idNoArtist1 = add("", "Zeta", "Rock", "/m/z.mp3", "AAAA0001");
        idNoArtist2 = add(nullptr, "Alpha", "Jazz", "/m/a.mp3", "AAAA0001");
        idNet = add("Net", "Remote song", "Jazz", "//SERVER/share/n.mp3", "//SERVER");
        media.setVolumes({{QStringLiteral("AAAA0001"), {}, QStringLiteral("/media/usb")}});
        context.settings = &settings;
        context.rows = &rows;
        context.media = &media;
    }

    // The window takes its top level from the settings when it is built, so the value has to be
    // written first. The tests use 0 for artists, 1 for albums, 2 for genres and 3 for the flat
    // list.
    std::unique_ptr<BrowseWindow> open(int topLevelIndex)
    {
        settings.writeRegInt(QStringLiteral("LAST_BROWSE_TOP_LEVEL"), topLevelIndex);
        return std::make_unique<BrowseWindow>(context);
    }

    // Reads the cell text and not the display role, so a node without a value gives "" here and
    // not its "(no artist)" wording.
    QStringList topCaptions(ResultListModel *m)
    {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out.append(m->cellText(m->index(r, 0), 0));
        return out;
    }

    // Children do not exist until a node is loaded, so without loadChildren() the list would come
    // back empty.
    QStringList childTitles(ResultListModel *m, const QModelIndex &node)
    {
        m->loadChildren(node);
        QStringList out;
        for (int r = 0; r < m->rowCount(node); ++r)
            out.append(m->cellText(m->index(r, 0, node), 0));
        return out;
    }

    // Qt compares a null and an empty string as equal, so passing QString() finds the node of the
    // missing values. The index returned is invalid when no caption matches.
    QModelIndex nodeNamed(ResultListModel *m, const QString &caption)
    {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->groupCaption(m->index(r, 0)) == caption)
                return m->index(r, 0);
        return {};
    }

    // The order of these fields matters: settings needs the path of settingsDir and rows needs the
    // connection of archive, so both sources are declared first. context holds plain pointers to
    // settings, rows and media and must not be used after them.
    TestArchive archive;
    QTemporaryDir settingsDir;
    SettingsStore settings{settingsDir.path() + QStringLiteral("/Kolvane.conf")};
    ArchiveRowSource rows{archive.connection()};
    MediaState media;
    ViewContext context;
    int idAbba1 = 0, idAbba2 = 0, idAcdc = 0, idNoArtist1 = 0, idNoArtist2 = 0, idNet = 0;
};

} // namespace

TEST_F(BrowseTest, ArtistNodesFoldCaseAndExpandToTheirFiles)
{
    auto w = open(0);
    ResultListModel *m = w->resultList()->model();
    // Six files give four nodes: "ABBA" and "Abba" share one, and so do the empty and the null
    // artist. The caption is in a folded spelling, hence "Ac/Dc" for "AC/DC".
    EXPECT_EQ(topCaptions(m), QStringList({"", "Abba", "Ac/Dc", "Net"}));
    for (int r = 0; r < m->rowCount(); ++r)
        EXPECT_TRUE(m->hasChildren(m->index(r, 0))); // expand button before any child exists
    EXPECT_EQ(childTitles(m, nodeNamed(m, QStringLiteral("Abba"))), QStringList({"Dancing Queen", "Waterloo"}));
    EXPECT_EQ(childTitles(m, nodeNamed(m, QStringLiteral("Ac/Dc"))), QStringList({"Thunderstruck"}));
    // Rows without an artist, empty or null, ordered by title.
    EXPECT_EQ(childTitles(m, nodeNamed(m, QString())), QStringList({"Alpha", "Zeta"}));
    // The Title column is hidden in a tree; the first column shows artist nodes and titles.
    const int title = sectionOfKind(m->columns(), KindTitle);
    EXPECT_FALSE(w->resultList()->isColumnVisible(title));
}

// Null and empty values stand under one node that names what is missing; the node keeps the
// empty value itself for its statement and for exports.
TEST_F(BrowseTest, EmptyValuesGatherUnderANodeThatSaysWhatIsMissing)
{
    // Album and genre each get one null and one empty value, on different files, to match the pair
    // that SetUp() already made for the artist.
    archive.exec(QStringLiteral("update maindata set dAlbum = null where id = %1").arg(idAcdc));
    archive.exec(QStringLiteral("update maindata set dAlbum = '' where id = %1").arg(idNet));
    archive.exec(QStringLiteral("update maindata set dGenre = '' where id = %1").arg(idAbba1));
    archive.exec(QStringLiteral("update maindata set dGenre = null where id = %1").arg(idNoArtist1));
    const struct {
        int topLevel;
        const char *shown;
        QList<qint32> rows; // in the node's order
    } cases[] = {
        {0, "(no artist)", {idNoArtist2, idNoArtist1}}, // by title: Alpha, Zeta
        {1, "(no album)", {idNet, idAcdc}},             // by title: Remote song, Thunderstruck
        {2, "(no genre)", {idNoArtist1, idAbba1}},      // by artist: (empty), ABBA
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        auto w = open(c.topLevel);
        ResultListModel *m = w->resultList()->model();
        int emptyNodes = 0;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex node = m->index(r, 0);
            const bool empty = m->groupCaption(node).isEmpty();
            emptyNodes += empty ? 1 : 0;
            // Compares two truths, so it checks both directions: the node without a value shows
            // the wording, and no other node does.
            EXPECT_EQ(m->data(node, Qt::DisplayRole).toString() == QLatin1String(c.shown), empty);
        }
        // Two here would mean that null and empty had been split into separate nodes.
        EXPECT_EQ(emptyNodes, 1);
        const QModelIndex node = nodeNamed(m, QString());
        EXPECT_EQ(m->cellText(node, 0), QString());
        m->loadChildren(node);
        QList<qint32> rows;
        for (int r = 0; r < m->rowCount(node); ++r)
            rows << m->rowId(m->index(r, 0, node));
        EXPECT_EQ(rows, c.rows);
    }
}

// A file without a title shows its file name in grey where the title would be; sorting, find and
// exports keep the empty title.
TEST_F(BrowseTest, AnEmptyTitleShowsTheFileNameInGrey)
{
    // One title is made empty and the other null, since both have to fall back to the file name.
    archive.exec(QStringLiteral("update maindata set dTitle = '' where id = %1").arg(idNoArtist1));
    archive.exec(QStringLiteral("update maindata set dTitle = null where id = %1").arg(idAbba1));
    // In the tree the first column of the files is their title.
    auto tree = open(0);
    ResultListModel *m = tree->resultList()->model();
    const QModelIndex none = nodeNamed(m, QString());
    m->loadChildren(none);
    ASSERT_EQ(m->rowCount(none), 2);
    const QModelIndex untitled = m->index(0, 0, none); // the empty title sorts before "Alpha"
    const QModelIndex titled = m->index(1, 0, none);
    ASSERT_EQ(m->rowId(untitled), idNoArtist1);
    EXPECT_EQ(m->data(untitled, Qt::DisplayRole).toString(), QStringLiteral("z.mp3"));
    EXPECT_EQ(m->cellText(untitled, 0), QString());
    EXPECT_EQ(m->data(titled, Qt::DisplayRole).toString(), QStringLiteral("Alpha"));
    // The titled line serves as the reference for the normal colour, both here and in the flat
    // list further down.
    const QColor normal = m->data(titled, Qt::ForegroundRole).value<QColor>();
    const QColor grey = m->data(untitled, Qt::ForegroundRole).value<QColor>();
    EXPECT_EQ(grey, ResultListModel::placeholderTextColour());
    // Without this the colour checks would prove nothing if the placeholder colour happened to
    // equal the normal one.
    EXPECT_NE(grey, normal);

    // In the flat list, in the Title column; the other columns of the line keep their colour.
    auto flat = open(3);
    ResultList *list = flat->resultList();
    m = list->model();
    const int title = sectionOfKind(m->columns(), KindTitle);
    const int artist = sectionOfKind(m->columns(), KindArtist);
    list->sortByColumn(title, ColumnSort::Ascending);
    QStringList shown;
    QStringList real;
    for (int r = 0; r < m->rowCount(); ++r) {
        // data() takes the column from the index, while cellText() takes it as its second
        // argument, so an index in column 0 is enough for the line below.
        shown << m->data(m->index(r, title), Qt::DisplayRole).toString();
        real << m->cellText(m->index(r, 0), title);
    }
    // Null and empty titles sort first.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.begin() + 2), QSet<QString>({"abba1.mp3", "z.mp3"}));
    // The first two lines are compared as a set because both titles are empty and their order is
    // left open; the four real titles have a fixed order.
    EXPECT_EQ(shown.mid(2), QStringList({"Alpha", "Dancing Queen", "Remote song", "Thunderstruck"}));
    EXPECT_EQ(real.mid(0, 2), QStringList({"", ""}));
    EXPECT_EQ(m->data(m->index(0, title), Qt::ForegroundRole).value<QColor>(), grey);
    EXPECT_EQ(m->data(m->index(0, artist), Qt::ForegroundRole).value<QColor>(), normal);
}

// The new file is added while the node is collapsed. Its artist "abba" folds into the existing
// node, so the same index can be loaded again without rebuilding the top level.
TEST_F(BrowseTest, CollapseDropsChildrenAndReExpandReadsTheArchiveAgain)
{
    auto w = open(0);
    ResultListModel *m = w->resultList()->model();
    QModelIndex abba = nodeNamed(m, QStringLiteral("Abba"));
    EXPECT_EQ(childTitles(m, abba).size(), 2);
    // Drops the loaded rows, so that the next loadChildren() has to query again and cannot answer
    // from what it already had.
    m->releaseChildren(abba);
    EXPECT_EQ(m->rowCount(abba), 0);
    TestRow r;
    r.artist = QStringLiteral("abba");
    r.title = QStringLiteral("Mamma Mia");
    r.path = QStringLiteral("/m/abba3.mp3");
    r.diskId = QStringLiteral("AAAA0001");
    archive.add(r);
    // Three titles now, with the new one sorted into its place between the two old ones and not
    // appended.
    EXPECT_EQ(childTitles(m, abba), QStringList({"Dancing Queen", "Mamma Mia", "Waterloo"}));
}

TEST_F(BrowseTest, GenreNodesListTheirFilesByArtist)
{
    auto w = open(2);
    ResultListModel *m = w->resultList()->model();
    // Each genre holds two of the six files. These names come out as stored, and there is no node
    // without a value, as every file has a genre.
    EXPECT_EQ(topCaptions(m), QStringList({"Jazz", "Pop", "Rock"}));
    const QModelIndex jazz = nodeNamed(m, QStringLiteral("Jazz"));
    m->loadChildren(jazz);
    ASSERT_EQ(m->rowCount(jazz), 2);
    EXPECT_EQ(m->rowId(m->index(0, 0, jazz)), idNoArtist2); // null artist sorts first
    EXPECT_EQ(m->rowId(m->index(1, 0, jazz)), idNet);
}

TEST_F(BrowseTest, TopLevelChoiceIsStoredAndAnOutOfRangeValueGivesTheFlatList)
{
    // 7 lies beyond the choices on offer. The window must still open, as the flat list with all
    // six files.
    auto w = open(7);
    EXPECT_EQ(w->topLevelKind(), TopFlat);
    EXPECT_EQ(w->resultList()->model()->rowCount(), 6);
    // Changing the combo box does the work of a user's choice: it stores the index and rebuilds
    // the list, whose first column is then the album.
    w->topLevelCombo()->setCurrentIndex(1);
    EXPECT_EQ(settings.readRegInt(QStringLiteral("LAST_BROWSE_TOP_LEVEL")), 1);
    EXPECT_EQ(w->resultList()->model()->columns().first().caption, QStringLiteral("Album"));
}

TEST_F(BrowseTest, RowsAreColouredByWhetherTheirMediumIsPresent)
{
    auto w = open(3);
    ResultList *list = w->resultList();
    ResultListModel *m = list->model();
    const int drive = sectionOfKind(m->columns(), KindDriveLetter);
    // Looks a file up by its id, so the checks do not depend on the sort order; -1 means that the
    // file is not in the list.
    auto rowOf = [&](int id) {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->rowId(m->index(r, 0)) == id)
                return r;
        return -1;
    };
    // The background belongs to the whole line, so any column would do; the drive text needs its
    // own section.
    auto colour = [&](int id) { return m->data(m->index(rowOf(id), 1), Qt::BackgroundRole).value<QColor>(); };
    auto driveText = [&](int id) { return m->cellText(m->index(rowOf(id), 0), drive); };

    // Green stands for a present medium and red for an absent one. The drive text tells more: the
    // mount point when present, "?" for a disk that is not mounted, "-" for a computer that cannot
    // be reached.
    EXPECT_EQ(colour(idAbba1), QColor(232, 255, 232));
    EXPECT_EQ(driveText(idAbba1), QStringLiteral("/media/usb"));
    EXPECT_EQ(colour(idAcdc), QColor(255, 215, 215));
    EXPECT_EQ(driveText(idAcdc), QStringLiteral("?"));
    // A network row whose computer is not reachable.
    EXPECT_EQ(colour(idNet), QColor(255, 215, 215));
    EXPECT_EQ(driveText(idNet), QStringLiteral("-"));

    // The medium of AC/DC arrives, the USB stick goes, the server answers and its share is mounted.
    media.setVolumes({{QStringLiteral("BBBB0002"), {}, QStringLiteral("/media/disk")},
                      {QStringLiteral("//SERVER"), QStringLiteral("//SERVER/share"), QStringLiteral("/mnt/share")}});
    // The computer is named in lower case here while the row and the volume say "//SERVER"; the
    // row has to turn green all the same.
    media.addComputer(QStringLiteral("//server"));
    int changed = 0;
    QObject::connect(m, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    // The model is not told by the media state itself in this test; this call makes it announce
    // the change, so that views repaint their lines.
    list->colourAllRows();
    EXPECT_GT(changed, 0);
    EXPECT_EQ(colour(idAcdc), QColor(232, 255, 232));
    EXPECT_EQ(driveText(idAcdc), QStringLiteral("/media/disk"));
    EXPECT_EQ(colour(idAbba1), QColor(255, 215, 215));
    EXPECT_EQ(driveText(idAbba1), QStringLiteral("?"));
    EXPECT_EQ(colour(idNet), QColor(232, 255, 232));
    // For a share, the mount point takes the place of the share's prefix: "//SERVER/share/n.mp3"
    // becomes "/mnt/share/n.mp3". For a disk, the mount point is put before the stored path, as in
    // "/media/disk" and "/m/acdc.mp3".
    EXPECT_EQ(list->itemFullPath(m->index(rowOf(idNet), 0)), QStringLiteral("/mnt/share/n.mp3"));
    EXPECT_EQ(list->itemFullPath(m->index(rowOf(idAcdc), 0)), QStringLiteral("/media/disk/m/acdc.mp3"));
    // An absent medium gives an empty path and not the bare stored one.
    EXPECT_EQ(list->itemFullPath(m->index(rowOf(idAbba1), 0)), QString());
}

TEST_F(BrowseTest, SortingTogglesAndDatesSortAsDates)
{
    // Gives abba2 the oldest date and abba1 the next; the other four files share the newest one.
    // As those four tie, only the two known files are checked, at rows 0 and 1 ascending and at
    // rows 5 and 4 descending.
    archive.exec(QStringLiteral("update maindata set dFileDate = case id when %1 then '2021-02-01' when %2 then "
                                "'2020-12-31' else '2022-01-15' end")
                     .arg(idAbba1)
                     .arg(idAbba2));
    auto w = open(3);
    ResultList *list = w->resultList();
    ResultListModel *m = list->model();
    const int fileDate = sectionOfKind(m->columns(), KindFileDate);
    // The first toggle on a column sorts ascending and the next one turns it round.
    list->sortByColumn(fileDate, ColumnSort::Toggle);
    EXPECT_EQ(m->rowId(m->index(0, 0)), idAbba2);
    EXPECT_EQ(m->rowId(m->index(1, 0)), idAbba1);
    list->sortByColumn(fileDate, ColumnSort::Toggle);
    EXPECT_EQ(m->rowId(m->index(5, 0)), idAbba2);
    EXPECT_EQ(m->rowId(m->index(4, 0)), idAbba1);

    const int title = sectionOfKind(m->columns(), KindTitle);
    list->sortByColumn(title, ColumnSort::Ascending);
    QStringList titles;
    for (int r = 0; r < m->rowCount(); ++r)
        titles.append(m->cellText(m->index(r, 0), title));
    EXPECT_EQ(titles, QStringList({"Alpha", "Dancing Queen", "Remote song", "Thunderstruck", "Waterloo", "Zeta"}));
}

TEST_F(BrowseTest, SelectionSurvivesASort)
{
    auto w = open(3);
    ResultList *list = w->resultList();
    ResultListModel *m = list->model();
    int row = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->rowId(m->index(r, 0)) == idAcdc)
            row = r;
    // The selection is made by row but has to follow the file. By artist AC/DC stands in row 4,
    // after the two empty artists and the two Abbas; by title "Thunderstruck" comes to row 3.
    list->view()->selectionModel()->select(m->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->sortByColumn(sectionOfKind(m->columns(), KindTitle), ColumnSort::Toggle);
    // Comparing ids and not row numbers shows that the file is still selected, and that nothing
    // else joined it.
    EXPECT_EQ(list->collectSelectedIds(), QList<qint32>({idAcdc}));
}

TEST_F(BrowseTest, FindLooksOnlyInVisibleColumns)
{
    auto w = open(3);
    ResultList *list = w->resultList();
    list->findNextInList(); // before any find: nothing happens
    EXPECT_FALSE(list->view()->selectionModel()->hasSelection());
    // The genre is shown: found. Hidden: not found.
    EXPECT_TRUE(list->findText(QStringLiteral("rock")));
    const int genre = sectionOfKind(list->model()->columns(), KindGenre);
    // No artist, title, album or path in the archive contains "jazz", so once the genre is hidden
    // there is nothing left to match.
    list->setColumnVisible(genre, false);
    EXPECT_FALSE(list->findText(QStringLiteral("jazz")));
    EXPECT_TRUE(list->findText(QStringLiteral("ABBA")));
    // A find leaves its match selected, so the found file is read back from the selection;
    // value(0) gives 0 instead of failing when nothing is selected.
    const qint32 first = list->collectSelectedIds().value(0);
    list->findNextInList();
    const qint32 second = list->collectSelectedIds().value(0);
    EXPECT_NE(first, second);
    // Case is ignored, so both spellings match, and the second find moves on from the first match.
    // Which of them comes first is left open.
    EXPECT_EQ(QSet<qint32>({first, second}), QSet<qint32>({idAbba1, idAbba2}));
}

// Neither node is ever loaded here, so the files they stand for cannot come from child rows in the
// model.
TEST_F(BrowseTest, SelectedGroupNodeStandsForAllItsFiles)
{
    auto w = open(0);
    ResultList *list = w->resultList();
    ResultListModel *m = list->model();
    const QModelIndex abba = nodeNamed(m, QStringLiteral("Abba"));
    const QModelIndex acdc = nodeNamed(m, QStringLiteral("Ac/Dc"));
    auto *sel = list->view()->selectionModel();
    // Select without Clear adds to the selection, so both nodes end up selected.
    sel->select(abba, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(acdc, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Files come node by node, each node in its own title order: "Dancing Queen" before
    // "Waterloo", then the one file of AC/DC.
    EXPECT_EQ(list->collectSelectedIds(), QList<qint32>({idAbba2, idAbba1, idAcdc}));
    // AC/DC's medium is absent: kept as its bare path only when asked.
    EXPECT_EQ(list->collectSelectedPaths(DragPaths::KeepUnresolved),
              QStringList({"/media/usb/m/abba2.mp3", "/media/usb/m/abba1.mp3", "/m/acdc.mp3"}));
    EXPECT_EQ(list->collectSelectedPaths(DragPaths::ResolvableOnly),
              QStringList({"/media/usb/m/abba2.mp3", "/media/usb/m/abba1.mp3"}));
}

TEST_F(BrowseTest, ColumnChooserShowsAndStoresColumns)
{
    auto w = open(3);
    ResultList *list = w->resultList();
    const int year = sectionOfKind(list->model()->columns(), KindYear);
    const int fileDate = sectionOfKind(list->model()->columns(), KindFileDate);
    int boxes = 0;
    // showColumnChooser() runs a modal dialog and does not return until it closes. The timer is
    // set beforehand and fires inside the dialog's own event loop, where it can operate the boxes.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<VisibleFieldsDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set visible fields"));
        boxes = int(dialog->columnBoxes().size());
        for (QCheckBox *box : dialog->columnBoxes()) {
            if (box->text() == QStringLiteral("Year") || box->text() == QStringLiteral("File date"))
                box->setChecked(!box->isChecked());
        }
        // Has to be checked before the dialog is accepted, as this box makes the choice go to the
        // settings and not just to this list.
        dialog->useAsDefaultBox()->setChecked(true);
        // findChild() without a name returns the first push button it meets, so this relies on the
        // accepting button being that one.
        dialog->findChild<QPushButton *>()->click();
    });
    // Read after the timer was set but before its code can run, so this is still the state from
    // before the dialog.
    const bool yearBefore = list->isColumnVisible(year);
    list->showColumnChooser();
    EXPECT_EQ(boxes, 22);
    EXPECT_EQ(list->isColumnVisible(year), !yearBefore);
    EXPECT_FALSE(list->isColumnVisible(fileDate));
    // The key holds 1 for a shown and 0 for a hidden column, so the stored value is the opposite
    // of the state before.
    EXPECT_EQ(settings.readRegInt(QStringLiteral("FIELD_YEAR")), yearBefore ? 0 : 1);
    // File date has no key: a new list shows it again.
    auto again = std::make_unique<BrowseWindow>(context);
    EXPECT_TRUE(again->resultList()->isColumnVisible(fileDate));
    EXPECT_EQ(again->resultList()->isColumnVisible(year), !yearBefore);
}

TEST_F(BrowseTest, ViewColumnsMenuTogglesForThisListOnly)
{
    auto w = open(3);
    ResultList *list = w->resultList();
    QMenu menu;
    list->buildViewColumnsMenu(&menu);
    const QList<QAction *> actions = menu.actions();
    // Two entries stand before the 22 columns, so the action of column n is at n + 2, and
    // actions[2] belongs to section 0, the artist.
    ASSERT_EQ(actions.size(), 2 + 22);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&Set..."));
    QAction *artist = actions[2];
    EXPECT_EQ(artist->text(), QStringLiteral("&Artist"));
    EXPECT_TRUE(artist->isChecked());
    artist->trigger();
    EXPECT_FALSE(list->isColumnVisible(0));
    // -1 is what reading gives for a key that was never written. The menu changes the list alone,
    // unlike the column chooser with its default box checked.
    EXPECT_EQ(settings.readRegInt(QStringLiteral("FIELD_ARTIST")), -1);
}

TEST_F(BrowseTest, TechnicalPanelFollowsTheItemAndTheToggle)
{
    // The columns hold raw codes that the panel has to translate: layer 1 shows as "Layer III",
    // emphasis 1 as "50/15 ms", and version 1 has no name and shows as "?". The length of 2.5
    // shows as 2 whole seconds.
    archive.exec(QStringLiteral("update maindata set dMPEGEmphasis = 1, dMPEGVersion = 1, dMPEGLayer = 1,"
                                " dLength = 2.5 where id = %1")
                     .arg(idAbba1));
    auto w = open(0);
    ResultList *list = w->resultList();
    ResultListModel *m = list->model();
    const QModelIndex abba = nodeNamed(m, QStringLiteral("Abba"));
    list->view()->setCurrentIndex(abba);
    EXPECT_EQ(list->techPanel()->visibleFormat(), 0); // a group node hides the panel
    m->loadChildren(abba);
    // Children are ordered by title, which puts "Waterloo" in row 1 after "Dancing Queen".
    list->view()->setCurrentIndex(m->index(1, 0, abba)); // Waterloo
    EXPECT_EQ(list->techPanel()->visibleFormat(), 2);
    EXPECT_EQ(list->techPanel()->valueOf(QStringLiteral("Emphasis")), QStringLiteral("50/15 ms"));
    EXPECT_EQ(list->techPanel()->valueOf(QStringLiteral("MPEG type")), QStringLiteral("MPEG ? Layer III"));
    EXPECT_EQ(list->techPanel()->valueOf(QStringLiteral("Length")), QStringLiteral("2 seconds"));
    list->techPanelAction()->trigger(); // raised: hidden, and remembered for new windows
    EXPECT_EQ(list->techPanel()->visibleFormat(), 0);
    EXPECT_EQ(settings.readRegInt(QStringLiteral("HIDE_TECHPANEL")), 1);
    // Built from the same context and so from the same settings, this window has to start with the
    // toggle off.
    auto second = std::make_unique<BrowseWindow>(context);
    EXPECT_FALSE(second->resultList()->techPanelAction()->isChecked());
}

TEST_F(BrowseTest, DroppedFilesAreAddedUnlessTheyComeFromTheSameList)
{
    QStringList added;
    // The run's end comes at once (a real run's comes when its task has finished).
    context.addFiles = [&](QObject *, const QStringList &paths, AddFinished done) -> BackgroundTask * {
        // The callback runs before this function returns, and the result is null as there is no
        // task to follow. The window therefore has to cope with an end that arrives while its own
        // call is still under way.
        added += paths;
        AddOutcome outcome;
        outcome.messages = {QStringLiteral("Invalid file extension \"/tmp/x.txt\"")};
        done(outcome);
        return nullptr;
    };
    auto w = open(0);
    w->show();
    ResultList *list = w->resultList();
    // Sends the enter and the drop event straight to the viewport, so no real drag is needed. The
    // events keep only a pointer to the mime data, which therefore has to live until both have
    // been handled.
    auto drop = [&] {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))});
        QWidget *target = list->view()->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // Plays a drag that started in this very list; the drop that follows must add nothing.
    ResultList::setActiveDragSource(list);
    drop();
    EXPECT_TRUE(added.isEmpty());
    // The drag source is shared by all lists, so it is cleared both to let the next drop through
    // and to leave nothing behind for later tests.
    ResultList::setActiveDragSource(nullptr);
    drop();
    EXPECT_EQ(added, QStringList({"/tmp/x.txt"}));
    // The message of the outcome handed to the callback has to end up in the window's panel.
    EXPECT_TRUE(w->messagesPanel()->text().contains(QStringLiteral("Invalid file extension")));
}

TEST_F(BrowseTest, ContextMenuOffersOnlyWhatWorks)
{
    auto w = open(3);
    // The caller owns the menu and deletes it at the end. Nothing has been selected in the list,
    // so entries that act on files have nothing to work on.
    QMenu *menu = w->resultList()->buildContextMenu();
    QStringList enabled;
    // Separators are actions too and may count as enabled, so they are left out. The texts are
    // compared with their mnemonic and key hint included.
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->isEnabled())
            enabled.append(a->text());
    EXPECT_TRUE(enabled.contains(QStringLiteral("&View columns")));
    EXPECT_FALSE(enabled.contains(QStringLiteral("&Delete (Del)")));
    EXPECT_FALSE(enabled.contains(QStringLiteral("&Tag properties... (F11)")));
    delete menu;
}

TEST_F(BrowseTest, FlatListSortsByArtistThroughTheArchiveWithoutTakingNewRows)
{
    auto w = open(3);
    ResultList *list = w->resultList();
    ResultListModel *m = list->model();
    auto artists = [&] {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out.append(m->cellText(m->index(r, 0), 0));
        return out;
    };
    // Ordered without regard to case: null and empty artists first.
    EXPECT_EQ(artists().mid(2), QStringList({"ABBA", "Abba", "AC/DC", "Net"}));
    // Added after the window has read its list. "Zappa" would come first in descending order, so a
    // sort that took in new rows would show at once.
    TestRow late;
    late.artist = QStringLiteral("Zappa");
    late.path = QStringLiteral("/m/zappa.mp3");
    late.diskId = QStringLiteral("AAAA0001");
    archive.add(late);
    const int artist = sectionOfKind(m->columns(), KindArtist);
    list->sortByColumn(artist, ColumnSort::Toggle); // ascending
    list->sortByColumn(artist, ColumnSort::Toggle); // descending
    const QStringList descending = artists();
    // Still the six files from before; the seventh is in the archive but not in this list.
    EXPECT_EQ(descending.size(), 6);
    EXPECT_EQ(descending.first(), QStringLiteral("Net"));
    // With case folded, AC/DC stays clear of the Abbas. A case-sensitive order would place it
    // between "ABBA" and "Abba", as a capital C sorts before a small b.
    EXPECT_EQ(descending[1], QStringLiteral("AC/DC"));
    // The two spellings are equal once case is ignored, so either may come first.
    EXPECT_EQ(QSet<QString>(descending.begin() + 2, descending.begin() + 4), QSet<QString>({"ABBA", "Abba"}));
    // Joining the last two artists gives an empty string only if both are empty, so files without
    // an artist go to the end when descending.
    EXPECT_TRUE(descending.mid(4).join(QString()).isEmpty());
}

TEST_F(BrowseTest, ExploreNeedsAFileWhoseMediumIsPresent)
{
    auto w = open(0);
    ResultList *list = w->resultList();
    ResultListModel *m = list->model();
    const QModelIndex acdc = nodeNamed(m, QStringLiteral("Ac/Dc"));
    list->view()->setCurrentIndex(acdc);
    // No answerer is set up at this point, so a group node has to be turned down without a message
    // box, which would hold up the test.
    EXPECT_FALSE(list->exploreFocused()); // a group node
    m->loadChildren(acdc);
    list->view()->setCurrentIndex(m->index(0, 0, acdc));
    {
        // Its medium is not mounted: the shared check names the medium to insert.
        kolvane::test::ModalAnswerer answerer({{QStringLiteral("OK"), {}}});
        EXPECT_FALSE(list->exploreFocused());
        // Must stop the test on a mismatch, as the checks below read the first text. Only the
        // start and end of the message are compared, which leaves the name of the medium open.
        ASSERT_EQ(answerer.texts.size(), 1);
        EXPECT_TRUE(answerer.texts.at(0).startsWith(QStringLiteral("Insert volume ")));
        EXPECT_TRUE(answerer.texts.at(0).endsWith(QStringLiteral(" to use this file")));
    }
    QMenu *menu = list->buildContextMenu();
    for (QAction *a : menu->actions()) {
        // The text includes the tab and the key hint after it, so both have to match for the entry
        // to be found. The current item is a file here, so it is the absent medium that keeps the
        // entry disabled.
        if (a->text() == QStringLiteral("Explore\tCtrl+E")) {
            EXPECT_FALSE(a->isEnabled());
        }
    }
    delete menu;
}
