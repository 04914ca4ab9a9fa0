// The summary's tree of media and its figures, on a small archive of known rows.
#include "archive/archiverow.h"
#include "archive/archiveschema.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "maintenance/archivesummary.h"

#include <QLocale>

#include <QTemporaryDir>
#include <cmath>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

// A temporary archive on disk that each test fills for itself. dir is declared before db, so db is
// destroyed first and the directory is removed only after the connection object is gone.
struct Archive {
    QTemporaryDir dir;
    Connection db;
    // Number of the last row added. It goes into the path, so no two rows of one archive share a
    // path even when their other values repeat.
    int next = 0;

    Archive()
    {
        db.open(dir.filePath(QStringLiteral("kolvane.db")), Connection::OpenMode::ReadWriteCreate);
        archiveschema::createSchema(db);
    }

    // Appends one row with the given drive and stream values. The counter is raised before it is
    // used, so the first path is /music/1.mp3.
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

// Eight rows on six media, chosen so that nodes, files and media give different counts. The drive
// type number picks the top node: 3 for fixed, 2 and 5 for removable, 4 for computers.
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
    // Drive type 4 alone does not make a computer: without the leading // this row gets no node
    // under Computers and is not counted there, yet the total includes it.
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
    // DDDD0004 has two nodes for its two labels and still counts as one medium, so four nodes make
    // three media.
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
    // 3780 / 3600 is 1.05. The expected text goes through the same QLocale call with one decimal,
    // so the test holds whatever decimal sign the system uses.
    const QString hours = QLocale::system().toString(1.05, 'f', 1); // 3780 s
    // 7999 KB / 1024 is 7.811, shown as 7.81 MiB; the average of 4000 KB is 3.906, shown as 3.91
    // MiB.
    EXPECT_EQ(summaryTexts(fixed),
              (QStringList{QStringLiteral("2"), QStringLiteral("7.81 MiB"), hours + QStringLiteral(" hours"),
                           QStringLiteral("1"), QStringLiteral("3.91 MiB"), QStringLiteral("1890 seconds"),
                           QStringLiteral("161"), QStringLiteral("46050 Hertz")}));
    EXPECT_EQ(summaryFigures(a.db, tree.at(0)).files, 3);
    EXPECT_EQ(summaryFigures(a.db, tree.at(3)).files, 0);
}

// SQL gives NULL for a sum or an average over no rows. The texts must show zeros for it, and the
// four top nodes must exist with nothing to list.
TEST(SummaryTest, AnEmptyArchiveShowsZeroEverywhere)
{
    Archive a;
    const QList<SummaryNode> tree = summaryTree(a.db);
    ASSERT_EQ(tree.size(), 4);
    for (const SummaryNode &n : tree)
        EXPECT_TRUE(n.children.isEmpty());
    const QString zero = QLocale::system().toString(0.0, 'f', 1);
    EXPECT_EQ(summaryTexts(summaryFigures(a.db, tree.at(0))),
              (QStringList{QStringLiteral("0"), QStringLiteral("0 bytes"), zero + QStringLiteral(" hours"),
                           QStringLiteral("0"), QStringLiteral("0 bytes"), QStringLiteral("0 seconds"),
                           QStringLiteral("0"), QStringLiteral("0 Hertz")}));
}

// Each node's figures against one plain statement over the node's rows that counts the distinct
// identifiers, on rows with missing values, a missing identifier and media of every kind.
TEST(SummaryTest, EveryNodeGivesThePlainAggregatesOfItsRows)
{
    Archive a;
    a.add(3, QStringLiteral("AAAA0001"), QStringLiteral("System"), 3000, 1800.25, 128, 44100);
    a.add(3, QStringLiteral("AAAA0001"), QStringLiteral("System"), 4999, 1980.5, 193, 48000);
    a.add(3, QStringLiteral("EEEE0005"), QStringLiteral("Data"), 7, 0.1, 320, 32000);
    a.add(2, QStringLiteral("BBBB0002"), QStringLiteral("Stick"), 10, 5, 64, 22050);
    a.add(5, QStringLiteral("CCCC0003"), QString(), 650000, 4000, 0, 0);
    a.add(4, QStringLiteral("//nas"), QStringLiteral("music"), 1234, 321.75, 256, 44100);
    a.add(4, QStringLiteral("//pc"), QStringLiteral("share"), 99, 12, 128, 44100);
    // Drive type 6 matches none of the conditions used below for the drive nodes, so this row
    // counts only in the total.
    a.add(6, QStringLiteral("FFFF0006"), QStringLiteral("Ram"), 5, 5, 5, 5);
    // Rows whose values are missing, one of them without an identifier.
    a.db.exec(QStringLiteral("insert into maindata (dPath, dDriveSerialNumber, dDriveType, dMPEGBitrate) "
                             "values ('/n1.mp3', 'AAAA0001', 3, 160), ('/n2.mp3', NULL, 3, NULL), "
                             "('/n3.mp3', 'BBBB0002', 2, NULL)"));

    // Runs the reference statement and returns its eight values as text. count(distinct) skips
    // NULL, so coalesce puts a blob in place of a missing identifier; a blob never equals a text,
    // so these rows count as one medium of their own. avg skips NULL too: BBBB0002 with bit rates
    // 64 and NULL averages 64, not 32.
    auto plain = [&a](const QString &where, const QString &diskId) {
        Statement q(a.db, QStringLiteral("select count(id), sum(dFileSize), sum(dLength), "
                                         "count(distinct coalesce(dDriveSerialNumber, x'00')), avg(dFileSize), "
                                         "avg(dLength), avg(dMPEGBitrate), avg(dMPEGFrequency) from maindata ")
                              + where);
        // The conditions of the top nodes have no ?1; a null identifier says that there is nothing
        // to bind.
        if (!diskId.isNull())
            q.bind(1, diskId);
        EXPECT_TRUE(q.next());
        QStringList values;
        for (int i = 0; i < 8; ++i)
            values << q.toText(i);
        return values;
    };
    // One list lets a single comparison cover all eight figures and print them together on
    // failure. QString::number writes a double with six significant digits, so tiny differences in
    // the summed length do not matter.
    auto figures = [](const SummaryFigures &f) {
        return QStringList{QString::number(f.files),          QString::number(f.sizeKb),
                           QString::number(f.lengthSeconds),  QString::number(f.media),
                           QString::number(f.averageSizeKb),  QString::number(f.averageLength),
                           QString::number(f.averageBitrate), QString::number(f.averageFrequency)};
    };
    // Rounds the plain averages to whole numbers, halves away from zero, and formats them through
    // figures() like the other side. Text that is no number converts to 0, which covers sums and
    // averages over no rows.
    auto expected = [&figures](const QStringList &p) {
        SummaryFigures f;
        f.files = p.at(0).toLongLong();
        f.sizeKb = p.at(1).toLongLong();
        f.lengthSeconds = p.at(2).toDouble();
        f.media = p.at(3).toLongLong();
        f.averageSizeKb = std::llround(p.at(4).toDouble());
        f.averageLength = std::llround(p.at(5).toDouble());
        f.averageBitrate = std::llround(p.at(6).toDouble());
        f.averageFrequency = std::llround(p.at(7).toDouble());
        return figures(f);
    };

    const QList<SummaryNode> tree = summaryTree(a.db);
    // One condition for each top node, in the order of the tree; the loop pairs them by index.
    const QString tops[] = {QString(), QStringLiteral("where dDriveType = 3"),
                            QStringLiteral("where dDriveType in (5,2)"),
                            QStringLiteral("where dDriveType = 4 and dDriveSerialNumber like '//%'")};
    int media = 0;
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(tree.at(t).text.toStdString());
        EXPECT_EQ(figures(summaryFigures(a.db, tree.at(t))), expected(plain(tops[t], QString())));
        for (const SummaryNode &child : tree.at(t).children) {
            SCOPED_TRACE(child.text.toStdString());
            // For the node of the missing identifier no row compares equal, since NULL = NULL is
            // not true in SQL, so zero files are expected there although the total counts that
            // row.
            EXPECT_EQ(figures(summaryFigures(a.db, child)),
                      expected(plain(QStringLiteral("where dDriveSerialNumber = ?1"), child.diskId)));
            ++media;
        }
    }
    // Fixed drives have 4 nodes (System, AAAA0001 without a label, Data, the missing identifier),
    // removable media 3 (Stick, BBBB0002 without a label, the CD) and computers 2.
    EXPECT_EQ(media, 9); // a label missing on some rows and the missing identifier make nodes too
    EXPECT_EQ(summaryFigures(a.db, tree.at(0)).media, 8); // the missing identifier is one medium

    // A medium gone since the tree was made: no files, no medium.
    SummaryNode gone;
    gone.kind = SummaryNode::Medium;
    gone.diskId = QStringLiteral("99999999");
    EXPECT_EQ(figures(summaryFigures(a.db, gone)),
              expected(plain(QStringLiteral("where dDriveSerialNumber = ?1"), gone.diskId)));
    EXPECT_EQ(summaryFigures(a.db, gone).media, 0);
}
