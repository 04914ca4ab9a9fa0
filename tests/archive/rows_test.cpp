/*
 * Checks that archive rows are written, read back and found again without loss, and that stored
 * paths turn into real ones. The RowsTest cases work on a newly created archive: they add rows
 * through appendRow, appendRows or direct SQL, then look at them through readRowComplete, findRow
 * or a query. The FullPath test needs no archive, since it passes a hand-made list of volumes to
 * fullPath and rowFullPath.
 */
#include "archive/archiveopen.h"
#include "archive/databaseerror.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"

#include "archivetestutil.h"
#include "recordingui.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// GoogleTest builds a new fixture for each test, so ids start again at 1.
class RowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openArchive(db, {dir.filePath(QStringLiteral("kolvane.db"))}, ui);
    }
    // Declared before the connection and therefore destroyed after it, so the directory is not
    // removed while db still exists.
    QTemporaryDir dir;
    Connection db;
    RecordingUi ui;
};

TEST_F(RowsTest, AppendedRowReadsBackCompletely)
{
    ArchiveRow in = sampleRow(42);
    in.title = QStringLiteral("Ünïcode 'quoted' \"title\"");
    in.fileDate = QDateTime(); // the empty date
    const int id = appendRow(db, in);
    EXPECT_EQ(id, 1);

    Statement q(db, QStringLiteral("select * from maindata"));
    ASSERT_TRUE(q.next());
    ArchiveRow out;
    readRowComplete(out, q);
    in.id = id;
    // The tuple lets one comparison cover the listed fields. A field added to ArchiveRow goes
    // unchecked until it is listed here as well.
    const auto fields = [](const ArchiveRow &r) {
        return std::make_tuple(r.id, r.groupId, r.format, r.year, r.track, r.fileSize, r.driveTypeNo, r.formatVersion,
                               r.formatDetail, r.mpegBitRate, r.channelMode, r.mpegFrequency, r.mpegFrames,
                               r.formatFlags, r.title, r.artist, r.album, r.comment, r.genre, r.encoder, r.composer,
                               r.copyright, r.language, r.link, r.path, r.diskId, r.driveLabel, r.driveLetter,
                               r.mpegEncoder, r.mpegCrc, r.mpegCopyright, r.mpegOriginal, r.length, r.dateAdded,
                               r.fileDate);
    };
    EXPECT_TRUE(fields(in) == fields(out));
    EXPECT_TRUE(isZeroDate(out.fileDate));
    // As the rows compared equal, a single space is kept as it is and not trimmed to an empty
    // string.
    EXPECT_EQ(out.driveLetter, QStringLiteral(" "));
}

TEST_F(RowsTest, AppendedRowsGetTheirIdsInOrderAndAConflictAddsNone)
{
    // Takes id 1, so the ids of the batch cannot be mistaken for positions in the list.
    appendRow(db, sampleRow(1)); // an id below the batch's
    QList<ArchiveRow> rows;
    for (int i = 0; i < int(kAppendBatch); ++i) {
        rows.append(sampleRow(100 + i));
        // The path is replaced to keep the rows distinct, and the numbered title ties a returned
        // id to its place in the list.
        rows.last().path = QStringLiteral("/batch/%1.mp3").arg(i);
        rows.last().title = QStringLiteral("Title %1").arg(i);
    }
    // Points into rows, which must not grow or shrink from here on.
    QList<const ArchiveRow *> all;
    for (const ArchiveRow &r : rows)
        all.append(&r);
    const QList<int> ids = appendRows(db, all);
    ASSERT_EQ(ids.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Statement q(db, QStringLiteral("select dTitle from maindata where id = ?"));
        q.bind(1, ids.at(i));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.toText(0), rows.at(i).title);
    }

    // A statement whose last row is archived already adds none of its rows.
    ArchiveRow fresh = sampleRow(500);
    fresh.path = QStringLiteral("/batch/new.mp3");
    // The new row comes first and the duplicate of /batch/3.mp3 second, so the lookup below shows
    // that the row before the conflict is undone too.
    EXPECT_THROW(appendRows(db, {&fresh, &rows.at(3)}), DatabaseError);
    EXPECT_EQ(findRow(db, fresh.path, fresh.diskId), -1);
}

TEST_F(RowsTest, FlagsAreTrueOnlyForOne)
{
    // Direct SQL puts integers other than 0 and 1 into the flag columns: 2 and -1 must read as
    // false, 1 as true.
    db.exec(QStringLiteral("insert into maindata (dPath, dDriveSerialNumber, dMPEGCRC, dMPEGCopyright, dMPEGOriginal) "
                           "values ('/a', 'X', 2, -1, 1)"));
    Statement q(db, QStringLiteral("select * from maindata"));
    ASSERT_TRUE(q.next());
    ArchiveRow r;
    readRowComplete(r, q);
    EXPECT_FALSE(r.mpegCrc);
    EXPECT_FALSE(r.mpegCopyright);
    EXPECT_TRUE(r.mpegOriginal);
}

TEST_F(RowsTest, FindRowByPathAndDiskIdWithOrWithoutDriveLetter)
{
    // An empty table gives 0, not an error or -1.
    EXPECT_EQ(getMaxId(db), 0);
    const int a = appendRow(db, sampleRow(1, QStringLiteral("AAAA0001")));
    ArchiveRow quoted = sampleRow(2, QStringLiteral("AAAA0001"));
    quoted.path = QStringLiteral("/it's a ' quote%_.mp3");
    const int b = appendRow(db, quoted);
    const int c = appendRow(db, sampleRow(1, QStringLiteral("BBBB0002"))); // same path, other medium
    EXPECT_EQ(getMaxId(db), c);

    EXPECT_EQ(findRow(db, sampleRow(1).path, QStringLiteral("AAAA0001")), a);
    // A leading drive letter is ignored: E: plus the path finds the same row as the path alone.
    EXPECT_EQ(findRow(db, QStringLiteral("E:") + sampleRow(1).path, QStringLiteral("AAAA0001")), a);
    EXPECT_EQ(findRow(db, sampleRow(1).path, QStringLiteral("BBBB0002")), c);
    EXPECT_EQ(findRow(db, quoted.path, QStringLiteral("AAAA0001")), b);
    // As a LIKE pattern, the two underscores would match the stored %_ and find row b. The result
    // -1 shows that the path is compared literally.
    EXPECT_EQ(findRow(db, QStringLiteral("/it's a ' quote__.mp3"), QStringLiteral("AAAA0001")), -1);
    // The case of the disk id counts here, unlike the computer names in fullPath.
    EXPECT_EQ(findRow(db, sampleRow(1).path, QStringLiteral("aaaa0001")), -1);
    EXPECT_EQ(findRow(db, sampleRow(1).path, QStringLiteral("CCCC0003")), -1);
    // Quotes in the arguments are plain text; as part of the SQL they would turn the condition
    // into one that is true for other rows.
    EXPECT_EQ(findRow(db, QStringLiteral("' or '1'='1"), QStringLiteral("' or '1'='1")), -1);
}

TEST(FullPath, RebuildsThePathFromThePresentVolumes)
{
    // The third value is the mount point, and the second names the share for network volumes.
    // Mount points with and without a final slash are both present, and the joined path must have
    // exactly one there.
    const MountedVolumes volumes{
        {QStringLiteral("ABCD1234"), QString(), QStringLiteral("/media/usb")},
        {QStringLiteral("ABCD1234"), QString(), QStringLiteral("/media/usb2")}, // same serial: first wins
        {QStringLiteral("0000ROOT"), QString(), QStringLiteral("/")},
        {QStringLiteral("//SERVER"), QStringLiteral("//SERVER/share"), QStringLiteral("/mnt/share/")},
    };
    // For the share, //SERVER/share is cut off and /dir/a.mp3 is put behind /mnt/share. The share2
    // case shows that a name must match as a whole, since share is also the beginning of share2.
    const struct {
        const char *path, *diskId, *expected;
    } cases[] = {
        {"/Music/a.mp3", "ABCD1234", "/media/usb/Music/a.mp3"},
        {"/Music/a.mp3", "0000ROOT", "/Music/a.mp3"},
        {"/Music/a.mp3", "FFFF0000", ""}, // medium not present
        {"//SERVER/share/dir/a.mp3", "//SERVER", "/mnt/share/dir/a.mp3"},
        {"//server/share/dir/a.mp3", "//server", "/mnt/share/dir/a.mp3"}, // computer names ignore case
        {"//SERVER/share2/a.mp3", "//SERVER", ""},                        // another share, not mounted
        {"//OTHER/share/a.mp3", "//OTHER", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fullPath(QString::fromUtf8(c.path), QString::fromUtf8(c.diskId), volumes),
                  QString::fromUtf8(c.expected))
            << c.path << " " << c.diskId;

    ArchiveRow rec;
    rec.path = QStringLiteral("/x/y.ogg");
    rec.diskId = QStringLiteral("ABCD1234");
    EXPECT_EQ(rowFullPath(rec, volumes), QStringLiteral("/media/usb/x/y.ogg"));
    // With no volumes present the result is an empty string, the same answer as for an unknown
    // medium.
    EXPECT_EQ(rowFullPath(rec, {}), QString());
}

} // namespace
