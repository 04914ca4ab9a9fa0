/*
 * Checks how a damaged archive is found and repaired at opening, and how deep the opening test
 * goes. buildDamaged fills an archive, keeps a dump of its rows, ends its connection and then
 * overwrites pages in the file itself. Two tests pass the result to openArchive and judge it by
 * the returned status and the messages RecordingUi collected: a damaged index must end with the
 * old rows intact, a damaged table with an error status. The last two give openingTestDepth plain
 * files that hold no database, varying the size and the -wal file beside them.
 */
#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
#include "archive/archiverepair.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"

#include "archivetestutil.h"
#include "recordingui.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Compared word for word with the end of the recorded error, so a change to the program's wording
// has to be made here too.
const QString kIndexErrorAdvice = QStringLiteral(
    "\n\nThe archive's index files are damaged (a crash or a full disk can do that). Kolvane will recreate the index "
    "files. Make sure no other instance of Kolvane is running.");

// Both values are read before the damage is done; rows is the dump a repaired archive has to
// match.
struct DamagedArchive {
    QStringList rows;
    int pageSize = 0;
};

// Builds an archive of `rows` rows and overwrites pages of one index with garbage: its root page
// (`which` = "root") or its first leaf page below the root ("leaf").
DamagedArchive buildDamaged(const QString &path, const QString &index, const QString &which, int rows)
{
    DamagedArchive d;
    QList<int> pages;
    {
        // The statement and the connection end with this block, so neither is alive when the file
        // is written to directly below.
        Connection c;
        RecordingUi ui;
        openArchive(c, {path}, ui);
        {
            // One transaction around the loop spares a commit for each of the thousands of rows.
            c.exec(QStringLiteral("BEGIN"));
            for (int i = 1; i <= rows; ++i)
                appendRow(c, sampleRow(i));
            c.exec(QStringLiteral("COMMIT"));
        }
        d.rows = dumpRows(c);
        d.pageSize = archivePageSize(c);
        // The leaf query takes the lowest page number, not the first leaf in key order. The name
        // may also be that of the table, whose own pages dbstat lists under it.
        Statement q(c, which == QLatin1String("root")
                           ? QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?")
                           : QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' "
                                            "ORDER BY pageno LIMIT 1"));
        q.bind(1, index);
        while (q.next())
            pages.append(q.toInt(0));
    }
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. Without a page
    // the archive would stay undamaged.
    EXPECT_FALSE(pages.isEmpty());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    for (int page : pages) {
        // SQLite numbers pages from 1, so with 4096-byte pages page 3 starts at byte 8192.
        f.seek(qint64(page - 1) * d.pageSize);
        QByteArray garbage(d.pageSize, '\0');
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 131 + page * 7) & 0xff);
        f.write(garbage);
    }
    f.close();
    return d;
}

TEST(ArchiveRepair, DamagedIndexesAreRebuiltAndTheRowsKept)
{
    const struct {
        const char *index, *which;
    } cases[] = {
        {"maindata_path_disk", "root"},
        {"maindata_path_disk", "leaf"},
        {"maindata_artist", "root"},
        {"maindata_drivetype", "leaf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.which);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kolvane.db"));
        const DamagedArchive d = buildDamaged(path, QString::fromLatin1(c.index), QString::fromLatin1(c.which), 3000);

        // Without messages: reported, not repaired.
        {
            Connection c1;
            c1.open(path);
            RecordingUi silent;
            EXPECT_FALSE(testArchive(c1, silent, TestMode::Silent));
            EXPECT_TRUE(silent.events.isEmpty());
            // The second silent test must fail as well, which shows that the first one left the
            // damage in place.
            EXPECT_FALSE(testArchive(c1, silent, TestMode::Silent));
        }

        Connection db;
        RecordingUi ui;
        const ArchiveOpenResult r = openArchive(db, {path}, ui);
        EXPECT_EQ(r.status, ArchiveOpenResult::Status::Opened);
        EXPECT_TRUE(r.indexesRepaired);
        const QStringList errors = ui.eventsStartingWith(QStringLiteral("error:"));
        ASSERT_EQ(errors.size(), 1) << ui.events.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("error:The archive's database reported: ")));
        EXPECT_TRUE(errors.first().endsWith(kIndexErrorAdvice));
        EXPECT_EQ(r.fileCount, 3000);
        EXPECT_EQ(dumpRows(db), d.rows);
        // The rows were appended in the order 1 to 3000 to an empty archive, so row 1234 has the
        // id 1234.
        EXPECT_EQ(findRow(db, sampleRow(1234).path, QStringLiteral("ABCD1234")), 1234);
        Statement check(db, QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(check.next());
        EXPECT_EQ(check.toText(0), QStringLiteral("ok"));
        Statement artist(db, QStringLiteral("select count(*) from maindata where upper(dArtist) = 'ARTIST 3'"));
        ASSERT_TRUE(artist.next());
        // 3000 is 428 * 7 + 4, so a remainder of 3 occurs once more than 428 times: 429 rows are
        // expected.
        EXPECT_EQ(artist.toInt(0), 3000 / 7 + (3000 % 7 >= 3 ? 1 : 0));
    }
}

TEST(ArchiveRepair, DamageOfTheTableItselfEndsWithTheStillDamagedMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvane.db"));
    // Indexes can be built again from the table, but a lost table page has no such source, so the
    // repair cannot succeed.
    buildDamaged(path, QStringLiteral("maindata"), QStringLiteral("leaf"), 3000);
    Connection db;
    RecordingUi ui;
    const ArchiveOpenResult r = openArchive(db, {path}, ui);
    EXPECT_EQ(r.status, ArchiveOpenResult::Status::StillDamaged);
    const QStringList errors = ui.eventsStartingWith(QStringLiteral("error:"));
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), QStringLiteral("error:") + stillDamagedText());
    // Each beginBusy needs its endBusy on the failing path too.
    EXPECT_EQ(ui.busyDepth, 0);
}

} // namespace

namespace {

TEST(ArchiveRepair, LargeArchivesAreReadWholeOnlyAfterAnUncleanEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.db"));
    writeFile(path, QByteArray(4096, 'x'));
    EXPECT_EQ(openingTestDepth(path), TestDepth::Full);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // One byte above the limit is enough to change the answer from Full to Quick.
    ASSERT_TRUE(f.resize(kFullTestMaxBytes + 1)); // sparse: no real space used
    f.close();
    EXPECT_EQ(openingTestDepth(path), TestDepth::Quick);
    writeFile(path + QStringLiteral("-wal"), QByteArray());
    EXPECT_EQ(openingTestDepth(path), TestDepth::Quick);
    // SQLite removes the -wal file when the last connection closes properly, so one with content
    // points to an unclean end. The empty one above does not count.
    writeFile(path + QStringLiteral("-wal"), QByteArray(32, '\1'));
    EXPECT_EQ(openingTestDepth(path), TestDepth::Full);
}

TEST(ArchiveRepair, ShortCommandsReadASmallArchiveWholeOnlyAfterAnUncleanEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.db"));
    writeFile(path, QByteArray(4096, 'x'));
    // The same 4096 bytes gave Full without CountOnly; here the purpose of the opening lowers the
    // depth, until the -wal file raises it again.
    EXPECT_EQ(openingTestDepth(path, OpeningTest::CountOnly), TestDepth::Quick);
    writeFile(path + QStringLiteral("-wal"), QByteArray(32, '\1'));
    EXPECT_EQ(openingTestDepth(path, OpeningTest::CountOnly), TestDepth::Full);
}

} // namespace
