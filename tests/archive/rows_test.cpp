#include "archive/archiveopen.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"

#include "archivetestutil.h"
#include "recordingui.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

class RowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openArchive(db, {dir.filePath(QStringLiteral("kolvane.db"))}, ui);
        db.setContentsChangedHandler([this] { ++staleMarks; });
    }
    QTemporaryDir dir;
    Connection db;
    RecordingUi ui;
    int staleMarks = 0;
};

TEST_F(RowsTest, AppendedRowReadsBackCompletely)
{
    TMainDataRecComplete in = sampleRow(42);
    in.Title = QStringLiteral("Ünïcode 'quoted' \"title\"");
    in.FileDate = QDateTime();   // the empty date
    const int id = AppendRow(db, in);
    EXPECT_EQ(id, 1);

    Statement q(db, QStringLiteral("select * from maindata"));
    ASSERT_TRUE(q.next());
    TMainDataRecComplete out;
    ReadRowComplete(out, q);
    in.Id = id;
    const auto fields = [](const TMainDataRecComplete &r) {
        return std::make_tuple(r.Id, r.GroupId, r.Format, r.Year, r.Track, r.FileSize, r.DriveTypeNo, r.MpegVersion,
                               r.MpegLayer, r.MpegBitRate, r.ChannelMode, r.MpegFrequency, r.MpegFrames,
                               r.MpegEmphasis, r.Title, r.Artist, r.Album, r.Comment, r.Genre, r.Encoder, r.Composer,
                               r.Copyright, r.Language, r.Link, r.Path, r.DiskId, r.DriveLabel, r.DriveLetter,
                               r.MpegEncoder, r.MpegCrc, r.MpegCopyright, r.MpegOriginal, r.Length, r.DateAdded,
                               r.FileDate);
    };
    EXPECT_TRUE(fields(in) == fields(out));
    EXPECT_TRUE(isZeroDate(out.FileDate));
    EXPECT_EQ(out.DriveLetter, QStringLiteral(" "));

    TMainDataRec shortRec;
    ReadRow(shortRec, q, -1);
    EXPECT_EQ(shortRec.Id, id);
    EXPECT_EQ(shortRec.MpegFrames, in.MpegFrames);
    EXPECT_EQ(shortRec.MpegCrc, in.MpegCrc);
    EXPECT_EQ(shortRec.CollectionId, -1);
    EXPECT_EQ(shortRec.MemberId, 0);
    EXPECT_FALSE(shortRec.Enabled);
}

TEST_F(RowsTest, FlagsAreTrueOnlyForOne)
{
    db.exec(QStringLiteral("insert into maindata (dPath, dDriveSerialNumber, dMPEGCRC, dMPEGCopyright, dMPEGOriginal) "
                           "values ('/a', 'X', 2, -1, 1)"));
    Statement q(db, QStringLiteral("select * from maindata"));
    ASSERT_TRUE(q.next());
    TMainDataRecComplete r;
    ReadRowComplete(r, q);
    EXPECT_FALSE(r.MpegCrc);
    EXPECT_FALSE(r.MpegCopyright);
    EXPECT_TRUE(r.MpegOriginal);
}

TEST_F(RowsTest, ReadRowOfACollectionJoinReadsTheMemberColumns)
{
    const int id = AppendRow(db, sampleRow(1));
    db.exec(QStringLiteral("insert into SubCollD (id, dSubCollectionId, dDataId, dPosition, dEnabled, dLogical) "
                           "values (77, 5, %1, 3.5, 1, 0)")
                .arg(id));
    Statement q(db, QStringLiteral("select * from maindata, SubCollD where SubCollD.dDataId = maindata.id "
                                   "and SubCollD.dSubCollectionId = 5"));
    ASSERT_TRUE(q.next());
    TMainDataRec r;
    ReadRow(r, q, 5);
    EXPECT_EQ(r.Id, id);
    EXPECT_EQ(r.DataId, id);
    EXPECT_EQ(r.MemberId, 77);
    EXPECT_DOUBLE_EQ(r.Position, 3.5);
    EXPECT_TRUE(r.Enabled);
    EXPECT_EQ(r.Logical, 0);
    EXPECT_EQ(r.CollectionId, 5);
}

TEST_F(RowsTest, FindRowByPathAndDiskIdWithOrWithoutDriveLetter)
{
    EXPECT_EQ(GetMaxId(db), 0);
    const int a = AppendRow(db, sampleRow(1, QStringLiteral("AAAA0001")));
    TMainDataRecComplete quoted = sampleRow(2, QStringLiteral("AAAA0001"));
    quoted.Path = QStringLiteral("/it's a ' quote%_.mp3");
    const int b = AppendRow(db, quoted);
    const int c = AppendRow(db, sampleRow(1, QStringLiteral("BBBB0002")));   // same path, other medium
    EXPECT_EQ(GetMaxId(db), c);

    EXPECT_EQ(FindRow(db, sampleRow(1).Path, QStringLiteral("AAAA0001")), a);
    EXPECT_EQ(FindRow(db, QStringLiteral("E:") + sampleRow(1).Path, QStringLiteral("AAAA0001")), a);
    EXPECT_EQ(FindRow(db, sampleRow(1).Path, QStringLiteral("BBBB0002")), c);
    EXPECT_EQ(FindRow(db, quoted.Path, QStringLiteral("AAAA0001")), b);
    EXPECT_EQ(FindRow(db, QStringLiteral("/it's a ' quote__.mp3"), QStringLiteral("AAAA0001")), -1);
    EXPECT_EQ(FindRow(db, sampleRow(1).Path, QStringLiteral("aaaa0001")), -1);
    EXPECT_EQ(FindRow(db, sampleRow(1).Path, QStringLiteral("CCCC0003")), -1);
    EXPECT_EQ(FindRow(db, QStringLiteral("' or '1'='1"), QStringLiteral("' or '1'='1")), -1);
}

TEST_F(RowsTest, DeleteRowDeletesOneRowAndMarksPickListsStale)
{
    const int a = AppendRow(db, sampleRow(1));
    const int b = AppendRow(db, sampleRow(2));
    EXPECT_EQ(DeleteRow(db, nullptr), 0);
    EXPECT_EQ(staleMarks, 0);
    TMainDataRec rec;
    rec.Id = a;
    EXPECT_EQ(DeleteRow(db, &rec), 0);
    EXPECT_EQ(staleMarks, 1);
    EXPECT_EQ(FindRow(db, sampleRow(1).Path, QStringLiteral("ABCD1234")), -1);
    EXPECT_EQ(FindRow(db, sampleRow(2).Path, QStringLiteral("ABCD1234")), b);
    // Ids only grow, also after the highest row is deleted.
    rec.Id = b;
    DeleteRow(db, &rec);
    EXPECT_GT(AppendRow(db, sampleRow(3)), b);
}

TEST(FullPath, RebuildsThePathFromThePresentVolumes)
{
    const MountedVolumes volumes{
        {QStringLiteral("ABCD1234"), QString(), QStringLiteral("/media/usb")},
        {QStringLiteral("ABCD1234"), QString(), QStringLiteral("/media/usb2")},   // same serial: first wins
        {QStringLiteral("0000ROOT"), QString(), QStringLiteral("/")},
        {QStringLiteral("//SERVER"), QStringLiteral("//SERVER/share"), QStringLiteral("/mnt/share/")},
    };
    const struct
    {
        const char *path, *diskId, *expected;
    } cases[] = {
        {"/Music/a.mp3", "ABCD1234", "/media/usb/Music/a.mp3"},
        {"/Music/a.mp3", "0000ROOT", "/Music/a.mp3"},
        {"/Music/a.mp3", "FFFF0000", ""},                                  // medium not present
        {"//SERVER/share/dir/a.mp3", "//SERVER", "/mnt/share/dir/a.mp3"},
        {"//server/share/dir/a.mp3", "//server", "/mnt/share/dir/a.mp3"},  // computer names ignore case
        {"//SERVER/share2/a.mp3", "//SERVER", ""},                         // another share, not mounted
        {"//OTHER/share/a.mp3", "//OTHER", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FullPath(QString::fromUtf8(c.path), QString::fromUtf8(c.diskId), volumes), QString::fromUtf8(c.expected))
            << c.path << " " << c.diskId;

    TMainDataRecComplete rec;
    rec.Path = QStringLiteral("/x/y.ogg");
    rec.DiskId = QStringLiteral("ABCD1234");
    EXPECT_EQ(RowFullPath(rec, volumes), QStringLiteral("/media/usb/x/y.ogg"));
    EXPECT_EQ(RowFullPath(rec, {}), QString());
}

} // namespace
