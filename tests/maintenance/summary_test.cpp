// The summary's tree of media and its figures, on a small archive of known rows.
#include "archive/archiverow.h"
#include "archive/archiveschema.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "maintenance/archivesummary.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

struct Archive {
    QTemporaryDir dir;
    Connection db;
    int next = 0;

    Archive()
    {
        db.open(dir.filePath(QStringLiteral("kolvane.db")), Connection::OpenMode::ReadWriteCreate);
        archiveschema::createSchema(db);
    }

    void add(int driveType, const QString &diskId, const QString &label, int kb, double seconds, int bitrate,
             int frequency)
    {
        ArchiveRow r;
        r.path = QStringLiteral("/music/%1.mp3").arg(++next);
        r.diskId = diskId;
        r.driveLabel = label;
        r.driveTypeNo = driveType;
        r.fileSize = kb;
        r.length = seconds;
        r.mpegBitRate = bitrate;
        r.mpegFrequency = frequency;
        r.format = 2;
        appendRow(db, r);
    }
};

QStringList texts(const QList<SummaryNode> &nodes)
{
    QStringList out;
    for (const SummaryNode &n : nodes)
        out << n.text;
    return out;
}

} // namespace

TEST(SummaryTest, TreeListsEachMediumUnderItsDriveType)
{
    Archive a;
    a.add(3, QStringLiteral("AAAA0001"), QStringLiteral("System"), 1, 1, 128, 44100);
    a.add(3, QStringLiteral("AAAA0001"), QStringLiteral("System"), 1, 1, 128, 44100);
    a.add(2, QStringLiteral("BBBB0002"), QStringLiteral("Zulu stick"), 1, 1, 128, 44100);
    a.add(5, QStringLiteral("CCCC0003"), QString(), 1, 1, 128, 44100); // a CD without a label
    a.add(2, QStringLiteral("DDDD0004"), QStringLiteral("Alpha"), 1, 1, 128, 44100);
    a.add(2, QStringLiteral("DDDD0004"), QStringLiteral("Alpha renamed"), 1, 1, 128, 44100);
    a.add(4, QStringLiteral("//nas"), QStringLiteral("music"), 1, 1, 128, 44100);
    a.add(4, QStringLiteral("NOTACOMPUTER"), QStringLiteral("odd"), 1, 1, 128, 44100);

    const QList<SummaryNode> tree = summaryTree(a.db);
    EXPECT_EQ(texts(tree), (QStringList{QStringLiteral("Total"), QStringLiteral("Fixed drives"),
                                        QStringLiteral("Removable media"), QStringLiteral("Computers")}));
    EXPECT_TRUE(tree.at(0).children.isEmpty());
    EXPECT_EQ(texts(tree.at(1).children), QStringList{QStringLiteral("System (AAAA0001)")});
    // Ordered by label; an empty label shows as " (serial)"; one serial with two labels, two nodes.
    EXPECT_EQ(texts(tree.at(2).children),
              (QStringList{QStringLiteral(" (CCCC0003)"), QStringLiteral("Alpha (DDDD0004)"),
                           QStringLiteral("Alpha renamed (DDDD0004)"), QStringLiteral("Zulu stick (BBBB0002)")}));
    EXPECT_EQ(texts(tree.at(3).children), QStringList{QStringLiteral("nas")});
    EXPECT_EQ(tree.at(3).children.at(0).diskId, QStringLiteral("//nas"));

    EXPECT_EQ(summaryFigures(a.db, tree.at(0)).files, 8);
    EXPECT_EQ(summaryFigures(a.db, tree.at(0)).media, 6);
    EXPECT_EQ(summaryFigures(a.db, tree.at(2)).files, 4); // CD-ROMs count as removable
    EXPECT_EQ(summaryFigures(a.db, tree.at(2)).media, 3);
    EXPECT_EQ(summaryFigures(a.db, tree.at(3)).files, 1);
    EXPECT_EQ(summaryFigures(a.db, tree.at(2).children.at(1)).files, 2); // the serial, whatever the label
}

TEST(SummaryTest, FiguresAndTheirTexts)
{
    Archive a;
    // 2 fixed files: 3000 + 4999 KB, 1800 + 1980 s, bit rates 128 and 193, 44100 and 48000 Hz.
    a.add(3, QStringLiteral("AAAA0001"), QStringLiteral("System"), 3000, 1800, 128, 44100);
    a.add(3, QStringLiteral("AAAA0001"), QStringLiteral("System"), 4999, 1980, 193, 48000);
    a.add(2, QStringLiteral("BBBB0002"), QStringLiteral("Stick"), 10, 5, 64, 22050);

    const QList<SummaryNode> tree = summaryTree(a.db);
    const SummaryFigures fixed = summaryFigures(a.db, tree.at(1));
    EXPECT_EQ(fixed.files, 2);
    EXPECT_EQ(fixed.sizeKb, 7999);
    EXPECT_DOUBLE_EQ(fixed.lengthSeconds, 3780);
    EXPECT_EQ(fixed.media, 1);
    EXPECT_EQ(fixed.averageSizeKb, 4000); // 3999.5 to the nearest whole number
    EXPECT_EQ(fixed.averageLength, 1890);
    EXPECT_EQ(fixed.averageBitrate, 161); // 160.5
    EXPECT_EQ(fixed.averageFrequency, 46050);
    const QString hours = QLocale::system().toString(1.05, 'f', 1); // 3780 s
    EXPECT_EQ(summaryTexts(fixed),
              (QStringList{QStringLiteral("2"), QStringLiteral("7 MB"), hours + QStringLiteral(" hours"),
                           QStringLiteral("1"), QStringLiteral("4000 KB"), QStringLiteral("1890 seconds"),
                           QStringLiteral("161"), QStringLiteral("46050 Hertz")}));
    EXPECT_EQ(summaryFigures(a.db, tree.at(0)).files, 3);
    EXPECT_EQ(summaryFigures(a.db, tree.at(3)).files, 0);
}

TEST(SummaryTest, AnEmptyArchiveShowsZeroEverywhere)
{
    Archive a;
    const QList<SummaryNode> tree = summaryTree(a.db);
    ASSERT_EQ(tree.size(), 4);
    for (const SummaryNode &n : tree)
        EXPECT_TRUE(n.children.isEmpty());
    const QString zero = QLocale::system().toString(0.0, 'f', 1);
    EXPECT_EQ(summaryTexts(summaryFigures(a.db, tree.at(0))),
              (QStringList{QStringLiteral("0"), QStringLiteral("0 MB"), zero + QStringLiteral(" hours"),
                           QStringLiteral("0"), QStringLiteral("0 KB"), QStringLiteral("0 seconds"),
                           QStringLiteral("0"), QStringLiteral("0 Hertz")}));
}
