// Pieces of the result lists: technical panel texts, media state, reading a column of many rows,
// and the widths the columns start with and keep.
#include "iconthemefixture.h"
#include "lists/mediastate.h"
#include "lists/resultlist.h"
#include "lists/rowsource.h"
#include "lists/techpanel.h"
#include "settings/settingsstore.h"
#include "testarchive.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMap>
#include <QStyleOptionHeader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace kolvane;
using namespace kolvane::gui;

namespace {
QString valueOf(const ListRow &r, const QString &caption)
{
    for (const auto &[c, v] : techPanelValues(r))
        if (c == caption)
            return v;
    return QStringLiteral("<none>");
}
} // namespace

TEST(TechPanel, ValuesByFormat)
{
    ListRow mp3;
    mp3.format = 2;
    mp3.formatVersion = 3;
    mp3.formatDetail = 1;
    mp3.mpegFrequency = 44100;
    mp3.channelMode = 1;
    mp3.formatFlags = 7;
    mp3.mpegOriginal = true;
    mp3.length = 3.5;
    EXPECT_EQ(valueOf(mp3, QStringLiteral("MPEG type")), QStringLiteral("MPEG 1 Layer III"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Sample rate")), QStringLiteral("44100 Hz"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Channel mode")), QStringLiteral("Joint Stereo"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Emphasis")), QString()); // no name: empty
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Original")), QStringLiteral("Yes"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("CRC")), QStringLiteral("No"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Length")), QStringLiteral("4 seconds"));

    ListRow wav;
    wav.format = 5;
    wav.formatVersion = 1;
    wav.formatDetail = 4;
    wav.mpegFrames = 176400;
    wav.channelMode = 2;
    EXPECT_EQ(valueOf(wav, QStringLiteral("Format")), QStringLiteral("Windows PCM"));
    EXPECT_EQ(valueOf(wav, QStringLiteral("Block align")), QStringLiteral("4 bytes"));
    EXPECT_EQ(valueOf(wav, QStringLiteral("Bytes per second")), QStringLiteral("176400"));
    EXPECT_EQ(valueOf(wav, QStringLiteral("Channel mode")), QStringLiteral("Stereo"));

    ListRow ape;
    ape.format = 13;
    ape.formatVersion = 3990;
    ape.formatFlags = 4; // peak level present, 16 bits
    ape.formatDetail = 16384;
    EXPECT_EQ(valueOf(ape, QStringLiteral("Version")), QStringLiteral("3.99"));
    EXPECT_EQ(valueOf(ape, QStringLiteral("Peak level")), QStringLiteral("50.00% - 16384"));
    ape.formatFlags = 0;
    EXPECT_EQ(valueOf(ape, QStringLiteral("Peak level")), QStringLiteral("00.00% - 16384"));

    ListRow other;
    other.format = 7;
    EXPECT_TRUE(techPanelValues(other).isEmpty());
}

TEST(MediaState, ComputersAndPaths)
{
    MediaState m;
    m.setReachableComputers({QStringLiteral("Server"), QStringLiteral("//SERVER")});
    EXPECT_EQ(m.reachableComputers().size(), 1);
    EXPECT_EQ(m.findComputer(QStringLiteral("//server")), 0);
    EXPECT_EQ(MediaState::computerOfPath(QStringLiteral("//SERVER/share/a.mp3")), QStringLiteral("SERVER"));
    m.setVolumes({{QStringLiteral("//SERVER"), QStringLiteral("//SERVER/share"), QStringLiteral("/mnt/s")},
                  {QStringLiteral("ABCD1234"), {}, QStringLiteral("/")}});
    EXPECT_EQ(m.fullPath(QStringLiteral("/Music/a.mp3"), QStringLiteral("ABCD1234")), QStringLiteral("/Music/a.mp3"));
    EXPECT_EQ(m.fullPath(QStringLiteral("//SERVER/share/d/a.mp3"), QStringLiteral("//SERVER")),
              QStringLiteral("/mnt/s/d/a.mp3"));
    // Another share of the same server is not mounted.
    EXPECT_EQ(m.fullPath(QStringLiteral("//SERVER/shareX/a.mp3"), QStringLiteral("//SERVER")), QString());
    EXPECT_FALSE(m.isAvailable(QStringLiteral("//SERVER/shareX/a.mp3"), QStringLiteral("//SERVER")));
    EXPECT_TRUE(m.isAvailable(QStringLiteral("//SERVER/share/a.mp3"), QStringLiteral("//SERVER")));
}

// The column of many rows is read in one pass over their id range, of few or far-apart rows 50
// ids at a time; both give each listed row once with its own value, and leave out ids without a row.
TEST(ArchiveRowSource, ColumnOfIdsGivesExactlyTheListedRows)
{
    TestArchive archive;
    archive.exec(QStringLiteral("begin"));
    for (int i = 0; i < 2400; ++i) {
        TestRow r;
        r.artist = QStringLiteral("A");
        r.title = QStringLiteral("T%1").arg(i + 1);
        r.path = QStringLiteral("/m/%1.mp3").arg(i + 1);
        archive.add(r);
    }
    archive.exec(QStringLiteral("commit"));
    archive.exec(QStringLiteral("delete from maindata where id = 300"));
    ArchiveRowSource rows(archive.connection());
    QList<qint32> dense; // every other row of the middle, read by their range
    for (qint32 id = 200; id <= 2200; id += 2)
        dense << id;
    QList<qint32> farApart = dense; // the same rows and one far beyond the table: read in batches
    farApart << 5000000;
    for (const QList<qint32> &ids : {dense, farApart}) {
        const IdValues v = rows.columnOfIds(ids, QStringLiteral("dTitle"));
        QMap<qint32, QString> got;
        for (qsizetype i = 0; i < v.ids.size(); ++i) {
            EXPECT_FALSE(got.contains(v.ids[i])) << v.ids[i];
            got.insert(v.ids[i], v.values[i].toString());
        }
        EXPECT_EQ(got.size(), dense.size() - 1); // id 300 is gone
        for (qint32 id : dense) {
            if (id != 300)
                EXPECT_EQ(got.value(id), QStringLiteral("T%1").arg(id)) << id;
        }
    }
}

namespace {

// A result list over one row with wide dates and a settings file of its own.
struct ListOverOneRow {
    ListOverOneRow()
    {
        TestRow r;
        r.artist = QStringLiteral("Artist");
        r.title = QStringLiteral("Title");
        r.path = QStringLiteral("/music/a.mp3");
        r.diskId = QStringLiteral("ABCD1234");
        const int id = archive.add(r);
        archive.exec(QStringLiteral("update maindata set dDateAdded = '2027-09-28 10:00:00', "
                                    "dFileDate = '2027-12-28 10:00:00', dFileSize = 123456 where id = %1")
                         .arg(id));
        context.settings = &store;
        context.rows = &rows;
        context.media = &media;
    }
    std::unique_ptr<ResultList> list(int topLevel = TopFlat)
    {
        auto l = std::make_unique<ResultList>(context);
        l->buildColumns(topLevel, PositionColumn::With);
        l->fillList({QStringLiteral("select id from maindata order by id")});
        l->resize(1000, 400);
        l->show();
        return l;
    }
    QTemporaryDir dir;
    SettingsStore store{dir.path() + QStringLiteral("/Kolvane.conf")};
    TestArchive archive;
    ArchiveRowSource rows{archive.connection()};
    MediaState media;
    ViewContext context;
};

// Room a header section needs for its caption with the sort arrow, as the header measures it.
int captionRoom(const QHeaderView *header, const QString &caption)
{
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.text = caption;
    opt.sortIndicator = QStyleOptionHeader::SortDown;
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header).width();
}

} // namespace

// Every column starts wide enough for its caption (also once a sort shows its arrow) and for its
// cells: the dates, sizes and rates of the row show whole.
TEST(ResultListColumns, StartWideEnoughForTheirCaptionAndCells)
{
    ListOverOneRow f;
    auto list = f.list();
    ResultListModel *model = list->model();
    QHeaderView *header = list->view()->header();
    const QFontMetrics cells = list->view()->fontMetrics();
    const int cellMargins = 2 * (list->view()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    for (int c = 0; c < model->columns().size(); ++c) {
        list->setColumnVisible(c, true);
        const QString caption = model->columns()[c].caption;
        EXPECT_GE(header->sectionSize(c), captionRoom(header, caption)) << caption.toStdString();
        const QString text = model->cellText(model->index(0, 0), c);
        EXPECT_GE(header->sectionSize(c), cells.horizontalAdvance(text) + cellMargins)
            << caption.toStdString() << ": " << text.toStdString();
    }
}

// Each row shows where its file is: the kind of its drive, from the desktop's icon theme, or the
// built-in picture without one.
TEST(ResultListIcons, TheKindOfDriveFromTheDesktopsTheme)
{
    const struct {
        int driveType;
        const char *themeName;
    } cases[] = {{2, "drive-removable-media"}, {3, "drive-harddisk"}, {4, "network-server"}, {5, "drive-optical"}};
    QStringList names;
    for (const auto &c : cases)
        names << QLatin1String(c.themeName);
    for (const bool themed : {false, true}) {
        SCOPED_TRACE(themed ? "with a theme" : "without a theme");
        ListOverOneRow f;
        std::optional<kolvane::test::IconThemeFixture> theme;
        if (themed)
            theme.emplace(f.dir, names);
        for (const auto &c : cases) {
            f.archive.exec(QStringLiteral("update maindata set dDriveType = %1").arg(c.driveType));
            auto list = f.list();
            const QIcon icon = list->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
            EXPECT_FALSE(icon.isNull()) << c.driveType;
            if (themed)
                EXPECT_EQ(icon.name(), QLatin1String(c.themeName)) << c.driveType;
        }
    }
}

// A width the user gives a column holds for that column in every list made later and when a list
// builds its columns again; a column the user did not touch starts as before.
TEST(ResultListColumns, TheUsersWidthsAreKept)
{
    ListOverOneRow f;
    int yearWidth = 0;
    {
        auto first = f.list();
        const QList<ListColumn> &columns = first->model()->columns();
        QHeaderView *header = first->view()->header();
        yearWidth = header->sectionSize(sectionOfKind(columns, KindYear));
        header->resizeSection(sectionOfKind(columns, KindArtist), 333); // as a drag of the divider does
        header->resizeSection(sectionOfKind(columns, KindDateAdded), 151);
        first->buildColumns(TopFlat, PositionColumn::With);
        EXPECT_EQ(header->sectionSize(sectionOfKind(columns, KindArtist)), 333);
        EXPECT_EQ(header->sectionSize(sectionOfKind(columns, KindDateAdded)), 151);
    }
    for (int topLevel : {int(TopFlat), int(TopAlbum)}) {
        auto later = f.list(topLevel);
        const QList<ListColumn> &columns = later->model()->columns();
        QHeaderView *header = later->view()->header();
        EXPECT_EQ(header->sectionSize(sectionOfKind(columns, KindArtist)), 333);
        EXPECT_EQ(header->sectionSize(sectionOfKind(columns, KindDateAdded)), 151);
        EXPECT_EQ(header->sectionSize(sectionOfKind(columns, KindYear)), yearWidth);
    }
}
